/*
 * Decodes region data of countries built in memory and checks the records, parents, lists and
 * cached cities that come out. Country describes one country, OverseasWriter packs several into
 * info and index bytes, and MemorySource hands those bytes to an OverseasRegionInfoDecoder. Build
 * has to run before init, which reads the index. Names carry [zh] and [en] parts, so results also
 * depend on the shared language setting, expected to be "zh" unless a LanguageScope is alive.
 */
#include "map_data/adcode/overseas_region_info.h"

#include <gtest/gtest.h>

#include "map_data/adcode/i18n_settings.h"
#include "tools/adcode_fixture/region_writers.h"

namespace veld {
namespace {

using adcode_fixture::OverseasAreaDef;
using adcode_fixture::OverseasCountryDef;
using adcode_fixture::OverseasWriter;

// Serves the two sections from memory, counting the region reads.
class MemorySource : public OverseasRegionSource {
 public:
  int32_t readRegionIndex(std::vector<uint8_t>* out) override {
    *out = index;
    return 0;
  }
  int32_t readRegionInfo(uint32_t offset, uint32_t length, std::vector<uint8_t>* out) override {
    ++reads;
    // Widened to 64 bits so the sum can't wrap: offset 0xFFFFFFF0 plus length 0x20 would come to
    // 0x10 in 32 bits and pass the check. The non-zero status reports the failed read.
    if (uint64_t(offset) + length > info.size()) return 13;
    out->assign(info.begin() + offset, info.begin() + offset + length);
    return 0;
  }
  std::vector<uint8_t> info, index;
  int reads = 0;
};

// Sets the language for one test and puts "zh" back.
class LanguageScope {
 public:
  explicit LanguageScope(const char* language) { I18nSettings::instance().setLanguage(language); }
  // The setting outlives the test, so without this later tests would get other names than the Guo0
  // and Shi they expect.
  ~LanguageScope() { I18nSettings::instance().setLanguage("zh"); }
};

// parent is a place in the areas list: state 0, cities from 1, county last. Country(840, 2) gives
// state 840001000, cities 840001001 and 840001002, and county 840001101 under the first city. With
// more than 100 cities a city would take the county's code.
OverseasCountryDef Country(uint32_t code, int cities) {
  OverseasCountryDef c;
  c.code = code;
  c.name = u"[zh]Guo" + std::u16string(1, char16_t(u'0' + code % 10)) + u"[en]Land";
  OverseasAreaDef state;
  state.code = code * 1000000 + 1000;
  state.type = 2;
  state.name = u"[zh]Zhou[en]State";
  c.areas.push_back(state);
  for (int i = 0; i < cities; ++i) {
    OverseasAreaDef city;
    city.code = code * 1000000 + 1001 + i;
    city.type = 3;
    city.parent = 0;
    city.name = u"[zh]Shi[en]City";
    city.name4 = u"C4";
    city.lon = 100 + i;
    city.lat = 200 + i;
    c.areas.push_back(city);
  }
  OverseasAreaDef county;
  county.code = code * 1000000 + 1101;
  county.type = 4;
  county.parent = cities > 0 ? 1 : 0;
  county.name = u"[zh]Xian";
  c.areas.push_back(county);
  return c;
}

// A missing language falls back to the [zh] part, text without tags is not found, and an empty
// [en] part still counts as found.
TEST(OverseasRegionInfoTest, SelectNamePicksTheLanguageSegment) {
  struct Case {
    const char* language;
    std::u16string text;
    bool found;
    std::u16string name;
  } cases[] = {
      {"en", u"[zh]A[en]B", true, u"B"}, {"en", u"[zh]A", true, u"A"},      {"zh", u"[zh]A[en]B", true, u"A"},
      {"en", u"plain", false, u""},      {"fr", u"[zh]A[en]B", true, u"A"}, {"en", u"[en]", true, u""},
  };
  for (const Case& c : cases) {
    LanguageScope scope(c.language);
    std::u16string name;
    EXPECT_EQ(OverseasRegionInfoDecoder::selectName(c.text, &name), c.found);
    EXPECT_EQ(name, c.name);
  }
}

class OverseasRegionInfoDecoderTest : public ::testing::Test {
 protected:
  // codes has six entries, so countries must not exceed 6.
  void Build(int countries) {
    OverseasWriter writer;
    const uint32_t codes[] = {840, 124, 250, 276, 392, 36};
    for (int i = 0; i < countries; ++i) writer.add(Country(codes[i], 2));
    writer.build(&source_.info, &source_.index);
  }
  MemorySource source_;
};

TEST_F(OverseasRegionInfoDecoderTest, RecordsParentsAndTheCurrentRegion) {
  Build(2);
  OverseasRegionInfoDecoder decoder;
  ASSERT_EQ(decoder.init(&source_), 0);
  std::vector<AreaInfo> regions = decoder.getRegionList();
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].adcode, 840u);
  EXPECT_EQ(regions[0].name, u"Guo0");
  OverseasRegionRecord record;
  ASSERT_EQ(decoder.getRecord(840, 840001001, &record), 0);
  EXPECT_EQ(record.type, 3u);
  EXPECT_EQ(record.name, u"Shi");
  // Taken after 840 is loaded. The later loads + 1 therefore also shows that both parent lookups
  // were served without a load, and that moving to 124 cost one.
  const uint32_t loads = decoder.regionLoads();
  ASSERT_EQ(decoder.getRecord(840, 840001002, &record), 0);
  EXPECT_EQ(decoder.regionLoads(), loads);  // 840 twice reads once
  ASSERT_EQ(decoder.getParentRecord(840, 840001101, &record), 0);
  EXPECT_EQ(record.code, 840001001u);
  ASSERT_EQ(decoder.getParentRecord(840, 840001001, &record), 0);
  EXPECT_EQ(record.code, 840001000u);
  ASSERT_EQ(decoder.getRecord(124, 124001001, &record), 0);
  EXPECT_EQ(decoder.regionLoads(), loads + 1);
  EXPECT_EQ(decoder.currentRegion(), 124);
  EXPECT_EQ(decoder.getRecord(840, 840009999, &record), -1);
  EXPECT_EQ(decoder.loadCurRegionToMemory(999), kOverseasNoRegion);
  // A code of 840 asked for as 124: outside the current region's bytes.
  EXPECT_EQ(decoder.getRecord(124, 840001001, &record), -1);

