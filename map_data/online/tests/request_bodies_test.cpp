/*
 * Builds request bodies from JSON texts and checks them by reading them back with a separate
 * decoder. Each text goes through readParamRecord into a record, and a builder turns the record
 * into bytes. Protobuf bodies are then printed by the protoc program, and the render data body is
 * parsed again with cJSON. The two tests that need protoc are skipped when its configured path is
 * empty. The remaining tests fix what the builders do with missing, uneven or overlong input.
 */
#include "map_data/online/request_bodies.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace fsdata {
namespace {

// protoc with `arguments` over `bytes` on its input; false when protoc is not
// installed or fails.
bool runProtoc(const std::string& arguments, const std::string& bytes, std::string& text) {
  // popen gives a pipe in one direction only. It is used for the output here, so the input goes
  // through a temporary file that the shell redirects.
  const std::string protoc = ONLINE_PROTOC;
  if (protoc.empty()) return false;
  // A writable array, because mkstemp puts the chosen name in place of the six X.
  char path[] = "/tmp/online_body_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  // A short write counts as failure, since protoc would then decode a cut-off body. The cast
  // allows the comparison with the signed result, which is -1 on error.
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  bool ok = false;
  if (written) {
    // Error output joins the normal output, so on failure text holds protoc's message and the
    // assertions can print it.
    const std::string command = protoc + " " + arguments + " < " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe != nullptr) {
      char buffer[256];
      size_t n;
      text.clear();
      while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
      // Zero means that the command ended normally with exit code 0. The loop above has read to
      // the end by then, so protoc is not stopped by a pipe closed early.
      ok = pclose(pipe) == 0;
    }
  }
  // Reached on each path after the file was created, including a failed write or popen.
  unlink(path);
  return ok;
}

// Raw decoding needs no schema, so the output shows field numbers and not names.
bool decodeRaw(const std::string& bytes, std::string& text) { return runProtoc("--decode_raw", bytes, text); }

// Starts from a default record, so a key missing from the text keeps its default in the result.
template <class Record>
Record parse(const std::string& json) {
  Record record;
  readParamRecord(json, &record);
  return record;
}

// Every protobuf body decodes with protoc into the fields the server reads.
TEST(RequestBodies, ProtobufBodiesDecodeRaw) {
  if (std::string(ONLINE_PROTOC).empty()) GTEST_SKIP() << "protoc is not installed";
  struct Case {
    const char* name;
    std::string body;
    const char* expected;
  };
  std::string tile, mapping, traffic, bmdTraffic, config;
  // Tile 8 has an empty version; the expected texts show its entry with the id alone.
  const auto lane = parse<LaneTileParamRecord>(R"({"hd_version":"v1.2","input_sd_version":"s2","tile_id_list":[7,8],)"
                                               R"("tile_id_versions":["a",""]})");
  ASSERT_TRUE(buildLaneTileListBody(lane, tile));
  ASSERT_TRUE(buildLaneMappingListBody(lane, mapping));
  // Traffic versions are sent as numbers: "12x" becomes 12, while "x" becomes 0 and its field is
  // left out.
  const auto laneTraffic = parse<LaneTileParamRecord>(R"({"tile_id_list":[7,8],"tile_id_versions":["12x","x"]})");
  ASSERT_TRUE(buildLaneTrafficListBody(laneTraffic, traffic));
  // The first id is 2 to the power of 40, which would be damaged by a 32-bit field. The second
  // item has no version and is written without that field.
  const auto tmc = parse<BmdTmcParamRecord>(
      R"({"trafficType":3,"tileItems":[{"tile_id":1099511627776,"version":4},{"tile_id":2}]})");
  ASSERT_TRUE(buildBmdTrafficListBody(tmc, bmdTraffic));
  const auto conf =
      parse<MapConfigParamRecord>(R"({"lang":"en","items":[{"configType":1,"configVersion":10},{"configType":2}]})");
  ASSERT_TRUE(buildMapConfigListBody(conf, config));

  // The number before a brace or colon is the field number. Repeated entries show as several
  // blocks with number 1, in the order of the input list.
  const Case cases[] = {
      {"lane tiles", tile, "1 {\n  1: 7\n  2: \"a\"\n}\n1 {\n  1: 8\n}\n2: \"v1.2\"\n"},
      {"lane mapping", mapping, "1 {\n  1: 7\n  2: \"a\"\n}\n1 {\n  1: 8\n}\n2: \"v1.2\"\n3: \"s2\"\n"},
      {"lane traffic", traffic, "1 {\n  1: 7\n  2: 12\n}\n1 {\n  1: 8\n}\n"},
      {"base-map traffic", bmdTraffic, "1 {\n  1: 1099511627776\n  2: 4\n}\n1 {\n  1: 2\n}\n2: 3\n"},
      {"map configuration", config, "1 {\n  1: 1\n  2: 10\n}\n1 {\n  1: 2\n}\n2: \"en\"\n"},
  };
  for (const Case& c : cases) {
    std::string decoded;
    ASSERT_TRUE(decodeRaw(c.body, decoded)) << c.name << ": " << decoded;
    EXPECT_EQ(c.expected, decoded) << c.name;
  }
}

