// The map-core start of a per-view framework: the configuration document
// (a file in the resource directory wins over the built-in text), the
// plugins' services and endpoints, the tile caches with their sizes and
// keep rules, and the "preProcess" layout node.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/network_service.h"
#include "map_modules/framework/config/zv_map_core_startup.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/framework/framework.h"
#include "render/framework/layout_parameter.h"
#include "render/base/state_machine.h"

namespace {

const char kStartupTestBuiltin[] = "<orvo_config><param type=\"7\" key=\"4\" value=\"512\"/></orvo_config>";

// Settings source backed by a map that the test fills. An absent key reads as an empty string,
// just like a setting stored empty.
class StartupTestSettings : public orvo_app::INetworkService {
 public:
  int32_t networkType() override { return 0; }
  void addListener(orvo_app::INetworkTypeListener*) override {}
  void removeListener(orvo_app::INetworkTypeListener*) override {}
  std::string getSetting(const std::string& key) override {
    auto found = values.find(key);
    return found != values.end() ? found->second : std::string();
  }
  std::map<std::string, std::string> values;
};

// Gives each test its own temporary directory, render framework and start parameter. The map
// framework is not made in SetUp: a test calls Make and can then change settings, viewport or
// pairs before Create and InitMapCore run.
class MapCoreStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/fw_startup_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    start_.engineId = 12;
  }
  void TearDown() override {
    // The map framework was handed a raw pointer to the render framework, so it has to go first.
    framework_.reset();
    render_.reset();
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(0, system(command.c_str()));
  }

  // The fixture keeps ownership. The new object is built before reset drops the old one, so the
  // looping tests reset framework_ at the end of a round and two never overlap.
  CZvOrvoFramework* Make() {
    framework_.reset(new CZvOrvoFramework(start_, dir_, render_.get(), nullptr));
    return framework_.get();
  }
  void WriteConfig(const std::string& text) {
    // Binary mode keeps the newlines as written, since the document read back is compared with the
    // text character by character.
    std::ofstream out(dir_ + "/orvo_config.xml", std::ios::binary);
    out << text;
  }
  vitrel::CreatorRegistry* services() { return framework_->GetUserServices()->serviceRegistry.get(); }
  vitrel::SmartPtr<maco::MapCorePluginService> Service(const char* plugin, uint32_t interfaceId) {
    return maco::GetPluginService<maco::MapCorePluginService>(services(), plugin, interfaceId);
  }
  vitrel::SmartPtr<maco::TileCache> Cache(const char* plugin) {
    return maco::GetPluginService<maco::TileCache>(services(), plugin, maco::kTileCacheInterface);
  }

  std::string dir_;
  std::unique_ptr<vitrel::Framework> render_;
  CZvFrameworkStartParam start_;
  std::unique_ptr<CZvOrvoFramework> framework_;
};

