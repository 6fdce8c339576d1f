// The cloud document's map-state scene sections on a view: the POI scene
// lists, pockmarks, focus and hook settings and label options become the
// view's mode rules, collision level gate, focus feature codes, hooked
// states and English text factor; entries of the wrong type or size are
// skipped with a log line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace {

using veld::MapCloudConfigParam;
using veld::maptest::MapLogCapture;

// Each test gets its own view, made in SetUp and released in TearDown. Apply pushes one document
// into it, SetModeTimeState picks the state that the rules are looked up by, and the checks then
// ask the view's user parameter.
class MapCloudScenesViewTest : public veld::maptest::PlainMapViewTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use the view without
  // checking it; TearDown still runs.
  void SetUp() override { ASSERT_TRUE(MakeView(6)); }
  void TearDown() override { ReleaseView(); }

  CZvMapUserParameter* user() { return view_->parts().config.GetFrameworkEnv(); }
  // Parses `text` into a fresh configuration and applies it to the view.
  void Apply(const std::string& text) {
    // The configuration is reference counted and held here just for the call. The fatal check
    // below returns from Apply alone: after a parse failure the calling test goes on with a view
    // that was not configured.
    vitrel::SmartPtr<MapCloudConfigParam> config = vitrel::MakeSmart<MapCloudConfigParam>();
    ASSERT_TRUE(config->parseFromText(text));
    veld::MapCloudConfigApply(&view_->parts().config, config.Get());
  }
  // Writes the three parts and the key combined from them, because some lookups go by the combined
  // key alone (see the hooked states below). The key comes last, so whatever reacts to it finds
  // the parts already in place.
  void SetModeTimeState(int32_t mode, int32_t time, int32_t state) {
    states()->SetInt(vitrel::kIntStateMapMode, mode);
    states()->SetInt(vitrel::kIntStateMapTime, time);
    states()->SetInt(vitrel::kIntStateMapState, state);
    states()->SetInt(vitrel::kIntStateMapModeTimeState, veld::MapModeTimeStateKey(mode, time, state));
  }
};

