// Simulated machines whose units are real SCSI targets: tgtd and istgt on
// loopback, started by tests/realtargets/run.sh, which passes their portals
// in the environment. Every command the library sends reaches an independent
// target implementation, and the exports report what its real answers give.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "machine_file.h"
#include "remote_target.h"
#include "sim/sim_test_util.h"
#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

// kill() returns before the signal has stopped every thread of the target, so
// a command sent at once could still be answered; wait until the kernel shows
// the process as stopped.
bool WaitUntilStopped(pid_t pid) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    std::string state;
    // pid, then the command in parentheses, then the state letter.
    if (stat >> field >> field >> state && (state == "T" || state == "t")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

using Clock = std::chrono::steady_clock;

struct Targets {
  std::string tgtPortal, tgtIqn, istgtPortal, istgtIqn;
  pid_t istgtPid = 0;

  std::string Tgt(const std::string& name) const {
    return "iscsi://" + tgtPortal + "/" + tgtIqn + ":" + name + "/1";
  }
  std::string Istgt(const std::string& name) const {
    return "iscsi://" + istgtPortal + "/" + istgtIqn + ":" + name + "/0";
  }
};

std::optional<Targets> FromEnvironment() {
  const char* names[] = {"TLXSCAN_TGT_PORTAL", "TLXSCAN_TGT_IQN", "TLXSCAN_ISTGT_PORTAL",
                         "TLXSCAN_ISTGT_IQN", "TLXSCAN_ISTGT_PID"};
  for (const char* name : names) {
    if (!std::getenv(name)) return std::nullopt;
  }
  Targets targets;
  targets.tgtPortal = std::getenv("TLXSCAN_TGT_PORTAL");
  targets.tgtIqn = std::getenv("TLXSCAN_TGT_IQN");
  targets.istgtPortal = std::getenv("TLXSCAN_ISTGT_PORTAL");
  targets.istgtIqn = std::getenv("TLXSCAN_ISTGT_IQN");
  targets.istgtPid = static_cast<pid_t>(std::atol(std::getenv("TLXSCAN_ISTGT_PID")));
  return targets;
}

// What each real unit is, as tests/realtargets/targets.sh sets it up, at the
// target id it gets on the simulated port (and the ASPI adapter).
struct RealUnit {
  std::uint8_t targetId;
  bool tgt;  // tgtd, else istgt
  const char* name;
  std::uint8_t deviceType;
  const char* vendor;  // INQUIRY bytes 8-15, 16-31, 32-35 as the target pads them
  const char* product;
  const char* revision;
  const char* serial;
  bool removable;
};

constexpr RealUnit kUnits[] = {
    {0, true, "disk", 0, "TGTVEND ", "TGT DISK 64M    ", "0105", "TGTDISK0001", false},
    {1, true, "cd", 5, "TGTVEND ", "TGT CDROM       ", "0205", "TGTCD0002", true},
    {2, true, "tape", 1, "TGTVEND ", "TGT TAPE        ", "0305", "TGTTAPE0003", true},
    {3, false, "disk", 0, "ISTVEND ", "ISTGT DISK 64M  ", "0104", "ISTDISK00001", false},
    {4, false, "dvd", 5, "ISTVEND ", "ISTGT DVD       ", "0204", "ISTDVD00002", true},
    {5, false, "tape", 1, "ISTVEND ", "ISTGT TAPE      ", "0304", "ISTTAPE00003", true},
};
constexpr std::uint8_t kTgtDisk = 0, kTgtCd = 1, kIstgtDisk = 3;

// tgtd's serial-number page is 36 bytes of blanks with the serial at the
// end; istgt's is exactly as long as the serial.
std::string RawSerial(const RealUnit& unit) {
  std::string serial = unit.serial;
  return unit.tgt ? std::string(36 - serial.size(), ' ') + serial : serial;
}

std::string Url(const Targets& targets, const RealUnit& unit) {
  return unit.tgt ? targets.Tgt(unit.name) : targets.Istgt(unit.name);
}

std::string UnitsJson(const Targets& targets) {
  std::string units;
  for (const RealUnit& unit : kUnits) {
    units += std::string(units.empty() ? "" : ",") +
             "{\"targetId\": " + std::to_string(unit.targetId) + ", \"target\": \"" +
             Url(targets, unit) + "\"";
    if (unit.deviceType == 0) {
      units += std::string(", \"driveFlags\": 1, \"int13Unit\": \"") +
               (unit.tgt ? "0x80" : "0x81") + "\"";
    }
    units += "}";
  }
  return units;
}

// A Windows NT machine: one SCSI port with the six real units, their disks
// as physical drives 0 and 1, and C: and D: on them.
std::string NtMachineJson(const Targets& targets) {
  std::string units;
  for (const RealUnit& unit : kUnits) {
    units += std::string(units.empty() ? "" : ",") +
             "{\"targetId\": " + std::to_string(unit.targetId) + ", \"target\": \"" +
             Url(targets, unit) + "\"}";
  }
  return "{\"ports\": [{\"driver\": \"aic78xx\", \"ioAddress\": \"0xE800\", \"interfaceType\": 5,"
         " \"units\": [" +
         units +
         "]}],"
         " \"drives\": [{\"port\": 0, \"targetId\": 0}, {\"port\": 0, \"targetId\": 3}],"
         " \"volumes\": {\"C\": 0, \"D\": 1}}";
}

// A Windows 95/98/Me machine: ASPI for Win32 with one adapter and the six
// real units; the disks are Int 13h units 0x80 (C:) and 0x81 (D:).
std::string AspiMachineJson(const Targets& targets) {
  return "{\"platformId\": 1, \"aspi\": {\"completion\": \"posted\", \"adapters\": "
         "[{\"managerId\": \"ASPI for WIN32\", \"identifier\": \"aic78xx\", \"targets\": [" +
         UnitsJson(targets) +
         "]}]},"
         " \"vwin32\": {\"driveMaps\": {\"C\": \"0x80\", \"D\": \"0x81\"}}}";
}

sim::Machine Parse(const std::string& json) {
  sim::MachineFileResult result = sim::LoadMachineText(json, "real-targets.json");
  if (!result) ADD_FAILURE() << result.error.ToString();
  return result ? std::move(*result.machine) : sim::Machine{};
}

class RealTargets : public LibraryTest {
 protected:
  void SetUp() override {
    const auto targets = FromEnvironment();
    if (!targets) GTEST_SKIP() << "no real targets: run through tests/realtargets/run.sh";
    targets_ = *targets;
  }
  Targets targets_;
};

std::uint32_t Bit(char letter) {
  return 1u << (letter - 'A');
}

// ---------------------------------------------------------------------------
// Windows NT: inquiry data, pass-through, geometry.

TEST_F(RealTargets, NtReportsEachRealUnitFromItsOwnAnswers) {
  sim::SimMachine& sim = Load(Parse(NtMachineJson(targets_)));
  for (const RealUnit& unit : kUnits) {
    SCOPED_TRACE(std::string(unit.tgt ? "tgtd " : "istgt ") + unit.name);
    const Slice lun = QueryLun(0, 0, unit.targetId, 0);
    ASSERT_EQ(lun.status, 0u);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), unit.deviceType);
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_VENDOR_ID_OFFSET, TLXSCAN_LUN_VENDOR_ID_WIDTH), unit.vendor);
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH), unit.product);
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_REVISION_OFFSET, TLXSCAN_LUN_REVISION_WIDTH), unit.revision);
    // Right-aligned in blanks or of exact length: trimmed, it is the serial.
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH),
              unit.serial);
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_REMOVABLE_OFFSET), unit.removable ? 1u : 0u);
    // Both targets set no wide-transfer bit in INQUIRY byte 7.
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_BUS_WIDTH_OFFSET), 2u);
    // Mode page 0x1C without LOG SENSE, or no page at all: no failure
    // prediction, unit status 1, Condition 1.
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 0u);
    EXPECT_EQ(lun.U16(TLXSCAN_LUN_IE_SENSE_CODE_OFFSET), 0u);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 1u);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_CONDITION_OFFSET), 1u);
    // Tapes, CD-ROMs and DVDs have no disk node.
    EXPECT_EQ(QueryDisk(0, 0, unit.targetId, 0).status, unit.deviceType == 0 ? 0u : 10u);
  }
  EXPECT_EQ(QueryDevice(0, 0, 6).status, 10u);
  EXPECT_TRUE(sim.Misuses().empty());
  EXPECT_EQ(sim.OpenHandles(), 0u);
}