TEST_F(MapCoreStartupTest, ConfigurationFileWinsOverTheBuiltInDocument) {
  const std::string fileDocument = "<?xml version=\"1.0\"?>\n<!-- view --><orvo_config>\n"
                                   "  <param type=\"7\" key=\"4\" value=\"1024\"/>\n"
                                   "  <param type=\"3\" key=\"9\" value=\"-2\"/>\n</orvo_config>\n";
  enum Kind { kNone, kEmpty, kFile, kDirectory };
  struct Case {
    Kind kind;
    int32_t textureSize;
  };
  // Only a file with content wins. A missing path, an empty file and a directory of that name all
  // fall back to the built-in 512.
  const Case cases[] = {{kNone, 512}, {kEmpty, 512}, {kFile, 1024}, {kDirectory, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string path = dir_ + "/orvo_config.xml";
    // Clears what the previous round left. unlink removes a file and rmdir an empty directory; the
    // call that does not fit simply fails, and its result is ignored.
    unlink(path.c_str());
    rmdir(path.c_str());
    if (c.kind == kEmpty) WriteConfig("");
    if (c.kind == kFile) WriteConfig(fileDocument);
    if (c.kind == kDirectory) {
      ASSERT_EQ(0, mkdir(path.c_str(), 0700));
    }

    CZvOrvoFramework* fw = Make();
    EXPECT_EQ(dir_, fw->GetUserServices()->innerEnv.GetResourceDirectory());
    fw->Create();
    fw->InitMapCore(kStartupTestBuiltin);
    int32_t value = 0;
    EXPECT_TRUE(fw->GetConfigInt(7, 4, &value));
    EXPECT_EQ(c.textureSize, value);
    // A hit on this key can only come from the file, as the built-in text has no such parameter.
    EXPECT_EQ(c.kind == kFile, fw->GetConfigInt(3, 9, &value));
    EXPECT_EQ(c.kind == kFile ? fileDocument : std::string(kStartupTestBuiltin), fw->GetConfigDocument());
    EXPECT_TRUE(render_->GetStateMachine()->GetBool(vitrel::kBoolStateConfigFlag));
    framework_.reset();
    rmdir(path.c_str());
  }
}

// Parse result and flag are separate answers. A well-formed document with a bad number, such as
// the key x or 99999999999, which exceeds the 32-bit limit 2147483647, still parses but loses the
// parameter and clears the flag. The root name must match in full: orvo_configs is refused.
TEST(MapConfigParserTest, FlagFollowsTheDocument) {
  struct Case {
    const char* text;
    bool parsed;
    bool flag;
    size_t params;
  };
  const Case cases[] = {
      {"<orvo_config/>", true, true, 0},
      {"<orvo_config><param type=\"1\" key=\"2\" value=\"3\"/></orvo_config>", true, true, 1},
      {"<orvo_config><param type=\"1\" key=\"x\" value=\"3\"/></orvo_config>", true, false, 0},
      {"<orvo_config><param type=\"1\" key=\"2\" value=\"99999999999\"/></orvo_config>", true, false, 0},
      {"<orvo_config><param type=\"1\" key=\"2\" value=\"3\"/>", false, false, 0},
      {"<other_config/>", false, false, 0},
      {"<orvo_configs/>", false, false, 0},
      {"", false, false, 0},
      {"<?xml version=\"1.0\"", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    maco::MapConfigBuilder builder(nullptr, 1);
    // Starts from true so that a false afterwards proves Parse cleared it.
    builder.SetFlag(true);
    EXPECT_EQ(c.parsed, maco::MapConfigParser::Parse(&builder, c.text));
    EXPECT_EQ(c.flag, builder.GetFlag());
    EXPECT_EQ(c.params, builder.Params().size());
  }
}

TEST_F(MapCoreStartupTest, PluginsAreRegisteredInOrderWithTheirServices) {
  maco::MapConfigBuilder builder(render_.get(), 1);
  vitrel::CreatorRegistry registry;
  builder.SetServiceRegistry(&registry);
  maco::RegisterMapCorePlugins(&builder);
  RegisterOrvoMapCorePlugins(&builder);
  const std::vector<std::string> expected = {"common", "road",     "subway", "standard", "poi",
                                             "indoor_parking", "senior_indoor", "dom", "building", "custom",
                                             "vmcross", "label", "overlay", "dynamic", "env"};
  EXPECT_EQ(expected, builder.GetPluginNames());
  EXPECT_EQ(expected.size(), registry.Count());
  // Service ids are distinct; unknown names have none.
  std::set<uint32_t> ids;
  // A set drops duplicates, so 15 names giving 15 entries means no two plugins share an id. Zero
  // is the answer for unknown names and must not be among them.
  for (const std::string& name : expected) ids.insert(maco::GetPluginServiceId(name.c_str()));
  EXPECT_EQ(expected.size(), ids.size());
  EXPECT_EQ(0u, ids.count(0));
  EXPECT_EQ(0u, maco::GetPluginServiceId("nothing"));
  // An interface a plugin does not offer gives null; nothing is registered
  // for the topography cache.
  EXPECT_FALSE(maco::GetPluginService<maco::MapCorePluginService>(&registry, "road", maco::kIndoorMapInterface));
  EXPECT_FALSE(maco::GetPluginService<maco::TileCache>(&registry, "common", maco::kTileCacheInterface));
  EXPECT_FALSE(maco::GetPluginService<maco::TileCache>(&registry, maco::kTopographyPlugin, maco::kTileCacheInterface));
  EXPECT_TRUE(maco::GetPluginService<maco::TileCache>(&registry, "dom", maco::kTileCacheInterface));
}

// Runs once with an address that lacks the final slash and once with none. The first is stored
// with the slash added; an empty setting stays empty and does not become a lone slash.
TEST_F(MapCoreStartupTest, ServerEndpointsReachThePlugins) {
  for (const char* base : {"https://ozk.test/api", ""}) {
    SCOPED_TRACE(base);
    CZvOrvoFramework* fw = Make();
    // Lives for one round only, while the environment keeps a plain pointer to it, so framework_
    // has to be reset before the round ends.
    StartupTestSettings settings;
    settings.values["ozk.m5"] = base;
    fw->GetUserServices()->innerEnv.InitWithSettings(&settings, dir_);
    fw->Create();
    fw->InitMapCore(CZvOrvoFramework::GetBuiltinMapConfig());
    const std::string stored = base[0] != '\0' ? std::string(base) + "/" : std::string();
    vitrel::SmartPtr<maco::MapCorePluginService> indoor = Service("senior_indoor", maco::kIndoorMapInterface);
    ASSERT_TRUE(indoor);
    // The two lists treat an empty address differently: there is no auth entry at all, whereas the
    // server list further down still holds one entry, the empty string.
    if (stored.empty()) {
      EXPECT_TRUE(indoor->GetAuthUrls().empty());
    } else {
      EXPECT_EQ(std::vector<std::string>{stored + "ws/transfer/auth/map/indoor_maps"}, indoor->GetAuthUrls());
    }
    EXPECT_TRUE(indoor->GetServerUrls().empty());
    for (const char* plugin : {"common", "indoor_parking"}) {
      vitrel::SmartPtr<maco::MapCorePluginService> server = Service(plugin, maco::kServerAddressInterface);
      ASSERT_TRUE(server);
      EXPECT_EQ(std::vector<std::string>{stored}, server->GetServerUrls()) << plugin;
    }
    framework_.reset();
  }
}

TEST_F(MapCoreStartupTest, ServiceSlotsAndIntegerPairs) {
  CZvOrvoFramework* fw = Make();
  CZvUserParamServices* services = fw->GetUserServices();
  // Set ahead of InitMapCore so that the common plugin gets them. It reports each pair with its
  // members swapped: {-5, 6} comes back as {6, -5}.
  services->intPairs = {{1, 2}, {3, 4}, {-5, 6}};
  fw->Create();
  fw->InitMapCore(CZvOrvoFramework::GetBuiltinMapConfig());
  vitrel::SmartPtr<maco::MapCorePluginService> common = Service("common", maco::kPairRegistrationInterface);
  ASSERT_TRUE(common);
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {4, 3}, {6, -5}}), common->GetPairs());

  EXPECT_EQ(Service("senior_indoor", maco::kIndoorMapInterface).Get(), services->serviceSlots[kFwSlotIndoorMap].Get());
  EXPECT_EQ(Service("indoor_parking", maco::kIndoorMapInterface).Get(),
            services->serviceSlots[kFwSlotIndoorParking].Get());
  EXPECT_EQ(nullptr, services->serviceSlots[kFwSlotThird].Get());
  EXPECT_EQ(Service("vmcross", maco::kVmcrossInterface).Get(), services->serviceSlots[kFwSlotVmcross].Get());
  // Two null pointers would also pass the comparison above, so this proves the slot is filled.
  EXPECT_NE(nullptr, services->serviceSlots[kFwSlotVmcross].Get());
  for (int32_t slot = 4; slot < kFwServiceSlots; ++slot) EXPECT_EQ(nullptr, services->serviceSlots[slot].Get());
  EXPECT_EQ(fw, fw->GetLabelControler()->GetBoundFramework());

  // Destroy empties the slots, but the services object belongs to the framework, which still
  // exists, so it can be read afterwards.
  fw->Destroy();
  for (int32_t slot = 0; slot < kFwServiceSlots; ++slot) EXPECT_EQ(nullptr, services->serviceSlots[slot].Get());
}

