// The business-data consumer on a running view framework: the commands'
// states, the changes the scenes receive, the queries and the decoding of
// a command's outside form.
#include "map_modules/framework/view_framework/zv_message_consumer.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "map_modules/business/map_business_data_types.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/view_framework/tests/zv_business_test_support.h"
#include "map_modules/framework/view_framework/zv_business_constants.h"
#include "render/base/state_ids.h"

namespace {

using bizsupport::SceneOp;

// Commands and queries go through the framework's map operations, the path a host's call takes,
// and the results are read back from the states, the parameters or the recorded scene operations.
// The consumer itself is touched only to install the lite databases.
class MessageConsumerTest : public bizsupport::BusinessFixture {
 protected:
  // Values left out go as 0, so a short call also tests how the command takes zeros in its
  // remaining values.
  void Send(int32_t type, int32_t v1 = 0, int32_t v2 = 0, int32_t v3 = 0, int32_t v4 = 0) {
    framework_->GetMapOperations()->ProcessBusiness(type, v1, v2, v3, v4);
  }
  // Both values start at -7, which no test expects as an answer. An expected 0 therefore proves
  // that the query wrote it and did not just leave the field alone.
  veld::MapParameter Query(int32_t type) {
    veld::MapParameter answer;
    answer.value1 = -7;
    answer.value2 = -7;
    EXPECT_TRUE(framework_->GetMapOperations()->GetBusinessParameter(type, &answer));
    return answer;
  }
};

TEST_F(MessageConsumerTest, TextScaleAppliesOnlyRealChangesAndFollowsTheDensity) {
  states()->SetFloat(vitrel::kFloatStateUserTextScale, 1.0f);
  states()->SetFloat(vitrel::kFloatStateTextScaleBase, 2.0f);
  states()->SetFloat(vitrel::kFloatStateTextEnlargeScale, 1.25f);
  // 7 is a marker that does not fit the other states: 1 x 2 x 1.25 would be 2.5. Any recalculation
  // for an ignored command would overwrite it and show.
  states()->SetFloat(vitrel::kFloatStateTextScale, 7.0f);
  // Below the 0.05 floor, and the current value again: nothing changes.
  for (int32_t ignored : {49, 0, -300, 1000}) {
    // The value comes in thousandths: 49 is 0.049, just under the floor, and 1000 is the 1.0
    // already set.
    Send(veld::MAP_BUSINESSDATA_TEXTSCALE, ignored);
    EXPECT_FLOAT_EQ(1.0f, states()->GetFloat(vitrel::kFloatStateUserTextScale)) << ignored;
    EXPECT_FLOAT_EQ(7.0f, states()->GetFloat(vitrel::kFloatStateTextScale)) << ignored;
  }
  // 1.5 x density 2 = 3: the text scale takes the enlarge factor, the
  // collision tables do not.
  Send(veld::MAP_BUSINESSDATA_TEXTSCALE, 1500);
  EXPECT_FLOAT_EQ(1.5f, states()->GetFloat(vitrel::kFloatStateUserTextScale));
  EXPECT_FLOAT_EQ(3.75f, states()->GetFloat(vitrel::kFloatStateTextScale));
  const uint8_t* table = params()->GetLabelState().GetCollisionTableA();
  // The four expected entries are whole multiples of 3, the scale before the enlarge factor of
  // 1.25 raises it to 3.75.
  EXPECT_EQ(15, table[0]);
  EXPECT_EQ(21, table[1]);
  EXPECT_EQ(6, table[3]);
  EXPECT_EQ(9, table[22]);
  // The query answers the user's scale in thousandths, without density or enlarge factor: 1500,
  // not 3750.
  EXPECT_EQ(1500, Query(veld::MAP_BUSINESSDATA_TEXTSCALE).value1);

  // With the host's own text scale only the user value follows.
  states()->SetBool(vitrel::kBoolStateExternalTextScale, true);
  Send(veld::MAP_BUSINESSDATA_TEXTSCALE, 2000);
  EXPECT_FLOAT_EQ(2.0f, states()->GetFloat(vitrel::kFloatStateUserTextScale));
  // A recalculation would have given 2 x 2 x 1.25 = 5. Both the text scale and the collision table
  // keep what the previous command left.
  EXPECT_FLOAT_EQ(3.75f, states()->GetFloat(vitrel::kFloatStateTextScale));
  EXPECT_EQ(15, params()->GetLabelState().GetCollisionTableA()[0]);
}

// The sign of the value picks the direction. A positive value adds its bits to the mask (1 with 6
// gives 7), a negative one clears those of its low 31 bits that are set, and 0 clears the mask.
// Bit 31 marks the direction, so a negative value cannot clear it.
TEST_F(MessageConsumerTest, GestureMaskSwitchesBitsOnAndOff) {
  const struct {
    uint32_t before;
    int32_t value1;
    uint32_t after;
  } kCases[] = {
      {0x80000003u, INT32_MIN + 1, 0x80000002u},  // 0x80000001: bit 0 off, bit 31 kept
      {0xFFFFFFFFu, -6, 0x80000005u},             // -6 = 0xFFFFFFFA: all but bits 0 and 2 off, bit 31 kept
      {0x00000005u, 0, 0u},                       // everything off
      {0x00000001u, 6, 7u},
  };
  for (const auto& c : kCases) {
    // Each case writes its starting mask straight into the state, so no case depends on the one
    // before. The casts are there because the state is a signed integer while the cases are
    // written as unsigned bit patterns.
    states()->SetInt(vitrel::kIntStateGestureMask, static_cast<int32_t>(c.before));
    Send(veld::MAP_BUSINESSDATA_GESTURE_TYPE, c.value1);
    EXPECT_EQ(c.after, static_cast<uint32_t>(states()->GetInt(vitrel::kIntStateGestureMask))) << c.value1;
  }
  // The query hides bit 7 while the earth is shown.
  states()->SetInt(vitrel::kIntStateGestureMask, 0xFF);
  EXPECT_EQ(0xFF, Query(veld::MAP_BUSINESSDATA_GESTURE_TYPE).value1);
  states()->SetBool(vitrel::kBoolStateShowEarth, true);
  EXPECT_EQ(0x7F, Query(veld::MAP_BUSINESSDATA_GESTURE_TYPE).value1);
}

TEST_F(MessageConsumerTest, RoadFadeAndNetworkTypeReachTheirScenes) {
  // Drops what was recorded before this point, as the lists below are compared whole and in order.
  TakeOps();
  Send(veld::MAP_BUSINESSDATA_SET_ROAD_FADE, 1, -5);
  Send(veld::MAP_BUSINESSDATA_SET_ROAD_FADE, 0, 250);
  Send(veld::MAP_BUSINESSDATA_SET_ROAD_FADE, 2, 100);  // wrong value1: only a log line
  // Each entry is scene, code and argument. The duration of -5 is not positive and becomes 600,
  // while 250 passes as given; the third command leaves no entry.
  const std::vector<SceneOp> fades = {{2, veld::kSceneOpRoadFadeIn, 600}, {2, veld::kSceneOpRoadFadeOut, 250}};
  EXPECT_EQ(fades, TakeOps());

  // Not on a cellular network (type 1): the five scenes in their order,
  // the lane scenes (15, 31) among them.
  Send(veld::MAP_BUSINESSDATA_NETWORK_TYPE, 2);
  Send(veld::MAP_BUSINESSDATA_NETWORK_TYPE, 1);
  // The argument is a flag, not the type: type 2 sends 1 and type 1 sends 0.
  const std::vector<SceneOp> network = {{27, 34, 1}, {24, 34, 1}, {28, 34, 1}, {31, 34, 1}, {15, 34, 1},
                                        {27, 34, 0}, {24, 34, 0}, {28, 34, 0}, {31, 34, 0}, {15, 34, 0}};
  EXPECT_EQ(network, TakeOps());
  // The query answers the type as it was sent. After type 1 the scenes hold the flag 0, so an
  // answer of 1 tells the two apart.
  EXPECT_EQ(1, Query(veld::MAP_BUSINESSDATA_NETWORK_TYPE).value1);
}

// The level becomes the zoom only when the first value is exactly 1 and the level lies in 16 to
// 20, both ends included; otherwise the zoom is 19. The first value is stored unchanged even when
// it is -1.
TEST_F(MessageConsumerTest, InsightCollisionTakesOnlyLevelsSixteenToTwenty) {
  const struct {
    int32_t on;
    int32_t level;
    float zoom;
  } kCases[] = {{1, 21, 19.0f}, {1, 18, 18.0f}, {1, 16, 16.0f}, {1, 20, 20.0f},
                {1, 15, 19.0f}, {0, 18, 19.0f}, {-1, 17, 19.0f}};
  // The states carry over from row to row, so the order matters: level 20 leaves 20.0, and the
  // following level 15 must bring back 19.0 rather than keep the old zoom.
  for (const auto& c : kCases) {
    Send(veld::MAP_BUSINESSDATA_BUILD_COLLISION_INSIGHTLINE, c.on, c.level);
    EXPECT_EQ(c.on, states()->GetInt(vitrel::kIntStateCollisionInsightLine));
    EXPECT_FLOAT_EQ(c.zoom, states()->GetFloat(vitrel::kFloatStateCollisionInsightZoom)) << c.on << "/" << c.level;
  }
}

TEST_F(MessageConsumerTest, ClipFactorsDefaultWhereNotPositive) {
  CZvMapCameraControl* camera = params()->getCameraControlSet()->current();
  ASSERT_NE(nullptr, camera);
  Send(veld::MAP_BUSINESSDATA_VIEWPORT_CLIPFACTOR, 0, 0, 0, 0);
  // The pointer is fetched once and read again after the second command, so the factors have to
  // change in place in the same camera.
  const float* factors = camera->viewBounds().getBoundFactors();
  EXPECT_FLOAT_EQ(1.0f, factors[0]);
  EXPECT_FLOAT_EQ(1.8f, factors[1]);
  EXPECT_FLOAT_EQ(1.3f, factors[2]);
  EXPECT_FLOAT_EQ(1.3f, factors[3]);
  // Values are thousandths and each is judged alone: -1 falls back to its own default of 1.8,
  // while 700 gives 0.7, so positive factors below 1 are accepted.
  Send(veld::MAP_BUSINESSDATA_VIEWPORT_CLIPFACTOR, 1500, -1, 2000, 700);
  EXPECT_FLOAT_EQ(1.5f, factors[0]);
  EXPECT_FLOAT_EQ(1.8f, factors[1]);
  EXPECT_FLOAT_EQ(2.0f, factors[2]);
  EXPECT_FLOAT_EQ(0.7f, factors[3]);
}

TEST_F(MessageConsumerTest, NaviLabelIntervalIsAnsweredInTenthsOfASecond) {
  RefreshLabelController* refresh = params()->GetLabelState().GetRefreshController();
  // The controller's default period means no periodic refresh too.
  const veld::MapParameter start = Query(veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL);
  EXPECT_EQ(0, start.value1);
  EXPECT_EQ(0, start.value2);
  const struct {
    int32_t v1;
    int32_t v2;
    int32_t first;
    int32_t second;
  } kCases[] = {{1, 25, 1, 25}, {1, 0, 1, 30}, {1, -4, 1, 30}, {0, 25, 0, 0}};
  // An enabled interval that is not positive becomes 30, three seconds. The last row switches off
  // after an active interval, and its 25 must not survive in the answer.
  for (const auto& c : kCases) {
    Send(veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL, c.v1, c.v2, 0);
    const veld::MapParameter answer = Query(veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL);
    EXPECT_EQ(c.first, answer.value1) << c.v1 << "/" << c.v2;
    EXPECT_EQ(c.second, answer.value2) << c.v1 << "/" << c.v2;
  }
  // An immediate request changes no interval.
  const uint64_t before = refresh->GetRequestCount(veld::kBizRefreshSourceNavi);
  // The third value asks for the refresh now. The last row above left the interval off, so the 0
  // answered below shows that the 50 was not taken as a period.
  Send(veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL, 1, 50, 1);
  EXPECT_EQ(before + 1, refresh->GetRequestCount(veld::kBizRefreshSourceNavi));
  EXPECT_TRUE(refresh->IsImmediatePending());
  EXPECT_EQ(0, Query(veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL).value1);
}

TEST_F(MessageConsumerTest, CacheCommandsClearTheirScenes) {
  TakeOps();
  // Lowered first, so that finding it true afterwards proves the command raised it.
  states()->SetBool(vitrel::kBoolStateFirstFrame, false);
  Send(veld::kBizTypeResetCacheByType, 6);
  // The order counts, since the lists are compared whole. Code 48 is the only entry that the
  // command keeping the extra data leaves out.
  const std::vector<SceneOp> indoor = {{27, 5, INT_MIN}, {27, 2, INT_MIN}, {27, 48, INT_MIN}, {27, 10, INT_MIN}};
  EXPECT_EQ(indoor, OfScene(TakeOps(), 27));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateFirstFrame));
  // The same without the extra data.
  Send(veld::kBizTypeResetCacheByTypeKeepExtra, 6);
  const std::vector<SceneOp> kept = {{27, 5, INT_MIN}, {27, 2, INT_MIN}, {27, 10, INT_MIN}};
  EXPECT_EQ(kept, OfScene(TakeOps(), 27));

  // A count factor of 1.5 on a 1080 x 1920 viewport: (4 + 2) x (7 + 2) x 1.5.
  params()->getCameraControlSet()->current()->setViewport(0, 0, 1080, 1920, 1.0f);
  // The viewport has to be set before this command, because the count is worked out from it: 6 x 9
  // = 54, times 1.5 is 81.
  Send(veld::MAP_BUSINESSDATA_SET_CACHECOUNTFACTOR, 1500);
  EXPECT_FLOAT_EQ(1.5f, states()->GetFloat(vitrel::kFloatStateCacheFactor));
  bool counted = false;
  // Scene 1 may receive other operations too, so one entry with code 21 and the count 81 is
  // enough.
  for (const SceneOp& op : OfScene(TakeOps(), 1)) counted = counted || (op.code == 21 && op.argument == 81);
  EXPECT_TRUE(counted);
}

