// Our own declarations of the Win32, port-driver, disk-driver, ASPI and VWIN32
// constants and structures that cross the platform seam. Structures that the
// library fills and hands over are declared here with their exact layout; on
// 32-bit builds every offset and size is checked at compile time. Fields that
// carry an address are pointer-sized on 64-bit builds, as 64-bit Windows lays
// the structures out. Replies are not cast to structures: they are parsed with
// the bounds-checked readers (byte_reader.h, ntport/inquiry_data.h) at the
// offsets named here.
#ifndef TLXSCAN_PLATFORM_WIN_TYPES_H
#define TLXSCAN_PLATFORM_WIN_TYPES_H

#include <cstddef>
#include <cstdint>

namespace tlx::win {

using Handle = std::uintptr_t;
using HKey = std::uintptr_t;
using Module = std::uintptr_t;
using ProcAddress = void (*)();

inline constexpr Handle kInvalidHandleValue = ~Handle{0};
inline constexpr HKey kHkeyLocalMachine = 0x80000002u;
inline constexpr std::uintptr_t kHwndBroadcast = 0xFFFF;

// CreateFileA
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kFileShareRead = 0x1;
inline constexpr std::uint32_t kFileShareWrite = 0x2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kFileFlagDeleteOnClose = 0x04000000u;

// Registry
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegResourceList = 8;

// Error codes
inline constexpr std::int32_t kErrorSuccess = 0;
inline constexpr std::int32_t kErrorInvalidFunction = 1;
inline constexpr std::int32_t kErrorFileNotFound = 2;
inline constexpr std::int32_t kErrorInvalidHandle = 6;
inline constexpr std::int32_t kErrorNotReady = 21;
inline constexpr std::int32_t kErrorGenFailure = 31;
inline constexpr std::int32_t kErrorInvalidParameter = 87;
inline constexpr std::int32_t kErrorInsufficientBuffer = 122;
inline constexpr std::int32_t kErrorMoreData = 234;
inline constexpr std::int32_t kErrorIoDevice = 1117;

// GetVersionExA
inline constexpr std::uint32_t kVerPlatformWin32s = 0;
inline constexpr std::uint32_t kVerPlatformWin32Windows = 1;
inline constexpr std::uint32_t kVerPlatformWin32Nt = 2;

// WaitForSingleObject
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 0x102;

// DLL entry reasons
inline constexpr std::uint32_t kDllProcessDetach = 0;
inline constexpr std::uint32_t kDllProcessAttach = 1;
inline constexpr std::uint32_t kDllThreadAttach = 2;
inline constexpr std::uint32_t kDllThreadDetach = 3;

struct OsVersionInfoA {
  std::uint32_t dwOSVersionInfoSize;
  std::uint32_t dwMajorVersion;
  std::uint32_t dwMinorVersion;
  std::uint32_t dwBuildNumber;
  std::uint32_t dwPlatformId;
  char szCSDVersion[128];
};
static_assert(sizeof(OsVersionInfoA) == 148);
static_assert(offsetof(OsVersionInfoA, dwPlatformId) == 16);

// ---------------------------------------------------------------------------
// SCSI port and disk driver control codes.
inline constexpr std::uint32_t kIoctlScsiGetInquiryData = 0x4100C;
inline constexpr std::uint32_t kIoctlScsiGetCapabilities = 0x41010;
inline constexpr std::uint32_t kIoctlScsiGetAddress = 0x41018;
inline constexpr std::uint32_t kIoctlScsiPassThrough = 0x4D004;
inline constexpr std::uint32_t kIoctlScsiPassThroughDirect = 0x4D014;
inline constexpr std::uint32_t kIoctlDiskGetDriveGeometry = 0x70000;

// Buffer the port's inquiry data are read into.
inline constexpr std::uint32_t kInquiryDataBufferSize = 512;

// SCSI_ADAPTER_BUS_INFO: NumberOfBuses, 3 bytes padding, then BusData[].
namespace adapter_bus_info {
inline constexpr std::size_t kNumberOfBuses = 0;
inline constexpr std::size_t kBusData = 4;
}  // namespace adapter_bus_info

// SCSI_BUS_DATA, 8 bytes each.
namespace bus_data {
inline constexpr std::size_t kSize = 8;
inline constexpr std::size_t kNumberOfLogicalUnits = 0;
inline constexpr std::size_t kInitiatorBusId = 1;
inline constexpr std::size_t kInquiryDataOffset = 4;
}  // namespace bus_data

// SCSI_INQUIRY_DATA: a 12-byte header, then InquiryDataLength bytes of INQUIRY.
namespace inquiry_data {
inline constexpr std::size_t kPathId = 0;
inline constexpr std::size_t kTargetId = 1;
inline constexpr std::size_t kLun = 2;
inline constexpr std::size_t kDeviceClaimed = 3;
inline constexpr std::size_t kInquiryDataLength = 4;
inline constexpr std::size_t kNextInquiryDataOffset = 8;
inline constexpr std::size_t kInquiryData = 12;
}  // namespace inquiry_data

// SCSI_ADDRESS, 8 bytes: what a class driver reports as its unit's address.
namespace scsi_address {
inline constexpr std::uint32_t kSize = 8;
inline constexpr std::size_t kLength = 0;
inline constexpr std::size_t kPortNumber = 4;
inline constexpr std::size_t kPathId = 5;
inline constexpr std::size_t kTargetId = 6;
inline constexpr std::size_t kLun = 7;
}  // namespace scsi_address

// IO_SCSI_CAPABILITIES, as far as it is read.
inline constexpr std::uint32_t kCapabilitiesBufferSize = 48;
inline constexpr std::size_t kCapabilitiesAlignmentMaskOffset = 16;

// DISK_GEOMETRY, 24 bytes.
namespace disk_geometry {
inline constexpr std::uint32_t kSize = 24;
inline constexpr std::size_t kCylinders = 0;  // signed 64-bit
inline constexpr std::size_t kMediaType = 8;
inline constexpr std::size_t kTracksPerCylinder = 12;
inline constexpr std::size_t kSectorsPerTrack = 16;
inline constexpr std::size_t kBytesPerSector = 20;
inline constexpr std::uint32_t kRemovableMedia = 11;
inline constexpr std::uint32_t kFixedMedia = 12;
}  // namespace disk_geometry

// SCSI_PASS_THROUGH: the data follow the request at DataBufferOffset.
struct ScsiPassThrough {
  std::uint16_t Length;
  std::uint8_t ScsiStatus;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint8_t Lun;
  std::uint8_t CdbLength;
  std::uint8_t SenseInfoLength;
  std::uint8_t DataIn;
  std::uint32_t DataTransferLength;
  std::uint32_t TimeOutValue;
  std::uintptr_t DataBufferOffset;
  std::uint32_t SenseInfoOffset;
  std::uint8_t Cdb[16];
};

// SCSI_PASS_THROUGH_DIRECT: the data go straight to the caller's buffer.
struct ScsiPassThroughDirect {
  std::uint16_t Length;
  std::uint8_t ScsiStatus;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint8_t Lun;
  std::uint8_t CdbLength;
  std::uint8_t SenseInfoLength;
  std::uint8_t DataIn;
  std::uint32_t DataTransferLength;
  std::uint32_t TimeOutValue;
  void* DataBuffer;
  std::uint32_t SenseInfoOffset;
  std::uint8_t Cdb[16];
};

inline constexpr std::uint8_t kScsiIoctlDataIn = 1;
inline constexpr std::uint8_t kScsiStatusCheckCondition = 2;
inline constexpr std::uint8_t kPassThroughSenseLength = 32;
inline constexpr std::uint32_t kPassThroughTimeOutSeconds = 2;

// The pass-through request in the form the port driver takes it: the request,
// a filler, then the sense area that SenseInfoOffset names.
struct PassThroughRequest {
  ScsiPassThrough spt;
  std::uint32_t filler;
  std::uint8_t senseArea[kPassThroughSenseLength];
};

struct PassThroughDirectRequest {
  ScsiPassThroughDirect sptd;
  std::uint32_t filler;
  std::uint8_t senseArea[kPassThroughSenseLength];
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ScsiPassThrough) == 44);
static_assert(sizeof(ScsiPassThroughDirect) == 44);
static_assert(offsetof(ScsiPassThrough, DataTransferLength) == 12);
static_assert(offsetof(ScsiPassThrough, TimeOutValue) == 16);
static_assert(offsetof(ScsiPassThrough, DataBufferOffset) == 20);
static_assert(offsetof(ScsiPassThroughDirect, DataBuffer) == 20);
static_assert(offsetof(ScsiPassThrough, SenseInfoOffset) == 24);
static_assert(offsetof(ScsiPassThrough, Cdb) == 28);
static_assert(sizeof(PassThroughRequest) == 80);
static_assert(sizeof(PassThroughDirectRequest) == 80);
static_assert(offsetof(PassThroughRequest, senseArea) == 48);
static_assert(offsetof(PassThroughDirectRequest, senseArea) == 48);
#endif

