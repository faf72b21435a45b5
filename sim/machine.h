// The description of a simulated Windows machine with storage hardware. The
// simulator (sim_machine.h) answers every platform request from it, decoding
// the request from its bytes as the port driver, the disk driver, the
// registry, the ASPI manager or VWIN32 would. Tests build machines in C++;
// machine files (docs/machine-format.md) describe the same thing in JSON.
#ifndef TLXSCAN_SIM_MACHINE_H
#define TLXSCAN_SIM_MACHINE_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tlx::sim {

using Bytes = std::vector<std::uint8_t>;

class RemoteTarget;  // remote_target.h

// Case-insensitive ordering for registry paths, value names and device names.
struct NoCaseLess {
  using is_transparent = void;  // looks names up without making a string of them
  bool operator()(std::string_view a, std::string_view b) const;
};

// One logical unit as the port driver and the unit itself answer for it.
struct Unit {
  std::uint8_t pathId = 0;  // the bus it is on
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  bool claimed = true;  // DeviceClaimed in the port's inquiry data
  // Standard INQUIRY data: what the port driver caches for the unit and what
  // an INQUIRY command returns. Usually 36 bytes (MakeInquiry).
  Bytes inquiry;
  // INQUIRY with EVPD, page 0x80. Absent: CHECK CONDITION.
  std::optional<Bytes> serialNumberPage;
  // MODE SENSE(6) of page 0x1C: mode parameter header, block descriptor and
  // page, as the unit returns them. Absent: CHECK CONDITION.
  std::optional<Bytes> modePage1C;
  // LOG SENSE of page 0x2F. Absent: CHECK CONDITION.
  std::optional<Bytes> logPage2F;
  // READ CAPACITY(10) data, 8 bytes big-endian. Absent: CHECK CONDITION.
  std::optional<Bytes> readCapacity;
  // Operation codes answered with CHECK CONDITION whatever the data above say.
  std::set<std::uint8_t> checkConditionOpcodes;
  // Operation codes the unit's driver fails outright, whatever the data above
  // say: no status, no sense data and no data come back. A pass-through fails
  // with ERROR_IO_DEVICE; an ASPI execute request ends with SS_ERR and neither
  // a host adapter nor a target status.
  std::set<std::uint8_t> ioErrorOpcodes;
  // When set, the unit is a real SCSI target (remote_target.h): every CDB goes
  // to it and its answer comes back unchanged; the replies above are unused,
  // and `inquiry` holds what the target answered to INQUIRY at its login.
  // Copies of the machine share the session.
  std::shared_ptr<RemoteTarget> remote;
  // Simulated seconds the unit works on a command, by operation code. The
  // request returns with the clock that much later; the reply is what the
  // unit said when the command arrived, and the timed changes due by then
  // have taken effect when it returns.
  std::map<std::uint8_t, std::uint32_t> commandSeconds;
  // Operation codes the unit never completes (a hung unit, a lost command).
  // The port driver completes such a pass-through with its time-out status,
  // ERROR_SEM_TIMEOUT, once the request's TimeOutValue of simulated seconds
  // has gone by; the ASPI manager leaves such an execute request SS_PENDING
  // for good, whatever Aspi::completion says.
  std::set<std::uint8_t> neverCompleteOpcodes;
  // The sense data a command of this operation code returns when it ends in
  // CHECK CONDITION, as the unit gave them (any format, any length), instead
  // of the fixed-format ILLEGAL REQUEST the simulator builds.
  std::map<std::uint8_t, Bytes> checkConditionSense;
};

struct Bus {
  std::uint8_t initiatorId = 7;
};