TEST_F(MessageConsumerTest, StateCommandsWriteTheirStates) {
  Send(veld::MAP_BUSINESSDATA_RENDER_OPTION, 0x10);
  // The second value chooses between setting and clearing the given bits: 0x10 with 0x3 set is
  // 0x13, and clearing 0x11 from that leaves 0x2.
  Send(veld::MAP_BUSINESSDATA_RENDER_OPTION_ONE, 0x3, 1);
  EXPECT_EQ(0x13, states()->GetInt(vitrel::kIntStateOptionMask));
  Send(veld::MAP_BUSINESSDATA_RENDER_OPTION_ONE, 0x11, 0);
  EXPECT_EQ(0x2, states()->GetInt(vitrel::kIntStateOptionMask));

  Send(veld::MAP_BUSINESSDATA_BUILDING_ANIMATE_ALPHA, 1, 0, 0);
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateBuildingAnimateAlphaA));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateBuildingAnimateAlphaB));
  // The alpha comes in hundredths, and 0 ends up as 0.01 instead of fully transparent; 50 gives
  // 0.5.
  EXPECT_FLOAT_EQ(0.01f, states()->GetFloat(vitrel::kFloatStateBuildingAnimateAlpha));
  Send(veld::MAP_BUSINESSDATA_BUILDING_ANIMATE_ALPHA, 0, 1, 50);
  EXPECT_FLOAT_EQ(0.5f, states()->GetFloat(vitrel::kFloatStateBuildingAnimateAlpha));

  // Four thousandths go to four consecutive state ids. Unlike the clip factors, a negative value
  // is kept.
  Send(veld::MAP_BUSINESSDATA_TEXT_GL_UNIT, 1000, 2500, -500, 3);
  EXPECT_FLOAT_EQ(1.0f, states()->GetFloat(vitrel::kFloatStateTextGlUnitFirst));
  EXPECT_FLOAT_EQ(2.5f, states()->GetFloat(vitrel::kFloatStateTextGlUnitFirst + 1));
  EXPECT_FLOAT_EQ(-0.5f, states()->GetFloat(vitrel::kFloatStateTextGlUnitFirst + 2));
  EXPECT_FLOAT_EQ(0.003f, states()->GetFloat(vitrel::kFloatStateTextGlUnitFirst + 3));

  // Frame-buffer capture: on with this engine and the delay, then off; a
  // debug picture manager is made once.
  Send(veld::MAP_BUSINESSDATA_ON_OFF_FB_CAPTURE, 1, 300);
  EXPECT_EQ(31, states()->GetInt(vitrel::kIntStateCaptureEngine));
  EXPECT_EQ(300, states()->GetInt(vitrel::kIntStateCaptureInterval));
  CDebugSavePictureManager* pictures = framework_->GetUserServices()->debugPictures.get();
  EXPECT_NE(nullptr, pictures);
  Send(veld::MAP_BUSINESSDATA_SAVE_OVERLAY_TEXTURE, 1);
  // The same address as before shows that the second command reused the manager instead of
  // replacing it.
  EXPECT_EQ(pictures, framework_->GetUserServices()->debugPictures.get());
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateSaveOverlayTexture));
  Send(veld::MAP_BUSINESSDATA_ON_OFF_FB_CAPTURE, 0, 300);
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateCaptureEngine));

  Send(veld::MAP_BUSINESSDATA_TYPE_96, 42);
  EXPECT_EQ(42, Query(veld::MAP_BUSINESSDATA_TYPE_96).value1);
  Send(veld::MAP_BUSINESSDATA_LOWMEMORYMODE_ON, 1);
  EXPECT_EQ(1, states()->GetInt(vitrel::kIntStateLowMemory));
}

