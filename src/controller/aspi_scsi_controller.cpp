#include "controller/aspi_scsi_controller.h"

#include <algorithm>
#include <new>

#include "aspi/srb_queries.h"
#include "aspi/srb_records.h"
#include "controller/controller_type_table.h"
#include "controller/no_case.h"

namespace tlx {
namespace {

// Identifier prefixes of the IDE channels ASPI managers report, in the order
// they are tried.
constexpr std::string_view kIdePrefixes[] = {"ESDI_506", "INTELATA", "YATAPI",
                                             "WATAPI",   "ZATAPI",   "QVATAPI"};

constexpr std::uint32_t kPrimaryChannelAddress = 0x1F0;
constexpr std::uint32_t kSecondaryChannelAddress = 0x170;

// The parallel-port interface is an adapter without a bus to scan.
constexpr std::string_view kParallelPortDriver = "ppa3";

// Host adapter numbers are bytes.
constexpr unsigned kHostAdapterCount = 256;

// Whether the identifier's 16 bytes begin with `prefix`, ignoring case.
bool BeginsWith(const char (&identifier)[17], std::string_view prefix) {
  if (prefix.size() > 16) return false;
  return EqualNoCase(std::string_view(identifier, prefix.size()), prefix);
}

}  // namespace

CAspiScsiController::CAspiScsiController(std::uint8_t portNumber) : portNumber_(portNumber) {
  library_.reset(new (std::nothrow) CAspiLibrary());
  Identify();
}

CAspiScsiController::~CAspiScsiController() {
  DestroyHeadFirst(busList_);
  library_.reset();
}

void CAspiScsiController::Identify() {
  status_ = 1;
  driverName_.clear();
  description_.clear();
  reservedShort1_ = 0;
  reservedShort2_ = 0;
  reservedWord1_ = 0;
  ioAddress_ = 0;
  typeCode_ = kUnknownControllerTypeCode;
  interfaceType_ = 1;
  reservedWord2_ = 0;
  busCount_ = static_cast<std::uint8_t>(busList_.size());
  reservedText1_.clear();
  reservedText2_.clear();
  reservedText3_.clear();

  HostAdapterInfo info{};
  info.haId = portNumber_;
  adapterScsiId_ = 0;
  reservedByte_ = 0;
  ideFlag_ = false;
  // An adapter that cannot be asked about is not known to exist.
  std::unique_ptr<CSrbHaInquiry> inquiry(new (std::nothrow) CSrbHaInquiry(info));
  if (!library_ || !inquiry || library_->SendCommand(*inquiry) != SS_COMP) {
    present_ = false;
    busCount_ = static_cast<std::uint8_t>(busList_.size());
    return;
  }

  for (const std::string_view prefix : kIdePrefixes) {
    if (!BeginsWith(info.identifier, prefix)) continue;
    const std::size_t n = prefix.size();
    // Channels are told apart by the byte after the prefix: 0 for the
    // primary, 1 for the secondary; a lone channel is the secondary.
    if (CountAdaptersWithPrefix(std::string_view(info.identifier, n)) == 1) {
      ioAddress_ = kSecondaryChannelAddress;
    } else if (info.identifier[n] == 0) {
      ioAddress_ = kPrimaryChannelAddress;
    } else if (info.identifier[n] == 1) {
      ioAddress_ = kSecondaryChannelAddress;
    }
    ideFlag_ = true;
    info.identifier[n] = 0;
    break;
  }
  adapterScsiId_ = info.scsiId;

  const std::string identifier(info.identifier,
                               std::find(info.identifier, info.identifier + 16, '\0'));
  if (const ControllerType* type = FindControllerType(identifier)) {
    driverName_ = type->driverName;
    description_ = type->description;
    typeCode_ = type->typeCode;
  }
  if (driverName_.empty()) {
    driverName_ = identifier;
    description_ = kUnknownControllerDescription;
  }
  if (!EqualNoCase(driverName_, kParallelPortDriver)) {
    present_ = true;
    AddBus();
  }
  inquiry.reset();
  busCount_ = static_cast<std::uint8_t>(busList_.size());
}

std::uint32_t CAspiScsiController::CountAdaptersWithPrefix(std::string_view prefix) {
  std::uint32_t count = 0;
  if (!library_) return count;
  for (unsigned haId = 0; haId < kHostAdapterCount; ++haId) {
    HostAdapterInfo info{};
    info.haId = static_cast<std::uint8_t>(haId);
    std::unique_ptr<CSrbHaInquiry> inquiry(new (std::nothrow) CSrbHaInquiry(info));
    if (!inquiry || library_->SendCommand(*inquiry) != SS_COMP) break;
    if (BeginsWith(info.identifier, prefix)) ++count;
  }
  return count;
}

void CAspiScsiController::AddBus() {
  AppendIfPresent(busList_, portNumber_, std::uint8_t{0}, ideFlag_,
                  static_cast<const std::string*>(nullptr));
}

}  // namespace tlx