// The checked-in schema describes the bytes that the encoder writes.
TEST(RequestBodies, SchemaNamesTheEncodedFields) {
  if (std::string(ONLINE_PROTOC).empty()) GTEST_SKIP() << "protoc is not installed";
  std::string body;
  ASSERT_TRUE(buildLaneMappingListBody(parse<LaneTileParamRecord>(R"({"hd_version":"v1.2","input_sd_version":"s2",)"
                                                                  R"("tile_id_list":[7],"tile_id_versions":["a"]})"),
                                       body));
  std::string decoded;
  // Decoding by message name takes the field names from the schema. A field whose number the
  // schema lacks would be printed as a bare number and fail the comparison.
  const std::string arguments = std::string("--proto_path=") + ONLINE_PROTO_DIR +
                                " --decode=fsdata.online.LaneMappingListRequest online_requests.proto";
  ASSERT_TRUE(runProtoc(arguments, body, decoded)) << decoded;
  EXPECT_EQ(
      "tiles {\n  tile_id: 7\n  version: \"a\"\n}\nhd_version: \"v1.2\"\ninput_sd_version: "
      "\"s2\"\n",
      decoded);
}

// Ids and versions are paired by position, so two ids with one version cannot be matched. The
// builders report false and must do so before writing: "kept" has to survive three calls.
TEST(RequestBodies, LaneListsOfDifferentLengthsLeaveTheBodyUntouched) {
  const auto record = parse<LaneTileParamRecord>(R"({"tile_id_list":[7,8],"tile_id_versions":["a"]})");
  std::string body = "kept";
  EXPECT_FALSE(buildLaneTileListBody(record, body));
  EXPECT_FALSE(buildLaneMappingListBody(record, body));
  EXPECT_FALSE(buildLaneTrafficListBody(record, body));
  EXPECT_EQ("kept", body);
}

// No tiles is a success with an empty body, unlike uneven lists. The traffic type is not sent
// alone, and the earlier content "old" has to be cleared.
TEST(RequestBodies, BaseMapTrafficWithoutTilesIsEmpty) {
  const auto record = parse<BmdTmcParamRecord>(R"({"trafficType":3})");
  std::string body = "old";
  EXPECT_TRUE(buildBmdTrafficListBody(record, body));
  EXPECT_TRUE(body.empty());
}

// The sign must touch the digits, so "- 7" gives 0, and leading zeros do not switch to octal.
// Values out of range stop at the 32-bit limits, a case that the C function leaves undefined.
TEST(RequestBodies, LeadingDecimalReadsLikeAtoi) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"12x", 12},
               {"x", 0},
               {"", 0},
               {"  -5", -5},
               {"+7", 7},
               {"- 7", 0},
               {"\t\n42", 42},
               {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN},
               {"007", 7}};
  for (const auto& c : cases) EXPECT_EQ(c.value, leadingDecimal(c.text)) << c.text;
}

