// Custom styles, built-in reloads and style requirements of the style
// service, against a fake view.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "style/service/orvo_srv_style_base.h"
#include "style/service/style_resource_utils.h"
#include "style/service/tests/fake_style_host.h"

namespace {

using style_test::FakeStyleHost;
using style_test::TestStyleService;

// The fake view with a first frame, material data and a task proxy.
class RequireStyleHost : public FakeStyleHost {
 public:
  bool IsFirstFrameDone() const override { return firstFrameDone; }
  // Only logs the call. It does not add to materialLoaded, so a prepared material still counts as
  // not loaded until a test inserts the pair itself.
  void PrepareMaterial(uint16_t key, uint8_t state, uint32_t) override {
    calls.push_back("prepare " + std::to_string(key) + " " + std::to_string(state));
  }
  bool IsMaterialLoaded(uint16_t key, uint8_t state) const override { return materialLoaded.count({key, state}) != 0; }
  // The task is logged before the answer is given, so Count also sees tasks that were refused
  // because taskProxyRunning is false.
  bool AddStyleLoadTask(int32_t styleType, int32_t key, uint8_t flag) override {
    calls.push_back("task " + std::to_string(styleType) + " " + std::to_string(key) + " " + std::to_string(flag));
    return taskProxyRunning;
  }
  // Logs the length but not the bytes, so tests recognise the content by its decoded size: "custom
  // day_s_25" gives n15 and "custom style_material_25" gives n24.
  bool SetCustomStyleData(const uint8_t*, int32_t length, int32_t styleType, uint16_t key, uint64_t version, uint32_t,
                          bool customTheme) override {
    calls.push_back("custom " + std::to_string(styleType) + " key " + std::to_string(key) + " v" +
                    std::to_string(version) + " n" + std::to_string(length) + " theme " + std::to_string(customTheme));
    return true;
  }
  void ResetMaterialGroupVersion(uint16_t key) override { calls.push_back("group0 " + std::to_string(key)); }
  bool firstFrameDone = false;
  bool taskProxyRunning = true;
  std::set<std::pair<uint16_t, uint8_t>> materialLoaded;
};

// Fields not set here keep the defaults of RequireStyleParam; tests that need byState, custom,
// nameComplete or taskFlag set them on the result.
maco::RequireStyleParam RequireParam(int32_t styleType, int32_t key, const std::string& name, bool immediate = false) {
  maco::RequireStyleParam param;
  param.styleType = styleType;
  param.key = key;
  param.name = name;
  param.immediate = immediate;
  return param;
}

// Gives each test a service with twelve built-in files of version 120 and deferral switched on, so
// that requirements are held until firstFrameDone is set.
class RequireStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> listed;
    for (const char* name : {"a_25", "b_25", "c_25", "d_25", "e_25", "f_25", "land_s_25", "land_sl_25", "grp_25",
                             "style_0_25", "style_rule_25", "style_material_25"}) {
      // The listed file name carries the version: "a_25" is stored as "a_25_120.data", while posts
      // are checked against the hash of "a_25" alone.
      listed.push_back(std::string(name) + "_120.data");
      host.AddCompressed(std::string(name) + "_120.data", std::string("bytes of ") + name);
    }
    host.SetIconList(listed);
    // A fatal failure here keeps the test body from running, so a list that was not read does not
    // show up as missing posts.
    ASSERT_EQ(12, service.GetStyleIconsList());
    host.bools[style_service::kParamDeferStyleRequirements] = true;
  }
  // (scene, type, name hash) of every post.
  std::vector<std::tuple<int32_t, int32_t, uint32_t>> Posted() const {
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> out;
    for (const auto& p : host.posts) out.emplace_back(p.sceneId, p.styleType, p.nameHash);
    return out;
  }
  // The parameter object ends with this call, so a requirement that is held for later must not
  // refer to it.
  void Require(int32_t styleType, int32_t key, const std::string& name, bool immediate = false) {
    const maco::RequireStyleParam param = RequireParam(styleType, key, name, immediate);
    service.GetCustomStyles().RequireStyleData(&param, false);
  }
  // Builds the expected tuple from the full style name including "_25"; the name passed to Require
  // lacks that ending.
  static std::tuple<int32_t, int32_t, uint32_t> Post(int32_t scene, int32_t type, const char* name) {
    return std::make_tuple(scene, type, style_service::Djb2Hash(name));
  }

  // The host is declared before the service, which receives its address: members are built in this
  // order and destroyed in reverse, so the host outlives the service.
  RequireStyleHost host;
  TestStyleService service{&host};
};

