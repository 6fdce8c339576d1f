// The scene resource manager: merging into the view's cache and releasing,
// the style registry with its parent, the text resources and their hash.
#include "smartmap/smart_resource_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "qtk/checksum.h"

namespace smartmap {
namespace {

std::shared_ptr<zrc::MapAsyncData> Resource(const std::string& uri) {
  auto data = std::make_shared<zrc::MapAsyncData>();
  data->uri = uri;
  return data;
}

TEST(SmartResourceManagerTest, MergeAddsOnlyNewNamesAndReleaseRemovesThem) {
  zrc::MapResourceCache view;
  auto viewA = Resource("view a");
  view.AddAsyncData("a", viewA);
  auto manager = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  manager->setViewCache(&view);
  auto input = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  input->reset();
  input->AddResource("a", Resource("input a"));
  input->AddResource("b", Resource("input b"));
  input->AddResource("empty", nullptr);
  manager->merge(input);
  EXPECT_EQ(viewA.get(), view.GetAsyncDataRegistry().at("a").get()) << "the view keeps its own";
  ASSERT_EQ(1u, view.GetAsyncDataRegistry().count("b"));
  EXPECT_EQ(0u, view.GetAsyncDataRegistry().count("empty"));
  EXPECT_EQ((std::vector<std::string>{"b"}), manager->mergedNames());
  EXPECT_TRUE(input->resources().empty());
  EXPECT_EQ(input->styleRegistry(), manager->styleRegistry()) << "the first registry is adopted";

  auto second = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  second->reset();
  manager->merge(second);
  EXPECT_EQ(input->styleRegistry(), manager->styleRegistry()) << "a second merge keeps the first registry";

  manager->releaseMerged();
  EXPECT_EQ(1u, view.GetAsyncDataRegistry().count("a"));
  EXPECT_EQ(0u, view.GetAsyncDataRegistry().count("b"));
  EXPECT_TRUE(manager->mergedNames().empty());

  auto unbound = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  auto kept = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  kept->AddResource("c", Resource("c"));
  unbound->merge(kept);
  EXPECT_EQ(1u, kept->resources().size()) << "nothing without the view's cache";
  manager->mergeIfSameScene("other", kept);
  EXPECT_EQ(1u, kept->resources().size());
}

// A scene's manager starts without a registry; its first parse's styles
// reach it even where no view cache takes the resources.
TEST(SmartResourceManagerTest, TheFirstRegistryIsAdoptedWithoutAViewCache) {
  auto scene = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  ASSERT_EQ(nullptr, scene->styleRegistry());
  auto parsed = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  parsed->reset();
  parsed->AddResource("image", Resource("image"));
  scene->merge(parsed);
  EXPECT_EQ(parsed->styleRegistry(), scene->styleRegistry());
  EXPECT_EQ(1u, parsed->resources().size()) << "the resources wait for a view cache";
  EXPECT_TRUE(scene->mergedNames().empty());
  vitrel::SmartPtr<CZvSmartMapResourceManager> none;
  scene->merge(none);
  EXPECT_EQ(parsed->styleRegistry(), scene->styleRegistry());
}

TEST(SmartResourceManagerTest, StylesAndStyleMapsResolveThroughTheParent) {
  auto parent = vitrel::MakeSmart<SmartStyleRegistry>();
  auto registry = vitrel::MakeSmart<SmartStyleRegistry>();
  registry->setParent(parent);
  auto icon = vitrel::MakeSmart<maco::CMapStyleRecord>();
  auto label = vitrel::MakeSmart<maco::CMapStyleRecord>();
  parent->addStyle("icon", icon);
  registry->addStyle("label", label);
  EXPECT_EQ(qtk::MurmurHash64B("icon", 4, 0xEE6B27EBull), icon->getKey());
  EXPECT_EQ(icon.Get(), registry->findStyleByName("icon").Get());
  EXPECT_FALSE(registry->findStyle(12345));
  EXPECT_TRUE(registry->findStyleMap(12345).empty());

  registry->setStyleMap("map", {{"normal", {SmartStyleKey("label"), 77, SmartStyleKey("icon")}}});
  registry->setStyleMap("map", {{"normal", {SmartStyleKey("icon")}}, {"highlight", {SmartStyleKey("label")}}});
  std::vector<SmartStylePtr> styles;
  registry->resolveStyleMap("map", "normal", styles);
  ASSERT_EQ(1u, styles.size()) << "the second map of one id replaces the first";
  EXPECT_EQ(icon.Get(), styles[0].Get());
  styles.clear();
  registry->resolveStyleMap("map", "missing", styles);
  EXPECT_TRUE(styles.empty());
}

TEST(SmartResourceManagerTest, StyleClassesCarryTheirTypeWordsAndKinds) {
  CZvSmartCardStyle card;
  CZvSmartIconStyle icon;
  CZvSmartLabelStyle label;
  CZvSmartDataStyle data;
  EXPECT_EQ(3, card.getStyleType());
  EXPECT_EQ(3, card.getSubType());
  EXPECT_EQ(1000, card.kind());
  EXPECT_EQ(4, icon.getStyleType());
  EXPECT_EQ(1002, icon.kind());
  EXPECT_EQ(5, label.getSubType());
  EXPECT_EQ(1001, label.kind());
  EXPECT_EQ(7, data.getStyleType());
  EXPECT_EQ(0xFFFFFFFFu, icon.m_nColor);
  EXPECT_EQ(kUnsetAnchor, label.m_dAnchorX);
  EXPECT_EQ(7, label.m_nWeight);
  EXPECT_TRUE(card.m_bOverlap[0]);
}

TEST(SmartTextResourceTest, HashesAreNeverZeroForText) {
  SmartTextResource empty;
  empty.setText("");
  EXPECT_EQ(0u, empty.hash());
  EXPECT_EQ(0, empty.length());
  const uint16_t units[] = {'a', 'b', 'c'};
  // The string hasher's steps by hand for "abc".
  uint32_t h = 0x9E3779B9u;
  h += 'a';
  h = h ^ (uint32_t{'b'} << 11) ^ (h << 16);
  h += h >> 11;
  h += 'c';
  h ^= h << 11;
  h += h >> 17;
  h ^= h << 3;
  h += h >> 5;
  h ^= h << 2;
  h += h >> 15;
  h ^= h << 10;
  EXPECT_EQ(h == 0 ? 0x80000000u : h, SmartTextHash(units, 3));
  for (const char* text : {"a", "ab", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\xff"}) {
    SmartTextResource resource;
    resource.setText(text);
    EXPECT_NE(0u, resource.hash()) << text;
  }
  SmartTextResource wide;
  wide.setText("\xf0\x9f\x98\x80");
  EXPECT_EQ(2, wide.length()) << "a character beyond 16 bits takes two units";
}

TEST(SmartTextResourceTest, LineWidthsFollowTheTextLength) {
  struct Case {
    const char* text;
    float width;
  };
  const Case cases[] = {{"1234567", 150.0f}, {"12345678", 90.0f}, {"123456789012345", 150.0f}};
  for (const Case& c : cases) {
    SmartTextResource resource;
    resource.setText(c.text);
    resource.setSize(20);
    resource.layout(0);
    EXPECT_FLOAT_EQ(c.width, resource.lineWidth()) << c.text;
  }
}

TEST(SmartTextResourceTest, StatesMoveThroughAddBuildAndLevelChanges) {
  auto resource = vitrel::MakeSmart<SmartTextResource>();
  resource->setText("name");
  resource->setSize(12);
  resource->setSizesByLevel({{10, 12, 16.7}});
  EXPECT_FALSE(resource->updateForLevel(11)) << "not built yet";
  SmartTextResourceSet set;
  EXPECT_TRUE(set.add(resource));
  EXPECT_TRUE(resource->isState(kTextStateBuilding));
  auto same = vitrel::MakeSmart<SmartTextResource>();
  same->setText("name");
  EXPECT_FALSE(set.add(same)) << "one resource per text";
  EXPECT_FALSE(set.add(resource)) << "not new any more";
  resource->build();
  EXPECT_TRUE(resource->isState(kTextStateBuilt));
  EXPECT_TRUE(resource->updateForLevel(11));
  EXPECT_EQ(16, resource->currentSize());
  EXPECT_TRUE(resource->isState(kTextStateNew));
  resource->toBuilding();
  resource->build();
  EXPECT_FALSE(resource->updateForLevel(12)) << "same size";
  EXPECT_TRUE(resource->updateForLevel(5)) << "back to the default";
  EXPECT_EQ(12, resource->currentSize());
  set.clear();
  EXPECT_EQ(0u, set.size());
}

}  // namespace
}  // namespace smartmap
