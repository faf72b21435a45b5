#include "controller/aspi_scsi_controller.h"

#include <algorithm>
#include <new>
#include <string>

#include "aspi/srb_queries.h"
#include "aspi/srb_records.h"
#include "bus/scsi_bus.h"
#include "common/controller_numbers.h"
#include "common/no_case.h"
#include "controller/controller_type_table.h"

namespace tlx {
namespace {

// Identifier prefixes of the IDE channels ASPI managers report, in the order
// they are tried.
constexpr std::string_view kIdePrefixes[] = {"ESDI_506", "INTELATA", "YATAPI",
                                             "WATAPI",   "ZATAPI",   "QVATAPI"};

// The parallel-port interface is an adapter without a bus to scan.
constexpr std::string_view kParallelPortDriver = "ppa3";

// Host adapter numbers are bytes.

// Whether the identifier's 16 bytes begin with `prefix`, ignoring case.
bool BeginsWith(const char (&identifier)[17], std::string_view prefix) {
  if (prefix.size() > 16) return false;
  return EqualNoCase(std::string_view(identifier, prefix.size()), prefix);
}

}  // namespace

CAspiScsiController::CAspiScsiController(std::uint8_t portNumber) {
  attributes_.portNumber = portNumber;
  library_.reset(new (std::nothrow) CAspiLibrary());
  Identify();
  attributes_.busCount = static_cast<std::uint8_t>(attributes_.busList.size());
}

CAspiScsiController::~CAspiScsiController() {
  DestroyHeadFirst(attributes_.busList);
  library_.reset();
}

void CAspiScsiController::Identify() {
  ControllerAttributes& a = attributes_;
  HostAdapterInfo info{};
  info.haId = a.portNumber;
  // An adapter that cannot be asked about is not known to exist.
  std::unique_ptr<CSrbHaInquiry> inquiry(new (std::nothrow) CSrbHaInquiry(info));
  if (!library_ || !inquiry || library_->SendCommand(*inquiry) != SS_COMP) return;

  for (const std::string_view prefix : kIdePrefixes) {
    if (!BeginsWith(info.identifier, prefix)) continue;
    const std::size_t n = prefix.size();
    // Channels are told apart by the byte after the prefix: 0 for the
    // primary, 1 for the secondary; a lone channel is the secondary.
    if (CountAdaptersWithPrefix(std::string_view(info.identifier, n)) == 1) {
      a.ioAddress = kSecondaryIdeAddress;
    } else if (info.identifier[n] == 0) {
      a.ioAddress = kPrimaryIdeAddress;
    } else if (info.identifier[n] == 1) {
      a.ioAddress = kSecondaryIdeAddress;
    }
    a.ideFlag = true;
    info.identifier[n] = 0;
    break;
  }
  a.adapterScsiId = info.scsiId;

  const std::string identifier(info.identifier,
                               std::find(info.identifier, info.identifier + 16, '\0'));
  if (const ControllerType* type = FindControllerType(identifier)) {
    // The row's own spelling of the name.
    a.driverName = type->driverName;
    a.description = type->description;
    a.typeCode = type->typeCode;
  }
  if (a.driverName.empty()) {
    a.driverName = identifier;
    a.description = kUnknownControllerDescription;
  }
  a.present = true;
  if (!EqualNoCase(a.driverName, kParallelPortDriver)) AddBus();
}

std::uint32_t CAspiScsiController::CountAdaptersWithPrefix(std::string_view prefix) {
  std::uint32_t count = 0;
  if (!library_) return count;
  for (unsigned haId = 0; haId < kPortNumberCount; ++haId) {
    HostAdapterInfo info{};
    info.haId = static_cast<std::uint8_t>(haId);
    std::unique_ptr<CSrbHaInquiry> inquiry(new (std::nothrow) CSrbHaInquiry(info));
    if (!inquiry || library_->SendCommand(*inquiry) != SS_COMP) break;
    if (BeginsWith(info.identifier, prefix)) ++count;
  }
  return count;
}

void CAspiScsiController::AddBus() {
  ControllerAttributes& a = attributes_;
  AppendIfPresent(a.busList, a.portNumber, std::uint8_t{0}, a.ideFlag,
                  static_cast<const std::string*>(nullptr));
}

}  // namespace tlx
