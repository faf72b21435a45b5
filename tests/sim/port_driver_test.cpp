// The port and disk drivers: inquiry data, capabilities, pass-through and
// drive geometry, decoded from their bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "sim_test_util.h"

namespace tlx::sim {
namespace {

using namespace testing;

// Builds a two-bus port by hand and checks the reply byte by byte: a 4-byte header with the bus
// count, one 8-byte record per bus, then the unit entries. With two buses the first entry starts
// at 4 + 2 * 8 = 20.
TEST(PortDriver, InquiryDataHasThePortDriverLayout) {
  Machine machine;
  Port port;
  port.buses = {Bus{7}, Bus{6}};
  Unit a = MakeDisk(0, "A", "A", "A");
  Unit b = a;
  b.lun = 1;
  b.claimed = false;
  b.inquiry.push_back(0x5A);  // 37 bytes: the entry is rounded up to 52
  Unit c = a;
  c.targetId = 2;
  Unit d = a;
  d.pathId = 1;
  d.targetId = 4;
  // The unit of bus 1 (d) stands before the last unit of bus 0 (c) on purpose. The reply has to
  // group by bus, so c must come out at 120 and d at 168.
  port.units = {a, b, d, c};
  machine.AddPort(0, port);
  SimMachine sim(machine);
  const win::Handle handle = Open(sim, "\\\\.\\scsi0:", win::kGenericRead);
  bool ok = false;
  const Bytes data = ReadInquiryData(sim, handle, 512, &ok);
  ASSERT_TRUE(ok);
  const ByteReader reader(data.data(), data.size());

  ASSERT_EQ(reader.U8(0), 2);
  EXPECT_EQ(reader.U8(4 + 0), 3);  // NumberOfLogicalUnits of bus 0
  EXPECT_EQ(reader.U8(4 + 1), 7);  // InitiatorBusId
  EXPECT_EQ(reader.U8(12 + 0), 1);
  EXPECT_EQ(reader.U8(12 + 1), 6);
  // Entries follow the bus array, bus by bus, each 4-byte aligned.
  struct Expected {
    // Offsets count from the start of the whole reply, not from the bus record or the previous
    // entry.
    std::uint32_t offset;
    std::uint8_t pathId, targetId, lun, claimed;
    std::uint32_t length, next;
  };
  // An entry is a 12-byte header plus the INQUIRY bytes, rounded up to a multiple of 4. 36 bytes
  // give 48, so 20 leads to 68; 37 bytes give 49, rounded to 52, so 68 leads to 120. A next offset
  // of 0 ends the bus's chain.
  const Expected bus0[] = {
      {20, 0, 0, 0, 1, 36, 68}, {68, 0, 0, 1, 0, 37, 120}, {120, 0, 2, 0, 1, 36, 0}};
  EXPECT_EQ(reader.U32Le(4 + 4), 20u);
  for (const Expected& e : bus0) {
    SCOPED_TRACE(e.offset);
    EXPECT_EQ(reader.U8(e.offset + 0), e.pathId);
    EXPECT_EQ(reader.U8(e.offset + 1), e.targetId);
    EXPECT_EQ(reader.U8(e.offset + 2), e.lun);
    EXPECT_EQ(reader.U8(e.offset + 3), e.claimed);
    EXPECT_EQ(reader.U32Le(e.offset + 4), e.length);
    EXPECT_EQ(reader.U32Le(e.offset + 8), e.next);
    // The INQUIRY data begin 12 bytes into the entry and hold the vendor name in bytes 8 to 15,
    // padded with spaces.
    EXPECT_EQ(reader.Text(e.offset + 12 + 8, 8), "A       ");
  }
  // The 37th INQUIRY byte sits at 116. The length field says 37, not the padded size, so a reader
  // takes this byte and skips the padding in 117 to 119.
  EXPECT_EQ(reader.U8(68 + 12 + 36), 0x5A);
  EXPECT_EQ(reader.U32Le(12 + 4), 168u);  // bus 1's chain
  EXPECT_EQ(reader.U8(168 + 1), 4);
  EXPECT_EQ(reader.U32Le(168 + 8), 0u);
  // The last entry has 36 INQUIRY bytes and takes 48, so the reply ends at 216.
  EXPECT_EQ(data.size(), 168u + 48u);
  sim.CloseHandle(handle);
}

// Covers a buffer that is too small, the same request through a drive handle, and a raw reply that
// replaces the built one.
TEST(PortDriver, InquiryDataThatDoNotFitFailAndRawDataComeBackAsTheyStand) {
  Machine machine = SmallMachine();
  SimMachine sim(machine);
  const win::Handle port = Open(sim, "\\\\.\\SCSI0:");
  bool ok = true;
  // One bus and three units with 36 INQUIRY bytes each need 12 + 3 * 48 = 156 bytes, so 100 are
  // too few. The call then fails as a whole instead of returning the entries that fit.
  EXPECT_TRUE(ReadInquiryData(sim, port, 100, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorInsufficientBuffer));

  // A drive answers with its port's data.
  const win::Handle drive = Open(sim, "\\\\.\\PhysicalDrive1");
  EXPECT_EQ(ReadInquiryData(sim, drive), ReadInquiryData(sim, port));

  // The header claims three buses, which would need 28 bytes, and bus 0 points to offset 65535,
  // yet the reply is 12 bytes long. It must come back unrepaired, so that readers of inquiry data
  // can be tested with inconsistent input.
  const Bytes raw = {3, 0, 0, 0, 0, 7, 0, 0, 0xFF, 0xFF, 0, 0};
  // Edit changes the running machine, and the handle opened earlier sees the new state on its next
  // request.
  sim.Edit([&](Machine& m) { m.ports[0].rawInquiryData = raw; });
  EXPECT_EQ(ReadInquiryData(sim, port), raw);
}

// A class driver's view of the port's inquiry data differs in bytes 5 and 6
// of each unit's INQUIRY data, or is a reply of its own.
TEST(PortDriver, ADriveMayAnswerWithItsOwnViewOfTheInquiryData) {
  Machine machine = SmallMachine();
  machine.ports[0].units.push_back(MakeDisk(3, "B", "B", "B"));
  // Set on the drive, but it applies to the entries of all units in the reply the drive passes on,
  // not just to the drive's own.
  machine.drives[1].inquiryBytes5And6 = std::array<std::uint8_t, 2>{0x40, 0x10};
  SimMachine sim(machine);
  const Bytes portData = ReadInquiryData(sim, Open(sim, "\\\\.\\scsi0:"));
  const Bytes driveData = ReadInquiryData(sim, Open(sim, "\\\\.\\physicaldrive1"));
  // Has to stop the test on a mismatch, because the loop below indexes both replies with one
  // counter.
  ASSERT_EQ(driveData.size(), portData.size());
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < portData.size(); ++i) {
    if (driveData[i] != portData[i]) differing.push_back(i);
  }
  // Four 48-byte entries from byte 12: bytes 5 and 6 of each one's INQUIRY data.
  EXPECT_EQ(differing, (std::vector<std::size_t>{29, 30, 77, 78, 125, 126, 173, 174}));
  // In the last entry, which starts at 12 + 3 * 48 = 156, INQUIRY byte 5 is at 156 + 12 + 5 = 173.
  // The first array element goes there and the second follows it.
  EXPECT_EQ(driveData[173], 0x40);
  EXPECT_EQ(driveData[174], 0x10);