TEST_F(RealTargets, NtDisksMeasureTheRealCapacityAndFindTheirVolumesBySerial) {
  Load(Parse(NtMachineJson(targets_)));
  for (std::uint8_t target : {kTgtDisk, kIstgtDisk}) {
    SCOPED_TRACE(static_cast<int>(target));
    const Slice disk = QueryDisk(0, 0, target, 0);
    ASSERT_EQ(disk.status, 0u);
    // 64 MiB images: READ CAPACITY 131071 x 512, 64 cylinders of 64 x 32.
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_SIZE_OFFSET), 64u);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET), 512u);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), Bit(target == kTgtDisk ? 'C' : 'D'));
  }
}

TEST_F(RealTargets, NtSwitchesFailurePredictionOffForGoodWhenLogSenseIsRejected) {
  sim::SimMachine& sim = Load(Parse(NtMachineJson(targets_)));
  const Slice first = QueryLun(0, 0, kTgtDisk, 0);
  ASSERT_EQ(first.status, 0u);
  // Both disks offer mode page 0x1C, so each was asked for the log page once
  // while the tree was built, and rejected it. (Had the unit attention of
  // the login not been cleared, MODE SENSE would have met it instead.)
  EXPECT_EQ(CountCommands(sim, kModeSense6), 2u);
  EXPECT_EQ(CountCommands(sim, kLogSense), 2u);
  // Neither the CD-ROM nor the DVD is sent MODE SENSE.
  for (const sim::Request& r : Commands(sim, kModeSense6)) {
    EXPECT_TRUE(r.targetId == kTgtDisk || r.targetId == kIstgtDisk) << int(r.targetId);
  }
  sim.AdvanceClock(3600);
  for (std::uint8_t target : {kTgtDisk, kIstgtDisk}) {
    const Slice later = QueryLun(0, 0, target, 0);
    EXPECT_EQ(later.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 0u);
    EXPECT_EQ(later.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 1u);
  }
  EXPECT_EQ(CountCommands(sim, kLogSense), 2u);
}

