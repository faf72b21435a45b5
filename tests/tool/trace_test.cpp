// The recording decorator and the trace: what it records is what the machine
// served, request for request, and each line names and decodes its request.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "forwarding_platform.h"
#include "library_client.h"
#include "machine_file.h"
#include "recording_platform.h"
#include "sim_machine.h"
#include "tool_harness.h"
#include "trace_lines.h"
#include "tree_walk.h"

namespace tlx::tool::test {
namespace {

// Walks the whole tree of the machine file at `path` with a recorder between the library and the
// simulator. It returns what the recorder kept and puts the simulator's own request log in `*log`,
// so that a caller can hold one against the other.
std::vector<record::Exchange> RecordWalk(const std::string& path, std::vector<sim::Request>* log) {
  sim::MachineFileResult loaded = sim::LoadMachineFile(path);
  EXPECT_TRUE(loaded) << loaded.error.ToString();
  // Held by pointer so that it can be destroyed before the recorder. As a plain local it would
  // outlive the recorder, which is declared after it.
  auto machine = std::make_unique<sim::SimMachine>(std::move(*loaded.machine));
  record::RecordingPlatform recorder(*machine);
  platform::Install(&recorder);
  {
    // The inner scope ends the client while the recorder is still installed, so a call made on
    // closing the library would still reach both the recorder and the log.
    std::unique_ptr<LibraryClient> library = OpenLibrary(nullptr);
    WalkTree(*library);
  }
  platform::Install(nullptr);
  *log = machine->Log();
  machine.reset();  // its ASPI thread may be in the recorder until it ends
  // Read only after the machine is gone, when its thread can no longer add or complete an entry.
  return recorder.Exchanges();
}

// The parameter is the path of a machine file, relative to the source folder.
class RecordedExample : public ::testing::TestWithParam<const char*> {};

// Compares the recorder's entries with the simulator's log pair by pair. The total is checked
// first, then each thread's calls apart, because only calls of the same thread have a fixed order.
TEST_P(RecordedExample, RecordsEveryRequestTheMachineServed) {
  std::vector<sim::Request> allLog;
  const std::vector<record::Exchange> allRecorded = RecordWalk(GetParam(), &allLog);
  ASSERT_EQ(allRecorded.size(), allLog.size());
  for (const bool manager : {false, true}) {
    const std::vector<record::Exchange> recorded = OneThreadsCalls(allRecorded, manager);
    const std::vector<sim::Request> log = OneThreadsCalls(allLog, manager);
    // Must stop the test on a difference, since the loop below indexes both lists by the log's
    // size.
    ASSERT_EQ(recorded.size(), log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
      SCOPED_TRACE("request " + std::to_string(log[i].sequence) + " " + log[i].api);
      EXPECT_EQ(recorded[i].api, log[i].api);
      EXPECT_EQ(recorded[i].target, log[i].target);
      EXPECT_EQ(recorded[i].succeeded, log[i].succeeded);
      // The error code is compared only for a failed request; after a success the two sides may
      // differ in it.
      if (!log[i].succeeded) {
        EXPECT_EQ(recorded[i].error, log[i].error);
      }
      // A request with a command block carried a SCSI command, so the recorder must have a `scsi`
      // part. The assertion also guards the dereferences below.
      if (!log[i].cdb.empty()) {
        ASSERT_TRUE(recorded[i].scsi);
        EXPECT_EQ(recorded[i].scsi->cdb, log[i].cdb);
        EXPECT_EQ(recorded[i].scsi->named.targetId, log[i].targetId);
        EXPECT_EQ(recorded[i].scsi->named.lun, log[i].lun);
        EXPECT_TRUE(recorded[i].scsi->completed);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, RecordedExample,
                         ::testing::Values("examples/nt-server.json", "examples/ide-only.json",
                                           "examples/malformed-inquiry.json",
                                           "examples/failing-disk-watch.json",
                                           "examples/win98-aspi.json"));

// Takes the machine as JSON text instead of a path. The simulator's log is dropped, for tests that
// look only at the recorded entries.
std::vector<record::Exchange> RecordWalkOf(const std::string& text) {
  std::vector<sim::Request> log;
  return RecordWalk(WriteTempFile("recorded.json", text), &log);
}

// The data of a command are the bytes the unit moved, not the length asked,
// and a request that ended in an error moved none.
TEST(Recorder, KeepsTheBytesMovedAndNothingOfAFailedRequest) {
  const std::vector<record::Exchange> nt = RecordWalkOf(R"({"ports": [{"units": [
      {"targetId": 0, "type": "disk", "vendor": "V", "serial": "AB12"}]}],
      "drives": [{"targetId": 0}]})");
  std::size_t serialPages = 0;
  for (const record::Exchange& e : nt) {
    // Keeps INQUIRY commands (0x12) whose page code, in byte 2, is 0x80, the unit serial number.
    // The size is tested first so that a shorter command block is never read past its end.
    if (!e.scsi || e.scsi->cdb.size() < 3 || e.scsi->cdb[0] != 0x12 || e.scsi->cdb[2] != 0x80) {
      continue;
    }
    ++serialPages;
    EXPECT_EQ(e.scsi->transferLength, 128u);
    // 128 bytes were asked for but 8 moved: a 4-byte page header, whose last byte gives the length
    // 4, and then the four characters of the serial.
    EXPECT_EQ(e.scsi->data, (record::Bytes{0x00, 0x80, 0x00, 0x04, 'A', 'B', '1', '2'}));
  }
  // Without this count the test would pass if the walk sent no such command at all.
  EXPECT_GT(serialPages, 0u);