  const Bytes own = {1, 2, 3};
  sim.Edit([&](Machine& m) {
    m.drives[1].rawInquiryData = own;
    m.drives[1].port = 9;  // no such port: its own reply still comes back
  });
  EXPECT_EQ(ReadInquiryData(sim, Open(sim, "\\\\.\\physicaldrive1")), own);
}

TEST(PortDriver, CapabilitiesAndGeometry) {
  Machine machine = SmallMachine();
  machine.ports[0].alignmentMask = 3;
  // Raw geometry is returned with its own length. These 20 bytes are fewer than the 24 of a full
  // geometry, and the request still succeeds, as the row marked raw expects.
  machine.drives[1].rawGeometry = Bytes(20, 0x11);
  SimMachine sim(machine);
  const win::Handle port = Open(sim, "\\\\.\\scsi0:");
  std::uint8_t buffer[48] = {};
  std::uint32_t returned = 0;
  ASSERT_TRUE(sim.DeviceIoControl(port, win::kIoctlScsiGetCapabilities, nullptr, 0, buffer,
                                  sizeof buffer, &returned));
  const ByteReader caps(buffer, returned);
  EXPECT_EQ(returned, 24u);
  EXPECT_EQ(caps.U32Le(0), 24u);
  EXPECT_EQ(caps.U32Le(win::kCapabilitiesAlignmentMaskOffset), 3u);

  struct Case {
    const char* device;
    std::uint32_t code;
    std::uint32_t outSize;
    bool ok;
    // Holds the number of bytes returned when ok is true, and the last error when it is false.
    std::uint32_t errorOrReturned;
  };
  // Error 122 is ERROR_INSUFFICIENT_BUFFER and 1 is ERROR_INVALID_FUNCTION. A geometry request
  // needs room for all 24 bytes, so 23 fail. A port handle has no geometry to give, and a volume
  // that is on no drive refuses both kinds of request.
  const Case cases[] = {
      {"\\\\.\\physicaldrive0", win::kIoctlDiskGetDriveGeometry, 24, true, 24},
      {"\\\\.\\C:", win::kIoctlDiskGetDriveGeometry, 24, true, 24},
      {"\\\\.\\physicaldrive0", win::kIoctlDiskGetDriveGeometry, 23, false, 122},
      {"\\\\.\\physicaldrive1", win::kIoctlDiskGetDriveGeometry, 24, true, 20},  // raw
      {"\\\\.\\E:", win::kIoctlScsiGetCapabilities, 48, true, 24},
      {"\\\\.\\scsi0:", win::kIoctlDiskGetDriveGeometry, 24, false, 1},
      {"\\\\.\\F:", win::kIoctlScsiGetInquiryData, 48, false, 1},  // on no drive
      {"\\\\.\\F:", win::kIoctlDiskGetDriveGeometry, 24, false, 1},
      {"\\\\.\\scsi0:", 0x2D1080, 24, false, 1},  // not a port-driver request
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.code));
    const win::Handle handle = Open(sim, c.device);
    // The buffer and the count are shared by all rows, so both are cleared to keep one row's
    // result out of the next.
    std::memset(buffer, 0, sizeof buffer);
    returned = 0;
    const bool ok = sim.DeviceIoControl(handle, c.code, nullptr, 0, buffer, c.outSize, &returned);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(ok ? returned : sim.GetLastError(), c.errorOrReturned);
    sim.CloseHandle(handle);
  }
  const win::Handle drive0 = Open(sim, "\\\\.\\physicaldrive0");
  ASSERT_TRUE(sim.DeviceIoControl(drive0, win::kIoctlDiskGetDriveGeometry, nullptr, 0, buffer, 24,
                                  &returned));
  // Together the fields describe 100 * 16 * 63 * 512 = 51,609,600 bytes. Media type 12 is
  // FixedMedia.
  const ByteReader geometry(buffer, returned);
  EXPECT_EQ(geometry.I64Le(win::disk_geometry::kCylinders), 100);
  EXPECT_EQ(geometry.U32Le(win::disk_geometry::kMediaType), 12u);
  EXPECT_EQ(geometry.U32Le(win::disk_geometry::kTracksPerCylinder), 16u);
  EXPECT_EQ(geometry.U32Le(win::disk_geometry::kSectorsPerTrack), 63u);
  EXPECT_EQ(geometry.U32Le(win::disk_geometry::kBytesPerSector), 512u);

  // A drive without geometry reports ERROR_NOT_READY, unlike the ERROR_INVALID_FUNCTION of a
  // device that has no drive behind it. The handle stays open across the change.
  sim.Edit([](Machine& m) { m.drives[0].geometry.reset(); });
  EXPECT_FALSE(sim.DeviceIoControl(drive0, win::kIoctlDiskGetDriveGeometry, nullptr, 0, buffer, 24,
                                   &returned));
  EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorNotReady));
}

