/*
 * Turns request types, JSON texts and a fixed set of hosts into request records and compares them
 * with expected URLs, parameter maps and flags. The shared helper build makes the parameter
 * object, feeds it the text and project, then collects the record and raw body in a Built. The
 * golden test runs a table of requests through build and compares the joined dump with a
 * checked-in file. The other tests pin single rules: URL choice, escaping, priority levels, mesh
 * ids and defaults. Two helpers, percentDecode and encodeParams, are also called directly.
 */
#include "map_data/online/online_http_param.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fsdata {
namespace {

// tileHost has no closing slash while the other three hosts do. The expected tile URLs still show
// one slash before "ws", so the base-map tile request has to supply it.
OnlineHosts testHosts() {
  OnlineHosts hosts;
  hosts.dataServiceHost = "http://data.test/";
  hosts.customLayerHost = "http://layer.test/";
  hosts.renderDataHost = "http://render.test/";
  hosts.tileHost = "http://tile.test";
  // Answers one name only. A request that looks up another key gets an empty host, which shows as
  // a URL starting at its path.
  hosts.hostLookup = [](const std::string& key) {
    return key == "ozk.m5" ? std::string("http://ozk.test/") : std::string();
  };
  return hosts;
}

// Filled in place through a reference. Because params.body is a plain pointer, a copy of a filled
// Built would still point at the bytes of the original, so the object has to stay where it is
// while params is read.
struct Built {
  RequestParams params;
  // The raw body; params.body points into it when it is not empty.
  std::string body;
  // Copied out because the parameter object is destroyed when build returns.
  bool whole = false;
};

// The request client's order of calls; the client makes the body the raw
// body when getBodyData produced bytes.
bool build(int32_t type, const std::string& text, const HttpParamInfoExtend* extend, Built& out,
           const std::string& project = std::string()) {
  // Owned by this call alone, so whatever a test wants to look at later has to be stored in out
  // before the return.
  std::unique_ptr<OnlineHttpParam> param = createOnlineHttpParam(type, testHosts(), extend);
  // A type without an object ends here with out untouched. goldenDump turns this into a line of
  // text, while the other tests assert on the result.
  if (!param) return false;
  // The text and the project go in before anything is read, because getParam and getBodyData work
  // from what the object holds at that moment.
  param->setRequestParam(text);
  param->setProject(project);
  param->getParam(out.params);
  param->getBodyData(out.body);
  // The pointer is taken after the last write to out.body, since a growing string may move its
  // bytes. With an empty body the three body fields stay as getParam left them.
  if (!out.body.empty()) {
    out.params.bodyFromParams = 0;
    out.params.body = reinterpret_cast<const uint8_t*>(out.body.data());
    out.params.bodyLength = out.body.size();
  }
  out.whole = param->isWholeResponse();
  return true;
}

// One row of the golden table. withExtend decides between passing the extension that goldenExtend
// makes for the type and passing a null pointer, which are different inputs to the factory.
struct GoldenCase {
  int32_t type;
  const char* text;
  bool withExtend;
  const char* project;
};

// Gives three types the extension fields named below; for other types the result is a default
// extension. The space and the ampersand in adiu are characters that a URL cannot carry unescaped
// inside a value.
HttpParamInfoExtend goldenExtend(int32_t type) {
  HttpParamInfoExtend extend;
  if (type == kRequestBmdTile) {
    extend.div = "ANDH1";
    extend.adiu = "a d&iu";
  } else if (type == kRequestBinStream) {
    // The explicit length of 4 keeps the zero byte in third place. Built from the pointer alone,
    // the string would stop after two bytes.
    extend.binaryBody = std::string("\x08\x01\x00\xff", 4);
  } else if (type == kRequestBmdVersion) {
    extend.versionKind = kVersionKindBaseMap;
    extend.versionValue = "night";
  }
  return extend;
}

// One request of every type, the base-map tile request first.
const GoldenCase kGoldenCases[] = {
    {kRequestBmdTile,
     R"({"version":7,"tileType":3,"tileId":1125899906842624,"md5":"abc","extI18n":"en",)"
     R"("theme":"day","overseaMapSwitch":0})",
     true, ""},
    {kRequestVersion, "", false, ""},
    {kRequestTile, R"({"hd_version":"v1.2","tile_id_list":[7,8],"tile_id_versions":["a",""]})", false, "P1"},
    {kRequestMapping, R"({"hd_version":"v1.2","input_sd_version":"s2","tile_id_list":[7],"tile_id_versions":["a"]})",
     false, ""},
    {kRequestTileUrl, R"({"version":"20240101","useZip":1})", false, ""},
    {kRequestAutoGlobal, "", false, ""},
    {kRequestCustomerLayerIndex, R"({"layerid":5,"version":2,"level":14,"devicegrade":"high","theme":"t"})", false, ""},
    {kRequestCustomerLayerTile,
     R"({"layerid":5,"sublayerid":1,"tileIdList":[3940649673949183,3940649690726400],)"
     R"("tileVerList":[{"geoVersion":3,"girdVersion":4}]})",
     false, ""},
    {kRequestRenderData,
     R"({"i18n_ext":"zh","paramList":[{"groupid":1,"businessId":2,"geoVersion":3,)"
     R"("dataKeys":[5,6],"dataVerList":[9],"extQueryParam":"x=1"}]})",
     false, ""},
    {kRequestPocr, R"({"json_body":"{\"route\":1}","strategy":2})", false, ""},
    {kRequestSmartConfig, R"({"isOzkScene":1,"extQueryParam":"scene=a&lvl=3"})", false, ""},
    {kRequestCdn, "http://cdn.test/file.bin", false, ""},
    {kRequestBinStream,
     R"({"requestBaseUrl":"http://s.test/p","requestUrl":"k=v&w=1","priority":350,)"
     R"("signParam":["k"],"acceptHeader":"application/x-protobuf","callbackMode":1})",
     true, ""},
    {kRequestBmdTmc, R"({"trafficType":1,"tileItems":[{"tile_id":9,"version":2}]})", false, ""},
    {kRequestBmdVersion, "grade1", true, ""},
    {kRequestTileTmc, R"({"tile_id_list":[7],"tile_id_versions":["12x"]})", false, ""},
    {kRequestSmartTile,
     R"({"requestBaseUrl":"http://smart.test/tile","dataKeyList":[3940649673949183],)"
     R"("extQueryParam":"a=1"})",
     false, ""},
    {kRequestMapConfig, R"({"lang":"en","items":[{"configType":1,"configVersion":2}]})", false, ""},
};

// Joins one section per row in table order, so moving a row changes the text just as a changed
// request does. A row whose type has no object adds its own line and the loop goes on, so the
// comparison shows the gap together with the other sections.
std::string goldenDump() {
  std::string out;
  for (const GoldenCase& c : kGoldenCases) {
    const HttpParamInfoExtend extend = goldenExtend(c.type);
    // A fresh object per row keeps parameters of one request out of the next. It also lives until
    // the dump is written, which keeps the pointer to the raw body valid.
    Built built;
    if (!build(c.type, c.text, c.withExtend ? &extend : nullptr, built, c.project)) {
      out += "no object for type " + std::to_string(c.type) + "\n";
      continue;
    }
    out += "== request type " + std::to_string(c.type) + "\n";
    out += std::string("whole response: ") + (built.whole ? "yes" : "no") + "\n";
    out += dumpRequestParams(built.params);
  }
  return out;
}

// Every request type's record against the checked-in dump. Set
// ONLINE_UPDATE_GOLDEN=1 to rewrite the file after a deliberate change.
TEST(OnlineHttpParam, GoldenDumpOfEveryRequestType) {
  const std::string path = std::string(ONLINE_TEST_DATA_DIR) + "/request_params.golden";
  const std::string dump = goldenDump();
  const char* update = getenv("ONLINE_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the file; an unset variable or another value leaves it
  // alone.
  if (update != nullptr && std::string(update) == "1") {
    // The unnamed stream is closed at the end of this statement, so the text is on file before the
    // read below opens it. Binary mode here and below keeps line ends unchanged.
    std::ofstream(path, std::ios::binary) << dump;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), dump);
}

// The list includes zero and a negative number: the factory has to answer null for a number it
// does not serve and must not fall back to a default object.
TEST(OnlineHttpParam, TypesWithoutObject) {
  for (int32_t type : {0, 4, 7, 9, 14, 16, 20, 23, 26, 31, 41, -1}) {
    EXPECT_EQ(nullptr, createOnlineHttpParam(type, testHosts(), nullptr)) << type;
  }
}

// Types 21 and 22 select the lnds path; 23 and an absent dataType select the bmd path. i18nVer=0
// appears only when overseaMapSwitch is given as 0, since its default is 1. A host from the
// extension replaces tileHost, and "h" and "h/" give the same URL.
TEST(OnlineHttpParam, BaseMapTileUrl) {
  const struct {
    const char* text;
    // Null and "" take different ways to the same result: null passes no extension, "" passes one
    // whose host is empty, and both fall back to tileHost.
    const char* host;  // extension host, null for no extension
    const char* url;
  } cases[] = {
      {R"({"dataType":21})", nullptr, "http://tile.test/ws/render/lnds/tile?version=0&tileType=0&tileId=0"},
      {R"({"dataType":22})", nullptr, "http://tile.test/ws/render/lnds/tile?version=0&tileType=0&tileId=0"},
      {R"({"dataType":23})", nullptr, "http://tile.test/ws/render/bmd/tile?version=0&tileType=0&tileId=0"},
      {R"({"version":3,"tileType":-1,"tileId":5,"overseaMapSwitch":1})", nullptr,
       "http://tile.test/ws/render/bmd/tile?version=3&tileType=-1&tileId=5"},
      {R"({"version":3,"tileType":-1,"tileId":5,"overseaMapSwitch":0})", nullptr,
       "http://tile.test/ws/render/bmd/tile?version=3&tileType=-1&tileId=5&i18nVer=0"},
      {"", "h", "h/ws/render/bmd/tile?version=0&tileType=0&tileId=0"},
      {"", "h/", "h/ws/render/bmd/tile?version=0&tileType=0&tileId=0"},
      {"", "", "http://tile.test/ws/render/bmd/tile?version=0&tileType=0&tileId=0"},
      // Texts cannot add or split parameters.
      {R"({"theme":"x&tileId=9#f","extI18n":"a=b"})", nullptr,
       "http://tile.test/ws/render/bmd/tile?version=0&tileType=0&tileId=0&lang=a%3Db"
       "&theme=x%26tileId%3D9%23f"},
  };
  for (const auto& c : cases) {
    HttpParamInfoExtend extend;
    // Guarded because a std::string must not be assigned from a null pointer.
    if (c.host != nullptr) extend.host = c.host;
    Built built;
    ASSERT_TRUE(build(kRequestBmdTile, c.text, c.host != nullptr ? &extend : nullptr, built));
    EXPECT_EQ(c.url, built.params.url) << c.text;
    EXPECT_EQ(orvo_app::INetworkService::kMethodGet, built.params.method);
    // No text in the table has an md5, yet the header entry is expected each time.
    EXPECT_EQ(1, built.params.headers.count("If-None-Match"));
  }
}

// The pairs sit on both sides of each limit: 299 gives 0, 300 and 400 give 1, 401 gives 2.
// Negative values count as level 2, down to the smallest 32-bit integer.
TEST(OnlineHttpParam, ToPriorityLevel) {
  // The braces matter: with round brackets this line would declare a function instead of an
  // object. The text is empty because the test only needs an object to call the helper on.
  OnlineHttpParamCDN param{std::string()};
  const std::pair<int, int> cases[] = {{0, 0}, {299, 0}, {300, 1}, {400, 1}, {401, 2}, {-1, 2}, {INT32_MIN, 2}};
  for (const auto& c : cases) EXPECT_EQ(c.second, param.toPriorityLevel(c.first)) << c.first;
}

// The last argument picks the target map: true fills params, false fills urlParams. Pieces with an
// empty key or an empty value are dropped, so "c=" and "=d" leave nothing, and "b=2=3" keeps only
// the "2" between its first two equals signs.
TEST(OnlineHttpParam, AddQueryParams) {
  OnlineHttpParamCDN param{std::string()};
  RequestParams params;
  param.addQueryParams(params, "a=1&&b=2=3&c=&=d", true);
  // The outer brackets keep the commas of the braced map from splitting the macro's arguments.
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}), params.params);
  EXPECT_TRUE(params.urlParams.empty());

  RequestParams url;
  // The second k replaces the first. Values are decoded after the split, so %26 and %3D become
  // part of v and do not start a new pair. %G1 is no valid escape and stays as written.
  param.addQueryParams(url, "&k=1&k=2&v=a%26b%3Dc%23&bad=%G1&", false);
  EXPECT_EQ((std::map<std::string, std::string>{{"k", "2"}, {"v", "a&b=c#"}, {"bad", "%G1"}}), url.urlParams);
  // Null and empty texts add nothing and clear nothing, so the three pairs from above remain.
  param.addQueryParams(url, nullptr, false);
  param.addQueryParams(url, "", false);
  EXPECT_EQ(3u, url.urlParams.size());
}

