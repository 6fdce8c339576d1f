// The business-data functor table of a view and the functors of its
// features (sun, screenshots, texture memory, POI selection, hidden
// buildings, the immersive mode, the fallback), on a real map view with a
// recording target; and the set's refusal of bad host records.
#include "map_modules/business/business_view_functors.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/resource/map_texture_cache.h"
#include "map_base/core/param/building_hiding.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/business/business_data_functors.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_filter_collision_functors.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/business/messages/map_tap_messages.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/engine_types.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// Every engine log line while it lives, as "tag: text".
class BvfLogCapture : public vitrel::EngineLogger {
 public:
  // Installs itself as the engine's logger for its own lifetime and puts the former one back at
  // the end. Captures must therefore end in the reverse order of their creation, which block scope
  // ensures.
  BvfLogCapture() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~BvfLogCapture() override { vitrel::SetLogger(previous_); }
  // A copy's destructor would put the former logger back while the first capture is still in use.
  BvfLogCapture(const BvfLogCapture&) = delete;
  BvfLogCapture& operator=(const BvfLogCapture&) = delete;
  void Log(uint32_t, int, uint32_t, const char*, const char* tag, const char*, int, const char* format, ...) override {
    // Longer lines are cut at 1023 characters by vsnprintf, so a searched text has to lie within
    // that part.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::string(tag) + ": " + text);
  }
  // Counts the lines that contain the text, not its occurrences: a line that contains it twice
  // adds 1. Comparing with 1 thus also catches a message that was logged twice.
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;

 private:
  vitrel::EngineLogger* previous_;
};

// A target with a render system whose device reads a pattern.
class BvfShotTarget : public BusinessDataTarget {
 public:
  // The calls up to replaceSelectedSubways are required by the interface but play no part in these
  // tests, so they answer with neutral values. The subway switch and the screenshot calls carry
  // the recorded behaviour.
  bool hasSmartMapController() override { return false; }
  void appendOpenLayer(const uint8_t*, uint32_t) override {}
  void deleteOpenLayer(int32_t) override {}
  void setOpenLayerParam(const void*) override {}
  int32_t addCustomPoiData(const MsgDataCustomPoiAdd&) override { return 0; }
  int32_t removeCustomPoiData(int32_t, int32_t) override { return 0; }
  int32_t removeCustomPoiEntries(const MsgDataCustomPoiKeys&) override { return 0; }
  int32_t updateCustomPoiVisibility(const MsgDataCustomPoiVisibility&) override { return 0; }
  void addCustomStyle(const MsgDataCustomStyle&) override {}
  void clearCustomStyle() override {}
  void markLabelsDirty() override {}
  bool isSubwaySelectionLocked() override { return false; }
  void replaceSelectedSubways(const int64_t*, int32_t) override {}
  bool isSubwayHighlightOn() override { return highlight; }
  void setSubwayHighlight(bool on) override {
    highlight = on;
    // Counts the calls rather than the changes, so a needless repeat of the same value becomes
    // visible.
    ++highlightSets;
  }

  bool hasRenderSystem() override { return renderSystem; }
  // A viewport of 64 by 32 with density 1.5 gives a scaled picture of 96 by 48, the size the tests
  // expect when no region applies.
  void screenShotViewport(int32_t rect[4], float* density) override {
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = 64;
    rect[3] = 32;
    *density = 1.5f;
  }
  BusinessScreenShotAnswer readScreenShot(const BusinessScreenShotRead& read,
                                          BusinessScreenShotResult* result) override {
    reads.push_back(read);
    // Both sides are widened before multiplying, so the product is not formed in int. Four bytes
    // per pixel are assumed, whatever format is reported.
    const size_t bytes = static_cast<size_t>(read.width) * static_cast<size_t>(read.height) * 4;
    // The capacity is compared before the first write, so a buffer that is too small stays
    // untouched.
    if (read.capacity < bytes) return kScreenShotReadFailed;
    // Byte i becomes i * 7 modulo 256, which lets a test check single bytes: byte 5 is 35 and byte
    // 7 is 49.
    for (size_t i = 0; i < bytes; ++i) read.pixels[i] = static_cast<uint8_t>(i * 7);
    result->format = format;
    result->size = static_cast<uint32_t>(bytes);
    result->width = static_cast<uint16_t>(read.width);
    result->height = static_cast<uint16_t>(read.height);
    return kScreenShotRead;
  }
  // Keeps the completion and its context without calling it, so a test can look at the state
  // between the request and its answer.
  BusinessScreenShotAnswer readScreenShotAsync(const BusinessScreenShotRead& read, BusinessScreenShotDone done,
                                               void* context) override {
    reads.push_back(read);
    pendingDone = done;
    pendingContext = context;
    return kScreenShotRead;
  }
  // Completes the pending asynchronous read (as the GL thread would).
  void finishAsync() {
    // 2 by 2 pixels of 4 bytes make 16; the bytes after the first four are zero. Being static, the
    // array stays valid after this function returns.
    static const uint8_t pixels[16] = {1, 2, 3, 4};
    BusinessScreenShotResult result;
    result.format = kScreenShotFormatRgba;
    result.size = sizeof pixels;
    result.width = 2;
    result.height = 2;
    result.pixels = pixels;
    // The pending completion is taken and cleared before it is called, so it runs once even if
    // finishAsync is called again, or from within it.
    BusinessScreenShotDone done = pendingDone;
    pendingDone = nullptr;
    if (done != nullptr) done(result, pendingContext);
  }

  bool renderSystem = true;
  bool highlight = false;
  int highlightSets = 0;
  int32_t format = kScreenShotFormatRgba;
  std::vector<BusinessScreenShotRead> reads;
  BusinessScreenShotDone pendingDone = nullptr;
  void* pendingContext = nullptr;
};

// Stands in for the host. Besides the types it keeps the last screenshot record and its pixels,
// and it frees selection results, which pass into its ownership with the notice.
class BvfObserver : public IMapBusinessDataObserver {
 public:
  void onBusinessData(int32_t, int32_t, int32_t) override {}
  void onBusinessDataResult(int32_t type, void*, void* valueOut) override {
    types.push_back(type);
    // The observer owns a selection result.
    if (type == MAP_BUSINESSDATA_SELECT_ALL_POI) delete static_cast<MapSelectResult*>(valueOut);
    if (type == MAP_BUSINESSDATA_SCREEN_SHOT && valueOut != nullptr) {
      // The record is copied because valueOut belongs to the sender, and the tests read it after
      // the notice has returned.
      memcpy(&shot, valueOut, sizeof shot);
      const auto* pixels = shot.pixels;
      // The pixels are copied during the notice, so later checks don't depend on how long the
      // sender keeps them. Null pixels give an empty range, and a negative size counts as 0.
      shotPixels.assign(pixels, pixels != nullptr ? pixels + (shot.bufferSize > 0 ? shot.bufferSize : 0) : pixels);
    }
  }
  std::vector<int32_t> types;
  ScreenShotRecord shot;
  std::vector<uint8_t> shotPixels;
};

