// The map-core pieces a view's framework starts: the plugins' services, the
// tile-cache sizes, the keep rules and the "preProcess" layout node.
#include "map_modules/config/zv_map_core_startup.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "map_base/core/config/map_config_builder.h"
#include "map_modules/config/zv_map_core_plugins.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace {

TEST(MapCorePluginsTest, RegisteredPluginsGetTheirServices) {
  vitrel::Framework render;
  render.GetStateMachine()->SetupEntries();
  maco::MapCorePluginRegistry plugins;
  maco::MapConfigBuilder builder(&render, true, &plugins);
  maco::RegisterMapCorePlugins(&builder);
  // The view's own scene types come from their modules; plain plugins here.
  for (const char* name : {"vmcross", "label", "overlay", "dynamic", "env"}) {
    // The smart pointer is a temporary that ends with this statement, so the plugin lives on
    // through the reference the registry takes.
    plugins.Register(&render, name, vitrel::MakeSmart<maco::MapCorePlugin>().Get());
  }
  vitrel::CreatorRegistry registry;
  maco::RegisterPluginServices(&registry, &render, plugins);
  maco::RegisterPluginServices(nullptr, &render, plugins);  // nothing
  // Ten built-in types and the five registered above make fifteen. The list serves for its size
  // and its names; the order is not compared here.
  const std::vector<std::string> expected = {"common",         "road",          "subway",  "standard", "poi",
                                             "indoor_parking", "senior_indoor", "dom",     "building", "custom",
                                             "vmcross",        "label",         "overlay", "dynamic",  "env"};
  EXPECT_EQ(expected.size(), plugins.Count());
  EXPECT_EQ(expected.size(), registry.Count());
  // A second registration keeps the creators there.
  maco::RegisterPluginServices(&registry, &render, plugins);
  EXPECT_EQ(expected.size(), registry.Count());
  // Service ids are distinct; unknown names have none.
  std::set<uint32_t> ids;
  // The set drops duplicates: two names sharing an id would leave 14 entries instead of 15.
  for (const std::string& name : expected) ids.insert(maco::GetPluginServiceId(name.c_str()));
  EXPECT_EQ(expected.size(), ids.size());
  // Zero is the answer for an unknown name, so no registered name may have it as its id.
  EXPECT_EQ(0u, ids.count(0));
  EXPECT_EQ(0u, maco::GetPluginServiceId("nothing"));
  // An interface a plugin does not offer gives null; nothing is registered
  // for the topography cache.
  EXPECT_FALSE(maco::GetPluginService<maco::MapCorePluginService>(&registry, "road", maco::kIndoorMapInterface));
  EXPECT_FALSE(maco::GetPluginService<maco::TileCache>(&registry, "common", maco::kTileCacheInterface));
  EXPECT_FALSE(maco::GetPluginService<maco::TileCache>(&registry, maco::kTopographyPlugin, maco::kTileCacheInterface));
  // The counterpart to the nulls above: the same interface id does give an object for a plugin
  // that offers it.
  EXPECT_TRUE(maco::GetPluginService<maco::TileCache>(&registry, "dom", maco::kTileCacheInterface));
}

// A plugin with an interface of its own (as the dynamic scene's plugin
// hands out its scene's interface).
class InterfacePlugin : public maco::MapCorePlugin {
 public:
  static constexpr uint32_t kOwnInterface = 0x51A00FFu;
  // The counter goes up before the id is tested, so refused requests count as well. That is how
  // the test sees whether the creator came here at all.
  vitrel::RefCounted* CreateInterface(uint32_t interfaceId) override {
    ++asked;
    if (interfaceId != kOwnInterface) return nullptr;
    // Detach gives up the smart pointer's reference without dropping it, so the object survives
    // the temporary and the caller has to release it.
    return vitrel::MakeSmart<maco::MapCorePluginService>("own").Detach();
  }
  int asked = 0;
};

TEST(MapCorePluginsTest, InterfacesTheCreatorDoesNotOfferGoToThePlugin) {
  vitrel::Framework render;
  struct Case {
    const char* plugin;
    uint32_t interfaceId;
    bool found;
    int asked;  // the plugin's count after the look-up
  };
  // Rows with the same plugin name share one plugin, so the expected counts add up down the table:
  // "dynamic" goes 1, then 2, the second time for a refused id. "road" stays at 0 for the tile
  // cache and reaches 1 with the last row. Reordering rows changes these numbers.
  const Case cases[] = {
      {"dynamic", InterfacePlugin::kOwnInterface, true, 1},
      {"dynamic", InterfacePlugin::kOwnInterface + 1, false, 2},
      // The creator's own answers come first: the plugin is not asked.
      {"common", maco::kServerAddressInterface, true, 0},
      {"road", maco::kTileCacheInterface, true, 0},
      {"road", InterfacePlugin::kOwnInterface, true, 1},
  };
  std::map<std::string, vitrel::SmartPtr<InterfacePlugin>> plugins;
  for (const Case& c : cases) {
    // For a new name the map adds an empty pointer, which is filled through this reference. The
    // plugin then stays for later rows, while the creator is made anew for every row.
    vitrel::SmartPtr<InterfacePlugin>& plugin = plugins[c.plugin];
    if (!plugin) plugin = vitrel::MakeSmart<InterfacePlugin>();
    maco::MapCorePluginCreator creator(&render, c.plugin, plugin.Get());
    vitrel::RefCounted* object = creator.Create(c.interfaceId);
    EXPECT_EQ(c.found, object != nullptr) << c.plugin << " " << c.interfaceId;
    // Create hands over a reference, so a found object would leak without this release.
    if (object != nullptr) object->Release();
    EXPECT_EQ(c.asked, plugin->asked) << c.plugin << " " << c.interfaceId;
  }
  maco::MapCorePluginCreator without(&render, "dynamic", nullptr);
  // With no plugin behind it, the creator has nobody to pass an unknown id to and must answer
  // null.
  EXPECT_EQ(nullptr, without.Create(InterfacePlugin::kOwnInterface));
}