TEST(OnlineHttpParam, EncodedParamsKeepEveryValueWhole) {
  const std::map<std::string, std::string> params = {
      {"a b", "x&y=z#w"}, {"plain", "Az09-._~"}, {"utf", "\xc3\xa9"}, {"empty", ""}};
  // The pairs come out in the key order of the map, whatever order they were written in. A space
  // becomes %20, each byte of the two-byte letter is escaped by itself, and "-._~" pass unchanged.
  const std::string encoded = encodeParams(params);
  EXPECT_EQ("a%20b=x%26y%3Dz%23w&empty=&plain=Az09-._~&utf=%C3%A9", encoded);
  // Reading the encoded form back gives the same pairs (empty values drop).
  OnlineHttpParamCDN param{std::string()};
  RequestParams back;
  param.addQueryParams(back, encoded.c_str(), true);
  EXPECT_EQ((std::map<std::string, std::string>{{"a b", "x&y=z#w"}, {"plain", "Az09-._~"}, {"utf", "\xc3\xa9"}}),
            back.params);
  // A percent sign without two characters after it stays as text, so decoding does not read past
  // the end.
  EXPECT_EQ("100%", percentDecode("100%"));
  EXPECT_EQ("%4", percentDecode("%4"));
}

TEST(OnlineHttpParam, CustomLayerTileMeshIds) {
  // Level 14 keys; the second has column -1 (wraps to 2^14 - 1) and row 1.
  const uint64_t first = (uint64_t{14} << 48) | (uint64_t{2} << 24) | 3;
  // A key holds the level from bit 48, the row from bit 24 and the column in the low 24 bits.
  const uint64_t second = (uint64_t{14} << 48) | (uint64_t{1} << 24) | 0xFFFFFF;
  Built built;
  ASSERT_TRUE(build(kRequestCustomerLayerTile,
                    R"({"layerid":5,"tileIdList":[)" + std::to_string(first) + "," + std::to_string(second) +
                        R"(],"tileVerList":[{"geoVersion":3,"girdVersion":4}]})",
                    nullptr, built));
  // Each id reads column, row and level in hexadecimal, then the two versions: column 3, row 2,
  // level 14 give "3-2-E", followed by "_3_4". The second tile has no entry in tileVerList and
  // gets "_0_0".
  EXPECT_EQ("3-2-E_3_4;3FFF-1-E_0_0", built.params.params["meshids"]);
  EXPECT_EQ(0u, built.params.params.count("sublayerid"));

  Built none;
  ASSERT_TRUE(build(kRequestCustomerLayerTile, R"({"layerid":5})", nullptr, none));
  // The count is checked before the value is read, because operator[] would insert an empty entry
  // and hide a missing one.
  ASSERT_EQ(1u, none.params.params.count("meshids"));
  EXPECT_EQ("", none.params.params["meshids"]);
}

