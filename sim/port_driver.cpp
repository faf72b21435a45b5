// The SCSI port driver behind "\\.\scsiN:" and the disk class driver behind
// "\\.\physicaldriveN" and "\\.\X:": inquiry data, capabilities,
// pass-through and drive geometry.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>

#include "sim_state.h"

namespace tlx::sim {
namespace {

using win::ScsiPassThrough;

// SCSI_PASS_THROUGH and SCSI_PASS_THROUGH_DIRECT share their layout; only
// the pointer-sized field at DataBufferOffset means an offset in one and an
// address in the other.
static_assert(sizeof(win::ScsiPassThrough) == sizeof(win::ScsiPassThroughDirect));
static_assert(offsetof(win::ScsiPassThrough, DataBufferOffset) ==
              offsetof(win::ScsiPassThroughDirect, DataBuffer));
constexpr std::size_t kHeaderSize = sizeof(ScsiPassThrough);
constexpr std::uint8_t kDataOut = 0;
constexpr std::uint8_t kDataUnspecified = 2;
constexpr std::size_t kCapabilitiesSize = 24;

struct PassThrough {
  std::uint16_t length = 0;
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  std::uint8_t cdbLength = 0;
  std::uint8_t senseInfoLength = 0;
  std::uint8_t dataIn = 0;
  std::uint32_t dataTransferLength = 0;
  std::uint32_t timeOutValue = 0;  // seconds
  std::uint64_t data = 0;          // DataBufferOffset, or the DataBuffer address
  std::uint32_t senseInfoOffset = 0;
  std::uint8_t cdb[16] = {};
};

bool IsPassThrough(std::uint32_t code) {
  return code == win::kIoctlScsiPassThrough || code == win::kIoctlScsiPassThroughDirect;
}

std::optional<PassThrough> DecodePassThrough(const std::uint8_t* in, std::uint32_t inSize) {
  const ByteReader reader(in, inSize);
  if (!reader.Has(0, kHeaderSize)) return std::nullopt;
  PassThrough request;
  request.length = *reader.U16Le(offsetof(ScsiPassThrough, Length));
  request.pathId = *reader.U8(offsetof(ScsiPassThrough, PathId));
  request.targetId = *reader.U8(offsetof(ScsiPassThrough, TargetId));
  request.lun = *reader.U8(offsetof(ScsiPassThrough, Lun));
  request.cdbLength = *reader.U8(offsetof(ScsiPassThrough, CdbLength));
  request.senseInfoLength = *reader.U8(offsetof(ScsiPassThrough, SenseInfoLength));
  request.dataIn = *reader.U8(offsetof(ScsiPassThrough, DataIn));
  request.dataTransferLength = *reader.U32Le(offsetof(ScsiPassThrough, DataTransferLength));
  request.timeOutValue = *reader.U32Le(offsetof(ScsiPassThrough, TimeOutValue));
  request.data = *ReadPointerField(reader, offsetof(ScsiPassThrough, DataBufferOffset));
  request.senseInfoOffset = *reader.U32Le(offsetof(ScsiPassThrough, SenseInfoOffset));
  for (std::size_t i = 0; i < sizeof request.cdb; ++i) {
    request.cdb[i] = *reader.U8(offsetof(ScsiPassThrough, Cdb) + i);
  }
  return request;
}

// An area of `length` bytes at `offset` inside a buffer of `size` bytes.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Writes a reply that fits the output buffer, cut short by a truncating fault.
void Reply(IoControl& io, const Bytes& bytes) {
  std::size_t count = bytes.size();
  if (io.truncateTo) count = std::min<std::size_t>(count, *io.truncateTo);
  if (count > 0) std::memcpy(io.out, bytes.data(), count);
  io.returned = static_cast<std::uint32_t>(count);
}

// SCSI_ADAPTER_BUS_INFO as the port driver builds it: the bus array, then
// each bus's SCSI_INQUIRY_DATA entries chained in unit order, each entry
// rounded up to a multiple of 4 bytes.
Bytes BuildInquiryData(const Port& port) {
  const std::size_t buses = std::min<std::size_t>(port.buses.size(), 255);
  // The whole reply's size first, so that it is allocated once.
  std::size_t total = win::adapter_bus_info::kBusData + buses * win::bus_data::kSize;
  for (const Unit& unit : port.units) {
    if (unit.pathId < buses && UnitAnswers(unit)) {
      total += (win::inquiry_data::kInquiryData + unit.inquiry.size() + 3) & ~std::size_t{3};
    }
  }
  Bytes bytes;
  bytes.reserve(total);
  bytes.resize(win::adapter_bus_info::kBusData + buses * win::bus_data::kSize, 0);
  bytes[win::adapter_bus_info::kNumberOfBuses] = static_cast<std::uint8_t>(buses);
  for (std::size_t bus = 0; bus < buses; ++bus) {
    const std::size_t busAt = win::adapter_bus_info::kBusData + bus * win::bus_data::kSize;
    bytes[busAt + win::bus_data::kInitiatorBusId] = port.buses[bus].initiatorId;
    std::size_t count = 0;
    std::size_t previous = 0;
    for (const Unit& unit : port.units) {
      // The port driver lists what answered its bus scan at boot.
      if (unit.pathId != bus || !UnitAnswers(unit)) continue;
      const std::size_t at = bytes.size();
      const std::size_t size =
          (win::inquiry_data::kInquiryData + unit.inquiry.size() + 3) & ~std::size_t{3};
      bytes.resize(at + size, 0);
      bytes[at + win::inquiry_data::kPathId] = unit.pathId;
      bytes[at + win::inquiry_data::kTargetId] = unit.targetId;
      bytes[at + win::inquiry_data::kLun] = unit.lun;
      bytes[at + win::inquiry_data::kDeviceClaimed] = unit.claimed ? 1 : 0;
      PutLe(bytes.data() + at + win::inquiry_data::kInquiryDataLength, unit.inquiry.size(), 4);
      std::copy(unit.inquiry.begin(), unit.inquiry.end(),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + win::inquiry_data::kInquiryData));
      const std::size_t link = count == 0 ? busAt + win::bus_data::kInquiryDataOffset
                                          : previous + win::inquiry_data::kNextInquiryDataOffset;
      PutLe(bytes.data() + link, at, 4);
      previous = at;
      ++count;
    }
    bytes[busAt + win::bus_data::kNumberOfLogicalUnits] =
        static_cast<std::uint8_t>(std::min<std::size_t>(count, 255));
  }
  return bytes;
}

// A disk class driver's view of its port's inquiry data: bytes 5 and 6 of
// every unit's INQUIRY data are its own. Entries are followed as far as they
// lie inside the data, each once.
Bytes DriveView(Bytes data, const std::array<std::uint8_t, 2>& bytes56) {
  const ByteReader reader(data.data(), data.size());
  const std::size_t buses = reader.U8(win::adapter_bus_info::kNumberOfBuses).value_or(0);
  std::set<std::uint32_t> seen;
  for (std::size_t bus = 0; bus < buses; ++bus) {
    const std::size_t busAt = win::adapter_bus_info::kBusData + bus * win::bus_data::kSize;
    std::uint32_t at = reader.U32Le(busAt + win::bus_data::kInquiryDataOffset).value_or(0);
    while (at != 0 && reader.Has(at, win::inquiry_data::kInquiryData) && seen.insert(at).second) {
      const std::uint32_t length = *reader.U32Le(at + win::inquiry_data::kInquiryDataLength);
      for (std::size_t index = 5; index <= 6; ++index) {
        const std::size_t byte = at + win::inquiry_data::kInquiryData + index;
        if (index < length && byte < data.size()) data[byte] = bytes56[index - 5];
      }
      at = *reader.U32Le(at + win::inquiry_data::kNextInquiryDataOffset);
    }
  }
  return data;
}

Bytes BuildCapabilities(const Port& port) {
  Bytes bytes(kCapabilitiesSize, 0);
  PutLe(bytes.data() + 0, kCapabilitiesSize, 4);  // Length
  PutLe(bytes.data() + 4, 0x10000, 4);            // MaximumTransferLength
  PutLe(bytes.data() + 8, 17, 4);                 // MaximumPhysicalPages
  PutLe(bytes.data() + win::kCapabilitiesAlignmentMaskOffset, port.alignmentMask, 4);
  bytes[20] = 1;  // TaggedQueuing
  return bytes;
}

Bytes BuildGeometry(const Geometry& geometry) {
  Bytes bytes(win::disk_geometry::kSize, 0);
  PutLe(bytes.data() + win::disk_geometry::kCylinders,
        static_cast<std::uint64_t>(geometry.cylinders), 8);
  PutLe(bytes.data() + win::disk_geometry::kMediaType, geometry.mediaType, 4);
  PutLe(bytes.data() + win::disk_geometry::kTracksPerCylinder, geometry.tracksPerCylinder, 4);
  PutLe(bytes.data() + win::disk_geometry::kSectorsPerTrack, geometry.sectorsPerTrack, 4);
  PutLe(bytes.data() + win::disk_geometry::kBytesPerSector, geometry.bytesPerSector, 4);
  return bytes;
}

// What a handle reaches: its port, and for a drive or volume, the drive.
struct Route {
  int portNumber = 0;
  const Port* port = nullptr;            // null when the port is gone
  const PhysicalDrive* drive = nullptr;  // drive and volume handles
};

std::uint32_t FindRoute(const Machine& machine, const Object& object, Route* route) {
  int driveNumber = object.number;
  if (object.kind == ObjectKind::Volume) {
    const auto volume = machine.volumes.find(object.letter);
    if (volume == machine.volumes.end()) return error::kDeviceNotConnected;
    if (!volume->second.drive && volume->second.unit) {
      route->drive = &*volume->second.unit;
      route->portNumber = route->drive->port;
      const auto port = machine.ports.find(route->portNumber);
      if (port != machine.ports.end()) route->port = &port->second;
      return 0;
    }
    // A volume on no physical drive (a network or floppy volume) takes no
    // SCSI or disk request.
    if (!volume->second.drive || machine.drives.count(*volume->second.drive) == 0) {
      return win::kErrorInvalidFunction;
    }
    driveNumber = *volume->second.drive;
  }
  if (object.kind == ObjectKind::Port) {
    route->portNumber = object.number;
  } else {
    const auto drive = machine.drives.find(driveNumber);
    if (drive == machine.drives.end()) return error::kDeviceNotConnected;
    route->drive = &drive->second;
    route->portNumber = drive->second.port;
  }
  const auto port = machine.ports.find(route->portNumber);
  if (port != machine.ports.end()) {
    route->port = &port->second;
  } else if (object.kind == ObjectKind::Port) {
    return error::kDeviceNotConnected;
  }
  return 0;
}

// What a real target is sent for a pass-through request: its direction,
// length and data, and the request's own time-out (the port driver's
// minimum is one second).
CdbTransfer PassThroughTransfer(const PassThrough& request, const std::uint8_t* data) {
  CdbTransfer transfer;
  transfer.length = request.dataTransferLength;
  transfer.direction = request.dataTransferLength == 0 ? DataDirection::None
                       : request.dataIn == kDataOut    ? DataDirection::Out
                                                       : DataDirection::In;
  if (transfer.direction == DataDirection::Out) transfer.dataOut = data;
  transfer.timeout = std::chrono::seconds(std::clamp<std::uint32_t>(request.timeOutValue, 1, 60));
  return transfer;
}

// `seconds` receives how long the unit worked on the command.
std::uint32_t PassThroughControl(Machine& machine, const Route& route, IoControl& io,
                                 std::uint32_t& seconds) {
  const bool direct = io.code == win::kIoctlScsiPassThroughDirect;
  const auto request = DecodePassThrough(io.in, io.inSize);
  if (!request || request->length != kHeaderSize || request->cdbLength > 16 ||
      request->dataIn > kDataUnspecified || io.outSize < kHeaderSize) {
    return win::kErrorInvalidParameter;
  }
  if (request->senseInfoLength > 0 &&
      !Inside(request->senseInfoOffset, request->senseInfoLength, io.outSize)) {
    return win::kErrorInvalidParameter;
  }
  const std::uint32_t length = request->dataTransferLength;
  if (!direct && length > 0 &&
      !Inside(request->data, length, request->dataIn == kDataOut ? io.inSize : io.outSize)) {
    return win::kErrorInvalidParameter;
  }
  if (direct && length > 0 && request->data == 0) return win::kErrorInvalidParameter;
  // The port driver takes a direct transfer only into a buffer aligned as
  // IO_SCSI_CAPABILITIES.AlignmentMask says.
  if (direct && length > 0 && route.port && (request->data & route.port->alignmentMask) != 0) {
    return win::kErrorInvalidParameter;
  }
  if (!route.port) return error::kSemTimeout;

  // A drive's class driver sends the request to its own unit and reports
  // that unit's address; the port driver selects the address named.
  std::uint8_t pathId = request->pathId;
  std::uint8_t targetId = request->targetId;
  std::uint8_t lun = request->lun;
  if (route.drive) {
    pathId = route.drive->pathId;
    targetId = route.drive->targetId;
    lun = route.drive->lun;
  }
  const Unit* unit = machine.FindUnit(route.portNumber, pathId, targetId, lun);
  if (!unit) return error::kSemTimeout;
  // The port driver gives up on a command the unit never completes once the
  // request's time-out has run out, and completes it with STATUS_IO_TIMEOUT.
  if (NeverCompletes(*unit, request->cdb, request->cdbLength)) {
    seconds = request->timeOutValue;
    return error::kSemTimeout;
  }

  std::uint8_t* data =
      direct ? reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(request->data))
             : (request->dataIn == kDataOut ? const_cast<std::uint8_t*>(io.in) : io.out) +
                   request->data;
  const ScsiResult result =
      ExecuteCdb(*unit, request->cdb, request->cdbLength, PassThroughTransfer(*request, data));
  if (result.noAnswer) return error::kSemTimeout;
  if (result.ioError) return win::kErrorIoDevice;
  seconds = CommandSeconds(*unit, request->cdb, request->cdbLength);
  std::size_t moved =
      request->dataIn == kDataOut ? 0 : std::min<std::size_t>(result.data.size(), length);
  if (io.truncateTo) moved = std::min<std::size_t>(moved, *io.truncateTo);