// The building hiding of the layers, recorded.
class BvfHidingService : public BuildingHidingService {
 public:
  bool addHidingPolygon(std::vector<MapBuildingId>* result, const std::vector<MapHidePoint>& polygon, const Done& done,
                        int32_t tag, float value) override {
    calls.push_back("add " + std::to_string(polygon.size()) + " tag " + std::to_string(tag) + " value " +
                    std::to_string(static_cast<int>(value)));
    (void)result;
    // Reports at once a polygon with id 1 that hides 4 buildings. The functor's completion turns
    // these two numbers into its log line.
    if (done) done(1, 4);
    return true;
  }
  bool hideBy(float value, int32_t polygonId) override {
    calls.push_back("hide " + std::to_string(static_cast<int>(value)) + " of " + std::to_string(polygonId));
    return true;
  }
  bool applyBody(const std::vector<MapHidePoint>& polygon, float, int32_t polygonId) override {
    calls.push_back("body " + std::to_string(polygon.size()) + " of " + std::to_string(polygonId));
    return true;
  }
  int32_t countHidden() override { return 0; }
  std::vector<std::string> calls;
};

// Runs single functors directly on a real view. In contrast to the recorder-first approach, the
// view keeps its own target until a test calls UseTarget, and TearDown registers it again.
class BusinessViewFunctorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_base = maptest::MakeTestView(maptest::SameThreadViewInit(61, 4, 320, 240), &m_resources);
    m_viewTarget = FindBusinessDataTarget(&view());
  }
  // The tests' targets are local variables, so the entry is switched back to the view's own target
  // after each test.
  void TearDown() override { UseTarget(m_viewTarget.Get()); }

  CMapView& view() { return m_base->getMapView(); }
  // A null target just empties the entry, which leaves the view without a target.
  void UseTarget(BusinessDataTarget* target) {
    vitrel::ServiceTable(view().GetMapEnv()).Remove(kBusinessDataTargetService);
    if (target != nullptr) {
      // The assertion leaves this helper only; the calling test goes on after a failure here.
      ASSERT_TRUE(vitrel::ServiceTable(view().GetMapEnv()).Add(kBusinessDataTargetService, target));
    }
  }
  // Runs `functor` on a message of `type` carrying `value`; the payload
  // stays readable in m_payload.
  bool Run(MsgFunctor functor, int32_t type, void* value, void* valueOut = nullptr) {
    // Starts from a fresh payload, so an auxValue or valueOut from an earlier message cannot pass
    // for the result of this one.
    m_payload = MapBusinessDataPayload();
    m_payload.type = type;
    m_payload.typeName = GetBusinessDataTypeName(type);
    m_payload.valueIn = value;
    m_payload.valueOut = valueOut;
    m_payload.view = &view();
    IMapBusinessDataObserver* slot = &m_observer;
    return functor(&m_payload, &slot);
  }

  MapViewResourceManager m_resources;
  vitrel::SmartPtr<MapBaseViewImpl> m_base;
  vitrel::SmartPtr<BusinessDataTarget> m_viewTarget;
  MapBusinessDataPayload m_payload;
  BvfObserver m_observer;
};

// ---------------------------------------------------------------------------
// The table.

TEST(BusinessFunctorTableTest, TheViewsTableHoldsTheNinetySixEntriesAndTheFallbackOnlyUnderMinusOne) {
  // Checks the table in three steps: the named keys against their exact functors, the further keys
  // for being present and not the fallback, and finally the size, which rules out extra keys.
  std::unordered_map<int32_t, MsgFunctor> table;
  RegisterAllBusinessDataFunctors(&table);
  // The named functors by key.
  const std::pair<int32_t, MsgFunctor> named[] = {
      {0, Append_OpenLayer_Msg_Functor},
      {1, Append_OpenLayer_Msg_Functor},
      {2, Delete_OpenLayer_Msg_Functor},
      {3, Param_OpenLayer_Msg_Functor},
      {4, Add_CustomPoi_Msg_Functor},
      {5, Remove_CustomPoi_Msg_Functor},
      {41, Clear_CustomPoiData_Msg_Functor},
      {44, Update_CustomPoiData_Msg_Functor},
      {21, Add_CustomStyle_Msg_Functor},
      {22, Clear_CustomStyle_Msg_Functor},
      {7, Highlight_Subways_Msg_Functor},
      {102, Can_Highlight_Subways_Msg_Functor},
      {208, Update_Spm_PageID_Msg_Functor},
      {11, Add_PoiFilter_Msg_Functor},
      {112, Add_PoiFilter_By_Group_Msg_Functor},
      {113, Remove_PoiFilter_By_Group_Msg_Functor},
      {13, Clear_PoiFilter_Msg_Functor},
      {14, BackGround_Color_Msg_Functor},
      {1023, Set_Immersive_Style_Msg_Functor},
      {1026, Set_Immersive_Command_Msg_Functor},
      {99, Set_Current_MapProfile_Scene_Msg_Functor},
      {107, Set_Standard_Layer_OnOff_Msg_Functor},
      {120, Set_Sun_Direction_Msg_Functor},
      {23, Screen_Shot_Msg_Functor},
      {1001, Remove_NaviRouteNameGroup_Msg_Functor},
      {92, Set_POI_Liner_Gradient_Msg_Functor},
      {1009, Set_Texmem_Limit_Msg_Functor},
      {105, Set_POI_Collision_Attribute_Msg_Functor},
      {1025, Fine_Model_Exist_Msg_Functor},
      {1022, Set_Navi_View_Status_Msg_Functor},
      {-1, DefaultBusinessData_Msg_Functor},
      {1029, Select_All_Poi_Msg_Functor},
      {122, Buildings_Hidden_Msg_Functor},
      {209, Update_Filter_Rect_Msg_Functor},
      {1034, Set_Overlay_Collision_View_Filter_Msg_functor},
      {1035, Remove_Overlay_Collision_View_Filter_Msg_functor},
      {1036, Clear_Overlay_Collision_View_Filter_Msg_functor},
      {1038, Set_Overlay_Collision_Direction_Config_Msg_functor},
      {1039, Set_Overlay_Collision_View_Offset_Msg_functor},
      {1040, Set_Overlay_Collision_Algorithm},
      {1046, Set_Overlay_Collision_Map_Area_Filter_Msg_Functor},
      {1047, Remove_Overlay_Collision_Map_Area_Filter_Msg_Functor},
      {1048, Clear_Overlay_Collision_Map_Area_Filter_Msg_Functor},
  };
  // The further keys, each with a functor of its own; the stubs answer
  // false (arrival and focus scene on/param).
  const int32_t further[] = {204,  12,   17,   18,   103,  104,  1018, 1019, 108,  19,   47,  1024, 86,   106,
                             8,    45,   24,   27,   28,   87,   202,  29,   46,   97,   98,  93,   1008, 1010,
                             1011, 1012, 1014, 1015, 1027, 1028, 1016, 1021, 1033, 1030, 206, 1031, 1032, 1042,
                             1037, 1043, 1044, 1045, 1050, 1051, 1052, 1053, 1055, 1056, 1057};
  for (const auto& e : named) {
    // Presence has to be asserted first: operator[] inserts a missing key, which would change the
    // size checked below.
    ASSERT_EQ(table.count(e.first), 1u) << e.first;
    EXPECT_EQ(table[e.first], e.second) << e.first;
  }
  for (int32_t key : further) {
    ASSERT_EQ(table.count(key), 1u) << key;
    EXPECT_NE(table[key], DefaultBusinessData_Msg_Functor) << key;
  }
  // 43 named and 53 further keys make 96. If one list grows, this line fails and points at the
  // numbers to adapt.
  EXPECT_EQ(sizeof named / sizeof named[0] + sizeof further / sizeof further[0], 96u);
  EXPECT_EQ(table.size(), 96u) << "no key beyond the listed ones";
  for (int32_t key : {1027, 1028, 1031, 1032}) EXPECT_EQ(table[key], Scene_Stub_Msg_Functor) << key;
  // Covers the whole table, not just the listed keys: the fallback may stand under -1 and nowhere
  // else.
  for (const auto& entry : table) {
    if (entry.first != -1) {
      EXPECT_NE(entry.second, DefaultBusinessData_Msg_Functor) << entry.first;
    }
  }
  // Type 150 has no entry, which is why the next test uses it for the fallback.
  EXPECT_EQ(table.count(150), 0u);
}

