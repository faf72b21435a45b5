/*
 * Turns an inventory already read by the tree walk into indented text, without querying the
 * library itself. A Writer goes down the tree, each layer printing its own lines before its
 * children's, and counts what it passes, so the totals line can only come last. Three cases are
 * kept apart throughout: a field that was not written prints as "?", a field written but empty or
 * zero gets words such as "(none)", and anything else prints its value. Hardware strings go
 * through Printable before they reach the stream.
 */
#include "text_report.h"

#include <cctype>
#include <string>
#include <vector>

#include "names.h"
#include "text_escape.h"

namespace tlx::tool {
namespace {

// All bits set in a field that was written: the value itself says unknown, which differs from an
// absent optional.
constexpr std::uint32_t kUnknownWord = 0xFFFFFFFF;

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 7Fh may have.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Empty parts are skipped along with their separator, so {"", "DISK"} joined with a blank gives
// "DISK" with no leading blank.
std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// Adds no quotation marks; it escapes the text, and an absent one becomes "?".
std::string Quoted(const std::optional<std::string>& text) {
  return text ? Printable(*text) : std::string("?");
}

std::string NumberOr(const std::optional<std::uint32_t>& value, const char* absent = "?") {
  return value ? std::to_string(*value) : std::string(absent);
}

// An empty result means the query succeeded; callers test for that to avoid printing a blank line.
std::string QueryProblem(std::uint32_t status) {
  if (status == TLXSCAN_QUERY_OK) return {};
  return "(query status " + std::to_string(status) + " " + QueryStatusName(status) +
         ": fields not written are shown as ?)";
}

// Only the status name is put in capitals and highlighted; the number and brackets stay plain.
std::string UnitStatusText(const std::optional<std::uint32_t>& code, const Style& style) {
  if (!code) return "unit status ?";
  std::string text = "unit status " + std::to_string(*code) + " (";
  if (PredictsFailure(*code)) return text + style.Alert(Upper(UnitStatusName(*code))) + ")";
  return text + UnitStatusName(*code) + ")";
}

std::string ConditionOrUnknown(const std::optional<std::uint32_t>& condition, const Style& style) {
  return condition ? ConditionText(*condition, style) : std::string("Condition ?");
}

// Good for one Write: the counters start at zero and are not reset. It keeps references to the
// style and the stream, so both must outlive it.
class Writer {
 public:
  Writer(const Style& style, std::ostream& out) : style_(style), out_(out) {}

  void Write(const Inventory& inventory) {
    // Returns before Summary, so an empty machine gets this one sentence and no line of zero
    // totals.
    if (inventory.controllers.empty()) {
      out_ << kNoControllers << '\n';
      return;
    }
    for (const ControllerInfo& controller : inventory.controllers) Controller(controller);
    Summary();
  }

 private:
  // Two blanks per depth, so depth 3 starts at column 7. The indent is written outside the text,
  // and so outside its colour codes.
  void Line(int depth, const std::string& text) {
    out_ << std::string(static_cast<std::size_t>(depth) * 2, ' ') << text << '\n';
  }