// A valid buffered request as GetDriveScsiAddress sends it: 44 bytes in, the
// whole request out, no data.
struct Buffered {
  win::PassThroughRequest request{};
  std::uint32_t inSize = sizeof(win::ScsiPassThrough);
  std::uint32_t outSize = sizeof(win::PassThroughRequest);
  Buffered() {
    request.spt.Length = sizeof(win::ScsiPassThrough);
    // The CDB stays all zero, and six zero bytes are TEST UNIT READY, a command that transfers no
    // data. The address is zero too, so a port handle sends it to target 0.
    request.spt.CdbLength = 6;
    request.spt.SenseInfoLength = win::kPassThroughSenseLength;
    request.spt.DataIn = win::kScsiIoctlDataIn;
    request.spt.TimeOutValue = 2;
    // Points just past the output buffer. That is accepted while DataTransferLength is 0; a single
    // byte of data there would already lie outside, which one of the malformed cases relies on.
    request.spt.DataBufferOffset = sizeof(win::PassThroughRequest);
    request.spt.SenseInfoOffset = offsetof(win::PassThroughRequest, senseArea);
  }
};

// Each row changes the valid request in one respect and expects ERROR_INVALID_PARAMETER. The
// unchanged row shows that the starting point is accepted, so a rejection comes from the change.
TEST(PortDriver, MalformedPassThroughRequestsAreRejected) {
  SimMachine sim(SmallMachine());
  const win::Handle port = Open(sim, "\\\\.\\scsi0:");
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(Buffered&);
  };
  const Case cases[] = {
      {"valid", [](Buffered&) {}},
      {"Length of the 32-bit structure on a 64-bit build or 0",
       [](Buffered& b) { b.request.spt.Length = sizeof(win::ScsiPassThrough) == 44 ? 0 : 44; }},
      {"input shorter than the header",
       [](Buffered& b) { b.inSize = sizeof(win::ScsiPassThrough) - 1; }},
      {"CdbLength 17", [](Buffered& b) { b.request.spt.CdbLength = 17; }},
      {"data area past the output", [](Buffered& b) { b.request.spt.DataTransferLength = 1; }},
      {"data offset past the output",
       [](Buffered& b) {
         // In 32 bits 0xFFFFFFF0 + 0x20 wraps round to 0x10, which looks as if it lay inside the
         // buffer. The row fails if the bounds check adds the two values without allowing for
         // overflow.
         b.request.spt.DataBufferOffset = 0xFFFFFFF0u;
         b.request.spt.DataTransferLength = 0x20;
       }},
      {"sense area past the output",
       [](Buffered& b) {
         // Leaves four bytes before the end of the output for a sense area of five, so it is one
         // byte too long.
         b.request.spt.SenseInfoOffset = b.outSize - 4;
         b.request.spt.SenseInfoLength = 5;
       }},
      {"DataIn 3", [](Buffered& b) { b.request.spt.DataIn = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for every row, since the change and the reply both write into the same request.
    Buffered b;
    c.change(b);
    std::uint32_t returned = 0;
    const bool ok = sim.DeviceIoControl(port, win::kIoctlScsiPassThrough, &b.request, b.inSize,
                                        &b.request, b.outSize, &returned);
    // The row is recognised by its name, so renaming it would turn its expected success into an
    // expected failure.
    const bool valid = std::string(c.name) == "valid";
    EXPECT_EQ(ok, valid);
    if (!valid) {
      EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorInvalidParameter));
    }
  }
  // Only the valid request reached a unit: one TEST UNIT READY.
  const auto log = sim.Log();
  std::size_t succeeded = 0;
  // The log may hold other calls and the rejected requests as well, so both conditions are needed.
  // Each match adds 1.
  for (const Request& r : log) succeeded += r.api == "DeviceIoControl" && r.succeeded;
  EXPECT_EQ(succeeded, 1u);
}