  std::vector<AreaInfo> cities = decoder.getAreaList(840, 3);
  ASSERT_EQ(cities.size(), 2u);
  EXPECT_EQ(cities[0].country, 840u);
  EXPECT_EQ(decoder.getAreaList(840, 2).size(), 1u);
  EXPECT_EQ(decoder.getAreaList(840, 4).size(), 1u);
  EXPECT_TRUE(decoder.getAreaList(999, 3).empty());
}

TEST_F(OverseasRegionInfoDecoderTest, CityListsAreCachedForFourCountries) {
  Build(5);
  OverseasRegionInfoDecoder decoder;
  ASSERT_EQ(decoder.init(&source_), 0);
  // Held to the end of the test: while it owns the first list no new list can have that address,
  // so comparing pointers tells a rebuilt list from a cached one.
  std::shared_ptr<const std::vector<AdCityInfo>> first = decoder.getCityInfoList(840);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[0].name, "Shi");
  EXPECT_EQ((*first)[0].parentName, "Zhou");
  EXPECT_EQ((*first)[0].name4, "C4");
  EXPECT_EQ(decoder.getCityInfoList(840).get(), first.get());
  for (int32_t country : {124, 250, 276, 392}) ASSERT_NE(decoder.getCityInfoList(country), nullptr);
  // The fifth country evicted 840; the list handed out stays readable.
  EXPECT_NE(decoder.getCityInfoList(840).get(), first.get());
  EXPECT_EQ((*first)[1].cityCode, 840001002u);
  AdCityInfo city;
  EXPECT_EQ(decoder.getCityInfo(124, 124001002, &city), 0);
  // The second city is built with i = 1, so its lon is 100 + 1.
  EXPECT_EQ(city.pointLon, 101u);
  EXPECT_EQ(decoder.getCityInfo(124, 124001101, &city), -1);
}

TEST_F(OverseasRegionInfoDecoderTest, EntriesOutsideTheRegionAndBrokenIndexes) {
  OverseasWriter writer;
  OverseasCountryDef usa = Country(840, 1);
  usa.strayEntries.push_back({840001777u, (3u << 28) | 0x0FFFFFF0u});  // a city beyond the region
  writer.add(usa);
  writer.build(&source_.info, &source_.index);
  {
    OverseasRegionInfoDecoder decoder;
    // The stray entry doesn't fail init; it is left out of the list and not found by its code.
    ASSERT_EQ(decoder.init(&source_), 0);
    EXPECT_EQ(decoder.getAreaList(840, 3).size(), 1u);
    OverseasRegionRecord record;
    EXPECT_EQ(decoder.getRecord(840, 840001777, &record), -1);
  }
  // The index describes one country, and these counts all claim more.
  struct Case {
    uint32_t regionCount;
  } cases[] = {{0xFFFFFFFFu}, {0x07FFFFFFu}, {2}};
  for (const Case& c : cases) {
    MemorySource broken = source_;
    // Overwrites the count in the first four bytes, lowest byte first: 0x07FFFFFF becomes FF FF FF
    // 07.
    for (int i = 0; i < 4; ++i) broken.index[i] = static_cast<uint8_t>(c.regionCount >> (8 * i));
    OverseasRegionInfoDecoder decoder;
    EXPECT_EQ(decoder.init(&broken), -1) << c.regionCount;
  }
  MemorySource tiny;
  // Two bytes are too few for the four-byte count.
  tiny.index = {1, 0};
  OverseasRegionInfoDecoder decoder;
  EXPECT_EQ(decoder.init(&tiny), -1);
}

}  // namespace
}  // namespace veld