  void Controller(const ControllerInfo& c) {
    ++controllers_;
    Line(0, style_.Bold("Controller " + std::to_string(c.key) + ": " + Quoted(c.description)));
    std::vector<std::string> facts = {
        "driver " + (c.driverName ? (c.driverName->empty() ? "(none)" : Printable(*c.driverName))
                                  : std::string("?")),
        "I/O address " + (c.ioAddress ? Hex(*c.ioAddress) : std::string("?")),
        "interface " + (c.interfaceType ? InterfaceTypeName(*c.interfaceType) : "?"),
        "type code " + NumberOr(c.typeCode),
        "adapter SCSI id " + NumberOr(c.adapterScsiId),
    };
    Line(1, Join(facts, ", "));
    // The selector 2 key always exists. The walk gives an IDE key only to a controller without a
    // SCSI key, so at most one more key follows.
    std::vector<std::string> keys = {"selector 2 key " + std::to_string(c.key)};
    if (c.scsiKey) keys.push_back("selector 0 key " + std::to_string(*c.scsiKey));
    if (c.ideKey) keys.push_back("selector 1 key " + std::to_string(*c.ideKey));
    Line(1, "keys: " + Join(keys, ", ") +
                (c.scsiKey || c.ideKey ? "" : " (not reachable with selector 0 or 1)"));
    // The bus count is the controller's own field, not the size of c.buses. The walk reads bus 0
    // alone, so "2 buses" can stand above a single Bus block.
    Line(1, ConditionOrUnknown(c.condition, style_) +
                (c.busCount
                     ? ", " + std::to_string(*c.busCount) + " bus" + (*c.busCount == 1 ? "" : "es")
                     : std::string()));
    if (!QueryProblem(c.queryStatus).empty()) Line(1, QueryProblem(c.queryStatus));
    for (const BusInfo& bus : c.buses) Bus(bus);
  }

  void Bus(const BusInfo& b) {
    Line(1, "Bus " + std::to_string(b.busNumber) + ": initiator id " + NumberOr(b.initiatorId) +
                ", " + ConditionOrUnknown(b.condition, style_));
    if (!QueryProblem(b.queryStatus).empty()) Line(2, QueryProblem(b.queryStatus));
    if (b.devices.empty()) Line(2, "no targets");
    for (const DeviceInfo& device : b.devices) Device(device);
  }

  void Device(const DeviceInfo& d) {
    Line(2,
         "Target " + std::to_string(d.targetId) + ": " + ConditionOrUnknown(d.condition, style_));
    if (!QueryProblem(d.queryStatus).empty()) Line(3, QueryProblem(d.queryStatus));
    for (const LunInfo& lun : d.luns) Lun(lun);
  }

  void Lun(const LunInfo& u) {
    ++units_;
    // What the unit's physical drive would have told is unknown, not absent.
    const bool unseen = DriveNotOpened(u);
    // Vendor and product are joined first: if both are empty the inner result is empty too, and
    // the outer Join drops it without leaving a doubled comma. For the serial number, unseen is
    // tested before the field, because a field that was written would otherwise be reported as the
    // drive's answer.
    std::vector<std::string> identity = {
        u.deviceType ? DeviceTypeName(*u.deviceType) : std::string("type ?"),
        Join({u.vendorId ? Printable(*u.vendorId) : "?",
              u.productId ? Printable(*u.productId) : "?"},
             " "),
        "revision " + (u.revision ? (u.revision->empty() ? "(none)" : Printable(*u.revision))
                                  : std::string("?")),
        unseen           ? std::string("serial number unknown")
        : u.serialNumber ? (u.serialNumber->empty() ? "no serial number"
                                                    : "serial " + Printable(*u.serialNumber))
                         : std::string("serial ?"),
    };
    Line(3, "LUN " + std::to_string(u.lun) + ": " + Join(identity, ", "));
    // As with the serial number, unseen overrides ieSupported, so a zero there is not shown as "no
    // failure prediction". A sense code of 0 prints as "none".
    std::vector<std::string> facts = {
        u.removable ? (*u.removable ? "removable medium" : "fixed medium")
                    : std::string("removable ?"),
        "bus width " + (u.busWidth ? BusWidthName(*u.busWidth) : std::string("?")),
        unseen ? std::string("failure prediction unknown")
        : u.ieSupported
            ? (*u.ieSupported ? "failure prediction supported" : "no failure prediction")
            : std::string("failure prediction ?"),
        "sense code " +
            (u.ieSenseCode ? (*u.ieSenseCode ? SenseCodeText(*u.ieSenseCode) : std::string("none"))
                           : std::string("?")),
    };
    Line(4, Join(facts, ", "));
    // For an unseen unit the number is kept but its usual name is replaced, since the status says
    // nothing about the drive. If the status is absent as well, UnitStatusText prints "?".
    const std::string status =
        unseen && u.unitStatus
            ? "unit status " + std::to_string(*u.unitStatus) + " (" + kDriveNotOpened + ")"
            : UnitStatusText(u.unitStatus, style_);
    Line(4, status + ", " + ConditionOrUnknown(u.condition, style_));
    // Counts by the unit's own status. Disk prints its alert without adding to this count, so a
    // unit whose disk agrees is counted once.
    if (u.unitStatus && PredictsFailure(*u.unitStatus)) ++failing_;
    if (!QueryProblem(u.queryStatus).empty()) Line(4, QueryProblem(u.queryStatus));
    if (unseen) {
      Line(4,
           "its physical drive could not be opened (no administrator rights, or a gap in the "
           "drive numbers before it)");
    }
    if (u.disk) Disk(*u.disk);
  }

