/*
 * Checks the multi-name table of the view configuration along the ways it gets filled: set
 * directly, decoded from a config result, and loaded through a query whose answer comes back by
 * callback. Small helpers build the protobuf bytes by hand, so both well-formed and broken input
 * can be made from the same pieces. The threads and the data service are stood in for by host
 * functions that keep the posted work or the callback, and the test runs these itself when it
 * wants them to take effect.
 */
#include "map_modules/framework/view/map_view_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/online_data/map_data_records.h"

namespace {

// Ids count by their low 16 bits: 7 + 65536 finds entry 7, and -1 finds entry 65535.
TEST(MapViewConfigTest, MultiNamesAreReplacedAndLookedUpModulo65536) {
  veld::MapViewConfig config;
  std::string out = "untouched";
  EXPECT_FALSE(config.getMultiName(7, out));

  config.setMultiNames({{7, "Alt"}, {65535, "Last"}});
  EXPECT_TRUE(config.getMultiName(7, out));
  EXPECT_EQ("Alt", out);
  EXPECT_TRUE(config.getMultiName(7 + 65536, out));
  EXPECT_EQ("Alt", out);
  EXPECT_TRUE(config.getMultiName(-1, out));
  EXPECT_EQ("Last", out);

  // A new table replaces the old one entirely.
  config.setMultiNames({{8, "Other"}});
  // The marker text is put back so that the next check can show that a failed lookup leaves the
  // output string alone.
  out = "untouched";
  EXPECT_FALSE(config.getMultiName(7, out));
  EXPECT_EQ("untouched", out);
  EXPECT_TRUE(config.getMultiName(8, out));
  config.setMultiNames({});
  EXPECT_FALSE(config.getMultiName(8, out));
}

// Protobuf wire bytes of the multi-name configuration.
std::string Varint(uint64_t value) {
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (value != 0);
  return out;
}
// The 2 in the tag is the wire type for length-delimited data, so Field(2, "b") gives 12 01 62.
std::string Field(int field, const std::string& body) {
  return Varint(static_cast<uint64_t>(field) << 3 | 2) + Varint(body.size()) + body;
}
// One table entry: the id as varint field 1, the name as field 2, the whole wrapped as field 1 of
// the outer message. Entry(1, "a") gives 0A 05 08 01 12 01 61. The id is sign-extended to 64 bits,
// as protobuf encodes a negative int32. A null name leaves field 2 out instead of writing an empty
// one.
std::string Entry(int32_t id, const char* name) {
  std::string body = Varint(1 << 3) + Varint(static_cast<uint64_t>(static_cast<int64_t>(id)));
  if (name != nullptr) body += Field(2, name);
  return Field(1, body);
}
// The pointer borrows the string's storage, so pass a named string that outlives the use, not a
// temporary.
const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

class MapViewConfigResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    veld::MapViewConfigHost host;
    host.engineId = 3;
    // Reads the member at each call, so a test can switch threads after the view is bound.
    host.isLogicThread = [this]() { return onLogicThread_; };
    host.postToLogicThread = [this](std::function<void()> work) {
      // The work is only stored; nothing posted takes effect until the test calls it.
      posted_.push_back(std::move(work));
      return true;
    };
    config_.bindView(host);
    // Entry 99 is the witness: while it reads "old" the table was not replaced.
    config_.setMultiNames({{99, "old"}});
  }
  std::string Name(int32_t id) {
    std::string out;
    return config_.getMultiName(id, out) ? out : "<none>";
  }

  veld::MapViewConfig config_;
  bool onLogicThread_ = true;
  std::vector<std::function<void()>> posted_;
};