// On a port handle the address in the request picks the unit. On a drive or volume handle that
// address is overridden by the unit behind the handle, whatever the caller wrote.
TEST(PortDriver, PortHandlesSelectTheAddressAndDriveHandlesTheirOwnUnit) {
  SimMachine sim(SmallMachine());
  const win::Handle port = Open(sim, "\\\\.\\scsi0:");
  PassThroughReply reply = SendDirect(sim, port, {0, 4, 0}, Inquiry(36), 36);
  ASSERT_TRUE(reply.ok);
  // The low bits of INQUIRY byte 0 give the device type: 5 for a CD-ROM, 0 for a disk.
  EXPECT_EQ(reply.data[0], 5);  // the CD-ROM
  EXPECT_EQ(reply.transferred, 36u);
  EXPECT_EQ(reply.address.targetId, 4);

  // No unit has target 3, so the request itself fails with ERROR_SEM_TIMEOUT and there is no SCSI
  // status to look at.
  reply = SendDirect(sim, port, {0, 3, 0}, Inquiry(36), 36);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, 121u);  // selection time-out

  const win::Handle volume = Open(sim, "\\\\.\\e:");
  // Names target 0 although E: lies on target 1, so the address in the reply shows which of the
  // two was used.
  reply = SendDirect(sim, volume, {0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0);
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.address.targetId, 1);  // the class driver fills in its unit's address
  EXPECT_EQ(reply.scsiStatus, 0);
  // Target 4 would be the CD-ROM. An answer of type 0 with the disk's product name shows that the
  // handle decided.
  reply = SendDirect(sim, volume, {0, 4, 0}, Inquiry(36), 36);
  EXPECT_EQ(reply.data[0], 0);  // still the disk behind E:
  EXPECT_EQ(ByteReader(reply.data.data(), 36).Text(16, 16), "DISK ONE        ");

  const auto log = sim.Log();
  EXPECT_EQ(log.back().cdb, Inquiry(36));
  EXPECT_EQ(log.back().targetId, 4);  // the log keeps the address the request named
}