// The kind picks both the path and the key under which the value travels: lndsVersion or theme. An
// empty value adds no key. With kVersionKindNone the value "x" is dropped and the URL stays empty,
// while the grade is still sent.
TEST(OnlineHttpParam, DataVersionKinds) {
  const struct {
    int32_t kind;
    const char* value;
    const char* url;
    std::map<std::string, std::string> urlParams;
  } cases[] = {
      {kVersionKindLaneLevel, "", "http://render.test/ws/render/lnds/version/", {{"grade", "g"}}},
      {kVersionKindLaneLevel,
       "9",
       "http://render.test/ws/render/lnds/version/",
       {{"grade", "g"}, {"lndsVersion", "9"}}},
      {kVersionKindBaseMap, "dark", "http://render.test/ws/render/bmd/version/", {{"grade", "g"}, {"theme", "dark"}}},
      {kVersionKindNone, "x", "", {{"grade", "g"}}},
  };
  for (const auto& c : cases) {
    HttpParamInfoExtend extend;
    extend.versionKind = c.kind;
    extend.versionValue = c.value;
    Built built;
    // The text of this type is the grade itself, not JSON.
    ASSERT_TRUE(build(kRequestBmdVersion, "g", &extend, built));
    EXPECT_EQ(c.url, built.params.url);
    EXPECT_EQ(c.urlParams, built.params.urlParams);
  }
  Built noExtend;
  ASSERT_TRUE(build(kRequestBmdVersion, "", nullptr, noExtend));
  EXPECT_EQ("", noExtend.params.url);
  EXPECT_TRUE(noExtend.params.urlParams.empty());
}

