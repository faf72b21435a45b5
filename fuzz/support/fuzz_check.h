// A property a fuzz target checks: when it does not hold, the run stops with
// a message, which libFuzzer and the replay program both report as a finding.
#ifndef TLXSCAN_FUZZ_SUPPORT_FUZZ_CHECK_H
#define TLXSCAN_FUZZ_SUPPORT_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

#endif  // TLXSCAN_FUZZ_SUPPORT_FUZZ_CHECK_H
