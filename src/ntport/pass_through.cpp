/*
 * Builds pass-through requests and sends them through a device handle. A request is filled by one
 * of the Make functions, sent by the matching Send function, and then holds the driver's answer,
 * because the same memory serves as input and output. ReturnedData belongs after a successful
 * send: until then DataTransferLength is still the size asked for.
 */
#include "ntport/pass_through.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace tlx {
namespace {

// The fields both forms share, at the same offsets in both.
template <typename Spt>
void FillCommon(Spt& spt, const ScsiAddress& address, const scsi::Cdb& cdb,
                std::uint32_t dataLength, std::uint32_t senseOffset) {
  // The size of the bare structure, without the sense area that the request type places behind it.
  spt.Length = static_cast<std::uint16_t>(sizeof(Spt));
  spt.PathId = address.pathId;
  spt.TargetId = address.targetId;
  spt.Lun = address.lun;
  // A 10-byte command gives CdbLength 10, and the rest of the field stays zero from the caller's
  // memset. A command longer than the field is cut.
  const std::size_t length = cdb.size() < sizeof(spt.Cdb) ? cdb.size() : sizeof(spt.Cdb);
  std::memcpy(spt.Cdb, cdb.data(), length);
  spt.CdbLength = static_cast<std::uint8_t>(length);
  spt.SenseInfoLength = win::kPassThroughSenseLength;
  spt.DataIn = win::kScsiIoctlDataIn;
  spt.DataTransferLength = dataLength;
  spt.TimeOutValue = win::kPassThroughTimeOutSeconds;
  spt.SenseInfoOffset = senseOffset;
}

}  // namespace

win::PassThroughRequest MakePassThrough(const ScsiAddress& address, const scsi::Cdb& cdb) {
  win::PassThroughRequest request;
  std::memset(&request, 0, sizeof(request));
  FillCommon(request.spt, address, cdb, 0,
             static_cast<std::uint32_t>(offsetof(win::PassThroughRequest, senseArea)));
  // With a transfer length of 0 no data is expected at this offset, which lies just past the
  // request.
  request.spt.DataBufferOffset = sizeof(win::PassThroughRequest);
  return request;
}

win::PassThroughDirectRequest MakePassThroughDirect(const ScsiAddress& address,
                                                    const scsi::Cdb& cdb, void* data,
                                                    std::uint32_t dataLength) {
  win::PassThroughDirectRequest request;
  std::memset(&request, 0, sizeof(request));
  FillCommon(request.sptd, address, cdb, dataLength,
             static_cast<std::uint32_t>(offsetof(win::PassThroughDirectRequest, senseArea)));
  // Only the pointer is stored, so the buffer must stay alive until the request has been sent.
  request.sptd.DataBuffer = data;
  return request;
}

bool SendPassThrough(win::Handle handle, win::PassThroughRequest& request) {
  std::uint32_t returned = 0;
  // Only the bare structure goes in, but the output size covers the whole request, so that the
  // sense bytes behind it can come back.
  return platform::Current().DeviceIoControl(handle, win::kIoctlScsiPassThrough, &request,
                                             sizeof(win::ScsiPassThrough), &request,
                                             sizeof(request), &returned);
}

bool SendPassThroughDirect(win::Handle handle, win::PassThroughDirectRequest& request) {
  std::uint32_t returned = 0;
  return platform::Current().DeviceIoControl(handle, win::kIoctlScsiPassThroughDirect, &request,
                                             sizeof(request), &request, sizeof(request), &returned);
}

ByteReader ReturnedData(const win::PassThroughDirectRequest& request, const std::uint8_t* data,
                        std::uint32_t size) {
  const std::uint32_t transferred = request.sptd.DataTransferLength;
  // If 36 bytes were asked for and 20 are reported, the reader covers 20; a reported 50 is cut to
  // 36.
  return ByteReader(data, transferred < size ? transferred : size);
}

}  // namespace tlx