TEST(PortDriver, BufferedPassThroughCarriesDataAfterTheRequest) {
  SimMachine sim(SmallMachine());
  const win::Handle drive = Open(sim, "\\\\.\\physicaldrive0");
  // Request and data share one block, because a buffered request finds its data by an offset from
  // the start of the request.
  struct {
    win::PassThroughRequest request;
    std::uint8_t data[64];
  } buffer{};
  // The sense offset set by Buffered stays valid, since the request is the first member. The data
  // offset has to be replaced, as it must name the data member.
  buffer.request = Buffered().request;
  buffer.request.spt.DataBufferOffset = offsetof(decltype(buffer), data);
  // Asks for more than the unit has: 64 bytes against 36. The driver writes the real count back
  // into this field.
  buffer.request.spt.DataTransferLength = sizeof buffer.data;
  const Bytes cdb = Inquiry(64);
  std::memcpy(buffer.request.spt.Cdb, cdb.data(), cdb.size());
  std::uint32_t returned = 0;
  ASSERT_TRUE(sim.DeviceIoControl(drive, win::kIoctlScsiPassThrough, &buffer,
                                  sizeof(win::ScsiPassThrough), &buffer, sizeof buffer, &returned));
  EXPECT_EQ(buffer.request.spt.DataTransferLength, 36u);  // what the unit returned
  // The returned size ends with the last data byte received, not with the end of the 64-byte area.
  EXPECT_EQ(returned, offsetof(decltype(buffer), data) + 36);
  EXPECT_EQ(ByteReader(buffer.data, 36).Text(8, 8), "VENDOR0 ");
}

