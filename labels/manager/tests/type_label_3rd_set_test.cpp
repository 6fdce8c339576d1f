/*
 * Checks how host label records are stored, turned into label items and collected into a hash map.
 * Tests add records through AddLabels and then call CollectLabels, which builds items through the
 * bound view when the records or the data level have changed and puts those that fit the zoom into
 * the map. The fake view counts the labels it makes and keeps each request on its label, so a test
 * can see both how often the set builds and what it asks for. Records and items are separate
 * lists, and removing a record has to drop its item as well.
 */
#include "labels/manager/sources/type_label_3rd_set.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>
#include <vector>

#include "glyph/text/string_hash_key.h"

namespace label_3rd_test {

class FakeLabel : public veld::BaseLabelItem {
 public:
  uint64_t GetLabelKey() override { return key; }
  uint64_t GetFeatureId() const override { return featureId; }
  uint64_t key = 0;
  uint64_t featureId = 0;
  veld::Label3rdItemRequest request;
};

class FakeView : public veld::Label3rdView {
 public:
  float GetZoomLevel() const override { return zoom; }
  // Halves the level, so two neighbouring levels share a data level: 12 gives 6, 13 also gives 6,
  // and 14 gives 7.
  int32_t GetDataLevel(int32_t, int32_t level) const override { return level / 2; }
  bool HasStyleManager() const override { return styles; }
  veld::BaseLabelItemRef MakeLabel(const veld::Label3rdItemRequest& request) override {
    ++made;
    auto label = vitrel::MakeSmart<FakeLabel>();
    label->kind = veld::kLabelKindPoint;
    label->label_type = veld::kLabel3rdType;
    label->featureId = veld::StringToHashKey(request.record->name);
    label->request = request;
    // Wrapping the raw pointer relies on the reference count living in the object: the local
    // reference is released on return and the new one has to keep the label alive.
    return veld::BaseLabelItemRef(label.Get());
  }
  uint64_t MakeLabelKey(veld::BaseLabelItem* label, const veld::Label3rdItemRequest& request, int32_t suffix) override {
    // The downcast holds because the labels the set passes here were made by MakeLabel above.
    auto* fake = static_cast<FakeLabel*>(label);
    // The business id is part of the key, so two records named "a" with ids 90001 and 90002 do not
    // collide in the map.
    fake->key = veld::StringToHashKey(request.record->name + "," + std::to_string(request.record->businessId) + "," +
                                      std::to_string(suffix));
    return fake->key;
  }
  void ApplyTextScale(veld::BaseLabelItem*) override { ++scaled; }
  float zoom = 12.0f;
  bool styles = true;
  int made = 0;
  int scaled = 0;
};

veld::Label3rdData Record(const std::string& name, int32_t business, int32_t minLevel = 3, int32_t maxLevel = 20) {
  veld::Label3rdData r;
  r.text = "T " + name;
  r.name = name;
  // The fractions, one on a positive and one on a negative coordinate, tell truncation from
  // rounding down: -2000.75 must become -2000 and not -2001.
  r.x = 1000.75;
  r.y = -2000.75;
  r.businessId = business;
  r.minLevel = minLevel;
  r.maxLevel = maxLevel;
  r.weight = 1.0f;
  // Day and night keys all differ, so an item built with the wrong style shows up at once.
  r.dayStyleKey = 30001;
  r.dayStyleSubKey = 2;
  r.nightStyleKey = 40001;
  r.nightStyleSubKey = 5;
  return r;
}

// The view comes first so that it outlives the set bound to it.
struct Fixture {
  Fixture() { set.Bind(&view); }
  FakeView view;
  veld::TypeLabel3rdSet set;
  // The index is not checked, so tests assert the item count before they call this.
  const FakeLabel* Item(size_t i) const { return static_cast<const FakeLabel*>(set.GetItems()[i].Get()); }
};

}  // namespace label_3rd_test