TEST_F(MessageConsumerTest, SubwaySelectionAndLocalLanguageFollowTheirLists) {
  params()->AddSelectedSubwayId(77);
  Send(veld::MAP_BUSINESSDATA_CLEAN_SELECTED_SUBWAY, 0, 0, 0);
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateSubwaySelected));
  // (0, 1, 0) deletes nothing: the list still holds the subway.
  Send(veld::MAP_BUSINESSDATA_CLEAN_SELECTED_SUBWAY, 0, 1, 0);
  // No id was added since the flag went false, so its return to true comes from the 77 still in
  // the list.
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateSubwaySelected));
  EXPECT_TRUE(params()->HasActiveViews());

  // The local-language switch asks for a label re-collection only when it
  // changes.
  states()->SetInt(vitrel::kIntStateFramesSinceChange, 5);
  // The frame counter serves as the probe: the 5 written before drops to 0 when labels are to be
  // collected again and stays 5 otherwise.
  Send(veld::MAP_BUSINESSDATA_I18N_POI_SHOW_LOC_LANG, 1);
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStatePoiLocLang));
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateFramesSinceChange));
  states()->SetInt(vitrel::kIntStateFramesSinceChange, 5);
  // 3 counts as on just like 1, so the switch does not change and the counter is left alone.
  Send(veld::MAP_BUSINESSDATA_I18N_POI_SHOW_LOC_LANG, 3);
  EXPECT_EQ(5, states()->GetInt(vitrel::kIntStateFramesSinceChange));
  Send(veld::MAP_BUSINESSDATA_I18N_POI_SHOW_LOC_LANG, 0);
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStatePoiLocLang));
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateFramesSinceChange));
}