// A command the unit rejects is still a completed request: DeviceIoControl succeeds, and the
// caller has to look at the SCSI status and the sense data.
TEST(PortDriver, CheckConditionIsASuccessfulRequestWithSenseData) {
  Machine machine = SmallMachine();
  // Without this page the unit answers the LOG SENSE below with CHECK CONDITION.
  machine.ports[0].units[0].logPage2F.reset();
  SimMachine sim(machine);
  const win::Handle drive = Open(sim, "\\\\.\\physicaldrive0");
  // LOG SENSE: byte 2 is 0x40 for cumulative values plus page 0x2F, and bytes 7 and 8 are the
  // allocation length, high byte first, here 10.
  const Bytes logSense = {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 10, 0};
  PassThroughReply reply = SendDirect(sim, drive, {}, logSense, 10);
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.scsiStatus, win::kScsiStatusCheckCondition);
  EXPECT_EQ(reply.transferred, 0u);
  EXPECT_EQ(reply.senseLength, 18u);
  // Response code 0x70 is current sense data in fixed format, which puts the sense key in byte 2
  // and the additional code in byte 12.
  EXPECT_EQ(reply.sense[0], 0x70);
  EXPECT_EQ(reply.sense[2], 0x05);   // ILLEGAL REQUEST
  EXPECT_EQ(reply.sense[12], 0x24);  // INVALID FIELD IN CDB

  // Sense data of the unit's own, in any format, as it gave them.
  const Bytes descriptor = {0x72, 0x04, 0x44, 0x00, 0, 0, 0, 0};
  sim.Edit([&](Machine& m) { m.ports[0].units[0].checkConditionSense[0x4D] = descriptor; });
  reply = SendDirect(sim, drive, {}, logSense, 10);
  EXPECT_EQ(reply.scsiStatus, win::kScsiStatusCheckCondition);
  EXPECT_EQ(reply.senseLength, descriptor.size());
  EXPECT_EQ(Bytes(reply.sense.begin(), reply.sense.begin() + 8), descriptor);

  // The good answer leaves no sense data.
  sim.Edit([](Machine& m) { m.ports[0].units[0].logPage2F = MakeLogPage2F(0x5D, 0x10); });
  // The sense data for opcode 0x4D are still set, yet the command succeeds. They supply the
  // content of a CHECK CONDITION but do not cause one.
  reply = SendDirect(sim, drive, {}, logSense, 10);
  EXPECT_EQ(reply.scsiStatus, 0);
  EXPECT_EQ(reply.senseLength, 0);
  // The additional sense code and its qualifier are the last two of the ten bytes, after a 4-byte
  // page header and a 4-byte parameter header.
  EXPECT_EQ(reply.data[8], 0x5D);
  EXPECT_EQ(reply.data[9], 0x10);
}

TEST(PortDriver, DirectTransfersHonourAlignmentAndAccess) {
  Machine machine = SmallMachine();
  machine.ports[0].alignmentMask = 3;
  SimMachine sim(machine);
  const win::Handle drive = Open(sim, "\\\\.\\physicaldrive0");
  // Aligned to 4 to satisfy mask 3, and 40 bytes long so that 36 bytes still fit from buffer + 1.
  alignas(4) std::uint8_t buffer[40] = {};
  EXPECT_TRUE(SendDirect(sim, drive, {}, Inquiry(36), 36, buffer).ok);
  const PassThroughReply misaligned = SendDirect(sim, drive, {}, Inquiry(36), 36, buffer + 1);
  EXPECT_FALSE(misaligned.ok);
  // A buffer address with any bit of the mask set is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(misaligned.error, 87u);

  // Pass-through needs read and write access; inquiry data need neither.
  const win::Handle readOnly = Open(sim, "\\\\.\\scsi0:", win::kGenericRead);
  const PassThroughReply denied = SendDirect(sim, readOnly, {}, Inquiry(36), 36, buffer);
  EXPECT_FALSE(denied.ok);
  // ERROR_ACCESS_DENIED: the buffer is aligned this time, so the missing write access is the
  // cause.
  EXPECT_EQ(denied.error, 5u);
  bool ok = false;
  ReadInquiryData(sim, readOnly, 512, &ok);
  EXPECT_TRUE(ok);
}