TEST_F(BusinessViewFunctorsTest, StubsAnswerFalseWithoutANoticeAndATypeWithoutAFunctorReachesTheFallback) {
  for (int32_t type : {1027, 1028, 1031, 1032}) EXPECT_FALSE(Run(Scene_Stub_Msg_Functor, type, nullptr)) << type;
  // A stub returns before the notice, unlike the functors that answer true after notifying.
  EXPECT_TRUE(m_observer.types.empty());

  BvfLogCapture log;
  MapParameter values;
  values.value1 = 1;
  values.value2 = 2;
  values.value3 = 3;
  values.value4 = 4;
  // The payload is built by hand because Run has no way to set valueInParameter, which marks the
  // input as a MapParameter whose values can be printed.
  m_payload = MapBusinessDataPayload();
  m_payload.type = 150;
  m_payload.typeName = GetBusinessDataTypeName(150);
  m_payload.valueIn = &values;
  m_payload.valueInParameter = true;
  m_payload.view = &view();
  IMapBusinessDataObserver* slot = &m_observer;
  EXPECT_TRUE(DefaultBusinessData_Msg_Functor(&m_payload, &slot));
  // The 61 is the engine id that SetUp gave to the view.
  EXPECT_EQ(log.count("maps: [engineid=61] type=" + m_payload.typeName + " value=[1,2,3,4]"), 1u);
  EXPECT_EQ(m_observer.types, (std::vector<int32_t>{150}));
}

// ---------------------------------------------------------------------------
// The sun.

TEST(BusinessSunTest, TheZoneComesFromTheLongitudeAndTheDateMovesToUtc) {
  struct Case {
    double longitude;
    int32_t zone;
  };
  // Fifteen degrees make an hour, rounded to the nearest: 116.4 / 15 = 7.76 gives 8, and 7.4 and
  // 7.6 lie on both sides of the border at 7.5.
  const Case cases[] = {{116.4, 8}, {179.6, 12}, {-173.0, -10}, {-179.0, 12}, {0.0, 0}, {7.4, 0}, {7.6, 1}};
  for (const Case& c : cases) {
    // No longitude gives 99, so a zone that was not written stands out.
    int32_t zone = 99;
    ASSERT_TRUE(SunZoneHours(c.longitude, &zone)) << c.longitude;
    EXPECT_EQ(zone, c.zone) << c.longitude;
  }
  int32_t zone = 99;
  for (double bad : {static_cast<double>(NAN), static_cast<double>(INFINITY), -1e7})
    EXPECT_FALSE(SunZoneHours(bad, &zone)) << bad;
  // The three refused longitudes must leave the output as it was, so a caller may keep a default
  // in it.
  EXPECT_EQ(zone, 99);

  // Zone 8: 08 h taken off, across the day and the month; zone -10 adds.
  MsgDataSunDirection sun;
  sun.year = 2024;
  sun.month = 3;
  sun.day = 1;
  sun.hour = 5;
  sun.minute = 30;
  sun.second = 15;
  // 05:30:15 on 1 March minus 8 hours is 21:30:15 on the day before, which is 29 February since
  // 2024 is a leap year. The minutes and seconds are not affected.
  ASSERT_TRUE(ShiftSunDateToUtc(&sun, 8));
  EXPECT_EQ((std::vector<int32_t>{sun.year, sun.month, sun.day, sun.hour, sun.minute, sun.second}),
            (std::vector<int32_t>{2024, 2, 29, 21, 30, 15}));
  // Goes on from the shifted record: subtracting -10 turns 21 h into 31 h, which is 7 h on 1 March
  // again.
  ASSERT_TRUE(ShiftSunDateToUtc(&sun, -10));
  EXPECT_EQ((std::vector<int32_t>{sun.year, sun.month, sun.day, sun.hour}), (std::vector<int32_t>{2024, 3, 1, 7}));
}

TEST(BusinessSunTest, ADateOutOfRangeLeavesTheRecordAsItWas) {
  MsgDataSunDirection good;
  good.year = 2024;
  good.month = 6;
  good.day = 1;
  good.hour = 12;
  // The base date must be valid, otherwise the failures below would not be due to the one changed
  // field.
  EXPECT_TRUE(SunDateInRange(good));
  struct Case {
    // A pointer to member lets each row change one field of a copy of the good date.
    int32_t MsgDataSunDirection::*field;
    int32_t value;
  };
  // Mostly the first value beyond a limit, such as month 0 and 13 or hour -1 and 24. INT_MIN
  // checks that no arithmetic is done on a value before its range is known.
  const Case cases[] = {{&MsgDataSunDirection::month, 0},   {&MsgDataSunDirection::month, 13},
                        {&MsgDataSunDirection::day, 0},     {&MsgDataSunDirection::day, 32},
                        {&MsgDataSunDirection::hour, -1},   {&MsgDataSunDirection::hour, 24},
                        {&MsgDataSunDirection::minute, 60}, {&MsgDataSunDirection::second, -1},
                        {&MsgDataSunDirection::year, 0},    {&MsgDataSunDirection::second, INT_MIN}};
  for (const Case& c : cases) {
    MsgDataSunDirection bad = good;
    bad.*c.field = c.value;
    EXPECT_FALSE(SunDateInRange(bad)) << c.value;
    const MsgDataSunDirection before = bad;
    EXPECT_FALSE(ShiftSunDateToUtc(&bad, 8)) << c.value;
    // Comparing the whole record also catches a shift that changed some fields before it noticed
    // the bad one.
    EXPECT_EQ(memcmp(&before, &bad, sizeof bad), 0) << c.value;
  }
}