// A SCSI port ("\\.\scsiN:") of the NT port driver.
struct Port {
  bool opens = true;
  std::vector<Bus> buses{Bus{}};
  // Listed in the inquiry data bus by bus, in this order; a unit whose
  // pathId names no bus is not listed, though requests still reach it.
  std::vector<Unit> units;
  // When set, IOCTL_SCSI_GET_INQUIRY_DATA returns these bytes instead of the
  // data built from `buses` and `units` (malformed data, bus orders, ...).
  std::optional<Bytes> rawInquiryData;
  // IO_SCSI_CAPABILITIES.AlignmentMask; a direct pass-through whose buffer
  // it does not align fails.
  std::uint32_t alignmentMask = 0;
  // Registry entries of the port; written to the device map and resource map
  // by Machine::AddPort. Leave empty to write the registry by hand.
  std::optional<std::string> driver;
  std::optional<std::uint32_t> ioAddress;
  std::optional<std::uint32_t>
      interfaceType;  // CM_RESOURCE_LIST InterfaceType (1 Isa, 5 PCIBus...)
};

struct Geometry {
  std::int64_t cylinders = 0;
  std::uint32_t mediaType = 12;  // FixedMedia
  std::uint32_t tracksPerCylinder = 0;
  std::uint32_t sectorsPerTrack = 0;
  std::uint32_t bytesPerSector = 512;
};

// A physical drive ("\\.\physicaldriveN") of the disk class driver: the unit
// at an address behind it. Its handle answers IOCTL_SCSI_GET_INQUIRY_DATA with
// its port's data, IOCTL_SCSI_GET_ADDRESS with its port and unit, and
// pass-through requests with its own unit, whatever address the request names.
// Its volumes answer as it does.
struct PhysicalDrive {
  std::uint8_t port = 0;
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  bool opens = true;
  // False: the class driver does not pass the port driver's own requests
  // (IOCTL_SCSI_GET_INQUIRY_DATA, IOCTL_SCSI_GET_CAPABILITIES) on to the port
  // and fails them with ERROR_INVALID_FUNCTION.
  bool passesPortRequests = true;
  std::optional<Geometry> geometry;  // absent: the geometry request fails (not ready)
  std::optional<Bytes> rawGeometry;  // when set, returned instead of `geometry` (short replies...)
  // The geometry is measured from the unit with READ CAPACITY at every
  // request, as the disk class driver does (a unit that is a real target).
  bool geometryFromUnit = false;
  // The class driver's own view of the port's inquiry data: bytes 5 and 6 of
  // every unit's INQUIRY data in the reply to IOCTL_SCSI_GET_INQUIRY_DATA
  // are these instead of the port's (bytes that differ between the views of
  // one unit on real drivers).
  std::optional<std::array<std::uint8_t, 2>> inquiryBytes5And6;
  // When set, returned for IOCTL_SCSI_GET_INQUIRY_DATA through the drive (and
  // its volumes) instead of its port's data, with or without a port.
  std::optional<Bytes> rawInquiryData;
};

// A volume ("\\.\X:"). It lies on a physical drive, or on none (a network or
// floppy volume), whose requests then fail.
struct Volume {
  std::optional<int> drive;  // physical drive number
  bool opens = true;
  // The volume of a unit that is no physical drive (a CD-ROM): its handle
  // reaches the unit at this address as a drive handle does; it has no
  // geometry. Used when `drive` is not set.
  std::optional<PhysicalDrive> unit{};
};

struct RegistryValue {
  std::uint32_t type = 0;  // REG_SZ 1, REG_BINARY 3, REG_DWORD 4, REG_RESOURCE_LIST 8, ...
  Bytes data;
};

struct RegistryKey {
  std::map<std::string, RegistryValue, NoCaseLess> values;
};

// ASPI for Win32 ("WNASPI32.DLL").
struct AspiTarget {
  std::uint8_t deviceType = 0;  // SC_GET_DEV_TYPE answer
  // SC_GET_DISK_INFO answer.
  std::uint8_t driveFlags = 0;
  std::uint8_t int13Unit = 0;
  std::uint8_t heads = 0;
  std::uint8_t sectors = 0;
  // Execute-SCSI-command requests are answered from this unit model.
  Unit unit;
};

struct AspiAdapter {
  std::array<std::uint8_t, 16> managerId{};
  std::array<std::uint8_t, 16> identifier{};  // not terminated; byte values after a prefix count
  std::uint8_t scsiId = 7;
  std::array<std::uint8_t, 16> unique{};                                // HA_Unique
  std::map<std::pair<std::uint8_t, std::uint8_t>, AspiTarget> targets;  // (target, LUN)
};

