#include "library_pin.h"

namespace tlx::simlib {

void PinLibrary() {}

}  // namespace tlx::simlib