TEST_F(BusinessViewFunctorsTest, TheSunRecordGoesIntoTheUserParametersOnlyForAGoodDate) {
  ASSERT_TRUE(m_viewTarget);
  CZvMapUserParameter* parameters = view().parts().config.GetFrameworkEnv();
  BvfLogCapture log;
  MsgDataSunDirection sun;
  sun.year = 2024;
  sun.month = 6;
  sun.day = 1;
  sun.hour = 12;
  sun.longitude = 116.4;
  sun.extra = 77;
  EXPECT_TRUE(Run(Set_Sun_Direction_Msg_Functor, MAP_BUSINESSDATA_SET_SUN_DIRECTION, &sun));
  // The reference reads the stored record directly. The hour is 4 because longitude 116.4 is zone
  // 8 and 12 - 8 = 4; the longitude and the extra value are stored unchanged.
  const MsgDataSunDirection& kept = parameters->GetModeRules().GetBusinessRecords().sun;
  EXPECT_EQ((std::vector<int32_t>{kept.year, kept.month, kept.day, kept.hour}), (std::vector<int32_t>{2024, 6, 1, 4}));
  EXPECT_EQ(kept.longitude, 116.4);
  EXPECT_EQ(kept.extra, 77);
  EXPECT_EQ(log.count("maps: setSunDirection success."), 1u);

  MsgDataSunDirection bad = sun;
  // Hour 25 is refused before anything is stored, so the new longitude must not get through
  // either.
  bad.hour = 25;
  bad.longitude = 0.0;
  EXPECT_TRUE(Run(Set_Sun_Direction_Msg_Functor, MAP_BUSINESSDATA_SET_SUN_DIRECTION, &bad));
  EXPECT_EQ(parameters->GetModeRules().GetBusinessRecords().sun.hour, 4) << "the record is unchanged";
  // The success line still counts 1, so the second message did not claim to have worked.
  EXPECT_EQ(log.count("setSunDirection success."), 1u);
  // The notice follows the bad date as well; the observer cannot tell from it whether the record
  // was taken.
  EXPECT_EQ(m_observer.types, std::vector<int32_t>(2, MAP_BUSINESSDATA_SET_SUN_DIRECTION));
}

// ---------------------------------------------------------------------------
// Screenshots.

TEST(BusinessScreenShotRectTest, ARegionReplacesTheViewportOnlyWhenItFitsAndDensityScalesIt) {
  // Region and result are ordered differently: left, right, top, bottom goes in and x0, y0, x1, y1
  // comes out, so {10, 30, 20, 60} becomes {10, 20, 30, 60}.
  const int32_t viewport[4] = {0, 0, 512, 512};
  struct Case {
    ScreenShotRegion region;  // left, right, top, bottom
    // x0, y0, x1, y1
    bool scale;
    float density;
    int32_t rect[4];
  };
  // The INT_MIN to INT_MAX row has a width that does not fit into an int, so the limits must be
  // tested without trusting right - left. Scaling comes after the choice between region and
  // viewport and works on either.
  const Case cases[] = {
      {{10, 10, 0, 100}, false, 1.0f, {0, 0, 512, 512}},    // zero width: the viewport
      {{0, 512, 10, 100}, false, 1.0f, {0, 10, 512, 100}},  // as wide as the viewport
      {{0, 513, 0, 100}, false, 1.0f, {0, 0, 512, 512}},    // wider
      {{10, 30, 20, 60}, false, 1.0f, {10, 20, 30, 60}},    // inside
      {{-1, 30, 20, 60}, false, 1.0f, {0, 0, 512, 512}},    // negative
      {{30, 10, 20, 60}, false, 1.0f, {0, 0, 512, 512}},    // reversed
      {{INT_MIN, INT_MAX, INT_MIN, INT_MAX}, false, 1.0f, {0, 0, 512, 512}},
      {{10, 30, 20, 61}, true, 1.5f, {15, 30, 45, 91}},  // 91.5 truncated
      {{0, 0, 0, 0}, true, 2.0f, {0, 0, 1024, 1024}},    // the viewport scaled
  };
  for (const Case& c : cases) {
    int32_t rect[4];
    // The result array is not initialised, so all four values have to be written, including when
    // the viewport is used.
    ScreenShotRectOf(viewport, c.region, c.scale, c.density, rect);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), std::vector<int32_t>(c.rect, c.rect + 4))
        << c.region.left << "," << c.region.right << "," << c.region.top << "," << c.region.bottom;
  }
}

// Goes through three sources of pixel memory: none from the caller, a buffer of the exact size and
// one that is too small. The number of reads and notices tells how far each request got.
TEST_F(BusinessViewFunctorsTest, AScreenshotFillsTheRecordAndNeverWritesPastTheCallersBuffer) {
  auto target = vitrel::SmartPtr<BvfShotTarget>::Adopt(new BvfShotTarget());
  UseTarget(target.Get());

  // Without a buffer: the functor's own pixels, the whole viewport (the
  // zero-width region is ignored), scaled by the density.
  MsgDataScreenShot shot;
  shot.region = {10, 10, 0, 100};
  // The answer is false although the picture was taken, so success has to be read from the record
  // and the notice, not from the return value.
  EXPECT_FALSE(Run(Screen_Shot_Msg_Functor, MAP_BUSINESSDATA_SCREEN_SHOT, &shot));
  ASSERT_EQ(target->reads.size(), 1u);
  // 64 * 1.5 = 96 and 32 * 1.5 = 48, so the default of the request is to scale.
  EXPECT_EQ(target->reads[0].width, 96);
  EXPECT_EQ(target->reads[0].height, 48);
  EXPECT_EQ(m_observer.shot.hasAlpha, 1);
  EXPECT_EQ(m_observer.shot.width, 96);
  EXPECT_EQ(m_observer.shot.height, 48);
  EXPECT_EQ(m_observer.shot.scale, 1.5f);
  EXPECT_EQ(m_observer.shot.engineId, 61);
  // 96 * 48 * 4 = 18432 bytes, copied by the observer during the notice.
  ASSERT_EQ(m_observer.shotPixels.size(), 96u * 48u * 4u);
  EXPECT_EQ(m_observer.shotPixels[5], 35);

  // The caller's buffer of the right size is filled; format 9 has no
  // alpha; the caller's record is filled too.
  target->format = kScreenShotFormatRgb;
  // Eight guard bytes of 0xEE follow the 800 bytes that the picture needs; a write past the end
  // would change them.
  std::vector<uint8_t> buffer(20 * 10 * 4 + 8, 0xEE);
  MsgDataScreenShot into;
  into.request.pixels = buffer.data();
  into.request.bufferSize = 20 * 10 * 4;
  // Unscaled, the region needs 20 * 10 * 4 = 800 bytes. Scaled by 1.5 it would be 30 by 15 pixels
  // and need 1800.
  into.request.scaleByDensity = 0;
  into.region = {0, 20, 0, 10};
  ScreenShotRecord out;
  EXPECT_FALSE(Run(Screen_Shot_Msg_Functor, MAP_BUSINESSDATA_SCREEN_SHOT, &into, &out));
  EXPECT_EQ(out.hasAlpha, 0);
  EXPECT_EQ(out.width, 20);
  // The record points at the caller's own memory, so no second copy was made for it.
  EXPECT_EQ(out.pixels, buffer.data());
  EXPECT_EQ(buffer[7], 49);
  EXPECT_EQ(buffer[800], 0xEE) << "nothing past the caller's buffer";

  // A buffer one byte short is refused, not written.
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  into.request.bufferSize = 20 * 10 * 4 - 1;
  const size_t readsBefore = target->reads.size();
  {
    // The capture lives in a block of its own, so the former logger is back before the test goes
    // on.
    BvfLogCapture log;
    EXPECT_FALSE(Run(Screen_Shot_Msg_Functor, MAP_BUSINESSDATA_SCREEN_SHOT, &into));
    EXPECT_EQ(log.count("screenshot buffer of 799 bytes refused, 800 needed"), 1u);
  }
  // The refusal comes before the device is asked, so no read is added.
  EXPECT_EQ(target->reads.size(), readsBefore);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), static_cast<long>(buffer.size()));
  // One notice each for the functor's own pixels, the filled buffer and the refused one.
  EXPECT_EQ(m_observer.types.size(), 3u) << "the observer is told every time";

  // Without a render system: nothing at all.
  target->renderSystem = false;
  // Here the notice is missing as well, unlike after a refused buffer, so the count stays at 3.
  EXPECT_FALSE(Run(Screen_Shot_Msg_Functor, MAP_BUSINESSDATA_SCREEN_SHOT, &shot));
  EXPECT_EQ(m_observer.types.size(), 3u);
  EXPECT_EQ(target->reads.size(), readsBefore);
}

