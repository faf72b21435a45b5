// Links tlxscan.dll through its import library (tlxscan::tlxscan) and counts
// the controllers under each selector: SCSI controllers, IDE channels, all.
// Exit status 0 when every answer is one the library documents, 1 otherwise.
#include <tlxscan.h>

#include <cstdint>
#include <cstdio>

namespace {

// Controller keys 0, 1, ... up to the first that names nothing.
int CountControllers(std::uint32_t selector, bool& sound) {
  std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE] = {};
  for (int key = 0; key < 256; ++key) {
    const std::uint8_t key_byte = static_cast<std::uint8_t>(key);
    const std::uint32_t status =
        GetScsiControllerEx(record, &key_byte, TLXSCAN_CONTROLLER_STATUS_OFFSET,
                            TLXSCAN_CONTROLLER_STATUS_WIDTH, selector);
    if (status == TLXSCAN_QUERY_NOT_FOUND) return key;
    if (status != TLXSCAN_QUERY_OK) sound = false;
  }
  return 256;
}

}  // namespace

int main() {
  bool sound = true;
  const char* names[] = {"SCSI controllers", "IDE channels", "controllers in all"};
  for (std::uint32_t selector = 0; selector < 3; ++selector) {
    std::printf("%s: %d\n", names[selector], CountControllers(selector, sound));
  }
  // A null key is refused before anything else happens.
  std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE] = {};
  if (GetScsiController(record, nullptr, 0, TLXSCAN_CONTROLLER_RECORD_SIZE) !=
      TLXSCAN_QUERY_BAD_REQUEST) {
    sound = false;
  }
  CleanUpScsi();
  if (!sound) std::puts("count_controllers: an answer outside the documented statuses");
  return sound ? 0 : 1;
}
