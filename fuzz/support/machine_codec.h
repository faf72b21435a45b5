// A simulated machine as fuzz bytes. DecodeMachine turns any byte string into
// a machine of bounded size (counts are taken modulo small limits, lengths
// are cut), so that the fuzzer mutates the machine's structure and its reply
// bytes alike; EncodeMachine writes a machine the way DecodeMachine reads it,
// which turns the example machine files into seeds.
#ifndef TLXSCAN_FUZZ_SUPPORT_MACHINE_CODEC_H
#define TLXSCAN_FUZZ_SUPPORT_MACHINE_CODEC_H

#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "machine.h"

namespace tlx::fuzz {

// Reads a machine from the front of `input`; what follows is left for the caller.
sim::Machine DecodeMachine(FuzzInput& input);

// The bytes DecodeMachine reads back as `machine` (timed changes are not
// encoded, counts beyond the decoder's limits are cut).
std::vector<std::uint8_t> EncodeMachine(const sim::Machine& machine);

// A unit's replies, in the encoding DecodeMachine uses for every unit.
sim::Unit DecodeUnit(FuzzInput& input);
void EncodeUnit(const sim::Unit& unit, std::vector<std::uint8_t>& out);

}  // namespace tlx::fuzz

#endif  // TLXSCAN_FUZZ_SUPPORT_MACHINE_CODEC_H