TEST_F(BusinessViewFunctorsTest, AnAsynchronousScreenshotIsAnsweredOnceThroughItsCompletion) {
  auto target = vitrel::SmartPtr<BvfShotTarget>::Adopt(new BvfShotTarget());
  UseTarget(target.Get());
  MsgDataScreenShot shot;
  // With this flag the device only accepts the request; the pixels come when the completion runs.
  shot.request.async = 1;
  EXPECT_FALSE(Run(Screen_Shot_Msg_Functor, MAP_BUSINESSDATA_SCREEN_SHOT, &shot));
  EXPECT_TRUE(m_observer.types.empty()) << "told by the completion, not the functor";
  target->finishAsync();
  target->finishAsync();  // a second completion has nothing to answer
  EXPECT_EQ(m_observer.types, (std::vector<int32_t>{MAP_BUSINESSDATA_SCREEN_SHOT}));
  EXPECT_EQ(m_observer.shot.width, 2);
  // The completion's result carries no density, so the scale must have been kept since the request
  // was made.
  EXPECT_EQ(m_observer.shot.scale, 1.5f);
}

// ---------------------------------------------------------------------------
// Texture memory, POI selection, subway highlight, immersive mode.

TEST_F(BusinessViewFunctorsTest, TheTextureLimitIsLoggedAndSetWhereTheViewHasACache) {
  BvfLogCapture log;
  MapParameter limit;
  limit.value1 = 65536;
  limit.value2 = 20000;
  EXPECT_TRUE(Run(Set_Texmem_Limit_Msg_Functor, MAP_BUSINESSDATA_SET_TEXMEM_LIMIT, &limit));
  // Whether the view has a texture cache depends on its setup, so both outcomes are checked:
  // values set and logged, or nothing logged.
  if (zrc::MapTextureCache* textures = view().getTextureCache()) {
    EXPECT_EQ(log.count("maps: [SET_TEXMEM_LIMIT] memLimitKB=65536, reclaimMs=20000 "), 1u);
    EXPECT_EQ(textures->GetMemoryLimitKB(), 65536);
    EXPECT_EQ(textures->GetReclaimTime(), 20000);
  } else {
    EXPECT_EQ(log.count("SET_TEXMEM_LIMIT"), 0u) << "no texture cache: nothing logged";
  }
  // Without input nothing happens but the notice.
  EXPECT_TRUE(Run(Set_Texmem_Limit_Msg_Functor, MAP_BUSINESSDATA_SET_TEXMEM_LIMIT, nullptr));
  // Two messages, two notices: neither a missing cache nor missing input holds the notice back.
  EXPECT_EQ(m_observer.types.size(), 2u);
}

// Offsets a point from the map centre, projects it through the posture facet and expects the
// functor to find the same window point by itself. The record is changed in place, so the result
// is read from info.
TEST_F(BusinessViewFunctorsTest, SelectingAllPoisConvertsAMapPointGivenWithoutAWindowPoint) {
  ASSERT_NE(view().getMapGesture(), nullptr);
  vitrel::SmartPtr<IMapPosture> posture = GetTypedMapFacet<IMapPosture>(&view(), kFacetPosture);
  ASSERT_TRUE(posture);
  double centre[3] = {0.0, 0.0, 0.0};
  posture->getMapCenter(centre[0], centre[1], centre[2]);
  float sx = 0.0f;
  float sy = 0.0f;
  // A point off the centre is used and must project onto the screen, otherwise there would be
  // nothing to compare with.
  ASSERT_TRUE(posture->worldToScreen(centre[0] + 100.0, centre[1] + 50.0, 0.0, sx, sy));
  SelectPoiInfo info;
  info.mapX = centre[0] + 100.0;
  info.mapY = centre[1] + 50.0;
  Run(Select_All_Poi_Msg_Functor, MAP_BUSINESSDATA_SELECT_ALL_POI, &info);
  // The window point is the projection with its fraction cut off, not rounded.
  EXPECT_EQ(info.winx, static_cast<int32_t>(sx));
  EXPECT_EQ(info.winy, static_cast<int32_t>(sy));
  // The window point starts at zero, so without this check a projection onto (0, 0) would pass
  // even if nothing had been converted.
  EXPECT_NE(info.winx, 0);
  // The output pointer refers to a field of the payload itself, so a payload must not be copied or
  // moved while auxOut is in use.
  EXPECT_EQ(m_payload.auxOut, &m_payload.auxValue);
  EXPECT_NE(m_payload.auxValue, -1) << "the gesture controller answered";

  // (0, 0) with no map point stays (0, 0); a window point is kept.
  SelectPoiInfo zero;
  Run(Select_All_Poi_Msg_Functor, MAP_BUSINESSDATA_SELECT_ALL_POI, &zero);
  EXPECT_EQ(zero.winx, 0);
  EXPECT_EQ(zero.winy, 0);
  // The copy has both a map point and a window point. A window point that is already set wins, so
  // the functor must not project again.
  SelectPoiInfo window = info;
  window.winx = 7;
  window.winy = 9;
  Run(Select_All_Poi_Msg_Functor, MAP_BUSINESSDATA_SELECT_ALL_POI, &window);
  EXPECT_EQ(window.winx, 7);
  EXPECT_EQ(window.winy, 9);

  // Without an observer the result is not left behind (the leak check).
  m_payload = MapBusinessDataPayload();
  m_payload.type = MAP_BUSINESSDATA_SELECT_ALL_POI;
  m_payload.valueIn = &info;
  m_payload.view = &view();
  IMapBusinessDataObserver* none = nullptr;
  // Normally the observer deletes the selection result. With none, the functor has to free it and
  // clear valueOut, or the caller would hold a dangling pointer.
  Select_All_Poi_Msg_Functor(&m_payload, &none);
  EXPECT_EQ(m_payload.valueOut, nullptr);

  // Without a record the answer is -1 and false.
  EXPECT_FALSE(Run(Select_All_Poi_Msg_Functor, MAP_BUSINESSDATA_SELECT_ALL_POI, nullptr));
  EXPECT_EQ(m_payload.auxValue, -1);
  // Four messages reached the observer; the one sent without an observer is not among them.
  EXPECT_EQ(m_observer.types.size(), 4u);
}

