// The record-slice protocol, shown on the controller record: whole fields from
// a field start while the length lasts, statuses 0, 1 and 10, and the order in
// which the key, the lock and the offset are examined.
#include <gtest/gtest.h>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

class RecordSliceTest : public LibraryTest {
 protected:
  void SetUp() override {
    sim::Machine description;
    description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(0, 0)}, 5));
    Load(std::move(description));
  }
};

TEST_F(RecordSliceTest, NullKeyIsRefusedBeforeAnythingElse) {
  const QueryExFunction queries[] = {GetScsiControllerEx, GetScsiBusEx, GetScsiDeviceEx,
                                     GetScsiLunEx, GetScsiDiskEx};
  for (QueryExFunction query : queries) {
    const Slice slice = RunQuery(query, 150, nullptr, 0, 1, 0);
    EXPECT_EQ(slice.status, TLXSCAN_QUERY_BAD_REQUEST);
    EXPECT_TRUE(slice.Untouched());
  }
  std::uint8_t record[150];
  EXPECT_EQ(GetScsiController(record, nullptr, 0, 1), TLXSCAN_QUERY_BAD_REQUEST);
  EXPECT_EQ(GetScsiBus(record, nullptr, 0, 1), TLXSCAN_QUERY_BAD_REQUEST);
  EXPECT_EQ(GetScsiDevice(record, nullptr, 0, 1), TLXSCAN_QUERY_BAD_REQUEST);
  EXPECT_EQ(GetScsiLun(record, nullptr, 0, 1), TLXSCAN_QUERY_BAD_REQUEST);
  EXPECT_EQ(GetScsiDisk(record, nullptr, 0, 1), TLXSCAN_QUERY_BAD_REQUEST);
  EXPECT_EQ(Sim().Count("RegisterWindowMessageA"), 0u) << "the registry is not built";
}

// A null record buffer is refused only where a field would be written into
// it; otherwise the query answers as it would with a buffer, building the
// registry first.
TEST_F(RecordSliceTest, NullRecordIsRefusedOnlyWhereAFieldWouldBeWritten) {
  struct Case {
    const char* name;
    std::uint8_t key;
    std::uint32_t offset, length, status;
  };
  const Case cases[] = {
      {"nothing asked", 0, 104, 0, TLXSCAN_QUERY_OK},
      {"a key that finds nothing", 5, 0, 1, TLXSCAN_QUERY_NOT_FOUND},
      {"a field start past the record", 0, 200, 0, TLXSCAN_QUERY_BAD_REQUEST},
      {"inside a field", 0, 3, 0, TLXSCAN_QUERY_BAD_REQUEST},
      {"too short for the first field", 0, 104, 3, TLXSCAN_QUERY_BAD_REQUEST},
      {"the Condition", 0, 0, 1, TLXSCAN_QUERY_BAD_REQUEST},
      {"the whole record", 0, 0, 150, TLXSCAN_QUERY_BAD_REQUEST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetScsiControllerEx(nullptr, &c.key, c.offset, c.length, 0), c.status);
    EXPECT_EQ(Sim().Count("RegisterWindowMessageA"), 1u) << "the registry is built once";
  }
  EXPECT_TRUE(Sim().Posted().empty());

  // Every query: a length of 0 answers as with a buffer (no disk on this
  // machine), and asking for the first field is refused.
  const std::uint8_t key[4] = {0, 0, 0, 0};
  const struct {
    QueryExFunction query;
    std::uint32_t emptySlice, firstField;
  } queries[] = {
      {GetScsiControllerEx, TLXSCAN_QUERY_OK, TLXSCAN_QUERY_BAD_REQUEST},
      {GetScsiBusEx, TLXSCAN_QUERY_OK, TLXSCAN_QUERY_BAD_REQUEST},
      {GetScsiDeviceEx, TLXSCAN_QUERY_OK, TLXSCAN_QUERY_BAD_REQUEST},
      {GetScsiLunEx, TLXSCAN_QUERY_OK, TLXSCAN_QUERY_BAD_REQUEST},
      {GetScsiDiskEx, TLXSCAN_QUERY_NOT_FOUND, TLXSCAN_QUERY_NOT_FOUND},
  };
  for (const auto& q : queries) {
    EXPECT_EQ(q.query(nullptr, key, 0, 0, 0), q.emptySlice);
    EXPECT_EQ(q.query(nullptr, key, 0, 1, 0), q.firstField);
  }
}

TEST_F(RecordSliceTest, WritesWholeFieldsFromAFieldStart) {
  struct Case {
    std::uint32_t offset, length, status;
    std::size_t writtenFrom, writtenTo;  // the bytes written; the rest stays untouched
  };
  const Case cases[] = {
      {0, 150, 0, 0, 150},    // the whole record
      {0, 1, 0, 0, 1},        // the Condition alone
      {1, 149, 0, 1, 150},    // everything but the Condition
      {2, 20, 1, 2, 15},      // the driver name; 7 bytes are too few for the description
      {3, 1, 1, 0, 0},        // inside the driver name
      {149, 2, 1, 149, 150},  // the last field, then past the end
      {104, 0, 0, 0, 0},      // nothing asked, nothing written
      {104, 3, 1, 0, 0},      // ends inside the I/O address
      {104, 7, 1, 104, 110},  // address, type code and interface type; 1 byte is too few
      {200, 1, 1, 0, 0},      // past the record
      {150, 0, 1, 0, 0},      // the end is not a field start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " length " << c.length);
    const Slice slice = QueryController(0, c.offset, c.length);
    EXPECT_EQ(slice.status, c.status);
    EXPECT_TRUE(slice.Untouched(0, c.writtenFrom));
    EXPECT_TRUE(slice.Untouched(c.writtenTo, 150));
    for (std::size_t i = c.writtenFrom; i < c.writtenTo; ++i) {
      if (i < TLXSCAN_CONTROLLER_RESERVED_TEXT1_OFFSET) {
        EXPECT_NE(slice.record[i], kCanary) << "byte " << i;
      }
    }
  }
}

TEST_F(RecordSliceTest, KeyIsLookedUpBeforeTheOffset) {
  for (std::uint32_t offset : {0u, 3u, 200u}) {
    const Slice slice = QueryController(5, offset, 1);
    EXPECT_EQ(slice.status, TLXSCAN_QUERY_NOT_FOUND);
    EXPECT_TRUE(slice.Untouched());
  }
  EXPECT_EQ(QueryBus(0, 1, 3, 1).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(QueryDevice(0, 0, 9, 5, 1).status, TLXSCAN_QUERY_NOT_FOUND);
}

TEST_F(RecordSliceTest, SliceWithoutTheConditionDoesNotRollUp) {
  Sim().ClearLog();
  ASSERT_EQ(QueryController(0, 1, 149).status, TLXSCAN_QUERY_OK);
  ASSERT_EQ(QueryBus(0, 0, 1, 22).status, TLXSCAN_QUERY_OK);
  ASSERT_EQ(QueryDevice(0, 0, 0, 2, 30).status, TLXSCAN_QUERY_OK);
  // The registry was built by the first query; nothing below was asked since.
  const std::size_t afterBuild = Sim().Log().size();
  ASSERT_EQ(QueryController(0, 1, 149).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(Sim().Log().size(), afterBuild);
  EXPECT_TRUE(Sim().Posted().empty());
}

}  // namespace
}  // namespace tlx::test
