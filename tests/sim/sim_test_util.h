// Requests built as the library builds them, and a small machine, for the
// simulator's own tests.
#ifndef TLXSCAN_TESTS_SIM_SIM_TEST_UTIL_H
#define TLXSCAN_TESTS_SIM_SIM_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine.h"
#include "platform/byte_reader.h"
#include "platform/win_types.h"
#include "sim_machine.h"

namespace tlx::sim::testing {

inline constexpr std::uint32_t kReadWrite = win::kGenericRead | win::kGenericWrite;
inline constexpr std::uint32_t kShareReadWrite = win::kFileShareRead | win::kFileShareWrite;

// Defaults to 0/0/0, so a test can pass {} for the first unit or for a physical drive handle.
struct Address {
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
};

// What a pass-through request came back with.
struct PassThroughReply {
  // `returned` is the byte count from DeviceIoControl itself, while `transferred` and
  // `senseLength` are read back from the request block after the call. `error` stays 0 when the
  // call succeeds.
  bool ok = false;
  std::uint32_t error = 0;
  std::uint32_t returned = 0;
  std::uint8_t scsiStatus = 0;
  Address address;
  std::uint32_t transferred = 0;
  std::uint8_t senseLength = 0;
  Bytes sense;  // the whole sense area
  Bytes data;   // the whole data buffer
};

inline win::Handle Open(SimMachine& machine, const char* name, std::uint32_t access = kReadWrite) {
  return machine.CreateFileA(name, access, kShareReadWrite, win::kOpenExisting, 0);
}

// SCSI_PASS_THROUGH_DIRECT in the library's 80-byte request form.
inline PassThroughReply SendDirect(SimMachine& machine, win::Handle handle, Address address,
                                   const Bytes& cdb, std::uint32_t transferLength,
                                   std::uint8_t* buffer = nullptr) {
  win::PassThroughDirectRequest request{};
  Bytes own(transferLength, 0);
  // A caller's buffer must hold at least `transferLength` bytes, because the whole length is
  // copied into the reply at the end.
  std::uint8_t* data = buffer ? buffer : own.data();
  request.sptd.Length = sizeof(win::ScsiPassThroughDirect);
  request.sptd.PathId = address.pathId;
  request.sptd.TargetId = address.targetId;
  request.sptd.Lun = address.lun;
  request.sptd.CdbLength = static_cast<std::uint8_t>(cdb.size());
  request.sptd.SenseInfoLength = win::kPassThroughSenseLength;
  request.sptd.DataIn = win::kScsiIoctlDataIn;
  request.sptd.DataTransferLength = transferLength;
  request.sptd.TimeOutValue = win::kPassThroughTimeOutSeconds;
  // A command without data passes a null pointer, as the pointer of an empty vector has no defined
  // value.
  request.sptd.DataBuffer = transferLength ? data : nullptr;
  // The sense area is found by its offset from the start of the request, so it has to lie in the
  // same structure as the pass-through header.
  request.sptd.SenseInfoOffset = offsetof(win::PassThroughDirectRequest, senseArea);
  // The Cdb field holds 16 bytes, so the copy stops there, but CdbLength keeps the real size. A
  // 20-byte CDB is sent with length 20 and its first 16 bytes, which lets a test send an invalid
  // length without overrunning the field.
  std::memcpy(request.sptd.Cdb, cdb.data(), cdb.size() < 16 ? cdb.size() : 16);
  PassThroughReply reply;
  // The same structure serves as input and output, so the status, address and lengths read below
  // are the values after the call, not the ones set above.
  reply.ok = machine.DeviceIoControl(handle, win::kIoctlScsiPassThroughDirect, &request,
                                     sizeof request, &request, sizeof request, &reply.returned);
  // Read at once, before another call on this thread can replace the error.
  reply.error = reply.ok ? 0 : machine.GetLastError();
  reply.scsiStatus = request.sptd.ScsiStatus;
  reply.address = {request.sptd.PathId, request.sptd.TargetId, request.sptd.Lun};
  reply.transferred = request.sptd.DataTransferLength;
  reply.senseLength = request.sptd.SenseInfoLength;
  reply.sense.assign(request.senseArea, request.senseArea + sizeof request.senseArea);
  // Takes the full buffer rather than the transferred part, so tests can check that bytes past a
  // short transfer were left alone.
  reply.data.assign(data, data + transferLength);
  return reply;
}

// The allocation length is big-endian in bytes 3 and 4: 36 becomes 0x00 0x24 and 512 becomes 0x02
// 0x00. Bits above the low 16 are dropped.
inline Bytes Inquiry(std::uint32_t allocation) {
  return {
      0x12, 0, 0, static_cast<std::uint8_t>(allocation >> 8), static_cast<std::uint8_t>(allocation),
      0};
}

inline Bytes ReadInquiryData(SimMachine& machine, win::Handle handle, std::uint32_t size = 512,
                             bool* ok = nullptr) {
  // The nonzero fill makes bytes that were counted as returned but never written stand out from
  // real zeros.
  Bytes buffer(size, 0xEE);
  std::uint32_t returned = 0;
  const bool done = machine.DeviceIoControl(handle, win::kIoctlScsiGetInquiryData, nullptr, 0,
                                            buffer.data(), size, &returned);
  if (ok) *ok = done;
  // A failed request yields an empty result, so the size alone tells how much valid data came
  // back.
  buffer.resize(done ? returned : 0);
  return buffer;
}

// Port 0 with a disk at target 0, a disk at target 1 and a CD-ROM at target 4;
// physical drives 0 and 1 for the disks; C: on drive 0, E: on drive 1, F: on
// no drive.
inline Machine SmallMachine() {
  Machine machine;
  Port port;
  port.driver = "aic78xx";
  port.ioAddress = 0xE800;
  port.interfaceType = win::resource_list::kPciBus;
  port.units.push_back(MakeDisk(0, "VENDOR0", "DISK ZERO", "SER0"));
  port.units.push_back(MakeDisk(1, "VENDOR1", "DISK ONE", "SER1"));
  // The CD-ROM is given INQUIRY data only and gets no physical drive.
  Unit cdrom;
  cdrom.targetId = 4;
  cdrom.inquiry = MakeInquiry(5, "VENDORCD", "CD-ROM", "1.0", true);
  port.units.push_back(cdrom);
  machine.AddPort(0, port);
  PhysicalDrive drive0;
  drive0.geometry = Geometry{100, 12, 16, 63, 512};
  machine.drives[0] = drive0;
  PhysicalDrive drive1;
  // Ties physical drive 1 to the disk at target 1. Drive 0 keeps the default address.
  drive1.targetId = 1;
  machine.drives[1] = drive1;
  machine.volumes['C'].drive = 0;
  machine.volumes['E'].drive = 1;
  machine.volumes['F'] = Volume{};
  return machine;
}

}  // namespace tlx::sim::testing

#endif  // TLXSCAN_TESTS_SIM_SIM_TEST_UTIL_H