// The expected tiles fit (width / 256 + 2) * (height / 256 + 2) with whole-number division after
// scaling: 1080 by 1920 gives 6 * 9 = 54, and an empty screen still gives 2 * 2 = 4. The second
// capacity is six times the tiles. The factor changes only the capacity and the large capacity:
// 0.5 turns 54 into 27 and 680 into 340. The rectangle's offset does not count.
TEST(TileCacheSizesTest, ScreenScaleAndFactorGiveTheCapacities) {
  struct Case {
    int32_t left, top, right, bottom;
    float scale, factor;
    int32_t tiles, capacity;
    uint32_t second;
    int32_t large;
  };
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
  // NaN falls back to the minimum of 4 tiles, the same as an empty screen.
  maco::TileCacheSizes nan = maco::ComputeTileCacheSizes(0, 0, 1080, 1920, std::numeric_limits<float>::quiet_NaN(), 1.0f);
  EXPECT_EQ(4, nan.tiles);
}

TEST_F(MapCoreStartupTest, TileCachesOfA1080x1920Screen) {
  render_->GetStateMachine()->SetFloat(vitrel::kFloatStateCacheFactor, 1.0f);
  CZvOrvoFramework* fw = Make();
  fw->GetUserParameter()->getCameraControlSet()->mapCamera()->setViewport(0, 0, 1080, 1920, 1.0f);
  fw->Create();
  fw->InitMapCore(CZvOrvoFramework::GetBuiltinMapConfig());

  struct Expect {
    const char* plugin;
    int32_t capacity;
    uint32_t second;
    std::vector<int32_t> ruleTypes;
  };
  const Expect expected[] = {{"road", 54, 324, {2, 5}},  {"subway", 54, 0, {38}}, {"building", 54, 0, {19}},
                             {"standard", 54, 0, {1}},   {"poi", 54, 0, {}},      {"dom", 680, 0, {maco::kKeepRuleAnyType}}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.plugin);
    vitrel::SmartPtr<maco::TileCache> cache = Cache(e.plugin);
    ASSERT_TRUE(cache);
    EXPECT_EQ(e.capacity, cache->GetCapacity());
    EXPECT_EQ(e.second, cache->GetSecondCapacity());
    EXPECT_EQ(e.ruleTypes, cache->GetKeepRuleTypes());
  }

  // The installed rules read this view: building's rule B keeps an entry at
  // 0.7 of its limit, road's rule A does not; while the map state is 22
  // every rule keeps every entry.
  maco::TileCacheEntry entry;
  entry.usedCount = 7;
  entry.limit = 10;
  EXPECT_TRUE(Cache("building")->ShouldKeep(&entry, 19));
  EXPECT_FALSE(Cache("building")->ShouldKeep(&entry, 2));  // no rule for that type
  EXPECT_FALSE(Cache("road")->ShouldKeep(&entry, 2));
  EXPECT_FALSE(Cache("dom")->ShouldKeep(&entry, 77));
  veld::MapModeState state;
  // Set after the rules were installed: the same caches now answer differently, so the rules look
  // up the state at each call.
  state.state = 22;
  fw->UpdateMapModeState(state);
  EXPECT_TRUE(Cache("road")->ShouldKeep(&entry, 5));
  EXPECT_TRUE(Cache("dom")->ShouldKeep(&entry, 77));
  EXPECT_FALSE(Cache("poi")->ShouldKeep(&entry, 1));  // no rules at all
}

