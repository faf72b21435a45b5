// ASPI for Win32 ("WNASPI32.DLL"), loaded at run time, and the submission of
// request blocks to it. A submission returns only when its request has
// completed, failed or been given up after a bounded wait. Every ASPI object
// of the tree owns one of these; they share one loaded module.
#ifndef TLXSCAN_ASPI_ASPI_LIBRARY_H
#define TLXSCAN_ASPI_ASPI_LIBRARY_H

#include <cstdint>

#include "platform/win_types.h"

namespace tlx {

class CSrb;

// ASPI statuses this library names; every other value is an ASPI error.
inline constexpr std::uint8_t SS_PENDING = win::kSsPending;
inline constexpr std::uint8_t SS_COMP = win::kSsComp;
inline constexpr std::uint8_t SS_INVALID_CMD = win::kSsInvalidCmd;

// The completion routine of every request block: releases the semaphore
// stored in front of the SRB, once. It runs on the ASPI manager's thread and
// touches nothing else.
void TLX_ASPI_CALL PostRoutine(void* srb);

class CAspiLibrary {
 public:
  // The longest a request with a completion routine is waited for.
  static constexpr std::uint32_t kCompletionWaitMs = 2000;
  // A request without one is polled until kPollWaitMs have passed on
  // GetTickCount: Sleep(0) for the first kYieldingPolls polls, so that one
  // that completes at once costs no delay, then Sleep(1), which lasts a tick
  // of the system timer or more.
  static constexpr std::uint32_t kPollWaitMs = 2000;
  static constexpr std::uint32_t kYieldingPolls = 64;

  // Takes the entry points of the shared "WNASPI32.DLL", which the first
  // object loads.
  CAspiLibrary();
  virtual ~CAspiLibrary();
  CAspiLibrary(const CAspiLibrary&) = delete;
  CAspiLibrary& operator=(const CAspiLibrary&) = delete;

  // Submits `block` once and returns its ASPI status: SS_INVALID_CMD without
  // ASPI or for a block that is not ready; SS_COMP after copying the results
  // (except on the completion-routine path, whose callers copy them);
  // SS_PENDING when the request was given up and aborted, or, without
  // sending it, while the unit (or adapter) it names still has a request
  // that was given up outstanding; any other status as ASPI returned it.
  std::uint8_t SendCommand(CSrb& block);

  // Waits up to kCompletionWaitMs on the semaphore in front of `srb`; aborts
  // the request once when SRB_Status is still SS_PENDING then. Returns that
  // status.
  virtual std::uint8_t WaitForCompletion(std::uint8_t* srb);

  // Sends an SC_ABORT_SRB request for `srb`; its result is not examined.
  void AbortRequest(std::uint8_t* srb);

  bool IsLoaded() const { return sendCommand_ != nullptr; }

 private:
  std::uint8_t PollForCompletion(CSrb& block, std::uint8_t* srb);

  win::SendAspi32CommandFn sendCommand_ = nullptr;
  // Whether the last WaitForCompletion saw the completion routine's signal.
  bool completionSignalled_ = false;
};

}  // namespace tlx

#endif  // TLXSCAN_ASPI_ASPI_LIBRARY_H