namespace {

namespace l3 = label_3rd_test;

TEST(TypeLabel3rdSetRecords, AKnownNameAndBusinessIdReplacesAndNaNWeightsAreRefused) {
  l3::Fixture f;
  std::vector<veld::Label3rdData> in = {l3::Record("a", 90001), l3::Record("a", 90002), l3::Record("b", 90001)};
  EXPECT_EQ(3, f.set.AddLabels(in.data(), 3));
  veld::Label3rdData again = l3::Record("a", 90001);
  again.text = "new";
  // The result counts accepted records, and a replacement counts like a new one. The record keeps
  // its place, so "new" is read at index 0 and the record with id 90002 stays at index 1.
  EXPECT_EQ(1, f.set.AddLabels(&again, 1));
  ASSERT_EQ(3u, f.set.GetRecords().size());
  EXPECT_EQ("new", f.set.GetRecords()[0]->text);
  EXPECT_EQ("T a", f.set.GetRecords()[1]->text);

  veld::Label3rdData nan = l3::Record("c", 90001);
  nan.weight = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(0, f.set.AddLabels(&nan, 1));
  EXPECT_EQ(3u, f.set.GetRecords().size());
  // Positions that are no finite world coordinate place no label.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    veld::Label3rdData far = l3::Record("d", 90001);
    far.x = bad;
    EXPECT_EQ(0, f.set.AddLabels(&far, 1)) << bad;
    far.x = 10.0;
    // Negating covers the lower bound too. x was put back to a good value, so y alone causes the
    // refusal.
    far.y = -bad;
    EXPECT_EQ(0, f.set.AddLabels(&far, 1)) << bad;
  }
  EXPECT_EQ(3u, f.set.GetRecords().size());
  EXPECT_EQ(0, f.set.AddLabels(nullptr, 3));
  EXPECT_EQ(0, f.set.AddLabels(in.data(), 0));
}

TEST(TypeLabel3rdSetRecords, ClearRemoveAndUpdateFindRecordsByNameAndBusinessId) {
  l3::Fixture f;
  veld::Label3rdData night = l3::Record("n", 90001);
  night.nightFlag = 1;
  std::vector<veld::Label3rdData> in = {l3::Record("d", 90001), night, l3::Record("e", 90002)};
  f.set.AddLabels(in.data(), 3);
  veld::BaseLabelHashMap map;
  // Builds the items first, so that the checks below can see them go together with their records.
  f.set.CollectLabels(map, nullptr);
  ASSERT_EQ(3u, f.set.GetItems().size());
  // A night flag argument of 2 has its lowest bit clear: the day records go.
  EXPECT_EQ(1, f.set.ClearLabels(90001, 2));
  ASSERT_EQ(2u, f.set.GetRecords().size());
  EXPECT_EQ("n", f.set.GetRecords()[0]->name);
  EXPECT_EQ(2u, f.set.GetItems().size());

  // The repeated key finds nothing the second time, and "n" with another business id does not
  // match, so one removal is counted.
  const veld::Label3rdPoiKey removals[] = {{"e", 90002}, {"e", 90002}, {"n", 90009}};
  EXPECT_EQ(1, f.set.RemovePoiData(removals, 3));
  ASSERT_EQ(1u, f.set.GetRecords().size());
  EXPECT_EQ(1u, f.set.GetItems().size());

  const veld::Label3rdPoiVisibility hide[] = {{"n", 90001, 0}};
  EXPECT_TRUE(f.set.UpdatePoiData(hide, 1));
  const veld::Label3rdPoiVisibility missing[] = {{"x", 90001, 0}};
  EXPECT_FALSE(f.set.UpdatePoiData(missing, 1));
  // The map still holds the labels of the first collect, which would hide the result of the next
  // one.
  map.clear();
  EXPECT_EQ(0u, f.set.CollectLabels(map, nullptr));  // hidden records make no label
  EXPECT_TRUE(map.empty());
}

