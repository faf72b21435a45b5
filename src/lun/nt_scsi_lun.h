// The Windows NT implementation of a logical unit. Its constructor reads the
// unit's standard INQUIRY data from the port's inquiry data, finds the device
// the unit is opened through, reads the adapter's alignment, the serial
// number and whether the unit reports informational exceptions, and creates
// the disk node of a direct-access or optical-memory unit. Afterwards it only
// polls the Informational Exceptions log page for the unit status.
//
// Units on an IDE channel are never sent the serial-number INQUIRY, MODE
// SENSE or LOG SENSE.
#ifndef TLXSCAN_LUN_NT_SCSI_LUN_H
#define TLXSCAN_LUN_NT_SCSI_LUN_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win_types.h"

namespace tlx {

class CScsiDisk;

// Unit status codes the implementations produce.
inline constexpr std::uint8_t kUnitStatusNoReport = 1;
inline constexpr std::uint8_t kUnitStatusNoException = 2;
inline constexpr std::uint8_t kUnitStatusException = 8;

// Data-bus width codes.
inline constexpr std::uint32_t kBusWidthUnknown = 1;
inline constexpr std::uint32_t kBusWidthNarrow = 2;
inline constexpr std::uint32_t kBusWidthWide = 3;

class CNtScsiLun {
 public:
  CNtScsiLun(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun,
             std::uint32_t ideFlag, const std::string* deviceName);
  ~CNtScsiLun();
  CNtScsiLun(const CNtScsiLun&) = delete;
  CNtScsiLun& operator=(const CNtScsiLun&) = delete;

  // A fresh unit status code: polls the log page while the unit answers it,
  // otherwise returns the code it holds without sending anything.
  std::uint8_t FetchUnitStatus();

  std::uint8_t GetLunNumber() const { return lun_; }
  bool IsPresent() const { return present_ != 0; }
  std::uint32_t GetAlignmentMask() const { return alignmentMask_; }
  const std::string& GetDeviceName() const { return deviceName_; }
  std::uint8_t GetUnitStatus() const { return unitStatus_; }
  std::uint8_t GetDeviceType() const { return deviceType_; }
  const std::string& GetProductId() const { return productId_; }
  const std::string& GetRevision() const { return revision_; }
  const std::string& GetVendorId() const { return vendorId_; }
  const std::string& GetSerialNumber() const { return serialNumber_; }
  // Fixed words 1 to 7; 0xFFFFFFFF.
  std::uint32_t GetFixedWord(int index) const;
  std::uint32_t GetBusWidth() const { return busWidth_; }
  std::uint32_t GetIeSupported() const { return ieSupported_; }
  std::uint16_t GetIeSenseCode() const { return ieSenseCode_; }
  std::uint32_t GetRemovable() const { return removable_; }
  CScsiDisk* GetDisk() const { return disk_.get(); }

 private:
  void Refresh();
  void ReadInquiryData();
  void ReadCapabilities(win::Handle handle);
  bool TestIeSupport();
  std::uint32_t ModeSenseIe(std::uint8_t* buffer);
  void PollIeLog(win::Handle handle);
  // Builds the device name when there is none yet; false when none is found.
  bool EnsureDeviceName();

  std::uint8_t portNumber_;
  std::uint8_t pathId_;
  std::uint8_t targetId_;
  std::uint8_t lun_;
  std::uint32_t present_ = 0;
  std::uint32_t alignmentMask_ = 0;
  std::string deviceName_;
  std::uint32_t ideFlag_;
  std::unique_ptr<CScsiDisk> disk_;
  std::uint8_t unitStatus_ = kUnitStatusNoReport;
  std::uint8_t deviceType_ = 0;
  std::string productId_;
  std::string revision_;
  std::string vendorId_;
  std::string serialNumber_;
  std::array<std::uint32_t, 7> fixedWords_;
  std::uint32_t busWidth_ = kBusWidthUnknown;
  std::uint32_t ieSupported_ = 0;
  std::uint16_t ieSenseCode_ = 0;
  std::uint32_t removable_ = 0;
};

}  // namespace tlx

#endif  // TLXSCAN_LUN_NT_SCSI_LUN_H
