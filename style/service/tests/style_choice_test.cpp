// Style choice and switching of the style service, against a fake view.
#include <gtest/gtest.h>

#include <algorithm>

#include "style/service/orvo_srv_style_base.h"
#include "style/service/tests/fake_style_host.h"

namespace {

using style_service::MapModeState;
using style_service::SetMapModeState;
using style_test::FakeStyleHost;
using style_test::TestStyleService;

MapModeState Ms(int32_t mode, int32_t time, int32_t state) {
  MapModeState ms;
  ms.mapMode = mode;
  ms.mapTime = time;
  ms.mapState = state;
  return ms;
}

// A force of 0 lets the service refuse a state equal to the last one; 1 makes it apply the state
// again.
SetMapModeState Sms(int32_t mode, int32_t time, int32_t state, uint8_t force = 0) {
  SetMapModeState sms;
  sms.state = Ms(mode, time, state);
  sms.force = force;
  return sms;
}

// A view with day (1,0,0) and night (1,1,0) entries whose built-in files
// are listed and stored compressed.
class StyleSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.AddEntry(1, 0, 0, "day");
    service.AddEntry(1, 1, 0, "night");
    service.AddEntry(2, 0, 0, "navi");
    std::vector<std::string> listed;
    // Three stems with three infixes make the nine names checked below. The content repeats the
    // name, so a test can tell from the bytes which file was loaded.
    for (const char* stem : {"day", "night", "navi"}) {
      for (const char* infix : {"_s_25", "_sl_25", "_sh_25"}) {
        const std::string name = std::string(stem) + infix;
        listed.push_back(name + "_120.data");
        host.AddCompressed(name + "_120.data", "bytes of " + name);
      }
    }
    host.SetIconList(listed);
    ASSERT_EQ(9, service.GetStyleIconsList());
    // Runs after the entries exist, because the static style name is that of the day base file;
    // StaticMapMode compares other modes with it.
    service.RefreshStaticStyleName(0);
  }
  // Sets the three light parameters together. With none of them set, a switch posts type 5 alone.
  void LightOn() {
    host.bools[style_service::kParamMapLight] = true;
    host.bools[style_service::kParamDynamicLight] = true;
    host.bools[style_service::kParamSkipLightFile] = true;
  }
  // Keeps the posting order, so comparing with {5, 2} also checks that the base style comes before
  // its light style.
  std::vector<int32_t> PostedTypes() const {
    std::vector<int32_t> types;
    for (const auto& p : host.posts) types.push_back(p.styleType);
    return types;
  }

  FakeStyleHost host;
  TestStyleService service{&host};
};

// Follows one switch to night through to the host: the decoded bytes, the hash of the name without
// version, the version table, the light flag and the recorded mode state.
TEST_F(StyleSwitchTest, SwitchPostsBaseAndLightStyleData) {
  LightOn();
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 1, 0), false));
  ASSERT_EQ((std::vector<int32_t>{5, 2}), PostedTypes());
  const auto& base = host.posts[0];
  EXPECT_EQ(std::string("bytes of night_s_25"), std::string(base.data.begin(), base.data.end()));
  EXPECT_EQ(style_service::Djb2Hash("night_s_25"), base.nameHash);
  // The version comes from the file name, night_s_25_120.data.
  EXPECT_EQ(120u, base.version);
  EXPECT_EQ(0, base.fromCache);
  EXPECT_EQ(std::string("bytes of night_sl_25"), std::string(host.posts[1].data.begin(), host.posts[1].data.end()));
  EXPECT_EQ(120u, host.GetStyleVersion(5));
  EXPECT_TRUE(host.lightFlag);
  // Night time is posted; the last mode state is recorded.
  EXPECT_EQ(1, host.Count("post61 1"));
  EXPECT_EQ(1, host.last.mapTime);
  // The first base style decided the runtime theme (the default theme).
  EXPECT_EQ(0, service.GetThemeState().GetRuntimeState());
}