TEST(TypeLabel3rdSetItems, ItemsTakeTheRecordsStylePositionPriorityAndLevels) {
  l3::Fixture f;
  veld::Label3rdData night = l3::Record("night", 90003, 5, 18);
  night.nightFlag = 1;
  night.weight = 2.5f;
  std::vector<veld::Label3rdData> in = {l3::Record("day", 90003), night};
  f.set.AddLabels(in.data(), 2);
  veld::BaseLabelHashMap map;
  f.set.CollectLabels(map, nullptr);
  ASSERT_EQ(2u, f.set.GetItems().size());
  const label_3rd_test::FakeLabel* day = f.Item(0);
  EXPECT_EQ(30001, day->request.styleKey);
  EXPECT_EQ(2, day->request.styleSubKey);
  EXPECT_EQ(veld::kLabel3rdDayFallbackKey, day->request.fallbackKey);
  EXPECT_EQ(6, day->request.dataLevel);  // zoom 12 at the fake's level table
  EXPECT_EQ(veld::kLabel3rdSourceKind, day->source_kind);
  EXPECT_EQ(90003, day->business_id);
  EXPECT_EQ(0, day->night_mode);
  EXPECT_EQ(1000.0, day->world_x);  // truncated toward zero
  EXPECT_EQ(-2000.0, day->world_y);
  // Weight 1.0 times 1000000, less the bias; the night record's 2.5 gives 2500000 in the same way.
  EXPECT_EQ(1000000ull - veld::kLabel3rdPriorityBias, day->priority);
  const label_3rd_test::FakeLabel* n = f.Item(1);
  EXPECT_EQ(40001, n->request.styleKey);
  EXPECT_EQ(5, n->request.styleSubKey);
  EXPECT_EQ(veld::kLabel3rdNightFallbackKey, n->request.fallbackKey);
  EXPECT_EQ(veld::kLabel3rdNightFallbackSubKey, n->request.fallbackSubKey);
  EXPECT_EQ(1, n->night_mode);
  EXPECT_EQ(2500000ull - veld::kLabel3rdPriorityBias, n->priority);
  EXPECT_EQ(5.0f, n->min_display_zoom);
  EXPECT_EQ(18.0f, n->max_display_zoom);
  EXPECT_EQ(2u, map.size());
  EXPECT_EQ(1u, map.count(day->key));
}

// Weights are clamped before the conversion: none overflows the key.
TEST(TypeLabel3rdSetItems, PriorityKeysOfClampedWeights) {
  struct Case {
    float weight;
    uint64_t key;
  };
  const uint64_t bias = veld::kLabel3rdPriorityBias;
  const Case cases[] = {
      {0.0f, 0ull - bias},
      {-7.0f, 0ull - bias},
      {0.25f, 250000ull - bias},
      {1e30f, static_cast<uint64_t>(veld::kLabel3rdMaxWeight * veld::kLabel3rdWeightScale) - bias},
      {std::numeric_limits<float>::infinity(),
       static_cast<uint64_t>(veld::kLabel3rdMaxWeight * veld::kLabel3rdWeightScale) - bias},
  };
  for (const Case& c : cases) {
    l3::Fixture f;
    veld::Label3rdData r = l3::Record("w", 90001);
    r.weight = c.weight;
    f.set.AddLabels(&r, 1);
    veld::BaseLabelHashMap map;
    f.set.CollectLabels(map, nullptr);
    ASSERT_EQ(1u, f.set.GetItems().size()) << c.weight;
    EXPECT_EQ(c.key, f.Item(0)->priority) << c.weight;
  }
}

TEST(TypeLabel3rdSetItems, TextKeeps63UnitsWithoutSplittingAPair) {
  l3::Fixture f;
  veld::Label3rdData r = l3::Record("long", 90001);
  // The four bytes are one character that takes two UTF-16 units, so it would fill units 63 and
  // 64. Cutting at 63 would leave half a pair, so the text stops at 62, and the "b" after it is
  // dropped too.
  r.text = std::string(62, 'a') + "\xF0\x9F\x98\x80" + "b";  // 62 units, then a pair
  f.set.AddLabels(&r, 1);
  veld::BaseLabelHashMap map;
  f.set.CollectLabels(map, nullptr);
  ASSERT_EQ(1u, f.set.GetItems().size());
  EXPECT_EQ(62u, f.Item(0)->request.text.size());
  r.text = "\xE4\xB8\xAD\xE6\x96\x87";
  // The same name and business id replace the record, so the next collect rebuilds the item with
  // the new text: six bytes that become two units.
  f.set.AddLabels(&r, 1);
  f.set.CollectLabels(map, nullptr);
  EXPECT_EQ(u"\u4e2d\u6587", f.Item(0)->request.text);
}