// Records each call as six numbers, led by 1 for an open and 0 for a close. A close is padded with
// two zeros, so both kinds compare against one list.
class RecordingLiteDatabases : public IZvLiteDatabases {
 public:
  void Open(int32_t dataType, int32_t a, int32_t b, int32_t c, int32_t d) override {
    calls.push_back({1, dataType, a, b, c, d});
  }
  void Close(int32_t dataType, int32_t a, int32_t b) override { calls.push_back({0, dataType, a, b, 0, 0}); }
  std::vector<std::vector<int32_t>> calls;
};

TEST_F(MessageConsumerTest, LiteDatabaseNeedsTheGuardButAlwaysReopensTheGlyphs) {
  RecordingLiteDatabases databases;
  consumer()->SetLiteDatabases(&databases);
  CZvDbControler* db = framework_->GetViewControlers()->GetDbControler();
  const int32_t opens = db->GetGlyphOpenCount();
  // The third value is not the guard: the glyphs are reopened, but the databases are not called.
  Send(veld::MAP_BUSINESSDATA_ON_OFF_DBLITE, 1, 7, 12345);
  EXPECT_EQ(opens + 1, db->GetGlyphOpenCount());
  EXPECT_TRUE(databases.calls.empty());
  Send(veld::MAP_BUSINESSDATA_ON_OFF_DBLITE, 1, 7, veld::kBizLiteDbGuard);
  Send(veld::MAP_BUSINESSDATA_ON_OFF_DBLITE, 0, 7, veld::kBizLiteDbGuard);
  Send(veld::MAP_BUSINESSDATA_ON_OFF_DBLITE, 0, 7, 1);
  const std::vector<std::vector<int32_t>> expected = {{1, 7, 3, 3, 0, 1}, {0, 7, 3, 3, 0, 0}};
  EXPECT_EQ(expected, databases.calls);
  // Two reopenings in all, one for each switch-on, with or without the guard. Neither switch-off
  // adds one.
  EXPECT_EQ(opens + 2, db->GetGlyphOpenCount());
  // The recorder is a local of this test and the fixture outlives it, so the consumer must let go
  // of the pointer before the test returns.
  consumer()->SetLiteDatabases(nullptr);
}