// Frees a whole parsed tree. Nodes fetched from the tree belong to it, so the tests hold them as
// plain pointers and use them only while the root lives.
struct JsonDeleter {
  void operator()(cJSON* node) const { cJSON_Delete(node); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

TEST(RequestBodies, RenderDataDocument) {
  // In the first entry key 5 pairs with version 9 and key 6 has none, giving "5_9;6_0"; its three
  // keyParams do not fit two keys and are dropped. The second entry sets useStrKey and takes its
  // keys from dataStrKeys.
  const auto record = parse<RenderDataParamRecord>(
      R"({"paramList":[)"
      R"({"groupid":4,"businessId":5,"geoVersion":6,"extQueryParam":"q=1","dataKeys":[5,6],)"
      R"("dataVerList":[9],"keyParams":["p","q","r"]},)"
      R"({"useStrKey":1,"dataStrKeys":["s","t"],"dataVerList":[1,2],"keyParams":["p","q"]}]})");
  std::string body;
  ASSERT_TRUE(buildRenderDataBody(record, body));
  EXPECT_NE(std::string::npos, body.find("\n\t")) << "formatted form";
  JsonPtr root(cJSON_Parse(body.c_str()));
  ASSERT_TRUE(root && cJSON_IsArray(root.get()));
  ASSERT_EQ(2, cJSON_GetArraySize(root.get()));

  const cJSON* first = cJSON_GetArrayItem(root.get(), 0);
  EXPECT_EQ(nullptr, cJSON_GetObjectItemCaseSensitive(first, "keyParams"));  // 3 texts for 2 keys
  EXPECT_STREQ("5_9;6_0", cJSON_GetObjectItemCaseSensitive(first, "keyItems")->valuestring);
  EXPECT_EQ(6, cJSON_GetObjectItemCaseSensitive(first, "geoVersion")->valueint);
  // Some names differ between input and body: groupid is sent as groupId, and extQueryParam as
  // commonParam.
  EXPECT_EQ(4, cJSON_GetObjectItemCaseSensitive(first, "groupId")->valueint);
  EXPECT_EQ(5, cJSON_GetObjectItemCaseSensitive(first, "businessId")->valueint);
  EXPECT_STREQ("q=1", cJSON_GetObjectItemCaseSensitive(first, "commonParam")->valuestring);
  // Member order: keyParams (when present), keyItems, geoVersion, groupId,
  // businessId, commonParam.
  const cJSON* second = cJSON_GetArrayItem(root.get(), 1);
  const char* order[] = {"keyParams", "keyItems", "geoVersion", "groupId", "businessId", "commonParam"};
  // Walks the linked members, because a look-up by name would not reveal their order. The null
  // after the last one shows that nothing else was written.
  const cJSON* member = second->child;
  for (const char* key : order) {
    ASSERT_NE(nullptr, member);
    EXPECT_STREQ(key, member->string);
    member = member->next;
  }
  EXPECT_EQ(nullptr, member);
  EXPECT_STREQ("s_1;t_2", cJSON_GetObjectItemCaseSensitive(second, "keyItems")->valuestring);
  // keyParams is a string that itself contains a JSON array, so it needs a second parse.
  JsonPtr keyParams(cJSON_Parse(cJSON_GetObjectItemCaseSensitive(second, "keyParams")->valuestring));
  ASSERT_TRUE(keyParams && cJSON_IsArray(keyParams.get()));
  EXPECT_STREQ("q", cJSON_GetArrayItem(keyParams.get(), 1)->valuestring);
}

TEST(RequestBodies, RenderDataEdges) {
  std::string body;
  // A record without entries still gives a valid document, an empty array.
  ASSERT_TRUE(buildRenderDataBody(parse<RenderDataParamRecord>("{}"), body));
  EXPECT_EQ("[]", body);

  // A long text key is written whole.
  const std::string longKey(80, 'k');
  // There is no dataVerList here, so both keys get version 0. The 80 characters would show a key
  // cut by a short fixed buffer.
  const auto record =
      parse<RenderDataParamRecord>(R"({"paramList":[{"useStrKey":1,"dataStrKeys":[")" + longKey + R"(","a"]}]})");
  ASSERT_TRUE(buildRenderDataBody(record, body));
  JsonPtr root(cJSON_Parse(body.c_str()));
  ASSERT_TRUE(root);
  const std::string items =
      cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(root.get(), 0), "keyItems")->valuestring;
  EXPECT_EQ(longKey + "_0;a_0", items);
}

}  // namespace
}  // namespace fsdata