TEST_F(StyleSwitchTest, LightOffPostsOnlyTheBaseStyle) {
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 0, 0), false));
  EXPECT_EQ((std::vector<int32_t>{5}), PostedTypes());
  EXPECT_FALSE(host.lightFlag);
}

// A refused switch has to be silent: not even a stop or accept of the task category may reach the
// host.
TEST_F(StyleSwitchTest, SameStateIsRefusedUnlessForced) {
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 0, 0), false));
  host.posts.clear();
  host.calls.clear();
  EXPECT_FALSE(service.SetStyleByMapMode(Sms(1, 0, 0), false));
  EXPECT_TRUE(host.posts.empty());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(service.SetStyleByMapMode(Sms(1, 0, 0, 1), false));
  EXPECT_EQ((std::vector<int32_t>{5}), PostedTypes());
  // Here the request itself has force 0, and the second argument makes the repeated state go
  // through.
  EXPECT_TRUE(service.SetStyleByMapModeInner(Sms(1, 0, 0), true, false));
}

// Mode 9 has no entry and its state is already 0, so no name can be found. The switch has to fail
// before the host is touched, which leaves mode 1 as the last state.
TEST_F(StyleSwitchTest, UnknownStyleChangesNothing) {
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 0, 0), false));
  host.posts.clear();
  host.calls.clear();
  EXPECT_FALSE(service.SetStyleByMapMode(Sms(9, 0, 0), false));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(1, host.last.mapMode);
}

TEST_F(StyleSwitchTest, CacheHitPostsTheKeyWithoutLoading) {
  host.cacheEnabled = true;
  const uint64_t key = style_service::StyleCacheKey(5, Ms(1, 1, 0));
  // Type 5, mode 1, time 1 and state 0 are placed at bits 32, 16, 8 and 0.
  EXPECT_EQ(0x500010100ull, key);
  host.cache[key] = 0;
  // The setup has already read the icon list, so its request is removed before the check for no
  // reads.
  host.requests.clear();
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 1, 0), false));
  ASSERT_EQ(1u, host.posts.size());
  EXPECT_EQ(1, host.posts[0].fromCache);
  EXPECT_EQ(key, host.posts[0].cacheKey);
  EXPECT_TRUE(host.posts[0].data.empty());
  EXPECT_TRUE(host.requests.empty()) << "a cached style must not be read or decoded";
  // A miss loads the file.
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 0, 0), false));
  EXPECT_EQ(0, host.posts.back().fromCache);
  EXPECT_FALSE(host.posts.back().data.empty());
}

// Fixes the complete order of a switch. Style tasks stop before the managers are purged and are
// accepted again after the mode change, and rendering is requested last.
TEST_F(StyleSwitchTest, NotificationOrder) {
  host.hasLast = true;
  host.last = Ms(1, 0, 0);
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(2, 0, 0), true));
  // The whole log is compared, so one additional logged call fails the test. Event 10001 carries 0
  // here because the view leaves static mode 1 for mode 2.
  const std::vector<std::string> expected = {"stop 4",         "purge",      "post27",        "resetLoad",
                                             "post8 type 5",   "bool 333=1", "event 10001 0", "post61 0",
                                             "changeMode 0 1", "accept 4",   "ruleGroup",     "render 2006"};
  EXPECT_EQ(expected, host.calls);
}

TEST_F(StyleSwitchTest, StaticModeChangeNotifiesAndUpdatesParameter) {
  host.hasLast = true;
  host.last = Ms(2, 0, 0);
  // With this parameter on, static mode is decided by the base style's name; the day style is the
  // static one, so going from mode 2 to mode 1 reports 1.
  host.bools[style_service::kParamStaticByName] = true;
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 0, 0), false));
  EXPECT_EQ(1, host.Count("event 10001 1"));
}

// The lookup of a name succeeds here and the load fails, which differs from an unknown state. The
// switch still returns true because the day style of state 0 is applied instead.
TEST_F(StyleSwitchTest, FailedApplicationIsRetriedWithStateZero) {
  // (1, 0, 5) has an entry whose file does not exist; state 0 does.
  service.AddEntry(1, 0, 5, "missing");
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 0, 5), false));
  ASSERT_EQ(1u, host.posts.size());
  EXPECT_EQ(std::string("bytes of day_s_25"), std::string(host.posts[0].data.begin(), host.posts[0].data.end()));
}

