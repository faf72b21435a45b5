// Units that are real SCSI targets: the CDB goes to the target, and its
// answer becomes the unit's result unchanged; the disk class driver's
// geometry of such a unit comes from its READ CAPACITY.
#include <algorithm>
#include <cctype>

#include "sim_state.h"

namespace tlx::sim {

namespace {

// Carries CDBs to a real target, derives a disk geometry from a unit's READ CAPACITY answer, and
// checks that a target URL stays on loopback. ExecuteCdb hands a remote unit's commands to
// ExecuteRemote. MeasureGeometry itself goes through ExecuteCdb, so it serves simulated and remote
// units alike. IsLoopbackTargetUrl works on the text of the URL alone and resolves no names.
constexpr std::uint8_t kReadCapacity10[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Without a partition table to go by, the disk class driver of Windows NT 4
// describes every disk as 64 heads of 32 sectors per track.
constexpr std::uint32_t kGeometryHeads = 64;
constexpr std::uint32_t kGeometrySectors = 32;
constexpr std::uint32_t kFixedMedia = 12;
constexpr std::uint32_t kRemovableMedia = 11;

// Reads four bytes, most significant first; the caller must make sure that `at + 3` lies within
// the data.
std::uint32_t Be32(const Bytes& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

}  // namespace

// A missing answer is kept apart from a SCSI status: only `noAnswer` is set then. Sense data are
// taken over only with CHECK CONDITION, and FixedSense later returns them as they are instead of
// building its own.
ScsiResult ExecuteRemote(RemoteTarget& target, const std::uint8_t* cdb, std::size_t cdbLength,
                         const CdbTransfer& transfer) {
  const RemoteReply reply = target.Execute(cdb, cdbLength, transfer.direction, transfer.length,
                                           transfer.dataOut, transfer.timeout);
  ScsiResult result;
  if (!reply.answered) {
    result.noAnswer = true;
    return result;
  }
  result.status = reply.status;
  result.data = reply.data;
  if (reply.status == win::kScsiStatusCheckCondition) result.sense = reply.sense;
  return result;
}

// Returns 0 or the error to report, and writes `*out` only on success. A drive whose port or unit
// is not in the machine is not ready.
std::uint32_t MeasureGeometry(const Machine& machine, const PhysicalDrive& drive, Geometry* out) {
  const auto port = machine.ports.find(drive.port);
  if (port == machine.ports.end()) return win::kErrorNotReady;
  const Unit* unit = nullptr;
  for (const Unit& candidate : port->second.units) {
    if (candidate.pathId == drive.pathId && candidate.targetId == drive.targetId &&
        candidate.lun == drive.lun) {
      unit = &candidate;
      break;
    }
  }
  if (!unit) return win::kErrorNotReady;
  CdbTransfer transfer;
  transfer.length = 8;
  const ScsiResult result = ExecuteCdb(*unit, kReadCapacity10, sizeof kReadCapacity10, transfer);
  if (result.noAnswer) return error::kSemTimeout;
  if (result.status != 0 || result.data.size() < 8) return win::kErrorNotReady;
  // READ CAPACITY gives the address of the last block, hence the + 1, done in 64 bits so that
  // 0xFFFFFFFF does not wrap to 0.
  const std::uint64_t blocks = std::uint64_t{Be32(result.data, 0)} + 1;
  Geometry geometry;
  geometry.bytesPerSector = Be32(result.data, 4);
  geometry.tracksPerCylinder = kGeometryHeads;
  geometry.sectorsPerTrack = kGeometrySectors;
  // A last block of 2097151 means 2097152 blocks, and at 64 * 32 = 2048 blocks per cylinder that
  // is 1024 cylinders. The division drops a partial last cylinder.
  geometry.cylinders = static_cast<std::int64_t>(blocks / (kGeometryHeads * kGeometrySectors));
  // The top bit of INQUIRY byte 1 marks removable media; inquiry data too short to hold it count
  // as fixed.
  const bool removable = unit->inquiry.size() > 1 && (unit->inquiry[1] & 0x80) != 0;
  geometry.mediaType = removable ? kRemovableMedia : kFixedMedia;
  *out = geometry;
  return 0;
}

bool IsLoopbackTargetUrl(const std::string& url) {
  const std::string scheme = "iscsi://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  std::string host = url.substr(scheme.size(), url.find('/', scheme.size()) - scheme.size());
  const std::size_t at = host.rfind('@');
  // Anything up to the last '@' is user information, not the host.
  if (at != std::string::npos) host.erase(0, at + 1);
  // Handled before the port is cut off, because the address itself contains colons. Only the end
  // of the host or a port may follow the bracket.
  if (host.rfind("[::1]", 0) == 0) return host.size() == 5 || host[5] == ':';
  host = host.substr(0, host.find(':'));
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (host == "localhost") return true;
  // 127.0.0.0/8 in dotted decimal.
  int parts = 0;
  std::size_t i = 0;
  // The bound includes the end of the string, so a trailing dot yields an empty part and is
  // refused, as is an empty host.
  while (i <= host.size()) {
    std::size_t end = host.find('.', i);
    if (end == std::string::npos) end = host.size();
    const std::string part = host.substr(i, end - i);
    // The length and digit tests come before std::stoi, which would throw on other text or on a
    // number out of range.
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoi(part) > 255 || (parts == 0 && part != "127")) {
      return false;
    }
    ++parts;
    i = end + 1;
  }
  // Short forms such as "127.1" have too few parts and are refused.
  return parts == 4;
}

}  // namespace tlx::sim