  std::size_t senseCount = 0;
  Bytes sense;
  if (result.status == win::kScsiStatusCheckCondition) {
    sense = FixedSense(result);
    senseCount = std::min<std::size_t>(sense.size(), request->senseInfoLength);
  }

  // The request comes back with the status, the address, and the counts of
  // what was moved.
  Bytes header(io.in, io.in + kHeaderSize);
  header[offsetof(ScsiPassThrough, ScsiStatus)] = result.status;
  header[offsetof(ScsiPassThrough, PathId)] = pathId;
  header[offsetof(ScsiPassThrough, TargetId)] = targetId;
  header[offsetof(ScsiPassThrough, Lun)] = lun;
  header[offsetof(ScsiPassThrough, SenseInfoLength)] = static_cast<std::uint8_t>(senseCount);
  PutLe(header.data() + offsetof(ScsiPassThrough, DataTransferLength), moved, 4);

  if (moved > 0) std::memcpy(data, result.data.data(), moved);
  if (senseCount > 0) std::memcpy(io.out + request->senseInfoOffset, sense.data(), senseCount);
  std::memcpy(io.out, header.data(), kHeaderSize);

  std::size_t returned = kHeaderSize;
  if (!direct && moved > 0) returned = std::max<std::size_t>(returned, request->data + moved);
  if (senseCount > 0)
    returned = std::max<std::size_t>(returned, request->senseInfoOffset + senseCount);
  io.returned = static_cast<std::uint32_t>(returned);
  return 0;
}

}  // namespace