// How the manager completes execute-SCSI-command requests.
enum class AspiCompletion {
  Immediate,   // SendASPI32Command returns SS_COMP
  Error,       // returns `errorStatus`
  Posted,      // returns SS_PENDING; another thread completes it and calls SRB_PostProc
               // (when SRB_Flags has SRB_POSTING and SRB_PostProc is set)
  Polled,      // returns SS_PENDING; SRB_Status turns final after the caller's third Sleep
  Never,       // returns SS_PENDING and never completes; the 2000 ms wait is simulated
  AfterAbort,  // returns SS_PENDING; completes only once an SC_ABORT_SRB names it, then as
               // Posted does (the abort comes too late)
};

struct Aspi {
  bool installed = false;
  bool hasGetSupportInfo = true;
  bool hasSendCommand = true;
  std::vector<AspiAdapter> adapters;
  AspiCompletion completion = AspiCompletion::Posted;
  std::uint8_t errorStatus = 0x04;  // SS_ERR
  // AfterAbort: the abort writes the final status at once, and the manager's
  // thread calls SRB_PostProc 50 ms of real time later; simulated waits run
  // out at once meanwhile.
  bool statusBeforePost = false;
};

// VWIN32 (Windows 95/98/Me): the DOS generic IOCTL Get Drive Map Info.
struct DriveMap {
  std::uint8_t int13Unit = 0x80;
  bool callFails = false;
  bool carry = false;
  // False: VWIN32 writes nothing into DRIVE_MAP_INFO for the drive; the
  // carry flag is still as `carry` says.
  bool writesBlock = true;
};

struct Vwin32 {
  bool opens = true;                // "\\.\VWIN32" exists only when platformId is 1
  std::uint32_t logicalDrives = 0;  // GetLogicalDrives; 0 means: the letters of `driveMaps`
  std::map<char, DriveMap> driveMaps;
  // The byte count DeviceIoControl reports; unset: the bytes it wrote.
  std::optional<std::uint32_t> reportedBytes;
};

// A fault: a request that fails, or a reply that is cut short. Every request
// that matches all the fields that are set is affected; the first matching
// fault of the list applies. A failed request returns the API's failure
// result with `error` in GetLastError; registry calls return `error`; a
// failed SendASPI32Command or GetASPI32SupportInfo reports the low byte of
// `error` as its ASPI status (set 0x04 for SS_ERR). A truncated reply is cut
// to `truncateTo` bytes: the bytes an I/O control request returns, the data a
// pass-through or ASPI execute request moves, the size of a registry value.
// Faults are looked for after the handle or key is checked.
struct Fault {
  std::string api;     // "CreateFileA", "DeviceIoControl", ...; empty: any
  std::string target;  // device name, key path or value name (as Request.target); empty: any
  std::optional<std::uint32_t> code;      // as Request.code: control code, ASPI command code, ...
  std::optional<std::uint8_t> opcode;     // CDB byte 0 of a pass-through or ASPI request
  std::optional<std::uint64_t> sequence;  // only the request with this log sequence number
  // The target id a pass-through or ASPI execute request names (requests
  // that carry a CDB only): one unit of a port or host adapter.
  std::optional<std::uint8_t> targetId;
  // Only every `every`-th request that matches the other fields fails (the
  // `every`-th, the 2 * `every`-th, ...); 0 or 1: every one.
  std::uint32_t every = 0;
  bool truncate = false;         // cut the reply instead of failing the request
  std::uint32_t truncateTo = 0;  // bytes left of the reply
  std::uint32_t error = 31;      // Win32 error of a failed request (0 counts as ERROR_GEN_FAILURE)
  // A failed DeviceIoControl leaves GetLastError at 0, as a driver's failure
  // status that maps to no Win32 error does; the log still records `error`.
  bool errorLost = false;
};

struct Machine;