TEST(TileCacheSizesTest, ScreenScaleAndFactorGiveTheCapacities) {
  struct Case {
    int32_t left, top, right, bottom;
    float scale, factor;
    int32_t tiles, capacity;
    uint32_t second;
    int32_t large;
  };
  // The rows fit this arithmetic: per side, size times scale divided by 256, rounded down, plus 2.
  // For 1080x1920 that is (4 + 2) * (7 + 2) = 54 tiles. The capacity is tiles times factor (54 *
  // 0.5 = 27), and the second road size is tiles times 6, whatever the factor. The large capacity
  // is 4 times the count at double scale, times the factor: 10 * 17 * 4 = 680. The shifted
  // rectangle shows that the size matters and not the position.
  const Case cases[] = {
      {0, 0, 1080, 1920, 1.0f, 1.0f, 54, 54, 324, 680},
      {0, 0, 1080, 1920, 1.0f, 0.5f, 54, 27, 324, 340},
      {0, 0, 1080, 1920, 2.0f, 1.0f, 170, 170, 1020, 2304},
      {100, 200, 1180, 2120, 1.0f, 1.0f, 54, 54, 324, 680},
      {0, 0, 0, 0, 1.0f, 1.0f, 4, 4, 24, 16},
      {0, 0, 255, 255, 1.0f, 1.5f, 4, 6, 24, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.right << "x" << c.bottom << " s=" << c.scale << " p=" << c.factor);
    maco::TileCacheSizes sizes = maco::ComputeTileCacheSizes(c.left, c.top, c.right, c.bottom, c.scale, c.factor);
    EXPECT_EQ(c.tiles, sizes.tiles);
    EXPECT_EQ(c.capacity, sizes.capacity);
    EXPECT_EQ(c.second, sizes.roadSecond);
    EXPECT_EQ(c.large, sizes.largeCapacity);
  }
  // Absurd scales saturate instead of overflowing.
  maco::TileCacheSizes huge = maco::ComputeTileCacheSizes(0, 0, 1080, 1920, 1e30f, 1.0f);
  EXPECT_LT(0, huge.tiles);
  maco::TileCacheSizes nan =
      maco::ComputeTileCacheSizes(0, 0, 1080, 1920, std::numeric_limits<float>::quiet_NaN(), 1.0f);
  // NaN ends at the same 4 tiles as the empty screen, which is (0 + 2) * (0 + 2).
  EXPECT_EQ(4, nan.tiles);
}

