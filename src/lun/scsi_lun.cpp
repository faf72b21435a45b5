#include "lun/scsi_lun.h"

namespace tlx {
namespace {

const std::string kEmpty;

}  // namespace

// Placeholder until the NT implementation lands.
class CNtScsiLun {
 public:
  std::uint8_t lun = 0;
};

CScsiLun::CScsiLun(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t lun,
                   std::uint32_t ideFlag, const std::string*)
    : nt_(new CNtScsiLun), ideFlag_(ideFlag) {
  nt_->lun = lun;
}

CScsiLun::~CScsiLun() = default;
bool CScsiLun::IsPresent() const { return nt_ != nullptr; }
void CScsiLun::Destroy() { nt_.reset(); }
std::uint8_t CScsiLun::GetLunNumber() const { return nt_ ? nt_->lun : 0; }
std::uint8_t CScsiLun::GetUnitStatus() { return 1; }
std::uint8_t CScsiLun::RollUpCondition() { return 1; }
std::uint8_t CScsiLun::GetDeviceType() const { return 0; }
const std::string& CScsiLun::GetProductId() const { return kEmpty; }
const std::string& CScsiLun::GetRevision() const { return kEmpty; }
const std::string& CScsiLun::GetVendorId() const { return kEmpty; }
const std::string& CScsiLun::GetSerialNumber() const { return kEmpty; }
std::uint32_t CScsiLun::GetFixedWord(int) const { return 0xFFFFFFFFu; }
std::uint32_t CScsiLun::GetBusWidth() const { return 1; }
std::uint32_t CScsiLun::GetIeSupported() const { return 0; }
std::uint16_t CScsiLun::GetIeSenseCode() const { return 0; }
std::uint32_t CScsiLun::GetRemovable() const { return 0; }
CScsiDisk* CScsiLun::GetDisk() const { return nullptr; }

}  // namespace tlx