TEST_F(StyleSwitchTest, StyleNameFallsBackToStateZero) {
  // GetStyleName changes the state it is given: after the fallback mapState is 0 instead of 4. It
  // therefore has to be built anew before each lookup that starts from state 4.
  MapModeState ms = Ms(1, 1, 4);
  EXPECT_EQ("night_s_25", service.GetStyleName(ms, 5, false));
  EXPECT_EQ(0, ms.mapState);
  ms = Ms(1, 1, 4);
  // A light lookup that needs the fallback gives the base name and not night_sl_25; that one is
  // found only when the state matches directly, as in the last check.
  EXPECT_EQ("night_s_25", service.GetStyleName(ms, 2, false)) << "the light type falls back to the base style";
  ms = Ms(1, 1, 4);
  // With no fallback to state 0 there is no name, and the caller's state stays 4.
  EXPECT_EQ("", service.GetStyleName(ms, 5, true)) << "the second slot does not fall back";
  EXPECT_EQ(4, ms.mapState);
  ms = Ms(1, 1, 0);
  EXPECT_EQ("night_sl_25", service.GetStyleName(ms, 2, false));
}

// Levels are clamped to 0 to 2, which add nothing, "_m" or "_l". The suffix goes before a final
// "_25", or at the end of a name without one. The two integer limits check that clamping does not
// overflow.
TEST(LightStyleName, SuffixByClampedLevel) {
  struct Case {
    int32_t level;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {0, "day_sh_25", "day_sh_25"},   {1, "day_sh_25", "day_sh_m_25"},  {2, "day_sh_25", "day_sh_l_25"},
      {3, "day_sh_25", "day_sh_l_25"}, {99, "day_sh_25", "day_sh_l_25"}, {-5, "day_sh_25", "day_sh_25"},
      {1, "plain", "plain_m"},         {INT32_MIN, "x_25", "x_25"},      {INT32_MAX, "x_25", "x_l_25"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, style_service::InsertLightSuffix(c.name, style_service::LightLevelSuffix(c.level)))
        << c.level << " " << c.name;
  }
}

TEST_F(StyleSwitchTest, LightStyleFileUsesLevelParameter) {
  // Level 7 is clamped to 2, so day_sh_25 becomes day_sh_l_25. Mode 5 has no entry and gives an
  // empty name.
  host.ints[style_service::kParamHighStyleLevel] = 7;
  EXPECT_EQ("day_sh_l_25", service.GetLightStyleFileName(Ms(1, 0, 0)));
  EXPECT_EQ("", service.GetLightStyleFileName(Ms(5, 0, 0)));
}

// With the parameter on, a mode is static when its base file is the static style's. Mode 3 shares
// the day file and counts, mode 4 uses night and does not, and mode 8 has no style to compare.
TEST_F(StyleSwitchTest, StaticMapMode) {
  // Parameter 306 off: mode 1 only, whatever time and state.
  EXPECT_TRUE(service.isStiMapMode(Ms(1, 1, 7)));
  EXPECT_FALSE(service.isStiMapMode(Ms(2, 0, 0)));
  host.bools[style_service::kParamStaticByName] = true;
  EXPECT_TRUE(service.isStiMapMode(Ms(1, 0, 10)));
  service.AddEntry(3, 0, 0, "day");  // same base file as the static style
  EXPECT_TRUE(service.isStiMapMode(Ms(3, 0, 0)));
  service.AddEntry(4, 0, 0, "night");
  EXPECT_FALSE(service.isStiMapMode(Ms(4, 0, 0)));
  EXPECT_FALSE(service.isStiMapMode(Ms(8, 0, 0)));
}

