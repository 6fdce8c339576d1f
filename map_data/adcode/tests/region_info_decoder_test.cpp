#include "map_data/adcode/region_info_decoder.h"

#include <gtest/gtest.h>

#include "tools/adcode_fixture/region_writers.h"

namespace veld {
namespace {

using adcode_fixture::RegionInfoWriter;
using adcode_fixture::RegionDef;

RegionDef Area(uint32_t code, uint8_t type, int parent, const std::u16string& name, uint16_t urId = 0) {
  RegionDef s;
  s.code = code;
  s.type = type;
  s.parent = parent;
  s.name = name;
  s.name2 = name + u"2";
  s.name3 = name + u"3";
  s.name4 = name + u"4";
  s.urId = urId;
  s.lon = 116000000 + code % 1000;
  s.lat = 39000000;
  return s;
}

// A small country: a municipality (province and city entry of one code)
// with two counties, a province with a city whose last county ends in 99, a
// city that is its own county, and the three areas with their own country.
class RegionInfoDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegionInfoWriter w;
    const int muni = w.add(Area(110000, 2, -1, u"Jing"));
    const int muniCity = w.add(Area(110000, 3, muni, u"JingCity", 11));
    w.add(Area(110101, 4, muniCity, u"East"));
    w.add(Area(110102, 4, muniCity, u"West"));
    const int hebei = w.add(Area(130000, 2, -1, u"Hebei"));
    const int city = w.add(Area(130100, 3, hebei, u"Stone", 13));
    w.add(Area(130102, 4, city, u"Chang"));
    w.add(Area(130199, 4, city, u"Rest"));
    const int guangdong = w.add(Area(440000, 2, -1, u"Yue"));
    const int dongguan = w.add(Area(441900, 3, guangdong, u"Dong", 44));
    w.add(Area(441900, 4, dongguan, u"DongCounty"));
    w.add(Area(710000, 2, -1, u"Tai"));
    w.add(Area(810000, 2, -1, u"Gang"));
    w.add(Area(820000, 2, -1, u"Ao"));
    w.build(&records_, &index_);
    ASSERT_EQ(decoder_.load(records_, index_), 0);
  }

  std::vector<uint8_t> records_, index_;
  RegionInfoDecoder decoder_;
};

TEST_F(RegionInfoDecoderTest, EntryChoiceFollowsTheTypeRules) {
  struct Case {
    uint32_t code;
    int wanted;  // -1: lookupCode
    uint32_t type;
  } cases[] = {
      {110000, -1, 3},  // a municipality answers with its city entry
      {110000, 2, 2},
      {110000, 3, 3},
      {441900, -1, 3},  // a county entry with an earlier city entry
      {441900, 4, 4},
      {130102, -1, 4},
      {130102, 3, kRegionTypeAbsent},  // no entry of a lower type near
      {999999, -1, kRegionTypeAbsent},
      {999999, 3, kRegionTypeAbsent},
  };
  for (const Case& c : cases) {
    uint32_t offset = 0;
    const uint32_t type = c.wanted < 0 ? decoder_.lookupCode(c.code, &offset)
                                       : decoder_.lookupCodeAtType(c.code, static_cast<uint32_t>(c.wanted), &offset);
    EXPECT_EQ(type, c.type) << c.code << " wanted " << c.wanted;
  }
}

TEST_F(RegionInfoDecoderTest, ListsPlaceTheOwnCountryAreasLastAndCopyNames) {
  std::vector<AreaInfo> provinces = decoder_.getAreaListByType(kAreaLevelProvince);
  ASSERT_EQ(provinces.size(), 6u);
  const uint32_t tail[3][2] = {{710000, 158}, {810000, 344}, {820000, 446}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(provinces[3 + i].adcode, tail[i][0]);
    EXPECT_EQ(provinces[3 + i].country, tail[i][1]);
  }
  EXPECT_EQ(provinces[0].name, u"Jing");
  EXPECT_EQ(provinces[0].name3, u"Jing3");
  std::vector<AreaInfo> cities = decoder_.getAreaListByType(kAreaLevelCity);
  ASSERT_EQ(cities.size(), 3u);
  EXPECT_EQ(decoder_.getAreaListByType(kAreaLevelCounty).size(), 5u);
}

