// Persisted stream state: scrambled section files and the JSON texts of
// flow records, the zombie-cleaning time and upload windows.
#include "telemetry/stream/stream_serialize.h"

#include <gtest/gtest.h>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_scramble.h"
#include "telemetry/stream/stream_workspace.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

using orvo_stream::OrvoStreamSerialize;
using orvo_stream::OrvoStreamSerializeUtils;
using orvo_stream::OrvoStreamWorkspace;

using stream_test::kNow;

class StreamSerializeTest : public ::testing::Test {
 protected:
  StreamSerializeTest() {
    clock_.now = kNow;
    root_path_ = root_.path + "/stream/root";
  }

  std::unique_ptr<OrvoStreamWorkspace> NewWorkspace() {
    auto workspace = std::make_unique<OrvoStreamWorkspace>([this] { return clock_.now; });
    workspace->setRootFolder(root_path_);
    return workspace;
  }

  // Writes `text` as the section file, scrambled.
  void WriteSection(const char* name, std::string text) {
    stream_test::makeDirs(root_path_ + "/" + orvo_stream::kSectionFolderName);
    orvo_stream::scrambleStreamBytes(&text[0], static_cast<uint32_t>(text.size()));
    stream_test::writeFile(OrvoStreamSerializeUtils(root_path_).sectionPath(name),
                           std::vector<uint8_t>(text.begin(), text.end()));
  }

  // The plain text of a section file.
  std::string ReadSection(const char* name) {
    std::vector<uint8_t> bytes = stream_test::readFile(OrvoStreamSerializeUtils(root_path_).sectionPath(name));
    std::string text(bytes.begin(), bytes.end());
    orvo_stream::unscrambleStreamBytes(&text[0], static_cast<uint32_t>(text.size()));
    return text;
  }

  stream_test::ScopedLog scoped_;
  stream_test::TempRoot root_;
  std::string root_path_;
  stream_test::TestClock clock_;
};

TEST_F(StreamSerializeTest, RestartRestoresFlowRecordsZombieTimeAndWindows) {
  auto before = NewWorkspace();
  orvo_stream::OrvoStreamFlowRecord record;
  record._mainType = 3;
  record._flowPerDay = 100;
  record._flowPerMonth = 200;
  record._timeStampPerDay = kNow - 5;
  record._timeStampPerMonth = kNow - 9;
  before->_flowRecords[3] = record;
  before->_lastCleanZombieTime = kNow - 77;
  orvo_app::OrvoStreamUploadInfo past;
  past._beginTime = kNow - 100;
  past._endTime = kNow - 50;
  past._userId = "u\"1";
  past._naviId = "n1";
  past._userData = "data";
  orvo_app::OrvoStreamUploadInfo future = past;
  future._beginTime = kNow - 10;
  future._endTime = kNow + 1000;
  before->_customUploadInfos[orvo_stream::streamKey(3, 7)] = {past, future};
  // The section folder and the root are created first.
  EXPECT_TRUE(OrvoStreamSerialize(*before).serializeToLocal(orvo_stream::kSerializeAll));

  EXPECT_EQ(R"({"flowObjColl":[{"flowPerDay":100,"flowPerMonth":200,"mainType":3,"timeStampPerDay":)" +
                std::to_string(kNow - 5) + R"(,"timeStampPerMonth":)" + std::to_string(kNow - 9) + "}]}",
            ReadSection(orvo_stream::kSectionFlowRecords));
  EXPECT_EQ("{\"cleanZombieFiles\":" + std::to_string(kNow - 77) + "}", ReadSection(orvo_stream::kSectionCleanZombie));
  auto windowText = [](uint64_t begin, uint64_t end) {
    return "{\"beginTime\":" + std::to_string(begin) + ",\"endTime\":" + std::to_string(end) +
           ",\"naviId\":\"n1\",\"userId\":\"u\\\"1\",\"userdata\":\"data\"}";
  };
  auto quote = [](const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };
  EXPECT_EQ("{\"196615\":[" + quote(windowText(kNow - 100, kNow - 50)) + "," +
                quote(windowText(kNow - 10, kNow + 1000)) + "]}",
            ReadSection(orvo_stream::kSectionUploadInfos));

  clock_.now = kNow + 500;
  auto after = NewWorkspace();
  EXPECT_TRUE(OrvoStreamSerialize(*after).serializeFromLocal(orvo_stream::kSerializeAll));
  const orvo_stream::OrvoStreamFlowRecord& loaded = after->_flowRecords.at(3);
  EXPECT_EQ(100u, loaded._flowPerDay);
  EXPECT_EQ(200u, loaded._flowPerMonth);
  EXPECT_EQ(kNow - 5, loaded._timeStampPerDay);
  EXPECT_EQ(kNow - 9, loaded._timeStampPerMonth);
  EXPECT_EQ(kNow - 77, after->_lastCleanZombieTime);
  const OrvoStreamWorkspace::UploadInfos& infos = after->_customUploadInfos.at(orvo_stream::streamKey(3, 7));
  ASSERT_EQ(2u, infos.size());
  EXPECT_EQ(kNow - 50, infos[0]._endTime);  // ended in the past: unchanged
  EXPECT_EQ("u\"1", infos[0]._userId);
  EXPECT_EQ("n1", infos[0]._naviId);
  EXPECT_EQ("data", infos[0]._userData);
  EXPECT_EQ(kNow + 500, infos[1]._endTime);  // ended in the future: ends at the load time
  // Logs name sections and lengths, never identifiers or user data.
  const std::string log = scoped_.log.all();
  EXPECT_EQ(std::string::npos, log.find("n1")) << log;
  EXPECT_EQ(std::string::npos, log.find("data\"")) << log;
  EXPECT_EQ(std::string::npos, log.find("userId")) << log;
}