// ---------------------------------------------------------------------------
// CM_RESOURCE_LIST, as far as it is read: Count, then the first full resource
// descriptor, whose first field is its InterfaceType.
namespace resource_list {
inline constexpr std::size_t kCount = 0;
inline constexpr std::size_t kFirstInterfaceType = 4;
inline constexpr std::uint32_t kIsa = 1;
inline constexpr std::uint32_t kEisa = 2;
inline constexpr std::uint32_t kMicroChannel = 3;
inline constexpr std::uint32_t kPciBus = 5;
}  // namespace resource_list

// ---------------------------------------------------------------------------
// ASPI for Win32. The manager's structures are byte-packed.
inline constexpr const char* kAspiLibraryName = "WNASPI32.DLL";

inline constexpr std::uint8_t kScHaInquiry = 0x00;
inline constexpr std::uint8_t kScGetDevType = 0x01;
inline constexpr std::uint8_t kScExecScsiCmd = 0x02;
inline constexpr std::uint8_t kScAbortSrb = 0x03;
inline constexpr std::uint8_t kScGetDiskInfo = 0x06;

inline constexpr std::uint8_t kSsPending = 0x00;
inline constexpr std::uint8_t kSsComp = 0x01;
inline constexpr std::uint8_t kSsAborted = 0x02;
inline constexpr std::uint8_t kSsErr = 0x04;
inline constexpr std::uint8_t kSsInvalidCmd = 0x80;
inline constexpr std::uint8_t kSsInvalidHa = 0x81;
inline constexpr std::uint8_t kSsNoDevice = 0x82;