TEST_F(MessageConsumerTest, QueriesAnswerEveryTypeAndRefuseNoOutput) {
  veld::MapParameter answer;
  answer.value1 = 5;
  // An unknown type still answers true and leaves the output as it was, so a caller cannot tell
  // from the result that a value was written.
  EXPECT_TRUE(framework_->GetMapOperations()->GetBusinessParameter(4242, &answer));
  EXPECT_EQ(5, answer.value1);
  EXPECT_FALSE(framework_->GetMapOperations()->GetBusinessParameter(veld::MAP_BUSINESSDATA_TEXTSCALE, nullptr));
  // No enlarge factor: no quotient, 0.
  states()->SetFloat(vitrel::kFloatStateTextScale, 3.0f);
  states()->SetFloat(vitrel::kFloatStateTextEnlargeScale, 0.0f);
  EXPECT_EQ(0, Query(veld::MAP_BUSINESSDATA_TEXTSCALEEXT).value1);
  states()->SetFloat(vitrel::kFloatStateTextEnlargeScale, 1.5f);
  // The enlarge factor is divided out again: 3.0 / 1.5 = 2.0, answered as 2000 thousandths.
  EXPECT_EQ(2000, Query(veld::MAP_BUSINESSDATA_TEXTSCALEEXT).value1);
  // Unknown types change nothing.
  const uint64_t revision = states()->Revision();
  Send(4242, 1, 2, 3, 4);
  EXPECT_EQ(revision, states()->Revision());
}