// IOCTL_SCSI_GET_ADDRESS: a drive's or volume's class driver tells its
// unit's port and address; a port handle has no unit of its own.
TEST(PortDriver, DrivesAndVolumesTellTheirOwnAddress) {
  Machine machine = SmallMachine();
  // Port 1 gets the same units as port 0, so a wrong port number shows up in the reply and not as
  // a missing unit.
  machine.ports[1] = machine.ports[0];
  machine.drives[1].port = 1;
  // Port, path and target of drive 1 become 1, 2 and 1, so a reply that swaps path with either
  // neighbour does not match.
  machine.drives[1].pathId = 2;
  // Gives the volume a unit of its own, at target 4 of port 1, where the copied CD-ROM is.
  machine.volumes['X'].unit = PhysicalDrive{};
  machine.volumes['X'].unit->port = 1;
  machine.volumes['X'].unit->targetId = 4;
  SimMachine sim(machine);
  struct Case {
    const char* device;
    std::uint8_t port, pathId, targetId;
  };
  const Case cases[] = {{"\\\\.\\physicaldrive0", 0, 0, 0},
                        {"\\\\.\\physicaldrive1", 1, 2, 1},
                        {"\\\\.\\E:", 1, 2, 1},
                        {"\\\\.\\X:", 1, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const win::Handle handle = Open(sim, c.device);
    std::uint8_t reply[12] = {};
    std::uint32_t returned = 0;
    ASSERT_TRUE(sim.DeviceIoControl(handle, win::kIoctlScsiGetAddress, nullptr, 0, reply,
                                    sizeof reply, &returned));
    EXPECT_EQ(returned, 8u);
    // A 4-byte length of 8, then port, path, target and logical unit, one byte each.
    const Bytes expected = {8, 0, 0, 0, c.port, c.pathId, c.targetId, 0};
    EXPECT_EQ(Bytes(reply, reply + returned), expected);
    // One byte short of the structure, which must fail rather than return a shortened address.
    EXPECT_FALSE(
        sim.DeviceIoControl(handle, win::kIoctlScsiGetAddress, nullptr, 0, reply, 7, &returned));
    EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorInsufficientBuffer));
    sim.CloseHandle(handle);
  }
  // The CD-ROM's volume reaches its unit, and has no geometry.
  const win::Handle cd = Open(sim, "\\\\.\\X:");
  EXPECT_EQ(SendDirect(sim, cd, {}, Inquiry(36), 36).data[0], 5);
  std::uint8_t geometry[24] = {};
  std::uint32_t returned = 0;
  EXPECT_FALSE(sim.DeviceIoControl(cd, win::kIoctlDiskGetDriveGeometry, nullptr, 0, geometry,
                                   sizeof geometry, &returned));
  EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorNotReady));

  for (const char* device : {"\\\\.\\scsi0:", "\\\\.\\F:"}) {
    SCOPED_TRACE(device);
    const win::Handle handle = Open(sim, device);
    std::uint8_t reply[8] = {};
    EXPECT_FALSE(sim.DeviceIoControl(handle, win::kIoctlScsiGetAddress, nullptr, 0, reply,
                                     sizeof reply, &returned));
    EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorInvalidFunction));
    sim.CloseHandle(handle);
  }
}

// A class driver that keeps the port's requests to itself refuses them on
// the drive and its volumes; pass-through still reaches the unit.
TEST(PortDriver, DrivesThatDoNotPassPortRequestsOn) {
  Machine machine = SmallMachine();
  // E: is on this drive, so the one flag has to affect both devices in the loop.
  machine.drives[1].passesPortRequests = false;
  SimMachine sim(machine);
  for (const char* device : {"\\\\.\\physicaldrive1", "\\\\.\\E:"}) {
    SCOPED_TRACE(device);
    const win::Handle handle = Open(sim, device);
    for (std::uint32_t code : {win::kIoctlScsiGetInquiryData, win::kIoctlScsiGetCapabilities}) {
      std::uint8_t reply[512] = {};
      std::uint32_t returned = 0;
      EXPECT_FALSE(sim.DeviceIoControl(handle, code, nullptr, 0, reply, sizeof reply, &returned));
      EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorInvalidFunction));
    }
    EXPECT_TRUE(SendDirect(sim, handle, {}, Inquiry(36), 36).ok);
    sim.CloseHandle(handle);
  }
  const win::Handle other = Open(sim, "\\\\.\\physicaldrive0");
  bool ok = false;
  ReadInquiryData(sim, other, 512, &ok);
  EXPECT_TRUE(ok) << "the other drive passes them on";
  sim.CloseHandle(other);
}

// An I/O error in place of CHECK CONDITION: the request fails with
// ERROR_IO_DEVICE, and neither data, status nor sense data come back.
TEST(PortDriver, IoErrorsFailTheRequestWithNothingReturned) {
  Machine machine = SmallMachine();
  // MODE SENSE (0x1A) is in both lists and LOG SENSE (0x4D) in this one alone. The expected
  // failure of both shows that the I/O error takes precedence over CHECK CONDITION.
  machine.ports[0].units[0].ioErrorOpcodes = {0x1A, 0x4D};
  machine.ports[0].units[0].checkConditionOpcodes = {0x1A};
  SimMachine sim(machine);
  const win::Handle drive = Open(sim, "\\\\.\\physicaldrive0");
  const Bytes modeSense = {0x1A, 0, 0x1C, 0, 24, 0};
  const Bytes logSense = {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 10, 0};
  for (const Bytes& cdb : {modeSense, logSense}) {
    alignas(4) std::uint8_t buffer[24];
    // Filled with a pattern so that any byte written by the failed request would show, even a
    // zero.
    std::memset(buffer, 0xA5, sizeof buffer);
    const PassThroughReply reply =
        SendDirect(sim, drive, {}, cdb, cdb[0] == 0x1A ? 24 : 10, buffer);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, 1117u);
    for (std::uint8_t byte : buffer) EXPECT_EQ(byte, 0xA5);
  }
  const PassThroughReply inquiry = SendDirect(sim, drive, {}, Inquiry(36), 36);
  EXPECT_TRUE(inquiry.ok);
  EXPECT_EQ(inquiry.scsiStatus, 0);
}