void PeekPassThrough(const IoControl& io, Request& request) {
  if (!IsPassThrough(io.code)) return;
  const auto decoded = DecodePassThrough(io.in, io.inSize);
  if (!decoded) return;
  request.pathId = decoded->pathId;
  request.targetId = decoded->targetId;
  request.lun = decoded->lun;
  const std::size_t length = std::min<std::size_t>(decoded->cdbLength, sizeof decoded->cdb);
  request.cdb.assign(decoded->cdb, decoded->cdb + length);
}

std::uint32_t PortDriverControl(SimMachine::State& state, const Object& object, IoControl& io) {
  Machine& machine = state.machine;
  Route route;
  if (const std::uint32_t error = FindRoute(state.machine, object, &route)) return error;

  switch (io.code) {
    case win::kIoctlScsiGetInquiryData:
    case win::kIoctlScsiGetCapabilities: {
      if (route.drive && !route.drive->passesPortRequests) return win::kErrorInvalidFunction;
      const bool ownInquiryData =
          io.code == win::kIoctlScsiGetInquiryData && route.drive && route.drive->rawInquiryData;
      if (!route.port && !ownInquiryData) return win::kErrorInvalidFunction;
      // Raw inquiry data is replied from the machine, not copied.
      Bytes built;
      const Bytes* reply = &built;
      if (io.code == win::kIoctlScsiGetCapabilities) {
        built = BuildCapabilities(*route.port);
      } else if (ownInquiryData) {
        reply = &*route.drive->rawInquiryData;
      } else if (route.drive && route.drive->inquiryBytes5And6) {
        built = DriveView(route.port->rawInquiryData ? *route.port->rawInquiryData
                                                     : BuildInquiryData(*route.port),
                          *route.drive->inquiryBytes5And6);
      } else if (route.port->rawInquiryData) {
        reply = &*route.port->rawInquiryData;
      } else {
        built = BuildInquiryData(*route.port);
      }
      if (reply->size() > io.outSize) return win::kErrorInsufficientBuffer;
      Reply(io, *reply);
      return 0;
    }
    case win::kIoctlScsiPassThrough:
    case win::kIoctlScsiPassThroughDirect: {
      std::uint32_t seconds = 0;
      const std::uint32_t error = PassThroughControl(state.machine, route, io, seconds);
      // The request returns once the unit has worked on it that long.
      if (seconds > 0) state.AdvanceClock(seconds);
      return error;
    }
    case win::kIoctlScsiGetAddress: {
      // The class driver's own unit: a port handle has none.
      if (!route.drive) return win::kErrorInvalidFunction;
      if (io.outSize < win::scsi_address::kSize) return win::kErrorInsufficientBuffer;
      Bytes address(win::scsi_address::kSize, 0);
      PutLe(address.data() + win::scsi_address::kLength, win::scsi_address::kSize, 4);
      address[win::scsi_address::kPortNumber] = route.drive->port;
      address[win::scsi_address::kPathId] = route.drive->pathId;
      address[win::scsi_address::kTargetId] = route.drive->targetId;
      address[win::scsi_address::kLun] = route.drive->lun;
      Reply(io, address);
      return 0;
    }
    case win::kIoctlDiskGetDriveGeometry: {
      if (!route.drive) return win::kErrorInvalidFunction;
      if (io.outSize < win::disk_geometry::kSize) return win::kErrorInsufficientBuffer;
      if (route.drive->rawGeometry) {
        const Bytes& raw = *route.drive->rawGeometry;
        Reply(io,
              Bytes(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<std::size_t>(raw.size(), io.outSize))));
        return 0;
      }
      if (route.drive->geometryFromUnit) {
        Geometry measured;
        if (const std::uint32_t error = MeasureGeometry(machine, *route.drive, &measured)) {
          return error;
        }
        Reply(io, BuildGeometry(measured));
        return 0;
      }
      if (!route.drive->geometry) return win::kErrorNotReady;
      Reply(io, BuildGeometry(*route.drive->geometry));
      return 0;
    }
    default:
      return win::kErrorInvalidFunction;
  }
}

}  // namespace tlx::sim