TEST_F(RegionInfoDecoderTest, SubAreasParentsAndUpdateRegions) {
  std::vector<AreaInfo> counties = decoder_.getSubAreaList(130100);
  ASSERT_EQ(counties.size(), 1u);  // 130199 stands for "the rest"
  EXPECT_EQ(counties[0].adcode, 130102u);
  EXPECT_EQ(decoder_.getSubAreaList(110000).size(), 2u);
  std::vector<AreaInfo> hebei = decoder_.getSubAreaList(130000);
  ASSERT_EQ(hebei.size(), 1u);
  EXPECT_EQ(hebei[0].adcode, 130100u);
  EXPECT_TRUE(decoder_.getSubAreaList(130102).empty());

  RegionRecord parent;
  ASSERT_EQ(decoder_.getParentRecord(130102, &parent), 0);
  EXPECT_EQ(parent.code, 130100u);
  EXPECT_EQ(decoder_.getParentRecord(999999, &parent), -1);

  EXPECT_EQ(decoder_.getUrIDByAdcode(130102), 13u);  // a county answers with its city's
  EXPECT_EQ(decoder_.getUrIDByAdcode(130100), 13u);
  EXPECT_EQ(decoder_.getUrIDByAdcode(130000), 0u);
  EXPECT_EQ(decoder_.getAdcodeByUrID(44), 441900u);
  EXPECT_EQ(decoder_.getAdcodeByUrID(0x10000 | 11), 110000u);  // the low 16 bits
  EXPECT_EQ(decoder_.getAdcodeByUrID(12), 0u);
}

TEST_F(RegionInfoDecoderTest, CityInformationIsSharedAndCopiesOutliveTheList) {
  std::shared_ptr<const std::vector<AdCityInfo>> list = decoder_.getCityInfoList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ(decoder_.getCityInfoList().get(), list.get());
  AdCityInfo city;
  ASSERT_EQ(decoder_.getCityInfo(130100, &city), 0);
  EXPECT_EQ(city.name, "Stone");
  EXPECT_EQ(city.name4, "Stone4");
  EXPECT_EQ(city.parentName, "Hebei");
  EXPECT_EQ(city.country, 156u);
  EXPECT_EQ(decoder_.getCityInfo(130102, &city), -1);
  // The next load frees the shared list; what was handed out stays readable.
  RegionInfoDecoder other;
  ASSERT_EQ(other.load(records_, index_), 0);
  EXPECT_EQ(city.name, "Stone");
  EXPECT_EQ((*list)[1].name, "Stone");
  EXPECT_NE(decoder_.getCityInfoList().get(), list.get());
}

TEST(RegionInfoDecoderBrokenTest, OutsideOffsetsFailOrAreNotFound) {
  RegionInfoWriter w;
  const int p = w.add(Area(130000, 2, -1, u"Hebei"));
  w.add(Area(130100, 3, p, u"Stone", 13));
  std::vector<uint8_t> records, index;
  w.build(&records, &index);
  {
    // An index entry pointing past the record blob fails the load.
    std::vector<uint8_t> bad = index;
    bad[8 + 4] = static_cast<uint8_t>(records.size());
    bad[8 + 5] = static_cast<uint8_t>(records.size() >> 8);
    RegionInfoDecoder decoder;
    EXPECT_EQ(decoder.load(records, bad), -1);
    RegionRecord record;
    EXPECT_EQ(decoder.getRecord(130000, &record), -1);
  }
  {
    // A record cut short is not found (its name has no terminator).
    std::vector<uint8_t> cut(records.begin(), records.end() - 3);
    RegionInfoDecoder decoder;
    ASSERT_EQ(decoder.load(cut, index), 0);
    RegionRecord record;
    EXPECT_EQ(decoder.getRecord(130100, &record), -1);
    EXPECT_EQ(decoder.getRecord(130000, &record), 0);
    EXPECT_EQ(decoder.getAreaListByType(kAreaLevelCity).size(), 0u);
  }
  {
    // A parent offset pointing before the blob's start has no parent.
    RegionInfoWriter self;
    RegionDef s = Area(130100, 3, -1, u"Alone", 13);
    self.add(s);
    std::vector<uint8_t> r2, i2;
    self.build(&r2, &i2);
    r2[11] = 0x00;  // parent offset low byte (after 4 + 4 + 1 + 2)
    r2[12] = 0x80;  // -32768
    RegionInfoDecoder decoder;
    ASSERT_EQ(decoder.load(r2, i2), 0);
    RegionRecord parent;
    EXPECT_EQ(decoder.getParentRecord(130100, &parent), -1);
  }
  RegionInfoDecoder empty;
  EXPECT_EQ(empty.load({}, {}), 0);
  EXPECT_EQ(empty.getCityInfoList(), nullptr);
  EXPECT_EQ(empty.getAdcodeByUrID(13), 0u);
}

}  // namespace
}  // namespace veld