// The port driver completes a command the unit never completes with its
// time-out status once the request's TimeOutValue has gone by; the unit's
// other commands are answered at once.
TEST(PortDriver, CommandsThatNeverCompleteRunIntoTheRequestsTimeOut) {
  Machine machine = SmallMachine();
  machine.ports[0].units[0].neverCompleteOpcodes = {0x4D};
  SimMachine sim(machine);
  // Time here is the simulator's clock in seconds, so the time-out is checked as a move of that
  // clock.
  const std::int64_t start = sim.Clock();
  const Bytes logSense = {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 10, 0};
  const win::Handle port = Open(sim, "\\\\.\\scsi0:");

  const PassThroughReply hung = SendDirect(sim, port, {0, 0, 0}, logSense, 10);
  EXPECT_FALSE(hung.ok);
  EXPECT_EQ(hung.error, 121u);  // ERROR_SEM_TIMEOUT
  EXPECT_EQ(sim.Clock(), start + win::kPassThroughTimeOutSeconds);
  EXPECT_TRUE(SendDirect(sim, port, {0, 0, 0}, Inquiry(36), 36).ok);
  EXPECT_TRUE(SendDirect(sim, port, {0, 1, 0}, logSense, 10).ok) << "another unit";
  // Unchanged since the hung command: neither the INQUIRY to the same unit nor the LOG SENSE to
  // the other one took any time.
  EXPECT_EQ(sim.Clock(), start + win::kPassThroughTimeOutSeconds);
}

// A slow command takes its answer at the start, then lets the clock run, with timeline events
// falling due on the way, and then returns. The order matters: a change that comes due during the
// command shows in the next answer, not in this one.
TEST(PortDriver, CommandsThatTakeTimeMoveTheClockBeforeTheyReturn) {
  Machine machine = SmallMachine();
  // Applies to LOG SENSE on unit 0 alone: seven seconds, which spans the event due after five.
  machine.ports[0].units[0].commandSeconds = {{0x4D, 7}};
  machine.ports[0].units[0].logPage2F = MakeLogPage2F(0x00, 0);
  // Due while the first LOG SENSE is under way.
  machine.timeline.push_back({machine.clock + 5, "prediction", [](Machine& m) {
                                m.ports[0].units[0].logPage2F = MakeLogPage2F(0x5D, 0);
                              }});
  SimMachine sim(machine);
  const std::int64_t start = sim.Clock();
  const Bytes logSense = {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 10, 0};
  const win::Handle port = Open(sim, "\\\\.\\scsi0:");
  const win::Handle drive = Open(sim, "\\\\.\\physicaldrive0");

  EXPECT_TRUE(SendDirect(sim, port, {0, 0, 0}, Inquiry(36), 36).ok);
  EXPECT_TRUE(SendDirect(sim, port, {0, 1, 0}, logSense, 10).ok) << "another unit";
  EXPECT_EQ(sim.Clock(), start) << "commands without a time take none";

  const PassThroughReply first = SendDirect(sim, port, {0, 0, 0}, logSense, 10);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.data[8], 0x00) << "the answer of the command's start";
  EXPECT_EQ(sim.Clock(), start + 7);
  EXPECT_TRUE(sim.Snapshot().timeline.empty()) << "the change came due meanwhile";

  // The drive handle leads to the same unit, so this command costs another seven seconds and finds
  // the page the event put in place.
  const PassThroughReply second = SendDirect(sim, drive, {}, logSense, 10);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.data[8], 0x5D);
  EXPECT_EQ(sim.Clock(), start + 14) << "through the drive as well";
}

}  // namespace
}  // namespace tlx::sim