TEST_F(BusinessViewFunctorsTest, TheSubwayHighlightIsOnOnlyForOne) {
  auto target = vitrel::SmartPtr<BvfShotTarget>::Adopt(new BvfShotTarget());
  UseTarget(target.Get());
  MapParameter value;
  value.value1 = 1;
  // The switch starts as off, so this first message changes it and counts as one set.
  EXPECT_TRUE(Run(Can_Highlight_Subways_Msg_Functor, MAP_BUSINESSDATA_CAN_HIGHLIGHT_SUBWAYS, &value));
  EXPECT_TRUE(target->highlight);
  value.value1 = 1;
  EXPECT_TRUE(Run(Can_Highlight_Subways_Msg_Functor, MAP_BUSINESSDATA_CAN_HIGHLIGHT_SUBWAYS, &value));
  EXPECT_EQ(target->highlightSets, 1) << "unchanged: not set again";
  value.value1 = 2;
  EXPECT_TRUE(Run(Can_Highlight_Subways_Msg_Functor, MAP_BUSINESSDATA_CAN_HIGHLIGHT_SUBWAYS, &value));
  EXPECT_FALSE(target->highlight) << "2 counts as off";
  // Three messages but two sets: switching on, then off. The repeated 1 was compared with the
  // present state and dropped.
  EXPECT_EQ(target->highlightSets, 2);
}

TEST_F(BusinessViewFunctorsTest, ImmersiveRecordsWithoutAnInterfaceAreLoggedAndNotified) {
  BvfLogCapture log;
  // The model type is part of the searched line, so each pass finds its own line and a count of 1
  // holds although the capture spans the loop.
  for (int32_t modelType : {0, 2, -1}) {
    MsgDataImmersiveStyle style;
    style.action = 3;
    style.modelType = modelType;
    style.poiId = "B0FF";
    EXPECT_TRUE(Run(Set_Immersive_Style_Msg_Functor, MAP_BUSINESSDATA_SET_IMMERSIVE_STYLE, &style));
    EXPECT_EQ(log.count("action:3 modelID:0 style:0 weather:0 modelType:" + std::to_string(modelType) +
                        " from:0 poiid:B0FF panoEnable:0"),
              1u)
        << modelType;
  }
  MsgDataImmersiveCommand command;
  command.type = 5;
  command.param = "go";
  EXPECT_TRUE(Run(Set_Immersive_Command_Msg_Functor, MAP_BUSINESSDATA_SET_IMMERSIVE_COMMAND, &command));
  EXPECT_EQ(log.count("type:5 param:go"), 1u);
  // Three style records and one command; having no immersive interface does not stop the notices.
  EXPECT_EQ(m_observer.types.size(), 4u);
}

// ---------------------------------------------------------------------------
// Hidden buildings.

TEST_F(BusinessViewFunctorsTest, HiddenBuildingsGoToTheLayersHidingByKind) {
  auto service = vitrel::SmartPtr<BvfHidingService>::Adopt(new BvfHidingService());
  vitrel::ServiceTable table(view().GetMapEnv());
  // The entry is emptied first, so the recorder can be added whatever the view had registered
  // there.
  table.Remove(kBuildingHidingService);
  ASSERT_TRUE(table.Add(kBuildingHidingService, service.Get()));

  MsgDataBuildingsHidden request;
  request.kind = kBuildingsHiddenById;
  request.value = 1.0f;
  // The same id field has two uses: here it names the polygon ("hide 1 of 7"), while for a new
  // polygon it is passed on as the tag ("tag 9").
  request.id = 7;
  EXPECT_TRUE(Run(Buildings_Hidden_Msg_Functor, MAP_BUSINESSDATA_BUILDINGS_HIDDEN, &request));
  request.kind = kBuildingsHiddenAddPolygon;
  request.id = 9;
  request.polygon = {{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}};
  {
    BvfLogCapture log;
    // Kind 1 needs the caller's list for the hiding's identifier.
    EXPECT_TRUE(Run(Buildings_Hidden_Msg_Functor, MAP_BUSINESSDATA_BUILDINGS_HIDDEN, &request));
    EXPECT_EQ(log.count("onBuildingsHiddenOperate result is NULL when add polygon."), 1u);
    std::vector<MapBuildingId> ids;
    // With the list given, the service's completion runs within this call, so its log line can be
    // checked right after it.
    EXPECT_TRUE(Run(Buildings_Hidden_Msg_Functor, MAP_BUSINESSDATA_BUILDINGS_HIDDEN, &request, &ids));
    EXPECT_EQ(log.count("[engineid=61]hiding polygon 1 hides 4 buildings"), 1u);
  }
  request.kind = kBuildingsHiddenApplyBody;
  EXPECT_TRUE(Run(Buildings_Hidden_Msg_Functor, MAP_BUSINESSDATA_BUILDINGS_HIDDEN, &request));
  // Kinds outside the three known ones do nothing, yet they are answered with true and a notice.
  for (int32_t other : {0, 4, -3}) {
    request.kind = other;
    EXPECT_TRUE(Run(Buildings_Hidden_Msg_Functor, MAP_BUSINESSDATA_BUILDINGS_HIDDEN, &request)) << other;
  }
  EXPECT_EQ(service->calls, (std::vector<std::string>{"hide 1 of 7", "add 3 tag 9 value 1", "body 3 of 9"}));
  // Seven messages: one by id, two for the new polygon, one for the body and three of unknown
  // kinds.
  EXPECT_EQ(m_observer.types.size(), 7u);
  // The recorder is local to this test while the view lives on until the fixture ends, so the
  // entry must not stay behind.
  table.Remove(kBuildingHidingService);
}

// ---------------------------------------------------------------------------
// The set's checks of the host's records.