// A change that takes effect once the clock reaches `at`: applied once, in
// the order of `at`, when the machine is created, edited or its clock moved;
// then removed from the timeline. `apply` must not call the simulator.
struct TimedChange {
  std::int64_t at = 0;
  std::string description;
  std::function<void(Machine&)> apply;
};

struct Machine {
  std::uint32_t platformId = 2;  // dwPlatformId: 0 Win32s, 1 Windows 95/98/Me, 2 NT
  bool versionQueryFails = false;
  std::int64_t clock = 1000000;      // time(), seconds
  std::uint32_t messageId = 0xC1A5;  // RegisterWindowMessageA; 0 fails
  // The milliseconds of a semaphore wait that times out and of a Sleep pass
  // on the simulated clock (whole seconds reach `clock` as they add up);
  // otherwise they take no simulated time. Never real time either way.
  bool simulatedWaits = false;
  // GetTickCount when the machine is made. The count runs on with every wait
  // and Sleep (whether or not they reach `clock`) and with every move of the
  // clock forwards, never backwards, and wraps at 2^32 as Windows' does.
  std::uint32_t tickCount = 0;
  // The system timer's tick in microseconds (15625 on Windows NT, 55000 on
  // Windows 95/98/Me): a Sleep of 1 ms or more and a semaphore wait that
  // times out last the least whole number of ticks that covers them, so
  // GetTickCount moves in ticks; Sleep(0) only yields. 0: every wait lasts
  // its milliseconds exactly.
  std::uint32_t timerTickMicroseconds = 0;

  std::map<int, Port> ports;  // port number -> port
  std::map<int, PhysicalDrive> drives;
  std::map<char, Volume> volumes;  // upper-case letter -> volume
  // Keys under HKEY_LOCAL_MACHINE, by path ("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0").
  std::map<std::string, RegistryKey, NoCaseLess> registry;

  Aspi aspi;
  Vwin32 vwin32;
  std::vector<Fault> faults;
  std::vector<TimedChange> timeline;

  // Adds a port and writes its registry entries ("Driver", "IOAddress", the
  // resource list) for the fields of `port` that are set.
  Port& AddPort(int number, Port port);
  // Finds the unit at an address of a port; null when there is none.
  Unit* FindUnit(int port, std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun);
  const Unit* FindUnit(int port, std::uint8_t pathId, std::uint8_t targetId,
                       std::uint8_t lun) const;
  void SetValue(const std::string& keyPath, const std::string& name, RegistryValue value);
  void SetDword(const std::string& keyPath, const std::string& name, std::uint32_t value);
  void SetString(const std::string& keyPath, const std::string& name, const std::string& value);
};

// Helpers for the bytes units return.
// Vendor, product and revision are padded with blanks, or with zero bytes
// when `nulPadded` (as some IDE port drivers build the data from the ATA model).
Bytes MakeInquiry(std::uint8_t deviceType, const std::string& vendor, const std::string& product,
                  const std::string& revision, bool removable = false, std::uint8_t byte7 = 0x32,
                  bool nulPadded = false);
Bytes MakeSerialNumberPage(const std::string& serial, std::uint8_t deviceType = 0);
// MODE SENSE(6) reply: the 4-byte header, `blockDescriptorLength` bytes of
// block descriptors (the first gives 512-byte blocks) and the 12-byte page whose
// first byte is `pageByte` (0x1C: the IE control page). With the defaults it
// is 24 bytes long and the page starts at byte 12.
Bytes MakeModePage1C(std::uint8_t pageByte = 0x1C, std::uint8_t blockDescriptorLength = 8);
// LOG SENSE page 0x2F: parameter 0000h with the additional sense code and qualifier.
Bytes MakeLogPage2F(std::uint8_t asc, std::uint8_t ascq, std::uint8_t pageLength = 8);
Bytes MakeReadCapacity(std::uint32_t lastBlock, std::uint32_t blockLength);

// A direct-access unit that supports failure prediction and reports no exception.
Unit MakeDisk(std::uint8_t targetId, const std::string& vendor, const std::string& product,
              const std::string& serial);

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_MACHINE_H