inline constexpr std::uint8_t kSrbPosting = 0x01;
inline constexpr std::uint8_t kSrbDirIn = 0x08;

// ASPI for Win32 declares its entry points, and calls SRB_PostProc, with the
// C calling convention (cdecl), unlike the Win32 API.
#if defined(_WIN32) && !defined(_WIN64)
#define TLX_ASPI_CALL __cdecl
#else
#define TLX_ASPI_CALL
#endif

using GetAspi32SupportInfoFn = std::uint32_t(TLX_ASPI_CALL*)();
using SendAspi32CommandFn = std::uint32_t(TLX_ASPI_CALL*)(void* srb);
// SRB_PostProc: called by the manager with the completed SRB's address.
using AspiPostProc = void(TLX_ASPI_CALL*)(void* srb);

#pragma pack(push, 1)
struct SrbHeader {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
};

struct SrbHaInquiry {
  SrbHeader header;
  std::uint8_t HA_Count;
  std::uint8_t HA_SCSI_ID;
  std::uint8_t HA_ManagerId[16];
  std::uint8_t HA_Identifier[16];
  std::uint8_t HA_Unique[16];
  std::uint16_t HA_Rsvd1;
};

struct SrbGetDevType {
  SrbHeader header;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint8_t SRB_DeviceType;
  std::uint8_t SRB_Rsvd1;
};

struct SrbGetDiskInfo {
  SrbHeader header;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint8_t SRB_DriveFlags;
  std::uint8_t SRB_Int13HDriveInfo;
  std::uint8_t SRB_Heads;
  std::uint8_t SRB_Sectors;
  std::uint8_t SRB_Rsvd1[10];
};

// SC_EXEC_SCSI_CMD; the sense area of SRB_SenseLen + 2 bytes follows.
struct SrbExecScsiCmd {
  SrbHeader header;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint16_t SRB_Rsvd1;
  std::uint32_t SRB_BufLen;
  std::uint8_t* SRB_BufPointer;
  std::uint8_t SRB_SenseLen;
  std::uint8_t SRB_CDBLen;
  std::uint8_t SRB_HaStat;
  std::uint8_t SRB_TargStat;
  AspiPostProc SRB_PostProc;
  std::uint8_t SRB_Rsvd2[20];
  std::uint8_t CDBByte[16];
};

struct SrbAbort {
  SrbHeader header;
  void* SRB_ToAbort;
};
#pragma pack(pop)

// Bytes of the sense area beyond SRB_SenseLen.
inline constexpr std::size_t kSrbSenseAreaExtra = 2;

