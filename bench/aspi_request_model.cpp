#include "aspi_request_model.h"

#include <cstddef>

#include "platform/win_types.h"

namespace tlx::bench {
namespace {

// ASPI addresses 16 targets on a bus and 16 LUNs on a target; the bus and
// the device probe every one of them with SC_GET_DEV_TYPE.
constexpr std::uint64_t kTargetIds = 16;
constexpr std::uint64_t kLuns = 16;

class Tally {
 public:
  void Add(const std::string& kind, std::uint64_t n = 1) {
    if (n != 0) kinds_[kind] += n;
  }

  // A node chooses its platform (GetVersionExA) and takes the shared ASPI
  // manager, which the library's first node loads: LoadLibraryA, the two
  // entry points, GetASPI32SupportInfo.
  void NodeWithLibrary() {
    Add("GetVersionExA");
    if (managerLoaded_) return;
    Add("LoadLibraryA");
    Add("GetProcAddress", 2);
    Add("GetASPI32SupportInfo");
    managerLoaded_ = true;
  }

  // The drive maps, read by the build's first disk under Int 13h: VWIN32
  // opened, the logical drives, one Get Drive Map Info per letter, closed.
  void DriveMaps(std::uint64_t letters) {
    if (driveMapsRead_) return;
    Add("CreateFileA VWIN32");
    Add("GetLogicalDrives");
    Add("DeviceIoControl VWIN32", letters);
    Add("CloseHandle VWIN32");
    driveMapsRead_ = true;
  }

  // ReadCacheLifeSeconds: the key open fails, or open, value, close.
  void CacheLife(const TreeShape& shape) {
    Add("RegOpenKeyExA");
    if (!shape.longCacheLives) return;
    Add("RegQueryValueExA");
    Add("RegCloseKey");
  }

  // An execute request: its semaphore is created, the request is sent and
  // pending, the completion routine releases the semaphore, the caller's
  // wait ends, and the semaphore is closed with the SRB.
  void Execute(const std::string& command) {
    Add("CreateSemaphoreA");
    Add("SC_EXEC_SCSI_CMD " + command);
    Add("ReleaseSemaphore");
    Add("WaitForSingleObject");
    Add("CloseHandle semaphore");
  }

  RequestKinds kinds_;

 private:
  bool managerLoaded_ = false;
  bool driveMapsRead_ = false;
};

}  // namespace

RequestKinds ExpectedAspiBuildRequests(const TreeShape& shape) {
  const ShapeLayout layout = LayoutOf(shape);
  const auto letters = static_cast<std::uint64_t>(layout.volumeDrive.size());
  Tally t;
  t.Add("RegisterWindowMessageA");

  // Controllers 0, 1, ... until a host adapter inquiry fails: each asks its
  // adapter once.
  for (int adapter = 0; adapter <= shape.ports; ++adapter) {
    t.NodeWithLibrary();
    t.Add("SC_HA_INQUIRY");
    if (adapter == shape.ports) break;

    // Its one bus probes 16 target ids; every target that answers is a
    // device, which probes 16 LUNs.
    t.NodeWithLibrary();
    t.Add("SC_GET_DEV_TYPE", kTargetIds);
    const int disks = layout.disksOnPort[static_cast<std::size_t>(adapter)];
    for (int target = 0; target < shape.targets; ++target) {
      t.NodeWithLibrary();
      t.Add("SC_GET_DEV_TYPE", kLuns);
      for (int lun = 0; lun < shape.luns; ++lun) {
        // Every unit: cache life, its library, INQUIRY, the serial number
        // page (not on an IDE channel).
        t.CacheLife(shape);
        t.NodeWithLibrary();
        t.Execute("INQUIRY");
        t.Execute("INQUIRY serial number");
        if (target * shape.luns + lun >= disks) continue;

        // A direct-access unit: MODE SENSE of the informational exceptions
        // page, which it has, so one LOG SENSE; then its disk: cache life,
        // its library, SC_GET_DISK_INFO, the drive letters of its Int 13h
        // unit from the build's drive maps, and READ CAPACITY.
        t.Execute("MODE SENSE");
        t.Execute("LOG SENSE");
        t.CacheLife(shape);
        t.NodeWithLibrary();
        t.Add("SC_GET_DISK_INFO");
        t.DriveMaps(letters);
        t.Execute("READ CAPACITY");
      }
    }
  }
  return t.kinds_;
}

RequestKinds KindsOf(const std::vector<sim::Request>& log) {
  RequestKinds kinds;
  for (const sim::Request& r : log) {
    std::string kind = r.api;
    if (r.api == "SendASPI32Command") {
      switch (r.code) {
        case win::kScHaInquiry:
          kind = "SC_HA_INQUIRY";
          break;
        case win::kScGetDevType:
          kind = "SC_GET_DEV_TYPE";
          break;
        case win::kScAbortSrb:
          kind = "SC_ABORT_SRB";
          break;
        case win::kScGetDiskInfo:
          kind = "SC_GET_DISK_INFO";
          break;
        case win::kScExecScsiCmd: {
          const std::uint8_t opcode = r.cdb.empty() ? 0xFF : r.cdb[0];
          kind = "SC_EXEC_SCSI_CMD ";
          if (opcode == 0x12) {
            kind += r.cdb.size() > 1 && (r.cdb[1] & 1) != 0 ? "INQUIRY serial number" : "INQUIRY";
          } else if (opcode == 0x1A) {
            kind += "MODE SENSE";
          } else if (opcode == 0x4D) {
            kind += "LOG SENSE";
          } else if (opcode == 0x25) {
            kind += "READ CAPACITY";
          } else {
            kind += "opcode " + std::to_string(opcode);
          }
          break;
        }
        default:
          kind = "SendASPI32Command " + std::to_string(r.code);
      }
    } else if (r.api == "CloseHandle" || r.api == "CreateFileA" || r.api == "DeviceIoControl") {
      if (r.target == "semaphore") {
        kind += " semaphore";
      } else if (r.target.find("VWIN32") != std::string::npos) {
        kind += " VWIN32";
      } else {
        kind += " " + r.target;
      }
    }
    ++kinds[kind];
  }
  return kinds;
}

std::uint64_t TotalOf(const RequestKinds& kinds) {
  std::uint64_t total = 0;
  for (const auto& [kind, n] : kinds) total += n;
  return total;
}

}  // namespace tlx::bench
