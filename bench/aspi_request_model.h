// The requests a tree build of an `aspi` TreeShape machine (Windows 98, ASPI
// for Win32) makes, by kind, added up step by step from the discovery
// algorithms of the ASPI layers: the figures the simulator's log is held
// against. The manager posts every execute request (SS_PENDING, then the
// completion routine), as the simulator's default manager does.
#ifndef TLXSCAN_BENCH_ASPI_REQUEST_MODEL_H
#define TLXSCAN_BENCH_ASPI_REQUEST_MODEL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench_machines.h"
#include "sim_machine.h"

namespace tlx::bench {

// Request counts by kind: the Win32 entry point, and for ASPI requests the
// command ("SC_GET_DEV_TYPE") or, for SC_EXEC_SCSI_CMD, the SCSI command
// ("SC_EXEC_SCSI_CMD LOG SENSE"); requests to VWIN32 and to a semaphore are
// kinds of their own ("DeviceIoControl VWIN32", "CloseHandle semaphore").
using RequestKinds = std::map<std::string, std::uint64_t>;

RequestKinds ExpectedAspiBuildRequests(const TreeShape& shape);
// The kinds of a request log.
RequestKinds KindsOf(const std::vector<sim::Request>& log);
std::uint64_t TotalOf(const RequestKinds& kinds);

}  // namespace tlx::bench

#endif  // TLXSCAN_BENCH_ASPI_REQUEST_MODEL_H