static_assert(sizeof(SrbHeader) == 8);
static_assert(offsetof(SrbHeader, SRB_Status) == 1);
static_assert(offsetof(SrbHeader, SRB_HaId) == 2);
static_assert(offsetof(SrbHeader, SRB_Flags) == 3);
static_assert(offsetof(SrbHeader, SRB_Hdr_Rsvd) == 4);
static_assert(sizeof(SrbHaInquiry) == 60);
static_assert(offsetof(SrbHaInquiry, HA_Count) == 0x08);
static_assert(offsetof(SrbHaInquiry, HA_SCSI_ID) == 0x09);
static_assert(offsetof(SrbHaInquiry, HA_ManagerId) == 0x0A);
static_assert(offsetof(SrbHaInquiry, HA_Identifier) == 0x1A);
static_assert(offsetof(SrbHaInquiry, HA_Unique) == 0x2A);
static_assert(offsetof(SrbHaInquiry, HA_Rsvd1) == 0x3A);
static_assert(sizeof(SrbGetDevType) == 12);
static_assert(offsetof(SrbGetDevType, SRB_Target) == 0x08);
static_assert(offsetof(SrbGetDevType, SRB_Lun) == 0x09);
static_assert(offsetof(SrbGetDevType, SRB_DeviceType) == 0x0A);
static_assert(sizeof(SrbGetDiskInfo) == 24);
static_assert(offsetof(SrbGetDiskInfo, SRB_DriveFlags) == 0x0A);
static_assert(offsetof(SrbGetDiskInfo, SRB_Int13HDriveInfo) == 0x0B);
static_assert(offsetof(SrbGetDiskInfo, SRB_Heads) == 0x0C);
static_assert(offsetof(SrbGetDiskInfo, SRB_Sectors) == 0x0D);
static_assert(offsetof(SrbExecScsiCmd, SRB_Target) == 0x08);
static_assert(offsetof(SrbExecScsiCmd, SRB_Lun) == 0x09);
static_assert(offsetof(SrbExecScsiCmd, SRB_BufLen) == 0x0C);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(SrbExecScsiCmd, SRB_BufPointer) == 0x10);
static_assert(offsetof(SrbExecScsiCmd, SRB_SenseLen) == 0x14);
static_assert(offsetof(SrbExecScsiCmd, SRB_CDBLen) == 0x15);
static_assert(offsetof(SrbExecScsiCmd, SRB_HaStat) == 0x16);
static_assert(offsetof(SrbExecScsiCmd, SRB_TargStat) == 0x17);
static_assert(offsetof(SrbExecScsiCmd, SRB_PostProc) == 0x18);
static_assert(offsetof(SrbExecScsiCmd, SRB_Rsvd2) == 0x1C);
static_assert(offsetof(SrbExecScsiCmd, CDBByte) == 0x30);
static_assert(sizeof(SrbExecScsiCmd) == 0x40);
static_assert(offsetof(SrbAbort, SRB_ToAbort) == 0x08);
static_assert(sizeof(SrbAbort) == 12);
#endif

// ---------------------------------------------------------------------------
// VWIN32 DOS generic IOCTL (Windows 95/98/Me).
inline constexpr const char* kVwin32DeviceName = "\\\\.\\VWIN32";
inline constexpr std::uint32_t kVwin32DiocDosIoctl = 1;
inline constexpr std::uint32_t kDosIoctlBlockDevice = 0x440D;
inline constexpr std::uint32_t kGetDriveMapInfo = 0x086F;
inline constexpr std::uint32_t kCarryFlag = 0x1;

struct DiocRegisters {
  std::uint32_t reg_EBX;
  std::uintptr_t reg_EDX;
  std::uint32_t reg_ECX;
  std::uint32_t reg_EAX;
  std::uint32_t reg_EDI;
  std::uint32_t reg_ESI;
  std::uint32_t reg_Flags;
};

#pragma pack(push, 1)
struct DriveMapInfo {
  std::uint8_t dmiAllocationLength;
  std::uint8_t dmiInfoLength;
  std::uint8_t dmiFlags;
  std::uint8_t dmiInt13Unit;
  std::uint32_t dmiAssociatedDriveMap;
  std::uint64_t dmiPartitionStartRBA;
};
#pragma pack(pop)

static_assert(sizeof(DriveMapInfo) == 16);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DiocRegisters) == 28);
static_assert(offsetof(DiocRegisters, reg_Flags) == 24);
#endif

}  // namespace tlx::win

#endif  // TLXSCAN_PLATFORM_WIN_TYPES_H
