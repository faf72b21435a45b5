// The unit serial number page: result codes, trimming, and a page whose
// announced length is not what the buffer or the unit holds.
#include "ntport/serial_number.h"

#include <gtest/gtest.h>

#include "ntport/drive_helpers.h"
#include "sim_machine.h"
#include "support/command_log.h"

namespace tlx::test {
namespace {

// The tests give physical drive 0 a serial number page, read it by device name, and check the
// result code, the text and the requests sent. The text starts as "previous" wherever it matters
// whether a call changes it or leaves it alone. Each machine is local to its test or loop round,
// and its scope object is declared after it so that the scope ends first.
const std::string kDrive = "\\\\.\\physicaldrive0";

// Without a page the unit answers the INQUIRY with a check condition.
sim::Machine DiskMachine(std::optional<sim::Bytes> page) {
  sim::Machine m;
  sim::Port port = PortWith({0});
  port.units[0].serialNumberPage = std::move(page);
  m.AddPort(0, port);
  m.drives[0] = DriveAt(0, 0);
  return m;
}

// A page as the unit returns it: the header with `announced` as the page
// length, then `bytes`.
sim::Bytes Page(std::uint8_t announced, const std::string& bytes) {
  // The buffer is sized by the real bytes, not by the announced length, so a test can make the two
  // disagree.
  sim::Bytes page(4 + bytes.size(), 0);
  page[1] = 0x80;
  page[3] = announced;
  for (std::size_t i = 0; i < bytes.size(); ++i) page[4 + i] = static_cast<std::uint8_t>(bytes[i]);
  return page;
}

TEST(ReadSerialNumber, PagesAndResults) {
  struct Case {
    const char* name;
    std::optional<sim::Bytes> page;
    std::uint32_t result;
    std::string text;
  };
  // The request allows 0x80 = 128 bytes, of which 4 are the header, so a page announcing 255
  // yields at most 124 characters. The text also ends at a zero byte, and the row for it gives the
  // length 6 because a plain literal would already stop after "AB".
  const Case cases[] = {
      {"page length 0", Page(0, "IGNORED"), kSerialRead, ""},
      {"four letters and four blanks", Page(8, "ABCD    "), kSerialRead, "ABCD"},
      {"leading blanks, trailing newline and tab", Page(6, "  XY\n\t"), kSerialRead, "XY"},
      {"carriage return stays", Page(5, "WXYZ\r"), kSerialRead, "WXYZ\r"},
      {"blanks only", Page(4, "    "), kSerialRead, ""},
      {"zero byte in the middle", Page(6, std::string("AB\0CD ", 6)), kSerialRead, "AB"},
      {"fewer bytes than announced", Page(20, "SHORT"), kSerialRead, "SHORT"},
      {"announced past the buffer", Page(255, std::string(251, 'S')), kSerialRead,
       std::string(124, 'S')},
      {"check condition", std::nullopt, kSerialCheckCondition, "previous"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimMachine machine(DiskMachine(c.page));
    sim::ScopedMachine installed(machine);
    std::string text = "previous";
    EXPECT_EQ(ReadSerialNumberByName(kDrive, text, 0), c.result);
    EXPECT_EQ(text, c.text);
    const std::vector<sim::Request> sent = Commands(machine, kInquiry, kDrive);
    // One request is sent even after a check condition, so there is no retry.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 0x4D014u) << "SCSI_PASS_THROUGH_DIRECT";
    EXPECT_EQ(sent[0].cdb, (sim::Bytes{0x12, 0x01, 0x80, 0x00, 0x80, 0x00}));
    EXPECT_EQ(sent[0].targetId, 0);
    EXPECT_EQ(sent[0].inSize, sizeof(win::PassThroughDirectRequest));
    EXPECT_EQ(machine.OpenHandles(), 0u);
  }
}

// Both calls return the same code before any device is opened, but they treat the text
// differently: skipping empties it, an empty name leaves it.
TEST(ReadSerialNumber, NothingIsAskedWhenSkippedOrUnnamed) {
  sim::SimMachine machine(DiskMachine(Page(4, "ABCD")));
  sim::ScopedMachine installed(machine);
  std::string text = "previous";
  EXPECT_EQ(ReadSerialNumberByName(kDrive, text, 1), kSerialNotAsked);
  EXPECT_EQ(text, "") << "skipped: emptied";
  text = "previous";
  EXPECT_EQ(ReadSerialNumberByName("", text, 0), kSerialNotAsked);
  EXPECT_EQ(text, "previous") << "no name: unchanged";
  EXPECT_EQ(machine.Count("CreateFileA"), 0u);
}

// When the request fails the drive is already open, so the handle count also checks that this path
// closes it. The text stays unchanged in both cases.
TEST(ReadSerialNumber, OpenOrRequestFailureGivesTen) {
  for (const char* api : {"CreateFileA", "DeviceIoControl"}) {
    SCOPED_TRACE(api);
    sim::Machine m = DiskMachine(Page(4, "ABCD"));
    sim::Fault fault;
    fault.api = api;
    m.faults.push_back(fault);
    sim::SimMachine machine(m);
    sim::ScopedMachine installed(machine);
    std::string text = "previous";
    EXPECT_EQ(ReadSerialNumberByName(kDrive, text, 0), kSerialFailed);
    EXPECT_EQ(text, "previous");
    EXPECT_EQ(machine.OpenHandles(), 0u);
  }
}

}  // namespace
}  // namespace tlx::test
