#include "aspi/srb_queries.h"

#include <cstddef>
#include <cstring>

#include "platform/byte_reader.h"

namespace tlx {
namespace {

template <typename Srb>
void WriteSrb(std::uint8_t* at, const Srb& srb) {
  if (at) std::memcpy(at, &srb, sizeof srb);
}

// 16 bytes of a text field as they stand, then a NUL.
void CopyText16(const ByteReader& reader, std::size_t offset, char (&text)[17]) {
  for (std::size_t i = 0; i < 16; ++i) {
    text[i] = static_cast<char>(reader.U8(offset + i).value_or(0));
  }
  text[16] = 0;
}

}  // namespace

CSrbHaInquiry::CSrbHaInquiry(HostAdapterInfo& info) : info_(&info) {
  if (!CreateMemory(sizeof(win::SrbHaInquiry))) return;
  win::SrbHaInquiry srb{};
  srb.header.SRB_Cmd = win::kScHaInquiry;
  srb.header.SRB_HaId = info.haId;
  WriteSrb(memory_->Srb(), srb);
}

void CSrbHaInquiry::CopyResults() {
  if (!ResultsSettled()) return;
  const ByteReader srb(SrbBytes(), sizeof(win::SrbHaInquiry));
  info_->haCount = srb.U8(offsetof(win::SrbHaInquiry, HA_Count)).value_or(0);
  info_->scsiId = srb.U8(offsetof(win::SrbHaInquiry, HA_SCSI_ID)).value_or(0);
  CopyText16(srb, offsetof(win::SrbHaInquiry, HA_ManagerId), info_->managerId);
  CopyText16(srb, offsetof(win::SrbHaInquiry, HA_Identifier), info_->identifier);
  constexpr std::size_t kUnique = offsetof(win::SrbHaInquiry, HA_Unique);
  info_->alignmentMask = srb.U16Le(kUnique).value_or(0);
  info_->residualFlags = srb.U8(kUnique + 2).value_or(0);
  const std::uint8_t targets = srb.U8(kUnique + 3).value_or(0);
  // Managers that leave the count 0 support the 8 targets of narrow SCSI.
  info_->maxTargets = targets == 0 ? 8 : targets;
}

CSrbGetDevType::CSrbGetDevType(DeviceTypeRecord& record) : record_(&record) {
  if (!CreateMemory(sizeof(win::SrbGetDevType))) return;
  win::SrbGetDevType srb{};
  srb.header.SRB_Cmd = win::kScGetDevType;
  srb.header.SRB_HaId = record.haId;
  srb.SRB_Target = record.targetId;
  srb.SRB_Lun = record.lun;
  WriteSrb(memory_->Srb(), srb);
}

void CSrbGetDevType::CopyResults() {
  if (!ResultsSettled()) return;
  const ByteReader srb(SrbBytes(), sizeof(win::SrbGetDevType));
  record_->deviceType = srb.U8(offsetof(win::SrbGetDevType, SRB_DeviceType)).value_or(0);
}

CSrbGetDiskInfo::CSrbGetDiskInfo(DiskInfoRecord& record) : record_(&record) {
  if (!CreateMemory(sizeof(win::SrbGetDiskInfo))) return;
  win::SrbGetDiskInfo srb{};
  srb.header.SRB_Cmd = win::kScGetDiskInfo;
  srb.header.SRB_HaId = record.haId;
  srb.SRB_Target = record.targetId;
  srb.SRB_Lun = record.lun;
  WriteSrb(memory_->Srb(), srb);
}

void CSrbGetDiskInfo::CopyResults() {
  if (!ResultsSettled()) return;
  const ByteReader srb(SrbBytes(), sizeof(win::SrbGetDiskInfo));
  record_->driveFlags = srb.U8(offsetof(win::SrbGetDiskInfo, SRB_DriveFlags)).value_or(0);
  record_->int13Unit = srb.U8(offsetof(win::SrbGetDiskInfo, SRB_Int13HDriveInfo)).value_or(0);
  record_->sectors = srb.U8(offsetof(win::SrbGetDiskInfo, SRB_Sectors)).value_or(0);
  record_->heads = srb.U8(offsetof(win::SrbGetDiskInfo, SRB_Heads)).value_or(0);
}

}  // namespace tlx
