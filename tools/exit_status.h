// Exit statuses of the tlxscan tool, after the BSD sysexits convention.
#ifndef TLXSCAN_TOOLS_EXIT_STATUS_H
#define TLXSCAN_TOOLS_EXIT_STATUS_H

namespace tlx::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNotWritten = 1;     // query --field: the call did not write the field
inline constexpr int kExitUsage = 64;         // EX_USAGE: the command line is wrong
inline constexpr int kExitDataError = 65;     // EX_DATAERR: a machine or scenario file is not valid
inline constexpr int kExitNoInput = 66;       // EX_NOINPUT: an input file is missing or unreadable
inline constexpr int kExitUnavailable = 69;   // EX_UNAVAILABLE: tlxscan.dll cannot be loaded
inline constexpr int kExitSoftware = 70;      // EX_SOFTWARE: an internal error of the tool
inline constexpr int kExitIoError = 74;       // EX_IOERR: the output could not be written
inline constexpr int kExitNoPermission = 77;  // EX_NOPERM: administrator rights are needed

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_EXIT_STATUS_H