  const std::vector<record::Exchange> aspi = RecordWalkOf(R"({"platformId": 1,
      "aspi": {"completion": "error", "adapters": [{"identifier": "aic78xx", "targets": [
        {"targetId": 0, "type": "disk", "vendor": "V", "serial": "AB12"}]}]}})");
  std::size_t executed = 0;
  for (const record::Exchange& e : aspi) {
    if (e.api != "SendASPI32Command" || !e.scsi) continue;
    ++executed;
    EXPECT_TRUE(e.scsi->completed);
    EXPECT_EQ(e.scsi->aspiStatus, 0x04);  // SS_ERR
    EXPECT_TRUE(e.scsi->data.empty()) << record::TraceLine(e);
  }
  EXPECT_GT(executed, 0u);
}

// A platform that submits an ASPI request of its own while the library's
// GetLogicalDrives is under way, as the manager's thread may while the
// library's call has not returned: the earlier request is recorded after
// the later one has gone pending.
class SubmitsDuringACall final : public sim::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  // Run at the start of each GetLogicalDrives call; when empty, the call is simply forwarded.
  std::function<void()> during;
  std::uint32_t GetLogicalDrives() override {
    if (during) during();
    return ForwardingPlatform::GetLogicalDrives();
  }
};

TEST(Recorder, CompletesAPendingRequestIntoItsOwnEntry) {
  sim::MachineFileResult loaded = sim::LoadMachineText(R"({"platformId": 1,
      "aspi": {"completion": "polled", "adapters": [{"targets": [
        {"targetId": 0, "type": "disk", "vendor": "VENDOR"}]}]}})",
                                                       "polled.json");
  ASSERT_TRUE(loaded) << loaded.error.ToString();
  sim::SimMachine machine(std::move(*loaded.machine));
  SubmitsDuringACall nesting(machine);
  // The recorder is outermost, so the hook runs inside a call the recorder has already begun, and
  // `send`, obtained from the recorder, is recorded as well.
  record::RecordingPlatform recorder(nesting);
  const win::Module module = recorder.LoadLibraryA(win::kAspiLibraryName);
  const auto send = reinterpret_cast<win::SendAspi32CommandFn>(
      recorder.GetProcAddress(module, "SendASPI32Command"));
  ASSERT_NE(send, nullptr);

  std::uint8_t data[36] = {};
  // The block is longer than the structure, to leave room for the 14 sense bytes asked for and the
  // extra area. It and `data` must live until the request completes, which is after `send`
  // returns.
  std::vector<std::uint8_t> block(sizeof(win::SrbExecScsiCmd) + 14 + win::kSrbSenseAreaExtra, 0);
  win::SrbExecScsiCmd srb{};
  srb.header.SRB_Cmd = win::kScExecScsiCmd;
  srb.header.SRB_Flags = win::kSrbDirIn;
  srb.SRB_BufLen = sizeof data;
  srb.SRB_BufPointer = data;
  srb.SRB_SenseLen = 14;
  srb.SRB_CDBLen = 6;
  const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, sizeof data, 0};
  std::memcpy(srb.CDBByte, inquiry, sizeof inquiry);
  std::memcpy(block.data(), &srb, sizeof srb);

  nesting.during = [&] { EXPECT_EQ(send(block.data()), win::kSsPending); };
  recorder.GetLogicalDrives();
  nesting.during = nullptr;
  for (int i = 0; i < 3; ++i) recorder.Sleep(0);  // the third completes a polled request

  const std::vector<record::Exchange> exchanges = recorder.Exchanges();
  ASSERT_GE(exchanges.size(), 4u);
  // Entries 0 and 1 are the LoadLibraryA and GetProcAddress calls above. The outer call keeps
  // place 2 although the request nested in it, at place 3, returned first.
  EXPECT_EQ(exchanges[2].api, "GetLogicalDrives");
  const record::Exchange& submitted = exchanges[3];
  ASSERT_EQ(submitted.api, "SendASPI32Command");
  ASSERT_TRUE(submitted.scsi);
  EXPECT_TRUE(submitted.scsi->completed);
  EXPECT_EQ(submitted.scsi->aspiStatus, win::kSsComp);
  EXPECT_EQ(submitted.scsi->data, record::Bytes(data, data + sizeof data));
  // Byte 8 starts the vendor field of INQUIRY data. As the buffer began as zeros, this shows that
  // data really arrived, which comparing the entry with the buffer alone would not.
  EXPECT_EQ(submitted.scsi->data.at(8), 'V');
}