// A binary body moves the pairs of requestUrl: with one they go to urlParams and the URL gains
// is_bin=1, without one they go to params and urlParams stays empty.
TEST(OnlineHttpParam, StreamRequestWithAndWithoutBody) {
  const std::string text = R"({"requestBaseUrl":"http://s.test/p","requestUrl":"k=v"})";
  HttpParamInfoExtend extend;
  extend.binaryBody = "BIN";
  Built withBody;
  ASSERT_TRUE(build(kRequestBinStream, text, &extend, withBody));
  EXPECT_EQ("http://s.test/p?is_bin=1", withBody.params.url);
  EXPECT_EQ("v", withBody.params.urlParams["k"]);
  EXPECT_TRUE(withBody.params.params.empty());
  EXPECT_EQ("BIN", withBody.body);

  Built withoutBody;
  ASSERT_TRUE(build(kRequestBinStream, text, nullptr, withoutBody));
  EXPECT_EQ("http://s.test/p?", withoutBody.params.url);
  EXPECT_EQ("v", withoutBody.params.params["k"]);
  EXPECT_TRUE(withoutBody.params.urlParams.empty());
  EXPECT_TRUE(withoutBody.body.empty());
  EXPECT_EQ(orvo_app::INetworkService::kMethodGet, withoutBody.params.method);
  EXPECT_EQ(1, withoutBody.params.noCompress);
}