// The last argument skips a style whose version equals the one in the host's table. Skipping still
// returns true, so the result tells success and not whether something was posted.
TEST_F(StyleSwitchTest, SkipUnchangedVersionPostsNothing) {
  ASSERT_TRUE(service.SetBaseStyleData("day_s_25", 5, false));
  ASSERT_EQ(1u, host.posts.size());
  ASSERT_TRUE(service.SetBaseStyleData("day_s_25", 5, true));
  EXPECT_EQ(1u, host.posts.size());
  // An older version in the table makes the file count as changed, so it is posted and the table
  // moves back to 120.
  host.versions[5] = 1;
  ASSERT_TRUE(service.SetBaseStyleData("day_s_25", 5, true));
  EXPECT_EQ(2u, host.posts.size());
  EXPECT_EQ(120u, host.versions[5]);
  // A failed load leaves the version table alone.
  host.versions[5] = 3;
  EXPECT_FALSE(service.SetBaseStyleData("absent_s_25", 5, false));
  EXPECT_EQ(3u, host.versions[5]);
}

// In these rows time 1 and 2 both choose the "n" files, and states 4 and 10 choose the "l" form
// while state 3 does not. The switches matter at time 0 and state 0: variant alone gives "l",
// variant with blind gives the blind file. State 4 takes precedence over blind.
TEST(TrafficStyleName, ByStateTimeAndSwitches) {
  struct Case {
    bool variant, blind;
    int32_t time, state;
    const char* expected;
  };
  const Case cases[] = {
      {true, true, 0, 0, "tmc_blind_allinone.data"}, {true, true, 1, 0, "tmc_n_allinone.data"},
      {true, true, 0, 4, "tmc_l_allinone.data"},     {false, false, 1, 10, "tmc_n_l_allinone.data"},
      {true, false, 0, 0, "tmc_l_allinone.data"},    {false, false, 0, 0, "tmc_allinone.data"},
      {true, false, 2, 0, "tmc_n_allinone.data"},    {false, true, 0, 3, "tmc_allinone.data"},
  };
  for (const Case& c : cases) {
    // A new host and service for each row keep the switches and the name of the previous row out
    // of the result.
    FakeStyleHost host;
    TestStyleService service(&host);
    service.SetTrafficSwitches(c.variant, c.blind);
    service.SetTmcResourceName(Ms(1, c.time, c.state));
    EXPECT_EQ(c.expected, host.tmcName) << c.variant << c.blind << " " << c.time << " " << c.state;
  }
}

TEST_F(StyleSwitchTest, RuntimeThemeStateAndRestore) {
  host.currentTheme = "dark_theme";
  service.SetThemeState(true, 42);
  EXPECT_EQ(style_service::kThemeUndecided, service.GetThemeState().GetRuntimeState());
  service.SetRuntimeThemeState(true, false);
  EXPECT_EQ("dark_theme", host.runtimeTheme);
  // Emptied so that a second write of the theme id would be noticed.
  host.runtimeTheme.clear();
  service.SetRuntimeThemeState(true, false);
  EXPECT_EQ("", host.runtimeTheme) << "the same state does not recompute the theme id";
  // Parameter 281 true then false restores the custom theme only after a
  // base style was loaded with it.
  service.OnThemeLightParam(true);
  EXPECT_EQ(0, service.GetThemeState().GetRuntimeState());
  // No base style was loaded with the custom theme, so TakeLightParam finds the pending restore
  // but not the matching last base theme, and the default theme stays.
  service.OnThemeLightParam(false);
  EXPECT_EQ(0, service.GetThemeState().GetRuntimeState());
}

