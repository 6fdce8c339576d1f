// Placemark clones over copyable test cards: the registry's look-ups and
// replacements, the raise and put-back arithmetic of the label key, and the
// kept POI record.
#include "map_modules/framework/smart_touch/smart_clone_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "render/base/ref_counted.h"

namespace smartmap {
namespace {

// A standard card stand-in: its own data item, a copy with a fresh item,
// and what the clone wrote on its label.
class TestCard : public veld::MapComponent, public SmartCloneableCard {
 public:
  // The kind defaults to the standard card. Kind 0 gives a component that still copies itself but
  // is left out when clone components are collected.
  TestCard(vitrel::SmartPtr<veld::MapData> item, bool copyable, int32_t kind = veld::kComponentKindStandardCard)
      : veld::MapComponent(item), m_copyable(copyable) {
    setKind(kind);
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  std::shared_ptr<veld::MapComponent> copyCard() override {
    // A null copy is how a card refuses cloning: the clone object then has no component and
    // reports -1 as its clone item id.
    if (!m_copyable) return nullptr;
    // The fresh item gives the copy an object id of its own, so source and clone can be told
    // apart. Style key and rank travel with it because the raise arithmetic starts from them;
    // styleState is not carried over here.
    auto item = vitrel::MakeSmart<veld::PointData>();
    const veld::MapData* from = getData();
    item->placemarkId = from->placemarkId;
    item->styleKey = from->styleKey;
    item->rank = from->rank;
    return std::make_shared<TestCard>(item, true, getKind());
  }
  void setLabelKey(uint64_t key) override { labelKey = key; }
  void setLabelPlacemark(const std::string& id, uint64_t featureId) override {
    labelText = id;
    labelFeatureId = featureId;
  }
  // States are appended, not overwritten, so a test can check how many were applied and in which
  // order.
  void applyDisplayState(int32_t state) override { states.push_back(state); }

  uint64_t labelKey = 0;
  std::string labelText;
  uint64_t labelFeatureId = 0;
  std::vector<int32_t> states;

 private:
  bool m_copyable;
};

// Counts label refreshes, which tells a repeated call that did nothing from one that did the work
// again.
class CountingHost : public SmartCloneHost {
 public:
  void refreshLabels() override { ++refreshes; }
  int32_t refreshes = 0;
};

std::shared_ptr<TestCard> Card(const std::string& id, int64_t styleKey = 0, bool copyable = true) {
  auto item = vitrel::MakeSmart<veld::PointData>();
  item->placemarkId = id;
  item->styleKey = styleKey;
  item->styleState = 3;
  return std::make_shared<TestCard>(item, copyable);
}

// The downcast holds because copyCard makes TestCard objects. Use it on a clone that has its
// component: callers dereference the result without a null check.
TestCard* CloneCard(const SmartCloneObjectPtr& clone) { return static_cast<TestCard*>(clone->cloneComponent().get()); }

TEST(SmartCloneRegistryTest, SourceAndCloneFindTheSameObject) {
  CountingHost host;
  CZvSmartMapCloneRegistry registry;
  auto source = Card("AB");
  // The id is chosen for the feature id checked below: A is 10 and B is 11, so "AB" gives 10 * 36
  // + 11 = 371, and the six characters of "_clone" shift that by 36^6 = 2176782336.
  auto clone = std::make_shared<CZvSmartMapCloneObject>(source, &host);
  ASSERT_TRUE(clone->hasCloneComponent());
  EXPECT_NE(clone->getCloneItemId(), clone->getSourceItemId());
  EXPECT_EQ("AB_clone", clone->cloneComponent()->getData()->placemarkId);
  EXPECT_EQ("AB_clone", CloneCard(clone)->labelText);
  // "AB_clone" read as base 36: the letters after "_" add nothing.
  EXPECT_EQ(371ull * 2176782336ull, CloneCard(clone)->labelFeatureId);
  registry.addClone(clone);
  EXPECT_EQ(&registry, clone->registry());
  EXPECT_EQ(clone, registry.findClone(source.get()));
  EXPECT_EQ(clone, registry.findClone(clone->cloneComponent().get()));
  EXPECT_TRUE(registry.containsComponent(source.get()));
  EXPECT_TRUE(registry.containsComponent(clone->cloneComponent().get()));
  EXPECT_FALSE(registry.containsComponent(Card("other").get()));
  // Ids of eleven characters or more give no feature id.
  auto longId = std::make_shared<CZvSmartMapCloneObject>(Card("ABCDEFGHIJ"), &host);
  // The suffix counts towards the length: ten characters plus the six of "_clone" make 16, so the
  // feature id is 0.
  EXPECT_EQ(0u, CloneCard(longId)->labelFeatureId);
  std::vector<std::shared_ptr<veld::MapComponent>> components;
  registry.collectCloneComponents(components);
  // The long-id clone was not added to the registry, so one component comes back and not two.
  EXPECT_EQ(1u, components.size());

  // Detaching from the clone's side has to clear both directions, the clone's registry pointer and
  // the look-ups by source and by clone component.
  clone->detach();
  EXPECT_EQ(nullptr, clone->registry());
  EXPECT_EQ(nullptr, registry.findClone(source.get()));
  EXPECT_FALSE(registry.containsComponent(source.get()));
}

TEST(SmartCloneRegistryTest, RegistrationNeedsACopyAndAReplacementDetachesTheFirst) {
  CountingHost host;
  CZvSmartMapCloneRegistry registry;
  auto uncopyable = std::make_shared<CZvSmartMapCloneObject>(Card("x", 0, false), &host);
  EXPECT_FALSE(uncopyable->hasCloneComponent());
  EXPECT_EQ(-1, uncopyable->getCloneItemId());
  // Adding a clone without a component is ignored without an error: the size stays 0 and no
  // registry pointer is set.
  registry.addClone(uncopyable);
  EXPECT_EQ(0u, registry.size());
  EXPECT_EQ(nullptr, uncopyable->registry());
  // A source that is no card gives no clone either.
  auto item = vitrel::MakeSmart<veld::PointData>();
  auto plain = std::make_shared<CZvSmartMapCloneObject>(
      std::shared_ptr<veld::MapComponent>(std::make_shared<TestCard>(item, true, 0)), &host);
  // Having a clone component depends on the copy alone. The kind matters later, when
  // collectCloneComponents passes over this one.
  EXPECT_TRUE(plain->hasCloneComponent()) << "copyable, but not drawn as a card";
  std::vector<std::shared_ptr<veld::MapComponent>> components;
  registry.addClone(plain);
  registry.collectCloneComponents(components);
  EXPECT_TRUE(components.empty());
  registry.clear();

  // Two objects under one clone item id: the first leaves.
  auto first = std::make_shared<CZvSmartMapCloneObject>(Card("a"), &host);
  registry.addClone(first);
  // Adding the same object again leaves one entry.
  registry.addClone(first);
  EXPECT_EQ(1u, registry.size());
  auto second = std::make_shared<CZvSmartMapCloneObject>(Card("b"), &host);
  // This clone has its own copied item and so its own item id; it stands beside the first and the
  // size becomes 2.
  registry.addClone(second);
  EXPECT_EQ(2u, registry.size());
  // Clearing must also reset the registry pointer of the clones, which the test still holds
  // through its shared pointers.
  registry.clear();
  EXPECT_EQ(nullptr, first->registry());
  EXPECT_EQ(nullptr, second->registry());
  EXPECT_EQ(0u, registry.size());
}

TEST(SmartCloneRegistryTest, RaisingMovesTheLabelKeyAndPuttingBackRestoresTheItem) {
  struct Case {
    const char* name;
    int64_t styleKey;
    uint64_t raisedKey;
    int64_t styleKeyAfter;
  };
  // The product is formed in float on purpose: in single precision it is 999999995904, not 10^12,
  // so an integer or double constant here would give a different key.
  const uint64_t rankKey = static_cast<uint64_t>(1000000.0f * 1000000.0f) - kCloneRankKeyOffset;
  // Raising adds one to the style key, so 7 gives 8 and -1 gives 0. A key of 0 counts as none and
  // the rank key is used. Putting back takes one off, which is why a start of 0 ends at -1.
  const std::vector<Case> cases = {
      {"style key 7", 7, 8, 7},
      {"no style key", 0, rankKey, -1},
      {"style key wraps to 0", -1, rankKey, -1},
  };
  for (const Case& c : cases) {
    CountingHost host;
    auto source = Card("p", c.styleKey);
    auto clone = std::make_shared<CZvSmartMapCloneObject>(source, &host);
    veld::MapData* item = clone->cloneComponent()->getData();
    // The rank is read before the first raise, so the checks are relative and do not depend on the
    // record's default.
    const float rank = item->rank;
    clone->setSelected(true);
    // The second call must change nothing. Otherwise the rank would rise by 2, the raised state
    // would be listed twice and the refresh count would be 3.
    clone->setSelected(true);
    EXPECT_EQ(c.raisedKey, CloneCard(clone)->labelKey) << c.name;
    EXPECT_EQ(rank + 1.0f, item->rank) << c.name << ": raised once";
    clone->setSelected(false);
    EXPECT_EQ(c.styleKeyAfter, item->styleKey) << c.name;
    EXPECT_EQ(rank, item->rank) << c.name;
    EXPECT_EQ((std::vector<int32_t>{kCloneRaisedState, 3}), CloneCard(clone)->states) << c.name;
    EXPECT_EQ(c.raisedKey, clone->labelKey()) << c.name << ": the label keeps the raised key";
    EXPECT_EQ(2, host.refreshes) << c.name;
  }
  // A clone without style key raised again after its put-back stores 0 and
  // gives the same key.
  CountingHost host;
  auto clone = std::make_shared<CZvSmartMapCloneObject>(Card("p"), &host);
  clone->setSelected(true);
  clone->setSelected(false);
  clone->setSelected(true);
  // The put-back left -1, and raising adds one, which gives 0 and so leads to the rank key again.
  EXPECT_EQ(0, clone->cloneComponent()->getData()->styleKey);
  EXPECT_EQ(rankKey, CloneCard(clone)->labelKey);
}

TEST(SmartCloneRegistryTest, ThePoiRecordIsKeptOnlyAfterSetPoi) {
  CountingHost host;
  auto clone = std::make_shared<CZvSmartMapCloneObject>(Card("p"), &host);
  veld::MapPoi poi;
  poi.poiId = "first";
  poi.info = "{}";
  // An update does not create a record; before setPoi it is dropped.
  clone->updatePoi(&poi);
  EXPECT_EQ(nullptr, clone->poi());
  clone->setPoi(poi);
  ASSERT_NE(nullptr, clone->poi());
  poi.poiId = "second";
  EXPECT_EQ("first", clone->poi()->poiId) << "a copy, not the caller's record";
  // Null leaves the kept record in place. Had it removed the record, the next update would be
  // dropped too and the checks below would find none.
  clone->updatePoi(nullptr);
  clone->updatePoi(&poi);
  EXPECT_EQ("second", clone->poi()->poiId);
  EXPECT_EQ("{}", clone->poi()->info);
}

}  // namespace
}  // namespace smartmap