TEST_F(MapCloudScenesViewTest, SceneSectionsBecomeTheViewsRules) {
  // The switches are given both as 1 and as true, and both forms count as on. The second pockmark
  // page has no level of its own, so that the common level 9 can be seen in its place.
  Apply(R"({
    "is_POI_special": [{"is_open": 1, "mapmode": 2, "mapstate": 7, "pitch": 20}],
    "poi_collide_with_building": [{"is_open": true, "mapmode": 0, "mapstate": 4, "minzoom": 12, "maxzoom": 19,
                                   "maxnum": 30, "pitch": 40}],
    "pockmark_enable": 2, "pockmark_minzoom": 9,
    "pockmark_page": [{"map_mode": 0, "map_time": 0, "map_state": 4, "page_pockmark_minzoom": 14},
                      {"map_mode": 0, "map_time": 0, "map_state": 5}],
    "focus_setting": {"focus_onoff": 1, "map_model_state": [{"map_mode": 1, "map_state": 3,
                                                             "featurecodes": ["A1", "B2"]}]},
    "hook_setting": {"hook_enable": 1, "map_model_state": [{"map_mode": 1, "map_state": 2}]},
    "labelopt": {"i18n_roadname_scale_factor": 1.5}})");
  vitrel::StateMachine* s = states();
  CZvMapUserParameter* p = user();

  // The special list: bool 195, the listed state and float 99 up to the
  // entry's limit.
  struct SpecialRow {
    bool on;
    int32_t mode, state;
    float value;
    bool special;
  };
  // The limit is the entry's pitch, 20, and it is inclusive: 20.0 matches and 20.5 does not. The
  // last two rows stay under the limit, so the switch and the unlisted state 8 are what turns them
  // down.
  const SpecialRow special[] = {
      {true, 2, 7, 20.0f, true}, {true, 2, 7, 20.5f, false}, {false, 2, 7, 10.0f, false}, {true, 2, 8, 10.0f, false}};
  for (const SpecialRow& row : special) {
    SCOPED_TRACE(testing::Message() << row.on << " " << row.mode << "/" << row.state << " " << row.value);
    s->SetBool(vitrel::kBoolStateModeRules, row.on);
    SetModeTimeState(row.mode, 0, row.state);
    s->SetFloat(vitrel::kFloatStateRuleZoom, row.value);
    EXPECT_EQ(row.special, p->MatchesModeRule());
  }

  // The collision level range of the colliding list.
  SetModeTimeState(0, 0, 4);
  // 15 is below this entry's pitch of 40, so the state alone decides the two lookups that follow.
  s->SetFloat(vitrel::kFloatStateRuleZoom, 15.0f);
  int32_t values[3] = {0, 0, 0};
  ASSERT_TRUE(p->GetModeRuleValues(&values[0], &values[1], &values[2]));
  // The out values come back in the order minzoom, maxzoom, maxnum.
  EXPECT_EQ((std::vector<int32_t>{12, 19, 30}), std::vector<int32_t>(values, values + 3));
  SetModeTimeState(0, 0, 6);
  EXPECT_FALSE(p->GetModeRuleValues(&values[0], &values[1], &values[2]));

  // The level gate of the pages (30 keeps the common minimum level).
  struct GateRow {
    int32_t state, level;
    bool reached;
  };
  // State 4 has its own page level, so 14 reaches it and 13 does not. State 5 falls back to
  // pockmark_minzoom, where 9 is enough and 8 is not. State 6 has no page, and then not even level
  // 20 gets through.
  for (const GateRow& row : {GateRow{4, 14, true}, GateRow{4, 13, false}, GateRow{5, 9, true}, GateRow{5, 8, false},
                             GateRow{6, 20, false}}) {
    SCOPED_TRACE(testing::Message() << "state " << row.state << " level " << row.level);
    SetModeTimeState(0, 0, row.state);
    EXPECT_EQ(row.reached, p->ReachesMinimumLevel(row.level));
  }

  // The focus feature codes, by day and by night.
  const uint32_t day = veld::MapModeTimeStateKey(1, 0, 3);
  const uint32_t night = veld::MapModeTimeStateKey(1, 1, 3);
  EXPECT_TRUE(p->GetModeRules().HasFocusFeatureCodes(day));
  EXPECT_TRUE(p->GetModeRules().IsFocusFeatureCode(night, "B2"));
  EXPECT_FALSE(p->GetModeRules().IsFocusFeatureCode(day, "C3"));
  // Focus is switched on here, so the answer shows that a state missing from the document's list
  // has no codes.
  EXPECT_FALSE(p->GetModeRules().HasFocusFeatureCodes(0));

  // The hooked states: the listed one in both times and mode 0 state 57.
  for (const auto& row : {std::make_pair(veld::MapModeTimeStateKey(1, 0, 2), true),
                          std::make_pair(veld::MapModeTimeStateKey(1, 1, 2), true), std::make_pair(57, true),
                          std::make_pair(veld::MapModeTimeStateKey(1, 0, 3), false)}) {
    // The combined key is the one state that changes between rows, while mode, time and state keep
    // the values of the last gate row. The list test therefore goes by the combined key.
    s->SetInt(vitrel::kIntStateMapModeTimeState, row.first);
    EXPECT_EQ(row.second, p->IsStateInList()) << row.first;
  }
  EXPECT_FLOAT_EQ(1.5f, p->GetLabelState().GetEnglishTextFactor());
}

TEST_F(MapCloudScenesViewTest, DefaultsKeepTheFilterAndTheHookOff) {
  // An empty object is a valid document, so parsing and applying succeed and the checks below see
  // the built-in settings.
  Apply("{}");
  CZvMapUserParameter* p = user();
  // The built-in focus entry ("none" in the standard state) hides nothing
  // while focus is off; the hook is off.
  EXPECT_FALSE(p->GetModeRules().HasFocusFeatureCodes(0));
  states()->SetInt(vitrel::kIntStateMapModeTimeState, 0);
  EXPECT_FALSE(p->IsStateInList());
  // This state serves two checks: the pockmark gate just below and the built-in special entry for
  // mode 0, state 0 further down.
  SetModeTimeState(0, 0, 0);
  EXPECT_FALSE(p->ReachesMinimumLevel(20)) << "pockmarks off";
  // The built-in special list: (0, 0) with limit 15.
  states()->SetBool(vitrel::kBoolStateModeRules, true);
  // Exactly the built-in limit, which shows again that the comparison includes it.
  states()->SetFloat(vitrel::kFloatStateRuleZoom, 15.0f);
  EXPECT_TRUE(p->MatchesModeRule());
  EXPECT_FLOAT_EQ(1.0f, p->GetLabelState().GetEnglishTextFactor());
}