// Calls the decision function directly, without caches. Rule A keeps at used >= limit and has no
// idle test; rule B keeps from the truncated 0.7 of the limit or, below it, after a long enough
// idle time; rule C at 7 of 10 depends on the idle time.
TEST(TileKeepRuleTest, RulesDecideByUseLimitAndIdleTime) {
  vitrel::Framework render;
  render.GetStateMachine()->SetupEntries();
  vitrel::StateMachine* states = render.GetStateMachine();
  using K = maco::TileKeepRuleKind;
  struct Case {
    K kind;
    int32_t used;
    uint32_t limit;
    int64_t lastUse;
    int64_t now;
    int32_t idleLimit;
    int32_t int18, int49, mapState;
    bool keep;
  };
  // The idle gap counts without sign: last use 1100 and now 1000 give 100, which exceeds 99. A
  // used count of -1 reads as 4294967295 when unsigned and so passes a limit of 10.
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
    // Both switches are written in every round, zeros too, so no row inherits a value from the one
    // before.
    states->SetInt(vitrel::kIntStateLowMemory, c.int18);
    states->SetInt(vitrel::kIntStateCacheMode, c.int49);
    veld::MapModeState mode;
    mode.state = c.mapState;
    maco::TileCacheEntry entry;
    entry.usedCount = c.used;
    entry.limit = c.limit;
    entry.lastUseTime = c.lastUse;
    EXPECT_EQ(c.keep, maco::TileKeepRuleDecide(c.kind, &entry, &render, mode, c.idleLimit, c.now));
  }
  veld::MapModeState mode;
  // With no entry there is nothing to judge and the answer is to keep, whether or not a framework
  // is given.
  EXPECT_TRUE(maco::TileKeepRuleDecide(K::kA, nullptr, &render, mode, 0, 0));
  EXPECT_TRUE(maco::TileKeepRuleDecide(K::kB, nullptr, nullptr, mode, 0, 0));
}