// Checks the order in which held requirements are served. Key -1 has to come before 0 and 7;
// compared as an unsigned number it would come last.
TEST_F(RequireStyleTest, HeldUntilFirstFrameThenServedByStyleTypeThenSignedKey) {
  Require(5, 1, "a");
  Require(2, 7, "b");
  Require(2, -1, "c");
  Require(2, 0, "d");
  // The same pair again replaces the earlier requirement.
  Require(5, 1, "e");
  // Five requirements were made, but the pair (5, 1) occurs twice, which leaves (5, 1), (2, 7),
  // (2, -1) and (2, 0).
  EXPECT_EQ(4u, service.GetCustomStyles().DeferredRequirementCount());
  // An immediate requirement is served before the first frame.
  Require(9, 0, "f", true);
  // In the posted record the requirement's style type appears as the scene id and its key as the
  // style type, hence scene 9 and type 0.
  ASSERT_EQ((std::vector<std::tuple<int32_t, int32_t, uint32_t>>{Post(9, 0, "f_25")}), Posted());

  // Before the first frame a flush keeps them.
  service.GetCustomStyles().FlushDeferredRequirements();
  // The one post is still the immediate requirement from above.
  EXPECT_EQ(1u, host.posts.size());
  EXPECT_EQ(4u, service.GetCustomStyles().DeferredRequirementCount());

  host.firstFrameDone = true;
  // Cleared so that the first and last entries below belong to this flush.
  host.calls.clear();
  service.GetCustomStyles().FlushDeferredRequirements();
  // The pair (5, 1) posts "e_25", the name of the later requirement, and "a_25" does not appear.
  EXPECT_EQ((std::vector<std::tuple<int32_t, int32_t, uint32_t>>{
                Post(9, 0, "f_25"), Post(2, -1, "c_25"), Post(2, 0, "d_25"), Post(2, 7, "b_25"), Post(5, 1, "e_25")}),
            Posted());
  EXPECT_EQ(0u, service.GetCustomStyles().DeferredRequirementCount());
  // Style load tasks wait while the held requirements are served.
  ASSERT_GE(host.calls.size(), 2u);
  EXPECT_EQ("stop 4", host.calls.front());
  EXPECT_EQ("accept 4", host.calls.back());
  // After the first frame requirements are served at once.
  Require(5, 1, "a");
  // One immediate post, four from the flush and this one make six.
  EXPECT_EQ(6u, host.posts.size());
}

// Holding a requirement takes three conditions together: the parameter on, the main map, and no
// first frame yet. Each case breaks exactly one of them, so a condition that is ignored shows up
// under its own trace name.
TEST_F(RequireStyleTest, ServedAtOnceWhenNotDeferred) {
  struct Case {
    const char* name;
    bool param319;
    bool mainMap;
    bool firstFrameDone;
  };
  for (const Case& c : {Case{"parameter off", false, true, false}, Case{"not the main map", true, false, false},
                        Case{"first frame done", true, true, true}}) {
    SCOPED_TRACE(c.name);
    // The cases share one host and service, so posts of the previous case must go before the count
    // is checked.
    host.posts.clear();
    host.bools[style_service::kParamDeferStyleRequirements] = c.param319;
    host.mainMap = c.mainMap;
    host.firstFrameDone = c.firstFrameDone;
    Require(5, 1, "a");
    EXPECT_EQ(1u, host.posts.size());
    EXPECT_EQ(0u, service.GetCustomStyles().DeferredRequirementCount());
  }
}