TEST_F(BusinessViewFunctorsTest, TheSetRefusesShortRecordsMissingInputAndRegionsOutOfRange) {
  BvfLogCapture log;
  BvfObserver observer;
  uint8_t bytes[64] = {};
  struct Case {
    int32_t type;
    size_t size;
  };
  // One byte short of each new typed record handed as bytes.
  const Case shortCases[] = {
      {MAP_BUSINESSDATA_SET_SUN_DIRECTION, sizeof(MsgDataSunDirection) - 1},
      {MAP_BUSINESSDATA_SET_TEXMEM_LIMIT, sizeof(MapParameter) - 1},
      {MAP_BUSINESSDATA_SELECT_ALL_POI, sizeof(SelectPoiInfo) - 1},
      {MAP_BUSINESSDATA_SCREEN_SHOT, sizeof(ScreenShotRegion) - 1},
      {MAP_BUSINESSDATA_BUILDINGS_HIDDEN, offsetof(MsgDataBuildingsHidden, kind) + 3},
  };
  // The screenshot case gets a place for its result, so its refusal can only be due to the short
  // input.
  ScreenShotRecord shotOut;
  // For the hidden buildings the size ends one byte before the end of kind: without the full kind
  // it cannot be decided which other members are needed.
  for (const Case& c : shortCases) {
    MapBusinessDataPayload record;
    record.valueOut = c.type == MAP_BUSINESSDATA_SCREEN_SHOT ? &shotOut : nullptr;
    const MapBusinessDispatch dispatch =
        PrepareBusinessRecord(this, &view(), c.type, bytes, &observer, false, &record, c.size);
    EXPECT_EQ(dispatch.kind, kBusinessDispatchFailed) << c.type;
    // A refused record attaches nothing, so there is nothing to release on this path.
    EXPECT_EQ(record.valueIn, nullptr) << c.type;
    EXPECT_EQ(log.count("type=" + std::to_string(c.type) + " record of " + std::to_string(c.size) +
                        " bytes is shorter than its"),
              1u)
        << c.type;
  }

  // Kind 3 of the hidden buildings is plain numbers; kind 1 is not bytes.
  int32_t kind = kBuildingsHiddenById;
  // The kind is copied in with memcpy because the array is raw bytes, and at the offset that the
  // record's type gives it.
  memcpy(bytes + offsetof(MsgDataBuildingsHidden, kind), &kind, sizeof kind);
  {
    MapBusinessDataPayload record;
    // The size ends right after id, the last number this kind needs, so the polygon may be left
    // out of the bytes.
    EXPECT_EQ(PrepareBusinessRecord(this, &view(), MAP_BUSINESSDATA_BUILDINGS_HIDDEN, bytes, &observer, false, &record,
                                    offsetof(MsgDataBuildingsHidden, id) + sizeof(int32_t))
                  .kind,
              kBusinessDispatchMessage);
    // A successful preparation may own a copy of the input, which has to be given back.
    ReleaseBusinessRecord(&record);
    // The polygon is a list object with its own memory and cannot be taken from raw bytes, so this
    // kind fails even with the whole array handed over.
    kind = kBuildingsHiddenAddPolygon;
    memcpy(bytes + offsetof(MsgDataBuildingsHidden, kind), &kind, sizeof kind);
    EXPECT_EQ(PrepareBusinessRecord(this, &view(), MAP_BUSINESSDATA_BUILDINGS_HIDDEN, bytes, &observer, false, &record,
                                    sizeof bytes)
                  .kind,
              kBusinessDispatchFailed);
    EXPECT_EQ(log.count("type=122 takes a record of its own, not bytes"), 1u);
  }

  // A type that needs input refuses none.
  for (int32_t type :
       {MAP_BUSINESSDATA_SET_SUN_DIRECTION, MAP_BUSINESSDATA_SELECT_ALL_POI, MAP_BUSINESSDATA_BUILDINGS_HIDDEN}) {
    MapBusinessDataPayload record;
    // The size is left out here. These types cannot do their work without a record, so null is
    // refused instead of being sent on as an empty message.
    EXPECT_EQ(PrepareBusinessRecord(this, &view(), type, nullptr, &observer, false, &record).kind,
              kBusinessDispatchFailed)
        << type;
  }

  // A screenshot region of INT_MIN values is refused with its line.
  const ScreenShotRegion region = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  MapBusinessDataPayload record;
  record.valueOut = &shotOut;
  // The size is right and a result place is given, which leaves the values as the reason for the
  // refusal. The line is logged before any width or height is needed.
  EXPECT_EQ(PrepareBusinessRecord(this, &view(), MAP_BUSINESSDATA_SCREEN_SHOT, &region, &observer, false, &record,
                                  sizeof region)
                .kind,
            kBusinessDispatchFailed);
  EXPECT_EQ(log.count("screenshot region out of range"), 1u);
}

// ---------------------------------------------------------------------------
// The set's payloads: what each kind of type keeps of its input.

TEST(BusinessRecordPayloadTest, BlocksAreCopiedToTheirLengthAndPlainOnesTakeBytes) {
  struct Case {
    int32_t type;
    size_t bytes;
  };
  // Each input is exactly its type's block: a copy past it trips the
  // address checker.
  const Case cases[] = {
      {MAP_BUSINESSDATA_CHECKIN_SHOW_DYNAMIC_CONTENT, 1},
      {MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_ALGORITHM, 4},
      {MAP_BUSINESSDATA_CLEAR_POIFILTER, 8},
      {MAP_BUSINESSDATA_SET_IMMERSIVE_SWITCH, 12},
      {MAP_BUSINESSDATA_RESTORED_MAPMODESTATE, 16},
      {MAP_BUSINESSDATA_TYPE_1015, 24},
      {MAP_BUSINESSDATA_SET_NAKE_EYE_VIEW, 56},
      {MAP_BUSINESSDATA_SET_SHAKEWAVE_INFO, 88},
      {MAP_BUSINESSDATA_SET_POINT_LIGHT, 452},
  };
  for (const Case& c : cases) {
    // The vector holds exactly the block's bytes, without spare room that could hide a longer
    // read.
    std::vector<uint8_t> input(c.bytes);
    // The first byte is 3 and the following ones grow by 7, so a payload that was only zeroed, or
    // shifted by a byte, fails the comparison.
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 7 + 3);
    // The layout size and the plain check describe the same block that the preparation copies; a
    // change in one of them has to fit the others.
    EXPECT_EQ(BusinessRecordLayoutSize(c.type, input.data(), input.size()), c.bytes) << c.type;
    EXPECT_TRUE(BusinessRecordIsPlain(c.type, input.data(), input.size())) << c.type;
    MapBusinessDataPayload record;
    // Owner, view and observer are null: preparing a record needs none of them, just the type, the
    // input and its size.
    const MapBusinessDispatch dispatch =
        PrepareBusinessRecord(nullptr, nullptr, c.type, input.data(), nullptr, false, &record, input.size());
    EXPECT_EQ(dispatch.kind, kBusinessDispatchMessage) << c.type;
    ASSERT_NE(record.valueIn, nullptr) << c.type;
    EXPECT_EQ(memcmp(record.valueIn, input.data(), input.size()), 0) << c.type;
    ReleaseBusinessRecord(&record);
    // Releasing clears the pointer as well, so the payload does not keep the address of freed
    // memory.
    EXPECT_EQ(record.valueIn, nullptr) << c.type;
  }
}

