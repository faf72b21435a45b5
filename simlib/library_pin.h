// Keeps the library loaded until the process ends: the simulated ASPI
// manager runs a thread of the library's code that an unload would pull
// from under it. Elsewhere than Windows the shared object is linked with
// -z nodelete, and this does nothing.
#ifndef TLXSCAN_SIMLIB_LIBRARY_PIN_H
#define TLXSCAN_SIMLIB_LIBRARY_PIN_H

namespace tlx::simlib {

void PinLibrary();

}  // namespace tlx::simlib

#endif  // TLXSCAN_SIMLIB_LIBRARY_PIN_H