// A requirement bound to the state carries no name; the style comes from the skin entry. The base
// style is not in the cache and is posted with bytes, while its light style is cached and is
// posted as a key only.
TEST_F(RequireStyleTest, StateBoundLandStylePostsCachedLightWithoutBytes) {
  host.firstFrameDone = true;
  host.bools[style_service::kParamLightStylesActive] = true;
  host.cacheEnabled = true;
  service.AddEntry(0, 1, 22, "land");
  // The cache key holds the style type from bit 32, the mode from bit 16, the time from bit 8 and
  // the state below. Type 2, mode 0, time 1, state 22 gives 0x200000116; the base style differs
  // only in type 5.
  const uint64_t lightKey = (2ull << 32) | (1u << 8) | 22u;
  host.cache[lightKey] = 0;
  maco::RequireStyleParam param = RequireParam(15, 1, "");
  param.byState = true;
  service.GetCustomStyles().RequireStyleData(&param, false);
  ASSERT_EQ(2u, host.posts.size());
  EXPECT_EQ(Post(15, 1, "land_s_25"), Posted()[0]);
  EXPECT_EQ((5ull << 32) | (1u << 8) | 22u, host.posts[0].cacheKey);
  EXPECT_FALSE(host.posts[0].data.empty());
  // The light style goes to the same scene as the base but under type 14 instead of the required
  // key 1.
  EXPECT_EQ(Post(15, 14, "land_sl_25"), Posted()[1]);
  EXPECT_EQ(1, host.posts[1].fromCache);
  EXPECT_TRUE(host.posts[1].data.empty());
  EXPECT_EQ(lightKey, host.posts[1].cacheKey);

  // Without the light styles only the base is posted; a missing file posts
  // nothing.
  host.posts.clear();
  host.bools[style_service::kParamLightStylesActive] = false;
  service.GetCustomStyles().RequireStyleData(&param, false);
  EXPECT_EQ(1u, host.posts.size());
  host.posts.clear();
  // "absent" is in neither the icon list nor the host files, so the load fails and no empty record
  // may be posted.
  Require(0, 3, "absent");
  EXPECT_TRUE(host.posts.empty());
}

// Without a name there is nothing to load directly, so the requirement becomes a task. The second
// call is refused by the proxy, and even then the service must not fall back to posting a built-in
// style.
TEST_F(RequireStyleTest, CustomRequirementWithoutNameGoesToAStyleLoadTask) {
  host.firstFrameDone = true;
  maco::RequireStyleParam param = RequireParam(5, 7, "");
  param.custom = true;
  param.taskFlag = 1;
  service.GetCustomStyles().RequireStyleData(&param, false);
  host.taskProxyRunning = false;
  service.GetCustomStyles().RequireStyleData(&param, false);
  EXPECT_EQ(2, host.Count("task 5 7 1"));
  EXPECT_TRUE(host.posts.empty());
}

TEST_F(RequireStyleTest, BuiltinReloadsPostOnlyANewVersion) {
  struct Case {
    const char* name;
    // The lambdas below capture nothing, which is what lets them convert to this plain function
    // pointer.
    bool (*reload)(TestStyleService&);
    int32_t styleType;
  };
  const Case cases[] = {
      {"style_0_25", [](TestStyleService& s) { return s.ReloadBaseStyle(); }, 4},
      {"style_rule_25", [](TestStyleService& s) { return s.ReloadStyleRule(); }, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.posts.clear();
    // 120 is the version in the listed file names, so the reload finds nothing new and returns
    // false.
    host.versions[c.styleType] = 120;
    EXPECT_FALSE(c.reload(service));
    EXPECT_TRUE(host.posts.empty());
    // With another version in the table the same file counts as new; after the post the table must
    // hold 120 again.
    host.versions[c.styleType] = 1;
    EXPECT_TRUE(c.reload(service));
    ASSERT_EQ(1u, host.posts.size());
    EXPECT_EQ(Post(0, c.styleType, c.name), Posted()[0]);
    EXPECT_EQ(120u, host.versions[c.styleType]);
  }
}

TEST_F(RequireStyleTest, MaterialReloadSkipsWhatIsLoadedForTheThemeState) {
  // Deciding the runtime theme state loads the material of that state.
  service.SetRuntimeThemeState(false, false);
  const uint8_t state = service.GetThemeState().GetRuntimeState();
  ASSERT_EQ(0, state);
  ASSERT_EQ(1u, host.posts.size());
  EXPECT_EQ(0u, host.posts[0].nameHash);  // from the default theme
  EXPECT_EQ(13, host.posts[0].styleType);
  EXPECT_EQ(120u, host.versions[13]);
  // Marks key 0 as loaded for the theme state by hand, which the reload below asks the host about.
  host.materialLoaded.insert({0, state});
  // Loaded for this state: nothing loaded, true.
  EXPECT_TRUE(service.ReloadStyleMaterial(false));
  EXPECT_EQ(1u, host.posts.size());
  // Forced: loaded again.
  EXPECT_TRUE(service.ReloadStyleMaterial(true));
  EXPECT_EQ(2u, host.posts.size());
  // Three prepares stand against two posts, so a prepare alone does not prove that the material
  // was loaded again.
  EXPECT_EQ(3, host.Count("prepare 0 " + std::to_string(state)));
}

}  // namespace