// The scene flag changes two things together: the host, taken from hostLookup or from
// dataServiceHost, and noCompress, which is 0 for the first and 1 for the second.
TEST(OnlineHttpParam, SmartConfigHostChoice) {
  Built ozk;
  ASSERT_TRUE(build(kRequestSmartConfig, R"({"isOzkScene":1})", nullptr, ozk));
  EXPECT_EQ("http://ozk.test/ws/ozk/main/page/render/config?", ozk.params.url);
  EXPECT_EQ(0, ozk.params.noCompress);
  Built plain;
  ASSERT_TRUE(build(kRequestSmartConfig, "{}", nullptr, plain));
  EXPECT_EQ("http://data.test/ws/mps/scene?", plain.params.url);
  EXPECT_EQ(1, plain.params.noCompress);
  // Without a host look-up the named host is empty.
  OnlineHosts hosts = testHosts();
  // Calling an empty std::function throws, so the look-up has to be tested before use. The object
  // is driven directly here because build passes testHosts.
  hosts.hostLookup = nullptr;
  auto param = createOnlineHttpParam(kRequestSmartConfig, hosts, nullptr);
  param->setRequestParam(R"({"isOzkScene":1})");
  RequestParams params;
  param->getParam(params);
  EXPECT_EQ("ws/ozk/main/page/render/config?", params.url);
}

// An empty text and a broken one must give the same request, made from the defaults of the record;
// the second half compares with the first result so that the values are spelt out once.
TEST(OnlineHttpParam, EmptyParameterTextsBuildFromDefaults) {
  Built pocr;
  ASSERT_TRUE(build(kRequestPocr, "", nullptr, pocr));
  EXPECT_EQ((std::map<std::string, std::string>{
                {"alternative_route", "0"}, {"extend_range_info", "1"}, {"project", "LNDS"}, {"strategy", "1"}}),
            pocr.params.urlParams);
  EXPECT_TRUE(pocr.body.empty());
  Built invalid;
  ASSERT_TRUE(build(kRequestPocr, "{not json", nullptr, invalid));
  EXPECT_EQ(pocr.params.urlParams, invalid.params.urlParams);
}

}  // namespace
}  // namespace fsdata