// Without a size the input is taken as an object of the type's own C++ record, and the copy must
// have the same type. The lambdas therefore cast valueIn to that type before comparing.
TEST(BusinessRecordPayloadTest, TypedRecordsAreCopiedAsTheirTypeAndRefusedAsBytes) {
  const std::string page = "page-42";
  const std::vector<std::string> parkings = {"B1", "B2"};
  MsgDataSetGISState gis;
  gis.value = 3;
  gis.name = "gis";
  MapParameter parameter;
  parameter.value1 = 7;
  parameter.value6 = -2;
  struct Case {
    int32_t type;
    const void* input;
    std::function<bool(const void*)> same;
  };
  const Case cases[] = {
      {MAP_BUSINESSDATA_SET_PAGEID, &page, [&](const void* v) { return *static_cast<const std::string*>(v) == page; }},
      {MAP_BUSINESSDATA_CHECKIN_ENTER, &page,
       [&](const void* v) { return *static_cast<const std::string*>(v) == page; }},
      {MAP_BUSINESSDATA_SET_INDOOR_PARKING_PRELOAD, &parkings,
       [&](const void* v) { return *static_cast<const std::vector<std::string>*>(v) == parkings; }},
      {MAP_BUSINESSDATA_SET_GIS_STATE, &gis,
       [&](const void* v) {
         const auto* copy = static_cast<const MsgDataSetGISState*>(v);
         return copy->value == 3 && copy->name == "gis";
       }},
      {MAP_BUSINESSDATA_BMD_MAP_STYLE_TYPE, &parameter,
       [&](const void* v) { return memcmp(v, &parameter, sizeof parameter) == 0; }},
  };
  for (const Case& c : cases) {
    MapBusinessDataPayload record;
    EXPECT_EQ(PrepareBusinessRecord(nullptr, nullptr, c.type, c.input, nullptr, false, &record).kind,
              kBusinessDispatchMessage)
        << c.type;
    ASSERT_NE(record.valueIn, nullptr) << c.type;
    // A separate copy lets the caller change or free the input once the call returns, even if the
    // message is handled later.
    EXPECT_NE(record.valueIn, c.input) << c.type;
    EXPECT_TRUE(c.same(record.valueIn)) << c.type;
    // This holds for the MapParameter case too: the flag marks the default treatment of unlisted
    // types, not every payload that happens to be a MapParameter.
    EXPECT_FALSE(record.valueInParameter) << c.type;
    ReleaseBusinessRecord(&record);
  }
  // A record with members of its own cannot come as bytes; a plain one of
  // its own type can.
  uint8_t bytes[256] = {};
  // These records contain strings or lists, which cannot be formed by copying bytes, so even 256
  // bytes are refused.
  for (int32_t type : {MAP_BUSINESSDATA_SET_PAGEID, MAP_BUSINESSDATA_ADD_POIFILTER, MAP_BUSINESSDATA_SET_GIS_STATE}) {
    MapBusinessDataPayload record;
    EXPECT_EQ(PrepareBusinessRecord(nullptr, nullptr, type, bytes, nullptr, false, &record, sizeof bytes).kind,
              kBusinessDispatchFailed)
        << type;
    EXPECT_EQ(record.valueIn, nullptr) << type;
  }
  MapBusinessDataPayload plain;
  // The sun record is made of plain numbers and the size fits exactly, so bytes are accepted. The
  // all-zero date passes at this point because its range is checked later, when the functor runs.
  EXPECT_EQ(PrepareBusinessRecord(nullptr, nullptr, MAP_BUSINESSDATA_SET_SUN_DIRECTION, bytes, nullptr, false, &plain,
                                  sizeof(MsgDataSunDirection))
                .kind,
            kBusinessDispatchMessage);
  EXPECT_NE(plain.valueIn, nullptr);
  ReleaseBusinessRecord(&plain);
}

TEST(BusinessRecordPayloadTest, OptionalInputsAndMessagesWithoutInputCarryNoPayload) {
  // Optional input left out: a message, nothing attached.
  for (int32_t type : {MAP_BUSINESSDATA_VIEW_PORT, MAP_BUSINESSDATA_SET_NAKE_EYE_VIEW, MAP_BUSINESSDATA_SET_PAGEID,
                       MAP_BUSINESSDATA_SET_INDOOR_PARKING_PRELOAD, MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING,
                       MAP_BUSINESSDATA_TYPE_1018}) {
    MapBusinessDataPayload record;
    // Null is valid for these types, in contrast to the ones that need input: the message is sent
    // and the functor sees no value.
    EXPECT_EQ(PrepareBusinessRecord(nullptr, nullptr, type, nullptr, nullptr, false, &record).kind,
              kBusinessDispatchMessage)
        << type;
    EXPECT_EQ(record.valueIn, nullptr) << type;
  }
  // Messages without input ignore one handed to them, of any size.
  const int32_t word = 5;
  for (int32_t type : {MAP_BUSINESSDATA_CLEAR_CUSTOMSTYLE, MAP_BUSINESSDATA_CHECKIN_EXIT, MAP_BUSINESSDATA_TYPE_1019}) {
    MapBusinessDataPayload record;
    // The size 1 is smaller than the word itself, which shows that neither size nor content is
    // looked at.
    EXPECT_EQ(PrepareBusinessRecord(nullptr, nullptr, type, &word, nullptr, false, &record, 1).kind,
              kBusinessDispatchMessage)
        << type;
    EXPECT_EQ(record.valueIn, nullptr) << type;
  }
  // A type outside every list takes the default MapParameter and says so.
  MapParameter parameter;
  parameter.value2 = 9;
  MapBusinessDataPayload record;
  EXPECT_EQ(PrepareBusinessRecord(nullptr, nullptr, MAP_BUSINESSDATA_SET_TEXMEM_LIMIT, &parameter, nullptr, false,
                                  &record, sizeof parameter)
                .kind,
            kBusinessDispatchMessage);
  ASSERT_NE(record.valueIn, nullptr);
  // The flag tells the fallback functor that it may read the values as a MapParameter, as it does
  // for its log line.
  EXPECT_TRUE(record.valueInParameter);
  EXPECT_EQ(static_cast<const MapParameter*>(record.valueIn)->value2, 9);
  ReleaseBusinessRecord(&record);
}

TEST(BusinessRecordPayloadTest, CountedListsKeepTheirFirstCountEntriesAndRefuseALargerCount) {
  MsgDataCustomPoiAdd add;
  add.word = 77;
  add.records.resize(3);
  // Two of the three records count. The copy is cut to that number, so its list and its count
  // agree afterwards.
  add.count = 2;
  {
    MapBusinessDataPayload record;
    ASSERT_EQ(
        PrepareBusinessRecord(nullptr, nullptr, MAP_BUSINESSDATA_ADD_LABEL3RD, &add, nullptr, false, &record).kind,
        kBusinessDispatchMessage);
    const auto* copy = static_cast<const MsgDataCustomPoiAdd*>(record.valueIn);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->word, 77);
    EXPECT_EQ(copy->count, 2);
    EXPECT_EQ(copy->records.size(), 2u);
    ReleaseBusinessRecord(&record);
  }
  MsgDataCustomPoiKeys keys;
  keys.entries.resize(1);
  MsgDataCustomPoiVisibility visibility;
  visibility.entries.resize(2);
  // The pointer to the count lets one loop change the same field in three different record types.
  struct Case {
    int32_t type;
    void* input;
    int32_t* count;
  };
  const Case cases[] = {
      {MAP_BUSINESSDATA_ADD_LABEL3RD, &add, &add.count},
      {MAP_BUSINESSDATA_CLEAR_LABEL3RD_POIDATA, &keys, &keys.count},
      {MAP_BUSINESSDATA_UPDATE_LABEL3RD_POIDATA, &visibility, &visibility.count},
  };
  for (const Case& c : cases) {
    // -1 is below any valid count, and 4 is more than the longest list, which has 3 entries, so
    // both must fail for all three types.
    for (int32_t count : {-1, 4}) {
      *c.count = count;
      MapBusinessDataPayload record;
      EXPECT_EQ(PrepareBusinessRecord(nullptr, nullptr, c.type, c.input, nullptr, false, &record).kind,
                kBusinessDispatchFailed)
          << c.type << " " << count;
      EXPECT_EQ(record.valueIn, nullptr) << c.type;
    }
    *c.count = 1;
    // A count of 1 fits even the shortest list, the keys with one entry, so the same inputs are
    // accepted once the count is right.
    MapBusinessDataPayload record;
    EXPECT_EQ(PrepareBusinessRecord(nullptr, nullptr, c.type, c.input, nullptr, false, &record).kind,
              kBusinessDispatchMessage)
        << c.type;
    EXPECT_NE(record.valueIn, nullptr) << c.type;
    ReleaseBusinessRecord(&record);
  }
}

}  // namespace
}  // namespace veld