  void Disk(const DiskInfo& k) {
    ++disks_;
    std::vector<std::string> facts = {
        k.sizeMib ? std::to_string(*k.sizeMib) + " MiB" : std::string("size ?"),
        k.bytesPerSector ? (*k.bytesPerSector == kUnknownWord
                                ? std::string("sector size unknown")
                                : std::to_string(*k.bytesPerSector) + " bytes per sector")
                         : std::string("sector size ?"),
    };
    // Absent, zero and non-zero masks are three different answers. Bit n stands for letter A + n,
    // so a mask of 0xC (bits 2 and 3) gives "drives C: D:".
    if (!k.driveLetters) {
      facts.push_back("drives ?");
    } else if (*k.driveLetters == 0) {
      facts.push_back("no drive letters");
    } else {
      std::vector<std::string> letters;
      for (const std::string& letter : DriveLetters(*k.driveLetters))
        letters.push_back(letter + ":");
      facts.push_back("drives " + Join(letters, " "));
    }
    Line(4, "disk: " + Join(facts, ", "));
    // The disk record carries a unit status of its own, shown only when it predicts failure; other
    // values add no line.
    if (k.unitStatus && PredictsFailure(*k.unitStatus)) {
      Line(4, style_.Alert("disk reports unit status " + std::to_string(*k.unitStatus) + " (" +
                           Upper(UnitStatusName(*k.unitStatus)) + ")"));
    }
    if (!QueryProblem(k.queryStatus).empty()) Line(4, QueryProblem(k.queryStatus));
  }

  // Must run after every controller has been written. With 1 controller, 2 units, 2 disks and 1
  // failing unit it prints "1 controller, 2 logical units, 2 disks; 1 unit predicts failure".
  void Summary() {
    std::string text = std::to_string(controllers_) + " controller" +
                       (controllers_ == 1 ? "" : "s") + ", " + std::to_string(units_) +
                       " logical unit" + (units_ == 1 ? "" : "s") + ", " + std::to_string(disks_) +
                       " disk" + (disks_ == 1 ? "" : "s");
    out_ << '\n' << text;
    if (failing_ > 0) {
      out_ << "; "
           << style_.Alert(std::to_string(failing_) +
                           (failing_ == 1 ? " unit predicts" : " units predict") + " failure");
    }
    out_ << '\n';
  }

  const Style& style_;
  std::ostream& out_;
  unsigned controllers_ = 0, units_ = 0, disks_ = 0, failing_ = 0;
};

}  // namespace

// The number is passed to the style together with the name, so both take the colour. Values below
// 3 keep the name's own case.
std::string ConditionValue(std::uint32_t condition, const Style& style) {
  std::string name = ConditionName(condition);
  if (condition >= 3) name = Upper(name);
  return style.Condition(condition, name + " (" + std::to_string(condition) + ")");
}

// The word "Condition" stays outside the styled part.
std::string ConditionText(std::uint32_t condition, const Style& style) {
  return "Condition " + ConditionValue(condition, style);
}

void WriteTextReport(const Inventory& inventory, const Style& style, std::ostream& out) {
  Writer(style, out).Write(inventory);
}

}  // namespace tlx::tool