TEST_F(StreamSerializeTest, WindowKeysThatAreNotStreamKeysAreSkipped) {
  const std::string window = R"("{\"beginTime\":1,\"endTime\":2,\"userId\":\"a\"}")";
  WriteSection(orvo_stream::kSectionUploadInfos, "{\"12a\":[" + window + "],\"4294967296\":[" + window + "],\"\":[" +
                                                     window + "],\"5\":7,\"196615\":[" + window +
                                                     ",5,\"not json\"],\"4294967295\":[" + window + "]}");
  auto workspace = NewWorkspace();
  OrvoStreamSerialize serialize(*workspace);
  EXPECT_TRUE(serialize.serializeCustomUploadInfoFromLocal());
  EXPECT_EQ(2u, workspace->_customUploadInfos.size());
  const OrvoStreamWorkspace::UploadInfos& infos = workspace->_customUploadInfos.at(196615u);
  ASSERT_EQ(2u, infos.size());
  EXPECT_EQ("a", infos[0]._userId);
  EXPECT_EQ(0u, infos[1]._endTime);  // a text that is not an object: zeros
  EXPECT_EQ(1u, workspace->_customUploadInfos.at(4294967295u).size());
  EXPECT_TRUE(scoped_.log.any("serializeCustomUploadInfoFromLocal invalid complexKey:12a"));
  EXPECT_TRUE(scoped_.log.any("serializeCustomUploadInfoFromLocal invalid complexKey:4294967296"));
  EXPECT_TRUE(scoped_.log.any("serializeCustomUploadInfoFromLocal complexKey empty"));
  EXPECT_TRUE(scoped_.log.any("infoArray is not array complexKey is 5"));
  // With the windows selected alone the result is false even when they loaded.
  EXPECT_FALSE(OrvoStreamSerialize(*workspace).serializeFromLocal(orvo_stream::kSerializeUploadInfos));
  EXPECT_FALSE(OrvoStreamSerialize(*workspace).serializeToLocal(orvo_stream::kSerializeUploadInfos));
  EXPECT_FALSE(stream_test::readFile(serialize.sectionPath(orvo_stream::kSectionUploadInfos)).empty());
}

TEST_F(StreamSerializeTest, FlowSectionsThatDoNotParse) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    bool loaded;
    size_t records;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"missing", nullptr, false, 1, "serializeFlowControlFromLocal get failed"},
      {"not json", "garbage", false, 1, "serializeFlowControlFromLocal failed"},
      {"no key", R"({"other":[]})", false, 1, "serializeFlowControlFromLocal failed"},
      {"second element a number", R"({"flowObjColl":[{"mainType":4,"flowPerDay":1},5,{"mainType":6}]})", false, 1,
       "jsonToFlowControl failed"},
      {"same main type twice", R"({"flowObjColl":[{"mainType":4,"flowPerDay":1},{"mainType":4,"flowPerDay":2}]})", true,
       1, "serializeStrategyFromLocal succeed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stream_test::TempRoot fresh;
    root_path_ = fresh.path;
    if (c.text != nullptr) WriteSection(orvo_stream::kSectionFlowRecords, c.text);
    auto workspace = NewWorkspace();
    workspace->_flowRecords[9]._mainType = 9;
    scoped_.log.lines.clear();
    EXPECT_EQ(c.loaded, OrvoStreamSerialize(*workspace).serializeFlowControlFromLocal());
    EXPECT_EQ(c.records, workspace->_flowRecords.size());
    EXPECT_TRUE(scoped_.log.any(c.log)) << scoped_.log.all();
    if (c.loaded) EXPECT_EQ(2u, workspace->_flowRecords.at(4)._flowPerDay);
  }
}

TEST_F(StreamSerializeTest, SectionStorageRules) {
  OrvoStreamSerializeUtils none("");
  EXPECT_FALSE(none.putSection("x", "text"));
  EXPECT_TRUE(scoped_.log.any("orvostream: rootFolder not exists:"));
  OrvoStreamSerializeUtils utils(root_path_);
  EXPECT_FALSE(utils.putSection("empty", ""));
  EXPECT_FALSE(stream_test::exists(utils.sectionPath("empty")));
  EXPECT_TRUE(utils.putSection("name", "plain text"));
  // The file holds the scrambled text and nothing else.
  const std::vector<uint8_t> stored = stream_test::readFile(utils.sectionPath("name"));
  ASSERT_EQ(10u, stored.size());
  EXPECT_NE(std::string("plain text"), std::string(stored.begin(), stored.end()));
  OrvoStreamSerializeUtils again(root_path_);
  std::string text;
  EXPECT_TRUE(again.getSection("name", text));
  EXPECT_EQ("plain text", text);
  EXPECT_FALSE(again.getSection("other", text));
  EXPECT_TRUE(scoped_.log.any("orvostream: serializeFile not exists:" + utils.sectionPath("other")));
  EXPECT_FALSE(scoped_.log.any("plain text"));
}

}  // namespace
