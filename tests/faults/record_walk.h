// Reads every record the library can give, under every selector, the way a
// client that lists the whole tree does, and reports each reply a client
// could not rely on: a status other than 0, 1 and 10, a whole record of an
// existing node refused, or a field outside the values the library writes.
#ifndef TLXSCAN_TESTS_FAULTS_RECORD_WALK_H
#define TLXSCAN_TESTS_FAULTS_RECORD_WALK_H

#include <string>
#include <vector>

#include "sim_machine.h"

namespace tlx::test {

// Problems found, one line each; empty when every reply was sound.
std::vector<std::string> WalkAllRecords();

// Misuses of handles and keys, and handles or keys still open, beyond those a
// failed close leaves open in the simulator's books.
std::vector<std::string> ResourceProblems(const sim::SimMachine& machine);

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_FAULTS_RECORD_WALK_H