// An update of the style in use succeeds whether or not it posts. Without a cloud the built-in
// version 120 is already in the table; the cloud's 130 differs and is posted as type 5.
TEST_F(StyleSwitchTest, CloudUpdateReloadsTheStyleInUse) {
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 0, 0), false));
  host.posts.clear();
  host.calls.clear();
  // The same version is not posted again; the cloud's newer one is.
  EXPECT_TRUE(service.DoCloudResourceUpdate("day_s_25", 4));
  EXPECT_TRUE(host.posts.empty());
  style_test::FakeCloud cloud;
  cloud.items[{"f_standard", "day_s_25"}] = style_test::Deflate("new day");
  cloud.cloudVersion = 130;
  service.SetCloudResOperator(&cloud);
  // Cleared again so that the stop and accept checked below belong to the second update.
  host.calls.clear();
  EXPECT_TRUE(service.DoCloudResourceUpdate("day_s_25", 4));
  ASSERT_EQ((std::vector<int32_t>{5}), PostedTypes());
  EXPECT_EQ(130u, host.posts[0].version);
  EXPECT_EQ("stop 4", host.calls.front());
  EXPECT_EQ("accept 4", host.calls.back());
  // The night style is listed but not in use, so its update is refused.
  EXPECT_FALSE(service.DoCloudResourceUpdate("night_s_25", 4));
  EXPECT_FALSE(service.IsStyleInUse("", 5));
  EXPECT_FALSE(service.IsStyleInUse("x", 14));
  // Type 9 counts as in use whatever the name, while type 14 with the same name does not.
  EXPECT_TRUE(service.IsStyleInUse("x", 9));
}

// Null data is dropped even though a length of 3 is given, and nothing at all reaches the host.
TEST_F(StyleSwitchTest, PostsCopyTheBytesAndIgnoreNull) {
  const uint8_t bytes[] = {1, 2, 3};
  service.PostStyleData(nullptr, 3, 0, 5, 1, 2);
  service.PostBusinessStyleData(nullptr, 3, 0, "p");
  EXPECT_TRUE(host.calls.empty());
  service.PostStyleData(bytes, 3, 4, 14, 1, 2);
  service.PostBusinessStyleData(bytes, 3, 6, "dir/x");
  // Two posts were made, but business data goes through PostStyleBuffer and leaves only a log
  // line, so one record is expected.
  ASSERT_EQ(1u, host.posts.size());
  EXPECT_EQ(4, host.posts[0].sceneId);
  EXPECT_EQ(3u, host.posts[0].data.size());
  EXPECT_EQ("post9 6 dir/x 3", host.calls.back());
}

}  // namespace

namespace {

// The real skin configuration and the default style set shipped with the
// engine: a view without any host file or cloud still switches between day
// and night.
class PlainService : public COrvoSrvStyleBase {
 public:
  // Unlike TestStyleService this leaves FindStyleFileName as it is, so names come from the
  // engine's own skin configuration.
  explicit PlainService(style_service::IStyleServiceHost* host) : COrvoSrvStyleBase(host, 3) {}
};

// The host has no files and no cloud is set, so both the configuration and the styles have to come
// from the shipped set.
TEST(DefaultStyleSet, DayAndNightFromTheShippedSet) {
  FakeStyleHost host;
  PlainService service(&host);
  ASSERT_TRUE(service.SetConfigTable("config_1_25"));
  EXPECT_EQ("default_day_s_25", service.GetSkinSlots().GetStaticStyleName());
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 0, 0), false));
  ASSERT_EQ(1u, host.posts.size());
  EXPECT_EQ(style_service::Djb2Hash("default_day_s_25"), host.posts[0].nameHash);
  EXPECT_FALSE(host.posts[0].data.empty());
  ASSERT_TRUE(service.SetStyleByMapMode(Sms(1, 1, 0), false));
  ASSERT_EQ(2u, host.posts.size());
  EXPECT_EQ(style_service::Djb2Hash("default_night_s_25"), host.posts[1].nameHash);
  // Guards against both names leading to the same bytes, which the name hashes alone would not
  // reveal.
  EXPECT_NE(host.posts[0].data, host.posts[1].data);
  // Falling back to the shipped set must not be reported to the host as a style error.
  EXPECT_TRUE(host.errors.empty());
  // A name the set does not hold is not found.
  uint8_t* data = nullptr;
  // A miss returns 0 and leaves data null, so there is nothing to free.
  EXPECT_EQ(0, service.loadIconAndStyleByNameImpl(1, "unknown_s_25", 4, &data, nullptr, nullptr));
  EXPECT_EQ(nullptr, data);
}

}  // namespace