TEST(TraceLine, NamesAndDecodesEachRequest) {
  record::Exchange passThrough;
  passThrough.sequence = 7;
  passThrough.api = "DeviceIoControl";
  passThrough.target = "\\\\.\\scsi1:";
  passThrough.code = 0x4D014;
  passThrough.succeeded = true;
  passThrough.microseconds = 2500;
  record::ScsiCommand logSense;
  // Only the target id of the answering address is set, so the line shows 0:3:0.
  logSense.answered.targetId = 3;
  logSense.cdb = {0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00};
  logSense.completed = true;
  logSense.scsiStatus = 2;
  // Fixed-format sense data: the key 5 is in byte 2, ASC 24h in byte 12 and ASCQ 00h in byte 13.
  logSense.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0x00};
  passThrough.scsi = logSense;

  record::Exchange aspi;
  aspi.api = "SendASPI32Command";
  aspi.target = "HA0";
  aspi.code = 2;
  aspi.result = 1;
  aspi.succeeded = true;
  record::ScsiCommand inquiry;
  inquiry.cdb = {0x12, 0, 0, 0, 4, 0};
  inquiry.completed = true;
  inquiry.aspiStatus = 1;
  inquiry.data = {0x05, 0x80, 0x02, 0x02};
  aspi.scsi = inquiry;

  // Descriptor-format sense data, deferred error: key, ASC and ASCQ in bytes 1 to 3.
  record::Exchange descriptor = passThrough;
  descriptor.scsi->sense = {0x73, 0x03, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00};

  // A control code without a name in the trace still shows its number, and a failed call shows its
  // error.
  record::Exchange unknown;
  unknown.api = "DeviceIoControl";
  unknown.target = "\\\\.\\physicaldrive0";
  unknown.code = 0x2D1080;
  unknown.error = 1;

  const struct {
    // A reference, so the exchanges above must outlive the table.
    const record::Exchange& exchange;
    std::vector<std::string> parts;
  } cases[] = {
      {passThrough,
       {"#7 DeviceIoControl \\\\.\\scsi1: IOCTL_SCSI_PASS_THROUGH_DIRECT (0x4D014)",
        "LOG SENSE [4D 00 6F 00 00 00 00 00 08 00] 0:3:0 -> CHECK CONDITION",
        "sense key 05h ILLEGAL REQUEST ASC 24h ASCQ 00h", "(2.500 ms)"}},
      {aspi,
       {"SendASPI32Command HA0 SC_EXEC_SCSI_CMD (0x2): SS_COMP", "INQUIRY [12 00 00 00 04 00]",
        "SS_COMP GOOD, data 4 [05 80 02 02]"}},
      {descriptor, {"sense key 03h MEDIUM ERROR ASC 11h ASCQ 00h"}},
      {unknown, {"code (0x2D1080)", "failed, error 1"}},
  };
  for (const auto& c : cases) {
    const std::string line = record::TraceLine(c.exchange);
    // Each part may stand anywhere in the line; neither their order nor the text between them is
    // checked.
    for (const std::string& part : c.parts) EXPECT_NE(line.find(part), std::string::npos) << line;
  }
}

TEST(TraceCommand, WritesOneLinePerRequestInsteadOfTheOutput) {
  const ToolRun run = RunTlxscan({"trace", "--machine", "examples/ide-only.json", "list"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Searching backwards from position 0 can match only there, so this tests how the output starts.
  EXPECT_EQ(run.out.rfind("#1 RegisterExtensionModule: ok", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("Controller"), std::string::npos);
  EXPECT_NE(run.out.find("IOCTL_SCSI_GET_INQUIRY_DATA"), std::string::npos);

  const std::string path = WriteTempFile("trace.txt", "");
  const ToolRun listed =
      RunTlxscan({"--machine", "examples/ide-only.json", "list", "--trace", path});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_FALSE(listed.out.empty());
  // The same requests; only the times they took differ between runs.
  const std::regex duration(R"( \([0-9.]+ ms\)\n)");
  // Removes the time that ends a line, such as " (2.500 ms)", and keeps the newline, so all other
  // text must match exactly.
  EXPECT_EQ(std::regex_replace(ReadFile(path), duration, "\n"),
            std::regex_replace(run.out, duration, "\n"));

  // A scenario's requests too, through the session it opens itself.
  const std::string replayed = WriteTempFile("replay-trace.txt", "");
  ASSERT_EQ(RunTlxscan({"replay", "examples/failing-disk.replay", "--trace", replayed}).status, 0);
  EXPECT_NE(ReadFile(replayed).find("LOG SENSE"), std::string::npos);
}

}  // namespace
}  // namespace tlx::tool::test