TEST_F(MapCloudScenesViewTest, BadEntriesAreSkippedWithALogLine) {
  // Has to exist before Apply, since the skipped entries are logged while the document is read and
  // applied.
  MapLogCapture log;
  // A code of plain letters, so its 65 characters are the one reason to refuse it.
  const std::string longCode(65, 'x');
  // The raw string is closed and reopened around longCode to splice it in as a quoted JSON string.
  // Each bad entry breaks one rule, and a sound entry ends the colliding list and the focus list.
  Apply(R"({
    "poi_collide_with_building": [{"is_open": 1, "mapmode": "0", "mapstate": 4},
                                  {"is_open": 1, "mapmode": 300, "mapstate": 4},
                                  {"is_open": 1, "mapmode": 0, "mapstate": 4, "minzoom": 99},
                                  {"is_open": 1, "mapmode": 0, "mapstate": 4, "maxnum": "many"},
                                  7,
                                  {"is_open": 1, "mapmode": 0, "mapstate": 5, "minzoom": 10, "maxzoom": 12}],
    "pockmark_enable": 2,
    "pockmark_page": [{"map_mode": 0, "map_time": 0, "map_state": [4]}, {"map_mode": 0, "map_time": 0,
                      "map_state": 4, "page_pockmark_minzoom": -1}],
    "focus_setting": {"focus_onoff": 1, "map_model_state": [
        {"map_mode": 1, "map_state": 3, "featurecodes": "A1"},
        {"map_mode": 1, "map_state": 4, "featurecodes": ["A1", 5]},
        {"map_mode": 1, "map_state": 5, "featurecodes": [")" +
        longCode + R"("]},
        {"map_mode": 1, "map_state": 6, "featurecodes": ["ok"]}]}})");
  CZvMapUserParameter* p = user();
  // This counts logged lines, not bad elements: five of the six elements are unusable and four
  // lines are expected.
  EXPECT_EQ(4, log.Count("poi_collide_with_building: entry skipped"));
  EXPECT_EQ(2, log.Count("pockmark_page: entry skipped"));
  // One bad code costs the whole entry: the list with "A1" and 5 is dropped, and its valid "A1" is
  // not kept.
  EXPECT_EQ(3, log.Count("focus_setting: entry skipped"));
  // Only the sound entries were taken.
  states()->SetFloat(vitrel::kFloatStateRuleZoom, 0.0f);
  SetModeTimeState(0, 0, 4);
  int32_t values[3] = {0, 0, 0};
  EXPECT_FALSE(p->GetModeRuleValues(&values[0], &values[1], &values[2]));
  SetModeTimeState(0, 0, 5);
  ASSERT_TRUE(p->GetModeRuleValues(&values[0], &values[1], &values[2]));
  // The entry has no maxnum, so the third value is the default, 50.
  EXPECT_EQ((std::vector<int32_t>{10, 12, 50}), std::vector<int32_t>(values, values + 3));
  SetModeTimeState(0, 0, 4);
  // Pockmarks are enabled in this document, so it is the missing page that keeps level 20 out, not
  // the switch.
  EXPECT_FALSE(p->ReachesMinimumLevel(20)) << "no page was taken";
  for (int32_t state : {3, 4, 5}) {
    EXPECT_FALSE(p->GetModeRules().HasFocusFeatureCodes(veld::MapModeTimeStateKey(1, 0, state))) << state;
  }
  // The sound entry stands after three refused ones, so a refusal does not end the reading of the
  // list.
  EXPECT_TRUE(p->GetModeRules().IsFocusFeatureCode(veld::MapModeTimeStateKey(1, 0, 6), "ok"));
}

}  // namespace

