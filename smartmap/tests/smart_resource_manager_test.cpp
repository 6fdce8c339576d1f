// The scene resource manager: merging into the view's cache and releasing,
// the style registry with its parent, the text resources and their hash.
#include "smartmap/smart_resource_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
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
  // "a" is in the view before the merge, so the manager neither replaces it nor counts it as
  // merged, and the release further down leaves it in place.
  view.AddAsyncData("a", viewA);
  auto manager = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  manager->setViewCache(&view);
  auto input = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  // reset() gives the input a style registry to hand over; a new manager starts with none.
  input->reset();
  input->AddResource("a", Resource("input a"));
  input->AddResource("b", Resource("input b"));
  input->AddResource("empty", nullptr);
  manager->merge(input);
  EXPECT_EQ(viewA.get(), view.GetAsyncDataRegistry().at("a").get()) << "the view keeps its own";
  ASSERT_EQ(1u, view.GetAsyncDataRegistry().count("b"));
  EXPECT_EQ(0u, view.GetAsyncDataRegistry().count("empty"));
  // The names listed here are the ones the release takes out of the view. Were "a" among them, the
  // view would lose its own resource.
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
  // `unbound` was given no view cache, so the resource stays with the input and is not lost.
  kept->AddResource("c", Resource("c"));
  unbound->merge(kept);
  EXPECT_EQ(1u, kept->resources().size()) << "nothing without the view's cache";
  // This manager does have a cache; the scene name, which does not match, is what stops the merge.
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
  // The two halves of a merge are separate: the registry is adopted at once, while the resources
  // stay in the input until a cache can take them.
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
  // Adding a style writes its key into the record: the 64-bit hash of the name, here 4 bytes long,
  // with a fixed seed.
  EXPECT_EQ(qtk::MurmurHash64B("icon", 4, 0xEE6B27EBull), icon->getKey());
  EXPECT_EQ(icon.Get(), registry->findStyleByName("icon").Get());
  EXPECT_FALSE(registry->findStyle(12345));
  EXPECT_TRUE(registry->findStyleMap(12345).empty());

  registry->setStyleMap("map", {{"normal", {SmartStyleKey("label"), 77, SmartStyleKey("icon")}}});
  // The whole map is replaced, not just its states added to: "normal" goes from three keys to one.
  // Its remaining key names a style of the parent, so resolving a map uses the same fallback as a
  // lookup by name.
  registry->setStyleMap("map", {{"normal", {SmartStyleKey("icon")}}, {"highlight", {SmartStyleKey("label")}}});
  std::vector<SmartStylePtr> styles;
  registry->resolveStyleMap("map", "normal", styles);
  ASSERT_EQ(1u, styles.size()) << "the second map of one id replaces the first";
  EXPECT_EQ(icon.Get(), styles[0].Get());
  styles.clear();
  // A state the map does not have gives no styles; "normal" is not used in its place.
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
  // Kinds do not follow the order of the style types: the icon has type 4 and kind 1002, the label
  // subtype 5 and kind 1001.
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
  // Zero is kept for empty text. A text whose hash works out to 0 gets 0x80000000 instead, as the
  // check for "abc" allows.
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
  // At size 20, 7 units give a width of 7.5 sizes, 7.5 × 20 = 150. With 8 units it drops to 4.5
  // sizes, 4.5 × 20 = 90, and 15 units are back at 7.5.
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
  // Levels from 10 up to and including 12 use size 16.7, which is cut to 16. Outside them the size
  // set above, 12, applies.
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
  // A change of size puts the resource back to new, since its layout was made for the old one; an
  // unchanged size returns false.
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