// The bridge itself: a command the library never sends to these units goes
// to the target and its rejection comes back with the target's own sense.
TEST_F(RealTargets, PassThroughCarriesTheTargetsOwnStatusAndSense) {
  sim::SimMachine& sim = Load(Parse(NtMachineJson(targets_)));
  const win::Handle port = sim::testing::Open(sim, "\\\\.\\scsi0:");
  const sim::Bytes modeSense6 = {0x1A, 0x00, 0x1C, 0x00, 0x18, 0x00};
  struct Case {
    std::uint8_t targetId;
    std::uint8_t responseCode;  // tgtd: 0x70; istgt sets VALID: 0xF0
  };
  for (const Case& c : {Case{kTgtCd, 0x70}, Case{4, 0xF0}}) {
    SCOPED_TRACE(int(c.targetId));
    const auto reply = sim::testing::SendDirect(sim, port, {0, c.targetId, 0}, modeSense6, 24);
    ASSERT_TRUE(reply.ok);
    if (c.targetId == kTgtCd) {
      // tgtd's CD-ROM has no MODE SENSE(6): 05/20/00.
      EXPECT_EQ(reply.scsiStatus, 2u);
      EXPECT_EQ(reply.transferred, 0u);
      EXPECT_EQ(reply.sense[0], c.responseCode);
      EXPECT_EQ(reply.sense[2] & 0x0F, 0x05);
      EXPECT_EQ(reply.sense[12], 0x20);
      EXPECT_EQ(reply.sense[13], 0x00);
    } else {
      // istgt's DVD answers the page: header, block descriptor, 1C 0A.
      EXPECT_EQ(reply.scsiStatus, 0u);
      ASSERT_GE(reply.transferred, 14u);
      EXPECT_EQ(reply.data[12] & 0x3F, 0x1C);
      EXPECT_EQ(reply.data[13], 0x0A);
    }
  }
  // LOG SENSE of page 0x2F: istgt's sense data as istgt builds them.
  const sim::Bytes logSense = {0x4D, 0x00, 0x6F, 0, 0, 0, 0, 0, 0x0A, 0};
  const auto rejected = sim::testing::SendDirect(sim, port, {0, kIstgtDisk, 0}, logSense, 10);
  ASSERT_TRUE(rejected.ok);
  EXPECT_EQ(rejected.scsiStatus, 2u);
  EXPECT_EQ(rejected.sense[0], 0xF0);
  EXPECT_EQ(rejected.sense[2] & 0x0F, 0x05);
  EXPECT_EQ(rejected.sense[12], 0x20);
  EXPECT_TRUE(sim.CloseHandle(port));
}