TEST(TypeLabel3rdSetCollect, LevelsAndAlreadyCollectedFeaturesDecideWhatIsCollected) {
  struct Case {
    int32_t minLevel;
    int32_t maxLevel;
    float zoom;
    bool collected;
  };
  const Case cases[] = {
      {3, 20, 1.0f, true},                          // a minimum of 3 shows from level 1
      {4, 20, 3.9f, false},                         // a minimum of 4 from level 4
      {4, 20, 4.0f, true},   {3, 12, 12.9f, true},  // the maximum is inclusive
      {3, 12, 13.0f, false},
  };
  for (const Case& c : cases) {
    l3::Fixture f;
    f.view.zoom = c.zoom;
    veld::Label3rdData r = l3::Record("lvl", 90001, c.minLevel, c.maxLevel);
    f.set.AddLabels(&r, 1);
    veld::BaseLabelHashMap map;
    EXPECT_EQ(c.collected ? 1u : 0u, f.set.CollectLabels(map, nullptr)) << c.minLevel << " at " << c.zoom;
  }

  l3::Fixture f;
  veld::Label3rdData r = l3::Record("known", 90001);
  f.set.AddLabels(&r, 1);
  auto existing = vitrel::MakeSmart<label_3rd_test::FakeLabel>();
  // The match is by feature id, the hash of the record's name. No label is made, so the check
  // comes before the build.
  existing->featureId = veld::StringToHashKey("known");
  const std::vector<veld::BaseLabelItemRef> collected = {veld::BaseLabelItemRef(existing.Get())};
  veld::BaseLabelHashMap map;
  EXPECT_EQ(0u, f.set.CollectLabels(map, &collected));
  EXPECT_EQ(0, f.view.made);
}

TEST(TypeLabel3rdSetCollect, ItemsAreBuiltOncePerLevelAndEditAndDroppedOnDemand) {
  l3::Fixture f;
  veld::Label3rdData r = l3::Record("once", 90001);
  f.set.AddLabels(&r, 1);
  veld::BaseLabelHashMap map;
  f.set.CollectLabels(map, nullptr);
  f.set.CollectLabels(map, nullptr);
  EXPECT_EQ(1, f.view.made);
  // Level 12 still maps to data level 6, so the item is kept; at 14 the data level is 7 and it is
  // built anew.
  f.view.zoom = 12.9f;  // same data level
  f.set.CollectLabels(map, nullptr);
  EXPECT_EQ(1, f.view.made);
  f.view.zoom = 14.0f;
  f.set.CollectLabels(map, nullptr);
  EXPECT_EQ(2, f.view.made);
  // Adding an identical record still counts as an edit and causes a rebuild.
  f.set.AddLabels(&r, 1);
  f.set.CollectLabels(map, nullptr);
  EXPECT_EQ(3, f.view.made);
  f.set.ApplyTextScale();
  EXPECT_EQ(1, f.view.scaled);
  // Returns the number of items dropped. The level goes back to -1, which matches no level built
  // so far.
  EXPECT_EQ(1u, f.set.DropCreatedItems());
  EXPECT_EQ(-1, f.set.GetLevel());
  EXPECT_TRUE(f.set.GetItems().empty());

  // Without a style manager nothing is built, and the set stays dirty.
  l3::Fixture g;
  g.view.styles = false;
  g.set.AddLabels(&r, 1);
  EXPECT_EQ(0u, g.set.CollectLabels(map, nullptr));
  // Staying dirty keeps the build pending instead of recording an empty result as finished.
  EXPECT_TRUE(g.set.IsDirty());
}

}  // namespace