// A layout node that counts its layout steps.
class StartupCountingNode : public vitrel::LayoutNode {
 public:
  void DoLayout(vitrel::LayoutParameter*) override { ++layouts; }
  int layouts = 0;
};

// Only a direct child with id 264 is laid out, and only while the scene option is on. The node
// nested in the child with id 7 also has id 264 and checks that the search does not go deeper.
TEST(PreProcessNodeTest, LaysOutItsChild264OnlyWhileParameter301IsOn) {
  vitrel::Framework render;
  render.GetStateMachine()->SetupEntries();
  ASSERT_TRUE(render.Init());
  vitrel::SmartPtr<vitrel::LayoutNode> node =
      vitrel::SmartPtr<vitrel::LayoutNode>::Adopt(maco::CreateLayoutNode("preProcess"));
  ASSERT_NE(nullptr, dynamic_cast<CZvPreProcessNode*>(node.Get()));
  EXPECT_EQ(nullptr, maco::CreateLayoutNode("noSuchNode"));

  vitrel::SmartPtr<StartupCountingNode> target = vitrel::MakeSmart<StartupCountingNode>();
  target->SetId(264);
  vitrel::SmartPtr<StartupCountingNode> other = vitrel::MakeSmart<StartupCountingNode>();
  other->SetId(7);
  vitrel::SmartPtr<StartupCountingNode> deep = vitrel::MakeSmart<StartupCountingNode>();
  deep->SetId(264);
  other->AddChild(deep.Get());
  node->AddChild(other.Get());
  node->AddChild(target.Get());

  vitrel::LayoutParameter lp(&render);
  node->Layout(&lp);
  EXPECT_EQ(0, target->layouts);
  render.GetStateMachine()->SetBool(vitrel::kBoolStateSceneOption, true);
  node->Layout(&lp);
  EXPECT_EQ(1, target->layouts);
  EXPECT_EQ(0, other->layouts);
  EXPECT_EQ(0, deep->layouts);
  // Without a framework there is no state to ask, so nothing is laid out and the count stays at 1.
  vitrel::LayoutParameter bare(nullptr);
  node->Layout(&bare);
  EXPECT_EQ(1, target->layouts);
  render.Uninit();
}

}  // namespace