TEST_F(MapViewConfigResultTest, ResultsThatAreNotConfigurationOrFailedChangeNothing) {
  // These bytes decode to three names when accepted, so what is refused below is refused for its
  // type, error code or status. The pair {31, 3} carries an error code that is accepted with the
  // configuration type, which leaves the data type as the only reason.
  const std::string three = Entry(1, "a") + Entry(2, "b") + Entry(3, "c");
  const struct {
    int32_t dataType;
    int32_t errorCode;
  } ignored[] = {{32, 5}, {32, 6}, {31, 3}, {32, 2}, {32, 7}};
  for (const auto& c : ignored) {
    config_.OnConfigResult(c.dataType, 1, c.errorCode, Bytes(three), static_cast<uint32_t>(three.size()));
    EXPECT_EQ("old", Name(99)) << c.dataType << "/" << c.errorCode;
  }
  veld::mapdata::MapDataBlob failed;
  failed.status = veld::kConfigBlobFailedStatus;
  failed.data = Bytes(three);
  failed.size = static_cast<uint32_t>(three.size());
  config_.OnGetDataBlob(0, failed);
  EXPECT_EQ("old", Name(99));
  // Undecodable bytes leave the table too.
  const std::string bad[] = {three.substr(0, three.size() - 1), Field(1, Field(2, "no id")),
                             std::string("\x0a\x7f\x08", 3),
                             Entry(4, std::string(veld::kMultiNameMaxNameBytes + 1, 'x').c_str())};
  // In order: the last entry cut short by one byte, an entry without an id, a length of 127 with a
  // single byte behind it, and a name one byte over the limit. The first has two whole entries
  // before the cut, yet entry 99 has to survive.
  for (const std::string& bytes : bad) {
    config_.OnConfigResult(veld::kConfigDataType, 1, 3, Bytes(bytes), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ("old", Name(99));
  }
}

TEST_F(MapViewConfigResultTest, AValidResultReplacesTheTableFirstNameWinningAndMissingNamesEmpty) {
  // Four entries make a table of three: the second name for id 2 is ignored, and id 3 is kept with
  // an empty name.
  const std::string bytes = Entry(1, "North Gate") + Entry(2, "South") + Entry(2, "Second") + Entry(3, nullptr);
  config_.OnConfigResult(veld::kConfigDataType, 1, 3, Bytes(bytes), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(3u, config_.getMultiNameCount());
  EXPECT_EQ("<none>", Name(99));
  EXPECT_EQ("North Gate", Name(1));
  EXPECT_EQ("South", Name(2));
  EXPECT_EQ("", Name(3));

  // An empty answer (error code 4) empties the table.
  config_.OnConfigResult(veld::kConfigDataType, 1, 4, nullptr, 0);
  EXPECT_EQ(0u, config_.getMultiNameCount());
}

TEST_F(MapViewConfigResultTest, AResultOffTheLogicThreadIsAppliedWhenThePostRuns) {
  onLogicThread_ = false;
  const std::string bytes = Entry(5, "five");
  config_.OnConfigResult(veld::kConfigDataType, 1, 3, Bytes(bytes), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ("old", Name(99));
  // One post is queued and the old name still shows, so the table changes on the logic thread and
  // not on the one delivering the result.
  ASSERT_EQ(1u, posted_.size());
  posted_[0]();
  EXPECT_EQ("five", Name(5));
}

// The bytes are valid and bindView is never called, so the missing view is what keeps the table
// empty.
TEST(MapViewConfigUnboundTest, WithoutAViewResultsAreDropped) {
  veld::MapViewConfig config;
  const std::string bytes = Entry(5, "five");
  config.OnConfigResult(veld::kConfigDataType, 1, 3, Bytes(bytes), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(0u, config.getMultiNameCount());
}

}  // namespace

namespace {

TEST(MapViewConfigLoadTest, LoadConfigQueriesTheDataServiceAndAppliesItsAnswer) {
  veld::MapViewConfig config;
  // Unbound, or bound without a query: nothing is asked.
  EXPECT_FALSE(config.LoadConfig(veld::kMapConfigPoiMultiName));
  veld::MapViewConfigHost host;
  // Answering true lets the result be applied within the callback; this host has no function to
  // post with.
  host.isLogicThread = []() { return true; };
  host.configString = "city=23";
  std::vector<veld::MapConfigQuery> queries;
  veld::MapConfigBlobCallback answer;
  // Copied before requestConfig is filled in, so this host has no way to ask.
  veld::MapViewConfigHost without = host;
  config.bindView(without);
  EXPECT_FALSE(config.LoadConfig(veld::kMapConfigPoiMultiName));
  host.requestConfig = [&](const veld::MapConfigQuery& query, veld::MapConfigBlobCallback done) {
    queries.push_back(query);
    // The callback is kept instead of called, so the query can be checked before its answer is
    // delivered.
    answer = std::move(done);
    return true;
  };
  config.bindView(host);
  ASSERT_TRUE(config.LoadConfig(veld::kMapConfigPoiMultiName));
  ASSERT_EQ(1u, queries.size());
  EXPECT_EQ(veld::kConfigDataType, queries[0].dataType);
  EXPECT_EQ(veld::kConfigRequestKind, queries[0].requestKind);
  EXPECT_EQ(std::vector<int32_t>{veld::kMapConfigPoiMultiName}, queries[0].keys);
  EXPECT_EQ("city=23", queries[0].config);

  const std::string bytes = Entry(1, "a") + Entry(2, "b") + Entry(3, "c");
  veld::mapdata::MapDataBlob blob;
  blob.status = 0;
  blob.data = Bytes(bytes);
  blob.size = static_cast<uint32_t>(bytes.size());
  answer(blob);
  EXPECT_EQ(3u, config.getMultiNameCount());
}

TEST(MapViewConfigLoadTest, AnAnswerAfterTheConfigurationWentIsDropped) {
  // Declared outside the inner scope so that the callback outlives the configuration that handed
  // it out.
  veld::MapConfigBlobCallback answer;
  {
    veld::MapViewConfig config;
    veld::MapViewConfigHost host;
    host.isLogicThread = []() { return true; };
    host.requestConfig = [&answer](const veld::MapConfigQuery&, veld::MapConfigBlobCallback done) {
      answer = std::move(done);
      return true;
    };
    config.bindView(host);
    ASSERT_TRUE(config.LoadConfig(veld::kMapConfigPoiMultiName));
  }
  veld::mapdata::MapDataBlob blob;
  blob.status = 0;
  answer(blob);  // nothing to apply to, and no crash
}

}  // namespace
