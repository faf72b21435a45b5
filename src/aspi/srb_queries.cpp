/*
 * Fills the SRBs of the three ASPI queries and reads their answers back. Each constructor takes
 * the address fields from the caller's record, builds the SRB in a local and copies it into the
 * block's memory; CopyResults later writes the answer into the same record. The block keeps just a
 * pointer to the record, so the record must outlive it.
 */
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
  // The loop does not stop at a NUL, and a byte beyond the reader's end becomes 0.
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
  // Until the results are settled the record keeps what the caller put there.
  if (!ResultsSettled()) return;
  const ByteReader srb(SrbBytes(), sizeof(win::SrbHaInquiry));
  // The adapter count, the manager id and HA_Unique are not used.
  info_->scsiId = srb.U8(offsetof(win::SrbHaInquiry, HA_SCSI_ID)).value_or(0);
  CopyText16(srb, offsetof(win::SrbHaInquiry, HA_Identifier), info_->identifier);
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
  // The reader ends with the SRB structure, not with the memory behind it, which may be larger
  // because of the minimum size.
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
  // Each field is read by its own offset in the SRB, so the record's different order of sectors
  // and heads does not matter.
  record_->driveFlags = srb.U8(offsetof(win::SrbGetDiskInfo, SRB_DriveFlags)).value_or(0);
  record_->int13Unit = srb.U8(offsetof(win::SrbGetDiskInfo, SRB_Int13HDriveInfo)).value_or(0);
  record_->sectors = srb.U8(offsetof(win::SrbGetDiskInfo, SRB_Sectors)).value_or(0);
  record_->heads = srb.U8(offsetof(win::SrbGetDiskInfo, SRB_Heads)).value_or(0);
}

}  // namespace tlx