// READ CAPACITY goes to the target as sent: the tape rejects it, so its
// disk driver has no geometry to give.
TEST_F(RealTargets, DriveGeometryFollowsTheTargetsReadCapacity) {
  const std::string json = "{\"ports\": [{\"units\": [{\"targetId\": 2, \"target\": \"" +
                           targets_.Tgt("tape") + "\"}, {\"targetId\": 1, \"target\": \"" +
                           targets_.Tgt("cd") +
                           "\"}]}], \"drives\": [{\"targetId\": 2}, {\"targetId\": 1}]}";
  sim::SimMachine sim(Parse(json));
  for (const auto& [drive, expectOk] :
       {std::pair{"\\\\.\\physicaldrive0", false}, std::pair{"\\\\.\\physicaldrive1", true}}) {
    SCOPED_TRACE(drive);
    const win::Handle handle = sim::testing::Open(sim, drive);
    std::uint8_t geometry[24] = {};
    std::uint32_t returned = 0;
    const bool ok = sim.DeviceIoControl(handle, win::kIoctlDiskGetDriveGeometry, nullptr, 0,
                                        geometry, sizeof geometry, &returned);
    EXPECT_EQ(ok, expectOk);
    if (ok) {
      // The CD-ROM image: 2048 blocks of 2048 bytes, removable.
      EXPECT_EQ(returned, 24u);
      EXPECT_EQ(geometry[8], 11u);                          // RemovableMedia
      EXPECT_EQ(geometry[20] | (geometry[21] << 8), 2048);  // BytesPerSector
      EXPECT_EQ(geometry[0], 1u);                           // 2048 / (64 x 32) cylinders
    }
    sim.CloseHandle(handle);
  }
}

// ---------------------------------------------------------------------------
// Targets that do not answer.

// A listening socket that never accepts: a target that takes the connection
// and then says nothing.
class SilentPortal {
 public:
  SilentPortal() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentPortal() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nothing listens on: the port of a socket just closed.
int ClosedPort() {
  SilentPortal portal;
  return portal.port();
}

TEST_F(RealTargets, TargetsThatDoNotAnswerAreUnitsThatDoNotAnswer) {
  SilentPortal silent;
  const std::string refused =
      "iscsi://127.0.0.1:" + std::to_string(ClosedPort()) + "/iqn.2026-12.test:none/0";
  const std::string mute =
      "iscsi://127.0.0.1:" + std::to_string(silent.port()) + "/iqn.2026-12.test:none/0";
  const std::string json = "{\"ports\": [{\"driver\": \"aic78xx\", \"units\": [" +
                           std::string("{\"targetId\": 1, \"target\": \"") + refused +
                           "\"}, {\"targetId\": 2, \"target\": \"" + mute +
                           "\"}, {\"targetId\": 3, \"target\": \"" + targets_.Istgt("disk") +
                           "\"}]}], \"drives\": [{\"targetId\": 3}]}";
  const auto start = Clock::now();
  sim::SimMachine& sim = Load(Parse(json));
  EXPECT_EQ(QueryDevice(0, 0, 1).status, 10u);
  EXPECT_EQ(QueryDevice(0, 0, 2).status, 10u);
  const Slice alive = QueryLun(0, 0, 3, 0);
  EXPECT_EQ(alive.status, 0u);
  EXPECT_EQ(alive.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH),
            "ISTDISK00001");
  // A unit the library does not know of still gets a selection time-out.
  const win::Handle port = sim::testing::Open(sim, "\\\\.\\scsi0:");
  const auto reply = sim::testing::SendDirect(sim, port, {0, 2, 0}, sim::testing::Inquiry(36), 36);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, 121u);
  sim.CloseHandle(port);
  // One login time-out (the silent portal), nothing more: no hang.
  EXPECT_LT(Clock::now() - start, 3 * sim::RemoteTarget::kDefaultTimeout);
  EXPECT_TRUE(sim.Misuses().empty());
  EXPECT_EQ(sim.OpenHandles(), 0u);
}