namespace {

// The scalar settings of the focus, hook and label sections: each key into
// its own member, the defaults where a section is off or a key is missing.
TEST(MapCloudSceneSettingsTest, EachKeyFillsItsOwnMemberAndSwitchedOffSectionsKeepTheirDefaults) {
  // Each number in the document differs from the others, so a key stored in the wrong member shows
  // up as a wrong value.
  vitrel::SmartPtr<MapCloudConfigParam> on = vitrel::MakeSmart<MapCloudConfigParam>();
  ASSERT_TRUE(on->parseFromText(R"({
    "focus_setting": {"focus_onoff": 1, "distance_2d": 111.5, "distance_3d": 222.5, "pitch_3d": 33.5,
                      "duration": 444},
    "hook_setting": {"hook_enable": 1, "hook_scene_enable": 1, "zoomlevelMin": 3, "zoomlevelMax": 4,
                     "request_expireTime": 5, "dissipationTime": 6, "recommend_num": 7, "recommend_mainKey": 8,
                     "recommend_subKey": 9},
    "labelopt": {"enable_vitrel": 0, "enable_sync": 0, "async_count": 12, "use_persistent": 0, "max_opt": 13,
                 "i18n_roadname_scale_factor": 1.25, "enable_zh_linebreak": 1}})"));
  const veld::CloudFocusSetting& focus = on->sections.focus;
  // Exact comparison works for these floats because 111.5, 222.5 and 33.5 have exact binary forms.
  EXPECT_EQ(111.5f, focus.distance2d);
  EXPECT_EQ(222.5f, focus.distance3d);
  EXPECT_EQ(33.5f, focus.pitch3d);
  EXPECT_EQ(444, focus.duration);
  const veld::CloudHookSetting& hook = on->sections.hook;
  EXPECT_TRUE(hook.hookEnable);
  EXPECT_TRUE(hook.hookSceneEnable);
  EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9}),
            (std::vector<int32_t>{hook.zoomLevelMin, hook.zoomLevelMax, hook.requestExpireTime, hook.dissipationTime,
                                  hook.recommendNum, hook.recommendMainKey, hook.recommendSubKey}));
  const veld::CloudLabelOptions& label = on->sections.labelOptions;
  EXPECT_FALSE(label.enableVitrel);
  EXPECT_FALSE(label.enableSync);
  EXPECT_EQ(12, label.asyncCount);
  EXPECT_FALSE(label.usePersistent);
  EXPECT_EQ(13, label.maxOpt);
  EXPECT_EQ(1.25f, label.i18nRoadNameScaleFactor);
  EXPECT_TRUE(label.enableZhLineBreak);

  // A second, fresh object, so that nothing parsed above can pass for a default.
  vitrel::SmartPtr<MapCloudConfigParam> off = vitrel::MakeSmart<MapCloudConfigParam>();
  ASSERT_TRUE(off->parseFromText(R"({
    "focus_setting": {"focus_onoff": 0, "distance_2d": 1.0, "duration": 2},
    "hook_setting": {"hook_enable": 0, "hook_scene_enable": 1, "zoomlevelMin": 3, "recommend_subKey": 9},
    "labelopt": {"max_opt": 13}})"));
  // The expected values come from default-constructed structs, so the test keeps holding when a
  // built-in number is changed.
  const veld::CloudFocusSetting defaultFocus;
  EXPECT_EQ(defaultFocus.distance2d, off->sections.focus.distance2d);
  EXPECT_EQ(defaultFocus.duration, off->sections.focus.duration);
  const veld::CloudHookSetting defaultHook;
  EXPECT_FALSE(off->sections.hook.hookEnable);
  EXPECT_TRUE(off->sections.hook.hookSceneEnable) << "read before the switch stops the section";
  // zoomlevelMin is in the document but comes after the switch, so its 3 is not taken.
  EXPECT_EQ(defaultHook.zoomLevelMin, off->sections.hook.zoomLevelMin);
  EXPECT_EQ(defaultHook.recommendSubKey, off->sections.hook.recommendSubKey);
  const veld::CloudLabelOptions defaultLabel;
  // The label section has no switch of its own: max_opt is taken and each absent key checked here
  // keeps its default.
  EXPECT_EQ(13, off->sections.labelOptions.maxOpt);
  EXPECT_EQ(defaultLabel.asyncCount, off->sections.labelOptions.asyncCount);
  EXPECT_EQ(defaultLabel.enableVitrel, off->sections.labelOptions.enableVitrel);
}

}  // namespace
