// The layer configuration: what a document must hold and what each field
// becomes, the traffic state, the append parameter and the request query.
#include "smartmap/tile/tile_source_config.h"

#include <gtest/gtest.h>

#include <string>

#include "map_base/core/load/tests/load_test_support.h"

namespace smartmap {
namespace {

// A valid document with `extra` members spliced in front (a later member
// of the same name is never read: cJSON finds the first).
std::string Doc(const std::string& extra = "", const std::string& url = "http://127.0.0.1/t",
                const std::string& sublyr = "[{\"sid\":4,\"type\":16}]",
                const std::string& bounds = "[{\"x1\":10,\"y1\":20,\"x2\":30,\"y2\":40}]") {
  // `extra` lands right after the opening brace, so it must end in its own comma. With no extra
  // the text starts with {"id":9100, which is 11 characters; the refusal test cuts exactly those
  // with substr(11) to put another id in front, so that prefix must keep its length.
  return "{" + extra + "\"id\":9100,\"minzoom\":12,\"maxzoom\":18,\"url\":\"" + url + "\",\"bounds\":" + bounds +
         ",\"sublyr\":" + sublyr + "}";
}

// Hands over the bytes with their exact length and returns the parser's verdict. The config
// belongs to the caller, who can look at what was stored even after a refusal.
bool Parse(TileSourceConfig& config, const std::string& text) {
  return config.ParserJsonBuffer(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

// Zooms(3, 5) gives [5,6,7], and a count of 0 gives []. With first 0 every entry equals its own
// index.
std::string Zooms(int count, int first) {
  std::string list = "[";
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + std::to_string(first + i);
  return list + "]";
}

TEST(TileSourceConfigTest, ReadsEveryFieldOfADocument) {
  TileSourceConfig config;
  // ID and MinZoom are spelled in mixed case on purpose: member look-up ignores case.
  const std::string text =
      "{\"ID\":9100,\"MinZoom\":12,\"maxzoom\":18,\"showtype\":1,\"update_period\":600,"
      "\"commonparams\":\"a=1&b=2\",\"url\":\"http://127.0.0.1/t\","
      "\"bounds\":[{\"x1\":10,\"y1\":20,\"x2\":30,\"y2\":40},{\"x1\":16777217,\"y1\":-16777219,\"x2\":5,\"y2\":6}],"
      "\"sublyr\":[{\"sid\":4,\"type\":32,\"enable_preload\":0,\"preload_minzoom\":9,\"zoom_to_datalevel\":" +
      Zooms(21, 0) + "},{\"sid\":7,\"type\":16}]}";
  // The document need not be terminated.
  std::string unterminated = text + "garbage";
  ASSERT_TRUE(config.ParserJsonBuffer(reinterpret_cast<const uint8_t*>(unterminated.data()),
                                      static_cast<int32_t>(text.size())));
  EXPECT_EQ(9100, config.layerId);
  // Two sublayers are listed, but the parser takes the first alone: sid 4 and type 32, not 7 and
  // 16.
  EXPECT_EQ(4, config.subLayerId);
  EXPECT_EQ(32, config.layerType);
  EXPECT_EQ(1, config.showType);
  EXPECT_EQ(12, config.minZoom);
  EXPECT_EQ(18, config.maxZoom);
  EXPECT_EQ(600, config.updatePeriod);
  EXPECT_EQ("a=1&b=2", config.commonParams);
  EXPECT_EQ("http://127.0.0.1/t", config.url);
  // Both preload members differ from the defaults (true and 3), so these two checks prove that the
  // values were read.
  EXPECT_FALSE(config.enablePreload);
  EXPECT_EQ(9, config.preloadMinZoom);
  ASSERT_EQ(21u, config.zoomToDataLevel.size());
  EXPECT_EQ(20, config.zoomToDataLevel.at(20));
  ASSERT_EQ(2, config.boundsCount());
  EXPECT_EQ(10, config.bounds[0].x1);
  EXPECT_EQ(40, config.bounds[0].y2);
  EXPECT_EQ(30, config.bounds[0].x2);
  EXPECT_EQ(20, config.bounds[0].y1);
  // Coordinates pass through single precision.
  EXPECT_EQ(16777216, config.bounds[1].x1);
  // Floats of this size are 2 apart, and a tie goes to the even mantissa: 16777217 lies between
  // 16777216 and 16777218 and drops to the first, while -16777219 lies between -16777218 and
  // -16777220 and moves to the second.
  EXPECT_EQ(-16777220, config.bounds[1].y1);
  // The parser has no member for alpha, so this is the value the config was built with.
  EXPECT_FLOAT_EQ(1.0f, config.alpha);
  // The int32 limits (and numbers past them, which cJSON takes to the
  // limits) round in single precision to 2^31 and -2^31: the largest
  // saturates, the smallest is exact.
  TileSourceConfig extremes;
  ASSERT_TRUE(Parse(extremes, Doc("", "http://127.0.0.1/t", "[{\"sid\":4,\"type\":16}]",
                                  "[{\"x1\":2147483647,\"y1\":-2147483648,\"x2\":1e300,\"y2\":-1e300}]")));
  ASSERT_EQ(1, extremes.boundsCount());
  EXPECT_EQ(INT32_MAX, extremes.bounds[0].x1);
  EXPECT_EQ(INT32_MIN, extremes.bounds[0].y1);
  EXPECT_EQ(INT32_MAX, extremes.bounds[0].x2);
  EXPECT_EQ(INT32_MIN, extremes.bounds[0].y2);
  EXPECT_FALSE(config.typeForced);

  // A copy is a deep copy.
  TileSourceConfig copy = config;
  // Emptying the original after the copy was made would show up in the copy if they shared the
  // list.
  config.bounds.clear();
  EXPECT_EQ(2, copy.boundsCount());
}

TEST(TileSourceConfigTest, DefaultsAndIgnoredValues) {
  struct Case {
    std::string extra;
    std::string sublyr;
    int32_t updatePeriod;
    size_t zoomEntries;
    std::string commonParams;
  };
  // A period that is zero, negative or a string leaves the default of 86400, and an empty or
  // non-string commonparams leaves the text empty. A zoom table counts only with exactly 21
  // entries: 20 and 22 are dropped whole, not padded or cut.
  const Case cases[] = {
      {"", "[{\"sid\":4,\"type\":16}]", 86400, 0, ""},
      {"\"update_period\":0,", "[{\"sid\":4,\"type\":16}]", 86400, 0, ""},
      {"\"update_period\":-60,\"commonparams\":\"\",", "[{\"sid\":4,\"type\":16}]", 86400, 0, ""},
      {"\"update_period\":\"600\",\"commonparams\":7,", "[{\"sid\":4,\"type\":16}]", 86400, 0, ""},
      {"", "[{\"sid\":4,\"type\":16,\"zoom_to_datalevel\":" + Zooms(20, 0) + "}]", 86400, 0, ""},
      {"", "[{\"sid\":4,\"type\":16,\"zoom_to_datalevel\":" + Zooms(22, 0) + "}]", 86400, 0, ""},
  };
  for (const Case& c : cases) {
    // A fresh config for each row, since the parser leaves a field alone when its member is absent
    // or ignored; a shared one would carry values from row to row.
    TileSourceConfig config;
    ASSERT_TRUE(Parse(config, Doc(c.extra, "http://127.0.0.1/t", c.sublyr))) << c.extra << c.sublyr;
    EXPECT_EQ(c.updatePeriod, config.updatePeriod) << c.extra;
    EXPECT_EQ(c.zoomEntries, config.zoomToDataLevel.size()) << c.sublyr;
    EXPECT_EQ(c.commonParams, config.commonParams) << c.extra;
    // No row names these members, so the defaults must hold throughout, whatever else the row
    // sets.
    EXPECT_TRUE(config.enablePreload);
    EXPECT_EQ(3, config.preloadMinZoom);
    EXPECT_EQ(0, config.showType);
  }
}

TEST(TileSourceConfigTest, RefusesDocumentsThatLackWhatALayerNeeds) {
  const std::string url512(512, 'u');
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  };
  // Rows fail at different stages. A url of type number passes the check for presence and falls at
  // the check for a string; missing bounds fail the first of these, while an empty list gets as
  // far as the later check on array sizes. Id 9002 is accepted although its neighbours 9001 and
  // 9003 are refused.
  const Case cases[] = {
      {"valid", Doc(), true},
      {"traffic layer 9003", "{\"id\":9003," + Doc().substr(11), false},
      {"traffic layer 9001", "{\"id\":9001," + Doc().substr(11), false},
      {"layer 9002", "{\"id\":9002," + Doc().substr(11), true},
      {"id of another type", "{\"id\":\"9100\"," + Doc().substr(11), false},
      {"no id", "{\"minzoom\":1,\"maxzoom\":2}", false},
      {"url of 512 characters", Doc("", url512), true},
      {"url of 513 characters", Doc("", url512 + "u"), false},
      {"url not a string", "{\"id\":9100,\"minzoom\":12,\"maxzoom\":18,\"url\":5,\"bounds\":[{}],\"sublyr\":[{}]}",
       false},
      {"no bounds", "{\"id\":9100,\"minzoom\":12,\"maxzoom\":18,\"url\":\"u\",\"sublyr\":[{\"sid\":1,\"type\":16}]}",
       false},
      {"empty bounds", Doc("", "u", "[{\"sid\":4,\"type\":16}]", "[]"), false},
      {"empty sublyr", Doc("", "u", "[]"), false},
      {"sublyr without type", Doc("", "u", "[{\"sid\":4}]"), false},
      {"bound without y2", Doc("", "u", "[{\"sid\":4,\"type\":16}]", "[{\"x1\":1,\"y1\":2,\"x2\":3}]"), false},
      {"not JSON", "{\"id\":", false},
      {"an array", "[1,2]", false},
  };
  for (const Case& c : cases) {
    TileSourceConfig config;
    EXPECT_EQ(c.ok, Parse(config, c.text)) << c.what;
  }
  TileSourceConfig config;
  ASSERT_TRUE(Parse(config, Doc("", url512)));
  // Kept whole, not cut to 511 characters.
  EXPECT_EQ(url512, config.url);
  // The two calls cover both halves of the entry guard: no buffer despite a positive length, and a
  // buffer with length 0.
  EXPECT_FALSE(config.ParserJsonBuffer(nullptr, 10));
  EXPECT_FALSE(config.ParserJsonBuffer(reinterpret_cast<const uint8_t*>("{}"), 0));
}

TEST(TileSourceConfigTest, FieldsReadBeforeAFailureStay) {
  TileSourceConfig config;
  // The sublayer lacks its type, which is found out after id, zooms, period and url are stored but
  // before the bounds are read. Hence the four stored values below and a bounds count of 0.
  EXPECT_FALSE(Parse(config, Doc("\"update_period\":60,", "u", "[{\"sid\":4}]")));
  EXPECT_EQ(9100, config.layerId);
  EXPECT_EQ(12, config.minZoom);
  EXPECT_EQ(60, config.updatePeriod);
  EXPECT_EQ("u", config.url);
  EXPECT_EQ(0, config.boundsCount());
}

TEST(TileSourceConfigTest, LogsCarryNoTextOfTheDocument) {
  loadtest::LogCapture log;
  // One accepted document and three refusals: an id of the wrong type, a url over the limit and
  // text that does not parse. Each carries the marker word where a careless log line would repeat
  // it.
  for (const std::string& text : {Doc("", "http://127.0.0.1/secret-url"), std::string("{\"id\":\"secret-id\"}"),
                                  Doc("", std::string(513, 's') + "secret-url"), std::string("{secret-broken")}) {
    TileSourceConfig config;
    Parse(config, text);
  }
  // Without this check the count of 0 below would also pass when nothing was logged at all.
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(0u, log.Count("secret"));
}

TEST(TrafficStateTest, StoresTmcOnlyForTypeOneWhenAsked) {
  struct Case {
    int8_t type;
    bool useTmc;
    int8_t expectTmc;
    bool changed;
  };
  // A new state holds point 0, type 3 and tmc 1, and each row offers tmc 5. Type 2 with the flag,
  // or type 1 without it, changes the type but keeps tmc 1; type 1 with the flag stores 5. Type 3
  // equals the starting state and its tmc is ignored, so nothing changes.
  for (const Case c :
       {Case{2, true, 1, true}, Case{1, false, 1, true}, Case{1, true, 5, true}, Case{3, true, 1, false}}) {
    TrafficState state;
    EXPECT_EQ(c.changed, state.SetTrafficState(0, c.type, 5, c.useTmc)) << int(c.type) << c.useTmc;
    EXPECT_EQ(c.type, state.trafficType);
    EXPECT_EQ(c.expectTmc, state.tmc) << int(c.type) << c.useTmc;
  }
  TrafficState state;
  // These three calls build on each other: the first changes point and type, the second repeats it
  // and reports no change, the third differs in tmc alone.
  EXPECT_TRUE(state.SetTrafficState(1, 1, 1, true));
  EXPECT_FALSE(state.SetTrafficState(1, 1, 1, true));
  EXPECT_TRUE(state.SetTrafficState(1, 1, 2, true));
}

TEST(AppendParamTest, BuildsTheTrafficObject) {
  TrafficState state;
  // The comparison is on exact text, so member order matters; an unset focus id leaves its member
  // out instead of writing an empty one.
  EXPECT_EQ("{\"traffic_point\":0,\"traffic_type\":3,\"tmc\":1}", BuildAppendParam(state, ""));
  state.SetTrafficState(-2, 1, 7, true);
  state.SetFocusPoiId("B0\"FF\\1");
  // The focus id is escaped by the writer, never cut.
  EXPECT_EQ("{\"traffic_point\":-2,\"traffic_type\":1,\"tmc\":7,\"focus_poiId\":\"B0\\\"FF\\\\1\"}",
            BuildAppendParam(state, ""));
  const std::string longId(400, 'p');
  state.SetFocusPoiId(longId);
  // Finding the id together with its closing quote and brace shows that all 400 characters arrived
  // and that the member comes last.
  EXPECT_NE(std::string::npos, BuildAppendParam(state, "").find(longId + "\"}"));

  TrafficState extra;
  // The extra text is raw JSON with its own leading comma; it goes in before the closing brace.
  extra.SetExtra(",\"k\":1");
  EXPECT_EQ("{\"traffic_point\":0,\"traffic_type\":3,\"tmc\":1,\"k\":1}", BuildAppendParam(extra, "{}"));
  EXPECT_EQ("{\"scene\":\"x\",\"traffic_point\":0,\"traffic_type\":3,\"tmc\":1,\"k\":1}",
            BuildAppendParam(extra, "{\"scene\":\"x\"}"));
  // A base that does not parse, or parses to something other than an object, gives an empty
  // string, not an object with the traffic members alone.
  EXPECT_EQ("", BuildAppendParam(extra, "{broken"));
  EXPECT_EQ("", BuildAppendParam(extra, "[1]"));
}

TEST(TileRequestQueryTest, EscapesTheHostsTexts) {
  TileRequestValues values;
  // The head comes back already escaped (%20 and %26 below), and the query must not escape it a
  // second time.
  values.head = SmartRequestHead("high end&x");
  values.layerType = 16;
  values.subLayerId = 4;
  values.commonParams = "a=1&b=2";
  values.appendParam = "{\"traffic_point\":0}";
  values.language = "en";
  values.styleVersion = "3.1";
  values.pitch = 30.0f;
  values.mode = 2;
  values.gpsLon = 116.4;
  values.gpsLat = 60.0;
  values.level = 15.5f;
  std::string query;
  AppendTileRequestQuery(values, query);
  // Pins order and format of the whole query. Angle, time and state were not set and print as
  // zeros; floats carry six decimals.
  EXPECT_EQ(
      "dim=2&type=50&mapdataver=8&qxtraffic=9&devicegrade=high%20end%26x&lyrtype=16&id=4"
      "&commonparams=a%3D1%26b%3D2&append_param=%7B%22traffic_point%22%3A0%7D&autoen=1&smbversion=1610"
      "&styleversion=3.1&pitch=30.000000&angle=0.000000&mode=2&time=0&state=0&gpslon=116.400000"
      "&gpslat=60.000000&level=15.500000",
      query);
  values.language = "zh";
  // Printed with %f this takes 301 digits before the point, far more than the small fixed buffer
  // used for the integer parts.
  values.gpsLon = 1e300;
  std::string other;
  AppendTileRequestQuery(values, other);
  EXPECT_NE(std::string::npos, other.find("&autoen=0&"));
  // A huge value is written whole, the level after it too.
  EXPECT_NE(std::string::npos, other.find("&level=15.500000"));
}

}  // namespace
}  // namespace smartmap