TEST(TileKeepRuleTest, RulesDecideByUseLimitAndIdleTime) {
  vitrel::Framework render;
  render.GetStateMachine()->SetupEntries();
  vitrel::StateMachine* states = render.GetStateMachine();
  using K = maco::TileKeepRuleKind;
  struct Case {
    K kind;
    // Signed, while the limit is unsigned. In the row with -1 the value turns into a huge unsigned
    // number, reaches the limit of 10 and is kept.
    int32_t used;
    uint32_t limit;
    int64_t lastUse;
    int64_t now;
    int32_t idleLimit;
    int32_t int18, int49, mapState;
    bool keep;
  };
  // With limit 10 the lower threshold is trunc(0.7 * 10) = 7. At 7 kind B keeps without looking at
  // the time; at 6 it needs the idle test, where 1000 - 500 = 500 exceeds 100. Kind A keeps at the
  // full limit of 10 and refuses 7 even after the same idle time. Kind C takes the idle test at 7
  // as well. The idle test fails when the last use is 0. The switch rows have a use count of 0, so
  // the switch alone decides them.
  const Case cases[] = {
      // limit 10, used 7: B at once, A no, C goes on to the idle test
      {K::kB, 7, 10, 0, 1000, 100, 0, 0, 0, true},
      {K::kA, 7, 10, 500, 1000, 100, 0, 0, 0, false},
      {K::kC, 7, 10, 500, 1000, 100, 0, 0, 0, true},   // idle 500 > 100
      {K::kC, 7, 10, 950, 1000, 100, 0, 0, 0, false},  // idle 50
      {K::kC, 7, 10, 1100, 1000, 99, 0, 0, 0, true},   // |now - last| counts
      {K::kA, 10, 10, 0, 0, 0, 0, 0, 0, true},
      {K::kB, 6, 10, 500, 1000, 100, 0, 0, 0, true},
      {K::kB, 6, 10, 0, 1000, 100, 0, 0, 0, false},    // never used at a time
      {K::kC, 0, 10, 500, 1000, 100, 0, 0, 0, false},  // never used
      {K::kB, 1, 1, 0, 0, 0, 0, 0, 0, true},           // trunc(0.7) = 0
      {K::kA, -1, 10, 0, 0, 0, 0, 0, 0, true},         // unsigned comparison
      // switches that keep everything
      {K::kA, 0, 10, 0, 0, 0, 1, 0, 0, true},
      {K::kC, 0, 10, 0, 0, 0, 0, 3, 0, true},
      {K::kA, 0, 10, 0, 0, 0, 0, 2, 0, false},
      {K::kB, 0, 10, 0, 0, 0, 0, 0, 4, true},
      {K::kB, 0, 10, 0, 0, 0, 0, 0, 15, true},
      {K::kC, 0, 10, 0, 0, 0, 0, 0, 22, true},
      {K::kA, 0, 10, 0, 0, 0, 0, 0, 24, true},
      {K::kA, 0, 10, 0, 0, 0, 0, 0, 23, false},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // Both states are written for every row, zeros included, because the framework is shared and a
    // switch left on by an earlier row would keep everything after it.
    states->SetInt(vitrel::kIntStateLowMemory, c.int18);
    states->SetInt(vitrel::kIntStateCacheMode, c.int49);
    veld::MapModeState mode;
    mode.mapState = c.mapState;
    maco::TileCacheEntry entry;
    entry.usedCount = c.used;
    entry.limit = c.limit;
    entry.lastUseTime = c.lastUse;
    EXPECT_EQ(c.keep, maco::TileKeepRuleDecide(c.kind, &entry, &render, mode, c.idleLimit, c.now));
  }
  veld::MapModeState mode;
  // A null entry is kept. The second call passes a null framework too, so neither pointer may be
  // dereferenced on this path.
  EXPECT_TRUE(maco::TileKeepRuleDecide(K::kA, nullptr, &render, mode, 0, 0));
  EXPECT_TRUE(maco::TileKeepRuleDecide(K::kB, nullptr, nullptr, mode, 0, 0));
}

// A layout node that counts its layout steps.
class StartupCountingNode : public vitrel::LayoutNode {
 public:
  // Does not call the base class, so the count stands for steps of this node alone and no child is
  // laid out through it.
  void DoLayout(vitrel::LayoutParameter*) override { ++layouts; }
  int layouts = 0;
};

TEST(PreProcessNodeTest, LaysOutItsChild264OnlyWhileParameter301IsOn) {
  vitrel::Framework render;
  render.GetStateMachine()->SetupEntries();
  ASSERT_TRUE(render.Init());
  // The factory returns a raw pointer of a more general type whose reference belongs to the
  // caller; Adopt takes that reference over without adding one. If the name were unknown or the
  // cast failed, the pointer would be null and the ASSERT below would stop the test.
  vitrel::SmartPtr<vitrel::LayoutNode> node = vitrel::SmartPtr<vitrel::LayoutNode>::Adopt(
      dynamic_cast<vitrel::LayoutNode*>(maco::CreateByClassName("preProcess")));
  ASSERT_NE(nullptr, dynamic_cast<CZvPreProcessNode*>(node.Get()));
  EXPECT_EQ(nullptr, maco::CreateByClassName("noSuchNode"));

  vitrel::SmartPtr<StartupCountingNode> target = vitrel::MakeSmart<StartupCountingNode>();
  target->SetId(264);
  vitrel::SmartPtr<StartupCountingNode> other = vitrel::MakeSmart<StartupCountingNode>();
  other->SetId(7);
  vitrel::SmartPtr<StartupCountingNode> deep = vitrel::MakeSmart<StartupCountingNode>();
  // Same id as the target but one level further down. Since its parent is added before the target,
  // a depth-first search through all descendants would meet this node first; its count of 0 shows
  // that only direct children are considered.
  deep->SetId(264);
  other->AddChild(deep.Get());
  node->AddChild(other.Get());
  node->AddChild(target.Get());

  vitrel::LayoutParameter lp(&render);
  node->Layout(&lp);
  EXPECT_EQ(0, target->layouts);
  // The one change between the two Layout calls, so the step counted below is due to this state.
  render.GetStateMachine()->SetBool(vitrel::kBoolStateSceneOption, true);
  node->Layout(&lp);
  EXPECT_EQ(1, target->layouts);
  EXPECT_EQ(0, other->layouts);
  EXPECT_EQ(0, deep->layouts);
  // A parameter without a framework offers no state machine to read the switch from. The node must
  // then do nothing, although the switch in render is still on, so the count stays at 1.
  vitrel::LayoutParameter bare(nullptr);
  node->Layout(&bare);
  EXPECT_EQ(1, target->layouts);
  render.Uninit();
}

}  // namespace
