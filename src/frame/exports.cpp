// The eleven exported functions. No exception leaves the library: a query
// that throws (an allocation that failed) answers QueryBadRequest, having
// released the registry lock on the way out.
#include "frame/controller_registry.h"
#include "frame/queries.h"
#include "frame/record_slice.h"
#include "frame/registry_lock.h"
#include "tlxscan.h"

namespace {

using Query = std::uint32_t (*)(std::uint8_t*, const std::uint8_t*, std::uint32_t, std::uint32_t,
                                std::uint32_t);

// The one place where the query exports meet exceptions. Each Ex export passes its layer's query
// as a function pointer, so a new layer needs no try block of its own.
std::uint32_t Guarded(Query query, std::uint8_t* record, const std::uint8_t* key,
                      std::uint32_t offset, std::uint32_t length, std::uint32_t selector) {
  try {
    return query(record, key, offset, length, selector);
  } catch (...) {
    // The caller cannot tell this answer from a bad key pointer, offset or length, as they share
    // the code.
    return tlx::QueryBadRequest;
  }
}

}  // namespace

extern "C" {

// Process detach also calls this, before it deletes the lock, so the release there still runs
// under the lock.
void TLXSCAN_CALL CleanUpScsi(void) {
  try {
    const tlx::RegistryLock lock;
    // With no lock there is no attached library, and the registry is left alone. After a release
    // the cleared built flag makes the next lookup discover the controllers again.
    if (lock.IsHeld()) tlx::ReleaseControllerRegistry();
  } catch (...) {
  }
}

uint32_t TLXSCAN_CALL GetScsiControllerEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                          uint32_t length, uint32_t selector) {
  return Guarded(tlx::QueryController, record, key, offset, length, selector);
}

uint32_t TLXSCAN_CALL GetScsiController(uint8_t* record, const uint8_t* key, uint32_t offset,
                                        uint32_t length) {
  // Goes through the Ex export with selector 0, so both forms share one guarded path.
  return GetScsiControllerEx(record, key, offset, length, 0);
}

uint32_t TLXSCAN_CALL GetScsiBusEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                   uint32_t length, uint32_t selector) {
  return Guarded(tlx::QueryBus, record, key, offset, length, selector);
}

uint32_t TLXSCAN_CALL GetScsiBus(uint8_t* record, const uint8_t* key, uint32_t offset,
                                 uint32_t length) {
  return GetScsiBusEx(record, key, offset, length, 0);
}

// The key must hold three bytes: controller key, bus number and target id.
uint32_t TLXSCAN_CALL GetScsiDeviceEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                      uint32_t length, uint32_t selector) {
  return Guarded(tlx::QueryDevice, record, key, offset, length, selector);
}

uint32_t TLXSCAN_CALL GetScsiDevice(uint8_t* record, const uint8_t* key, uint32_t offset,
                                    uint32_t length) {
  // Selector 0 counts only controllers that are not IDE channels: if port 0 is an IDE channel and
  // port 1 is not, key 0 names the controller of port 1.
  return GetScsiDeviceEx(record, key, offset, length, 0);
}

// The key must hold four bytes, the last being the LUN.
uint32_t TLXSCAN_CALL GetScsiLunEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                   uint32_t length, uint32_t selector) {
  return Guarded(tlx::QueryLun, record, key, offset, length, selector);
}

uint32_t TLXSCAN_CALL GetScsiLun(uint8_t* record, const uint8_t* key, uint32_t offset,
                                 uint32_t length) {
  return GetScsiLunEx(record, key, offset, length, 0);
}

// Takes the same four key bytes as the LUN query, but answers QueryNotFound for a unit that has no
// disk.
uint32_t TLXSCAN_CALL GetScsiDiskEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                    uint32_t length, uint32_t selector) {
  return Guarded(tlx::QueryDisk, record, key, offset, length, selector);
}

uint32_t TLXSCAN_CALL GetScsiDisk(uint8_t* record, const uint8_t* key, uint32_t offset,
                                  uint32_t length) {
  return GetScsiDiskEx(record, key, offset, length, 0);
}

}  // extern "C"