TEST(BusinessCommandDecodeTest, TakesOnlyWholeCommands) {
  // A command takes 20 bytes, a type and four values of four bytes each. The four spare bytes
  // leave room for a whole command at offset 4.
  uint8_t bytes[24] = {};
  const uint32_t words[5] = {95, 0x80000001u, 2, 0xFFFFFFFFu, 4};
  for (int32_t w = 0; w < 5; ++w) {
    // Lowest byte first: 0x80000001 is laid out as 01 00 00 80 and must come back as INT32_MIN +
    // 1.
    for (int32_t b = 0; b < 4; ++b) bytes[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
  }
  ZvBusinessCommand command;
  ASSERT_TRUE(DecodeBusinessCommand(bytes, 20, 0, &command));
  EXPECT_EQ(95, command.type);
  EXPECT_EQ(INT32_MIN + 1, command.values[0]);
  EXPECT_EQ(-1, command.values[2]);
  EXPECT_EQ(4, command.values[3]);
  // The bytes left after the offset decide: 24 at 4 leaves exactly 20, 24 at 5 only 19. The last
  // two rows catch wrapping arithmetic: 4 - 8 would become a huge size, and SIZE_MAX + 20 would
  // wrap to 19 and seem to fit.
  const struct {
    size_t size;
    size_t offset;
    bool ok;
  } kCases[] = {{19, 0, false}, {20, 1, false}, {24, 4, true}, {24, 5, false}, {4, 8, false}, {24, SIZE_MAX, false}};
  for (const auto& c : kCases) {
    EXPECT_EQ(c.ok, DecodeBusinessCommand(bytes, c.size, c.offset, &command)) << c.size << "@" << c.offset;
  }
  EXPECT_FALSE(DecodeBusinessCommand(nullptr, 20, 0, &command));
}

}  // namespace