namespace {

// Custom styles of key 7 from the cloud cache of bundle 107.
class CustomStyleKeyTest : public RequireStyleTest {
 protected:
  void SetUp() override {
    // This override replaces the base fixture's SetUp, so the icon list and the deferral parameter
    // are set only through this explicit call.
    RequireStyleTest::SetUp();
    service.SetCloudResOperator(&cloud);
    service.SetRuntimeThemeState(false, false);
    service.AddEntry(1, 0, 0, "day");
    // The custom styles are looked up for the last mode state, so one has to exist; mode 1 matches
    // both the "day" entry and the configuration below.
    host.hasLast = true;
    host.last.mapMode = 1;
    for (const char* name : {"style_material_25", "day_s_25", "day_sl_25"}) {
      // The key uses "f_standard", the fake host's current theme id; under another theme id the
      // cloud would find nothing.
      cloud.items[{"f_standard", name}] = style_test::Deflate(std::string("custom ") + name);
    }
    cloud.items[{"f_standard", "cfg_25"}] =
        style_test::Deflate(R"({"data":[{"mapmode":1,"maptime":0,"mapstate":0,"stylefile":"custom_day"}]})");
    service.SetConfigTable("cfg_25");
    // Deciding the theme state and setting the configuration leave their own records, so the logs
    // are emptied last and the tests count only what they cause.
    host.calls.clear();
    host.posts.clear();
    cloud.asked.clear();
  }
  style_test::FakeCloud cloud;
};

// Manager type 2 returns false and loads the material and the configuration but no base style;
// type 1 returns true and loads the base style too. Version 99 is the fake cloud's default
// cloudVersion.
TEST_F(CustomStyleKeyTest, EvenManagerTypeLoadsMaterialAndConfigurationOnly) {
  EXPECT_FALSE(service.GetCustomStyles().SetInternationCustomStyle(2, 7, false));
  EXPECT_EQ(1, host.Count("custom 13 key 7 v99 n24 theme 0"));
  EXPECT_EQ(1, host.Count("group0 7"));
  EXPECT_EQ(0, host.Count("custom 5 key 7 v99 n15 theme 0"));
  // The cloud configuration has to land in the custom style slot, where the stem "custom_day"
  // becomes "custom_day_s_25", and not in the view's own slot.
  EXPECT_TRUE(service.GetSkinSlots().GetConfig()->IsLoaded(kSkinSlotCustomStyleDefault));
  EXPECT_EQ("custom_day_s_25",
            service.GetSkinSlots().GetConfig()->FindStyleFileName(kSkinSlotCustomStyleDefault, 1, 0, 0, 5));

  // Odd: the base style as well, and its light variant with the light
  // styles on.
  host.bools[style_service::kParamLightStylesActive] = true;
  // Only the host log is cleared. cloud.asked keeps the requests of both calls, so the single
  // "cfg_25" at the end proves that the second call reused the slot.
  host.calls.clear();
  EXPECT_TRUE(service.GetCustomStyles().SetInternationCustomStyle(1, 7, false));
  EXPECT_EQ(1, host.Count("custom 5 key 7 v99 n15 theme 0"));
  EXPECT_EQ(1, host.Count("custom 2 key 7 v99 n16 theme 0"));
  // Material still not marked loaded by the fake: loaded again.
  EXPECT_EQ(1, host.Count("custom 13 key 7 v99 n24 theme 0"));
  // The configuration slot is loaded: not read again.
  EXPECT_EQ(1, std::count(cloud.asked.begin(), cloud.asked.end(), "f_standard:cfg_25"));
}

// With a name, a custom requirement is loaded from the cloud at once and handed over through
// SetCustomStyleData, so no style record is posted.
TEST_F(CustomStyleKeyTest, CustomRequirementWithNameLoadsTheCustomResource) {
  host.firstFrameDone = true;
  maco::RequireStyleParam param = RequireParam(5, 7, "day_s_25");
  param.custom = true;
  // The name already ends in "_25", and the cloud must be asked for it exactly as it stands.
  param.nameComplete = true;
  service.GetCustomStyles().RequireStyleData(&param, false);
  EXPECT_EQ(1, host.Count("custom 5 key 7 v99 n15 theme 0"));
  EXPECT_EQ("f_standard:day_s_25", cloud.asked.back());
  EXPECT_TRUE(host.posts.empty());
}

}  // namespace