// Texts laid out by a glyph engine over the host fonts.
class SmartTextGlyphTest : public ::testing::Test {
 protected:
  static constexpr int32_t kEngineId = 7341;
  static void SetUpTestSuite() {
    // The font loader is registered before the engine is made. The engine is shared by the suite,
    // and the texts find it by its id, not through this pointer.
    platform::RegisterHostFontLoader();
    engine_ = new glyph::GlyphEngine(glyph::GlyphEngine::Param(), kEngineId);
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  static vitrel::SmartPtr<SmartTextResource> Text(const char* text, uint8_t size, float scale) {
    auto resource = vitrel::MakeSmart<SmartTextResource>();
    resource->setText(text);
    resource->setSize(size);
    resource->scale = scale;
    resource->setGlyphEngineId(kEngineId);
    return resource;
  }
  static glyph::GlyphEngine* engine_;
};
glyph::GlyphEngine* SmartTextGlyphTest::engine_ = nullptr;

TEST_F(SmartTextGlyphTest, LayoutMakesOneRunWithItsDrawRecord) {
  auto text = Text("Park Road", 20, 2.0f);
  text->colors[0] = 0xFF112233u;
  text->colors[1] = 0xFFFFFFFFu;
  text->outlineWidth = 1.5f;
  ASSERT_TRUE(text->layout(0));
  // A copy, so `record` stays valid when the second layout replaces the runs.
  std::vector<SmartTextRun> runs = text->runs();
  ASSERT_EQ(1u, runs.size());
  const SmartTextRunRecord& record = runs[0].record;
  EXPECT_FLOAT_EQ(glyph::GlyphCache::kMetricsBaseSize, record.baseSize);
  EXPECT_FLOAT_EQ(40.0f, record.size) << "scale times the current size";
  EXPECT_EQ(0xFF112233u, record.colors[0]);
  EXPECT_EQ(0xFFFFFFFFu, record.colors[1]);
  // The outline grows with the scale just as the size does: 1.5 × 2 = 3.
  EXPECT_FLOAT_EQ(3.0f, record.outlineWidth);
  EXPECT_FLOAT_EQ(0.5f, record.anchorX);
  EXPECT_FLOAT_EQ(0.5f, record.anchorY);
  EXPECT_GE(runs[0].span.glyphs.size(), 8u);
  EXPECT_GT(runs[0].span.w, 0.0f);
  EXPECT_LE(runs[0].span.w, text->lineWidth() + 1.0f) << "the run keeps to the line width";
  // A second layout replaces the runs instead of adding to them.
  ASSERT_TRUE(text->layout(0));
  EXPECT_EQ(1u, text->runCount());
}

TEST_F(SmartTextGlyphTest, LongTextsWrapWithinTheLineLimit) {
  struct Case {
    const char* text;
    size_t minLines;
  };
  // 7.5 sizes hold about a dozen glyphs; 8-14 unit texts wrap near half.
  const Case cases[] = {
      {"Riverside Garden Walk North Gate", 2},
      {"Lake View Hall", 2},
      {"a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t u v w x y z "
       "a b c d e f g h i j k l m n o p q r s t u v w x y z",
       kTextLineClamp},
  };
  for (const Case& c : cases) {
    auto text = Text(c.text, 16, 1.0f);
    ASSERT_TRUE(text->layout(0)) << c.text;
    std::vector<SmartTextRun> runs = text->runs();
    ASSERT_EQ(1u, runs.size()) << c.text;
    // For the last text the lower bound equals the limit, so it must give exactly kTextLineClamp
    // lines. "Lake View Hall" is 14 units, the longest that wraps near half.
    EXPECT_GE(runs[0].span.lines.size(), c.minLines) << c.text;
    EXPECT_LE(runs[0].span.lines.size(), static_cast<size_t>(kTextLineClamp)) << c.text;
  }
}

TEST_F(SmartTextGlyphTest, BuildMeasuresEveryGlyphAtTheBaseSize) {
  auto text = Text("Museum", 24, 1.0f);
  SmartTextResourceSet set;
  ASSERT_TRUE(set.add(text));
  ASSERT_TRUE(text->build());
  EXPECT_TRUE(text->isState(kTextStateBuilt));
  std::vector<SmartTextRun> runs = text->runs();
  ASSERT_EQ(1u, runs.size());
  const SmartTextRun& run = runs[0];
  ASSERT_EQ(run.span.glyphs.size(), run.baseMetrics.size());
  // The base metrics are measured at the base size, so the values laid out at 24 are scaled by
  // this ratio before comparing; 1.5 leaves room for small differences.
  const float ratio = glyph::GlyphCache::kMetricsBaseSize / 24.0f;
  for (size_t i = 0; i < run.baseMetrics.size(); ++i) {
    EXPECT_GT(run.baseMetrics[i].ad, 0.0f) << i;
    EXPECT_NEAR(run.span.glyphs[i].metrics.ad * ratio, run.baseMetrics[i].ad, 1.5f) << i;
  }
  // A level change lays the text out again at the new size.
  text->setSizesByLevel({{15, 16, 12.0}});
  ASSERT_TRUE(text->updateForLevel(15));
  // The set refuses a second resource for a text it still holds, so the waiting ones are cleared
  // before the text is added again.
  set.clearWaiting();
  ASSERT_TRUE(set.add(text)) << "a resource back at new is added again once handed off";
  ASSERT_TRUE(text->build());
  runs = text->runs();
  ASSERT_EQ(1u, runs.size());
  EXPECT_FLOAT_EQ(12.0f, runs[0].record.size);
}

TEST_F(SmartTextGlyphTest, WithoutAnEngineTheTextHasNoRunsAndBuildFails) {
  auto text = Text("Museum", 24, 1.0f);
  text->setGlyphEngineId(kEngineId + 1);
  EXPECT_FALSE(text->layout(0));
  EXPECT_EQ(0u, text->runCount());
  EXPECT_FLOAT_EQ(180.0f, text->lineWidth()) << "the line width is kept all the same";
  // build() reports the missing layout with false but still ends in the built state, so the state
  // alone does not tell whether there are runs.
  text->toBuilding();
  EXPECT_FALSE(text->build());
  EXPECT_TRUE(text->isState(kTextStateBuilt));
  // A styled text is not laid out by its build; an empty text has nothing to do.
  auto styled = Text("Museum", 24, 1.0f);
  // Writing 0 is enough to make the text styled, so an unstyled text holds some other value.
  styled->styleByte = 0;
  styled->toBuilding();
  EXPECT_FALSE(styled->build());
  EXPECT_EQ(0u, styled->runCount());
  auto empty = Text("", 24, 1.0f);
  EXPECT_TRUE(empty->layout(0));
  empty->toBuilding();
  EXPECT_TRUE(empty->build());
  EXPECT_TRUE(empty->isState(kTextStateBuilt));
}

}  // namespace
}  // namespace smartmap