// A target that stops answering after the tree was built: the first command
// waits out its time-out, the unit is gone from then on, and a rebuilt tree
// keeps the unit (the port's inquiry data are those of the boot scan) without
// anything it would have to ask it.
TEST_F(RealTargets, ATargetThatFreezesCostsOneTimeOut) {
  const std::string json = "{\"ports\": [{\"units\": [{\"targetId\": 4, \"target\": \"" +
                           targets_.Istgt("dvd") + "\"}]}]}";
  sim::SimMachine& sim = Load(Parse(json));
  ASSERT_EQ(
      QueryLun(0, 0, 4, 0).Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH),
      "ISTDVD00002");
  ASSERT_EQ(kill(targets_.istgtPid, SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{targets_.istgtPid};
  ASSERT_TRUE(WaitUntilStopped(targets_.istgtPid));
  CleanUpScsi();
  const auto start = Clock::now();
  const Slice lun = QueryLun(0, 0, 4, 0);
  const auto took = Clock::now() - start;
  EXPECT_EQ(lun.status, 0u);
  EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), 5u);
  EXPECT_EQ(lun.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH), "");
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, 3 * sim::RemoteTarget::kDefaultTimeout);
  EXPECT_EQ(sim.OpenHandles(), 0u);
}

// ---------------------------------------------------------------------------
// Windows 95/98/Me: ASPI execute requests, disk information.

class RealTargetsAspi : public RealTargets {
 protected:
  void SetUp() override {
    RealTargets::SetUp();
    if (IsSkipped()) return;
    Load(Parse(AspiMachineJson(targets_)));
  }
};

TEST_F(RealTargetsAspi, ReportsEachRealUnitFromItsOwnAnswers) {
  for (const RealUnit& unit : kUnits) {
    SCOPED_TRACE(std::string(unit.tgt ? "tgtd " : "istgt ") + unit.name);
    const Slice lun = QueryLun(0, 0, unit.targetId, 0);
    ASSERT_EQ(lun.status, 0u);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), unit.deviceType);
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_VENDOR_ID_OFFSET, TLXSCAN_LUN_VENDOR_ID_WIDTH), unit.vendor);
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH), unit.product);
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_REVISION_OFFSET, TLXSCAN_LUN_REVISION_WIDTH), unit.revision);
    // Untrimmed: tgtd's leading blanks fill the field before the serial starts.
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH),
              RawSerial(unit).substr(0, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH));
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_REMOVABLE_OFFSET), unit.removable ? 1u : 0u);
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_BUS_WIDTH_OFFSET), 1u);
    // The disks offer mode page 0x1C: failure prediction stays on although
    // LOG SENSE is rejected; the status stays 1.
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), unit.deviceType == 0 ? 1u : 0u);
    EXPECT_EQ(lun.U16(TLXSCAN_LUN_IE_SENSE_CODE_OFFSET), 0u);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 1u);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_CONDITION_OFFSET), 1u);
    EXPECT_EQ(QueryDisk(0, 0, unit.targetId, 0).status, unit.deviceType == 0 ? 0u : 10u);
  }
  EXPECT_TRUE(Sim().Misuses().empty());
  EXPECT_EQ(Sim().OpenHandles(), 0u);
}

TEST_F(RealTargetsAspi, DisksMeasureTheRealCapacityAndMapTheirInt13Units) {
  for (std::uint8_t target : {kTgtDisk, kIstgtDisk}) {
    SCOPED_TRACE(static_cast<int>(target));
    const Slice disk = QueryDisk(0, 0, target, 0);
    ASSERT_EQ(disk.status, 0u);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_SIZE_OFFSET), 64u);  // (131071 + 1) x 512
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET), 0xFFFFFFFFu);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), Bit(target == kTgtDisk ? 'C' : 'D'));
  }
}

TEST_F(RealTargetsAspi, PollsTheRejectedLogPageAgainAtEveryFetch) {
  sim::SimMachine& sim = Sim();
  auto logSenses = [&] {
    std::size_t count = 0;
    for (const sim::Request& r : sim.Log()) {
      if (r.api == "SendASPI32Command" && !r.cdb.empty() && r.cdb[0] == kLogSense &&
          r.targetId == kTgtDisk) {
        ++count;
      }
    }
    return count;
  };
  ASSERT_EQ(QueryLun(0, 0, kTgtDisk, 0).status, 0u);
  const std::size_t first = logSenses();
  EXPECT_GE(first, 1u);
  for (int fetch = 1; fetch <= 2; ++fetch) {
    sim.AdvanceClock(30);
    const Slice lun = QueryLun(0, 0, kTgtDisk, 0);
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 1u);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 1u);
    EXPECT_EQ(logSenses(), first + static_cast<std::size_t>(fetch));
  }
}

}  // namespace
}  // namespace tlx::test
