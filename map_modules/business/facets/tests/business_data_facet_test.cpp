// The business-data facet: queued and immediate sets, the type table's
// refusals, checks and payload copies, reads, asynchronous reads and the
// view's own requests.
#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/param/core_user_parameter.h"
#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/tests/business_facet_test_support.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/track_utilities.h"
#include "map_modules/config/default_map_profile_document.h"
#include "map_modules/config/zv_config_manager.h"
#include "map_modules/framework/view_framework/business/zv_business_values.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/value.h"

namespace veld {
namespace {

// A business-data type MapBusinessDataType does not name: it takes the
// default path.
constexpr int32_t kDefaultPathType = 150;

using biztest::Applied;
using biztest::FacetViewFixture;
using biztest::Observer;
using biztest::Probe;

// Reads the colour straight from the view's value state, past the facet, so a test can tell what
// the message itself stored. Four -1 channels come back when the state holds no data or not
// exactly 16 bytes; the sets that check for "not applied yet" use no such colour, so the two cases
// can't be mixed up.
std::vector<float> BackgroundOf(vitrel::StateMachine* states) {
  const vitrel::Value& value = states->GetValue(vitrel::kValueStateBackgroundColor);
  std::vector<float> color(4, -1.0f);
  // Sixteen bytes are four 4-byte floats. The size test comes before the copy because memcpy would
  // otherwise read past a shorter value or from a null pointer.
  if (value.GetSize() == 16 && value.Data() != nullptr) memcpy(color.data(), value.Data(), 16);
  return color;
}

// Shared set-up of the TEST_F cases. gtest builds a new object for each test, so queue counts,
// engine states and probe records don't carry over from one test to the next. Types in the list
// are recorded by the probe; a type outside it, such as the background colour, runs its real
// functor and changes the view's states.
class BusinessDataFacetTest : public ::testing::Test {
 protected:
  // Types whose messages the probe applies (the others keep their functors).
  BusinessDataFacetTest()
      : m_fixture({2,   6,   12,   17,   24,   86,   92,   97,   98,   103,  104,  108,  113,
                   150, 204, 1001, 1013, 1021, 1025, 1026, 1033, 1043, 1044, 1045, 1056, 1057}) {}

  CMapView& view() { return m_fixture.view(); }
  // Asks for the view's facet anew on each call, so no test has to hold a pointer of its own
  // across the steps that change the view.
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet() { return GetMapBusinessDataOperator(&view()); }
  // A set from the logic thread.
  bool setOnLogic(int32_t type, const void* valueIn, void* valueOut = nullptr,
                  IMapBusinessDataObserver* observer = nullptr) {
    bool result = false;
    // runSync returns after the lambda has run, which is what allows it to capture the arguments
    // and `result` by reference and lets callers pass pointers to their own locals.
    m_fixture.logic().runSync([&] { result = facet()->set(type, valueIn, valueOut, observer); });
    return result;
  }

  FacetViewFixture m_fixture;
};

TEST_F(BusinessDataFacetTest, BackgroundColourFromAHostThreadReachesTheParameterAtTheNextDrain) {
  Observer observer;
  // Nothing writes to this; its address alone matters. It is passed as valueOut and must come back
  // unchanged in the observer's result.
  int32_t out = 0;
  {
    // The caller's input lives only for the call (AddressSanitizer sees a
    // read of it after the scope).
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_BACKGROUND_COLOR, color, &out, &observer));
  }
  // settle() lets the posted work arrive in the queue but applies none of it: the count below is 1
  // while the colour still reads as unset. It has to come before a count of messages sent from a
  // host thread, and before drain(), which runs them.
  m_fixture.settle();
  EXPECT_EQ(1, m_fixture.queuedStateMessages());
  EXPECT_EQ(std::vector<float>(4, -1.0f), BackgroundOf(m_fixture.states()));  // not before the drain
  EXPECT_TRUE(observer.results().empty());

  m_fixture.drain();
  EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}), BackgroundOf(m_fixture.states()));
  // One set gives one result, and the set came from the test's thread while the result is told on
  // the logic thread. An observer must therefore be ready to be called from a thread other than
  // the one that made the request.
  ASSERT_EQ(1u, observer.results().size());
  EXPECT_EQ(MAP_BUSINESSDATA_BACKGROUND_COLOR, observer.results()[0].type);
  EXPECT_EQ(&out, observer.results()[0].valueOut);
  EXPECT_EQ(m_fixture.logic().threadId(), observer.results()[0].thread);
  float read[4] = {};
  // Reads through the facet this time, with a wrong-proof channel to look at: index 2 holds 0.75,
  // a value that differs from the other three.
  EXPECT_TRUE(facet()->get(MAP_BUSINESSDATA_BACKGROUND_COLOR, nullptr, read));
  EXPECT_EQ(0.75f, read[2]);
}

// A host's colour with channels out of range or not numbers at all: the
// message converts each channel for its log line without an undefined
// conversion (NaN counts as 0; the sanitizer build stops on one) and
// stores the floats as given.
TEST_F(BusinessDataFacetTest, BackgroundColourOutOfRangeOrNotANumberIsTakenAsGiven) {
  const float color[4] = {std::numeric_limits<float>::quiet_NaN(), -3.0f, 7.0f, std::numeric_limits<float>::infinity()};
  EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_BACKGROUND_COLOR, color, nullptr, nullptr));
  m_fixture.settle();
  m_fixture.drain();
  // The channels are checked one by one because NaN is unequal to itself, so comparing whole
  // vectors would fail even for a correct copy.
  const std::vector<float> stored = BackgroundOf(m_fixture.states());
  EXPECT_TRUE(std::isnan(stored[0]));
  EXPECT_EQ(-3.0f, stored[1]);
  EXPECT_EQ(7.0f, stored[2]);
  EXPECT_TRUE(std::isinf(stored[3]));
}

// SHOW_CONTENT goes to the view's message consumer: it shows (value2 1) or
// hides (0) the show-option bits of value1 in the view's content word (-1
// names all of them) when the configuration's content mask allows any of
// them, and leaves the word alone otherwise. The configuration here allows
// bits 0, 1 and 3.
TEST_F(BusinessDataFacetTest, ShowContentReachesTheConsumerWithinTheConfigurationsContentMask) {
  // An entry with order n stands for bit n - 1: orders 1, 2 and 4 give bits 0, 1 and 3, which is 1
  // + 2 + 8 = 0xB, the mask asserted below.
  constexpr char kContent[] = R"({"CONFIG_TYPE_CONTENT": [
      {"order": 1, "value": 1, "name": "a", "priority": 1},
      {"order": 2, "value": 1, "name": "b", "priority": 1},
      {"order": 4, "value": 1, "name": "c", "priority": 1}]})";
  CZvOrvoFramework* framework = view().getFramework();
  ASSERT_NE(nullptr, framework);
  CZvConfigManager* config = framework->GetConfigManager();
  // sizeof counts the terminating zero of the literal, so one is taken off to pass just the JSON
  // text.
  m_fixture.logic().runSync([&] { config->SetDataWithBuffer(kContent, static_cast<int32_t>(sizeof kContent - 1)); });
  ASSERT_EQ(0xBu, config->GetContentMask(config->GetCurrentSet()));
  struct Case {
    int32_t bits;
    int32_t on;
    uint32_t word;
  };
  // The rows build on each other, each starting from the word the previous one left. From
  // 0x00019013, setting bit 3 adds 8 and gives 0x0001901B; clearing bit 1 takes 2 away and gives
  // 0x00019019. The -1 rows show that the mask decides whether the request is taken but doesn't
  // trim it: all 32 bits are set although just three are allowed. Reordering the rows means
  // working out the words again.
  const Case cases[] = {
      {1 << 3, 1, 0x0001901Bu},
      {1 << 30, 1, 0x0001901Bu},  // no allowed bit: unchanged
      {1 << 1, 0, 0x00019019u},
      {-1, 1, 0xFFFFFFFFu},
      {1 << 30, 0, 0xFFFFFFFFu},  // unchanged
      {-1, 0, 0u},
  };
  m_fixture.states()->SetInt(vitrel::kIntStateContentMask, 0x00019013);
  for (const Case& c : cases) {
    MapParameter parameter;
    parameter.value1 = c.bits;
    parameter.value2 = c.on;
    // The set is made on the logic thread, so the word can be read on the next line without
    // settle() and drain().
    EXPECT_TRUE(setOnLogic(MAP_BUSINESSDATA_SHOW_CONTENT, &parameter)) << c.bits;
    EXPECT_EQ(c.word, static_cast<uint32_t>(m_fixture.states()->GetInt(vitrel::kIntStateContentMask))) << c.bits;
  }
}

// With the built-in map profile a view starts from, the content hosts
// switch (traffic, the POI layer, the subway lines) goes both ways, and
// content the profile does not list (the satellite layer, indoor maps)
// stays as it is.
TEST_F(BusinessDataFacetTest, ShowContentSwitchesTheHostsContentOfTheBuiltInProfile) {
  // A named copy keeps the text alive while the lambda passes its raw pointer; data() of a
  // temporary would dangle once its statement ended.
  const std::string profile = DefaultMapProfileDocument();
  CZvOrvoFramework* framework = view().getFramework();
  ASSERT_NE(nullptr, framework);
  CZvConfigManager* config = framework->GetConfigManager();
  m_fixture.logic().runSync([&] {
    // The reset comes before the load, so the mask asserted below belongs to the set that is
    // current afterwards and holds the built-in profile's content alone.
    config->ResetCurrentSet();
    config->SetDataWithBuffer(profile.data(), static_cast<int32_t>(profile.size()));
  });
  const uint32_t listed = DefaultProfileContent();
  // The expected words below are all derived from `listed`, so the test stops here if the
  // configuration doesn't report the same mask.
  ASSERT_EQ(listed, config->GetContentMask(config->GetCurrentSet()));
  // Bit 2 is not part of `listed`, so turning it on is a request the configuration doesn't allow.
  constexpr uint32_t kSatellite = uint32_t{1} << 2;
  struct Case {
    uint32_t bits;
    int32_t on;
    uint32_t word;
  };
  // The word carries over from row to row. Traffic, POI and subway lines go off one after another,
  // then POI comes back alone; the two unlisted requests must leave that word untouched, and the
  // last row switches two bits with one request and arrives at `listed` again.
  const Case cases[] = {
      {kShowOptionTraffic, 0, listed & ~kShowOptionTraffic},
      {kShowOptionPoi, 0, listed & ~(kShowOptionTraffic | kShowOptionPoi)},
      {kShowOptionSubwayLines, 0, listed & ~(kShowOptionTraffic | kShowOptionPoi | kShowOptionSubwayLines)},
      {kShowOptionPoi, 1, listed & ~(kShowOptionTraffic | kShowOptionSubwayLines)},
      {kSatellite, 1, listed & ~(kShowOptionTraffic | kShowOptionSubwayLines)},         // not listed: unchanged
      {kShowOptionIndoor, 1, listed & ~(kShowOptionTraffic | kShowOptionSubwayLines)},  // not listed: unchanged
      {kShowOptionTraffic | kShowOptionSubwayLines, 1, listed},
  };
  m_fixture.states()->SetInt(vitrel::kIntStateContentMask, static_cast<int32_t>(listed));
  for (const Case& c : cases) {
    MapParameter parameter;
    // The parameter field is signed while the option bits are unsigned; the cast keeps the bit
    // pattern, and the comparison below casts the state back the same way.
    parameter.value1 = static_cast<int32_t>(c.bits);
    parameter.value2 = c.on;
    EXPECT_TRUE(setOnLogic(MAP_BUSINESSDATA_SHOW_CONTENT, &parameter)) << c.bits;
    EXPECT_EQ(c.word, static_cast<uint32_t>(m_fixture.states()->GetInt(vitrel::kIntStateContentMask)))
        << std::hex << c.bits << " " << c.on;
  }
}

TEST_F(BusinessDataFacetTest, OnTheLogicThreadASetAppliesBeforeItReturns) {
  const float color[4] = {1.0f, 0.0f, 0.0f, 0.5f};
  std::vector<float> seen;
  bool result = false;
  // The set and the read share one logic-thread task, so no logic frame can run between them. If
  // the read came after runSync, a set applied by a later frame would pass the test too.
  m_fixture.logic().runSync([&] {
    result = facet()->set(MAP_BUSINESSDATA_BACKGROUND_COLOR, color, nullptr, nullptr);
    seen = BackgroundOf(m_fixture.states());
  });
  EXPECT_TRUE(result);
  EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f}), seen);
  EXPECT_EQ(0, m_fixture.queuedStateMessages());

  // setAsync queues even on the logic thread; type 28 applies at once even
  // through setAsync from a host thread.
  m_fixture.logic().runSync(
      [&] { EXPECT_TRUE(facet()->setAsync(MAP_BUSINESSDATA_BACKGROUND_COLOR, color, nullptr, nullptr)); });
  // Queued although the caller already was on the logic thread, in contrast to the plain set
  // above. This message is left waiting and is the 1 that the last count expects.
  EXPECT_EQ(1, m_fixture.queuedStateMessages());
  const uint8_t restored[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1};
  EXPECT_TRUE(facet()->setAsync(MAP_BUSINESSDATA_RESTORED_MAPMODESTATE, restored, nullptr, nullptr));
  // Still the one colour message: the type-28 set answered true without adding a message of its
  // own.
  EXPECT_EQ(1, m_fixture.queuedStateMessages());
}

// Each row breaks one precondition of its type. The refusals fall into two groups: those that log
// a dispatch failure and those that stay silent, which here are the type refused outright and the
// two requests that lack an observer.
TEST_F(BusinessDataFacetTest, RefusedSetsAnswerFalseAndQueueNothing) {
  maptest::MapLogCapture log;
  const MapParameter parameter;
  Observer observer;
  // Serves two purposes: as the request passed through valueOut, and as the address behind a
  // buffer whose stated length is far beyond its 48 bytes.
  uint8_t screenshot[48] = {};
  const ByteBufferRef emptyBuffer;
  // The length has to be checked before anything is copied. A copy of kBusinessBufferMaxBytes + 1
  // bytes would run past the 48-byte array, which an AddressSanitizer build reports.
  const ByteBufferRef hugeBuffer{screenshot, kBusinessBufferMaxBytes + 1};  // never read
  struct Case {
    int32_t type;
    const void* valueIn;
    void* valueOut;
    IMapBusinessDataObserver* observer;
    // True when the refusal must log "isNeedDispatchToMsg=false" exactly once, false when that
    // line must not appear.
    bool failureLog;
  };
  const Case cases[] = {
      {MAP_BUSINESSDATA_TYPE_111, &parameter, nullptr, nullptr, false},      // refused outright
      {MAP_BUSINESSDATA_BACKGROUND_COLOR, nullptr, nullptr, nullptr, true},  // required input
      {kDefaultPathType, nullptr, nullptr, nullptr, true},                   // default path needs input
      {5000, nullptr, nullptr, nullptr, true},
      {MAP_BUSINESSDATA_SET_SHAKEWAVE_INFO, nullptr, nullptr, nullptr, true},
      {MAP_BUSINESSDATA_QUERY_MAP_ITEMS, &parameter, nullptr, nullptr, false},     // queued without observer
      {MAP_BUSINESSDATA_SCREEN_SHOT, nullptr, screenshot, nullptr, false},         // no observer
      {MAP_BUSINESSDATA_SCREEN_SHOT, nullptr, nullptr, &observer, true},           // no request
      {MAP_BUSINESSDATA_PARAM_OPENLAYER, &parameter, nullptr, nullptr, true},      // record not available
      {MAP_BUSINESSDATA_HIGHLIGHT_SUBWAYS, &emptyBuffer, nullptr, nullptr, true},  // no bytes
      {MAP_BUSINESSDATA_APPEND_OPENLAYER, &hugeBuffer, nullptr, nullptr, true},    // over the copy limit
  };
  for (const Case& c : cases) {
    // The capture would otherwise add up over the rows, and the expected counts of 1 and 0 hold
    // for a single call.
    log.Clear();
    EXPECT_FALSE(facet()->set(c.type, c.valueIn, c.valueOut, c.observer)) << c.type;
    EXPECT_EQ(c.failureLog ? 1 : 0, log.Count("isNeedDispatchToMsg=false")) << c.type;
    if (c.type == MAP_BUSINESSDATA_TYPE_111) {
      EXPECT_EQ(0, log.Count("111")) << "type 111 logs nothing";
    }
  }
  EXPECT_EQ(0, m_fixture.queuedStateMessages());
  EXPECT_TRUE(Probe::get().applied().empty());
}

TEST_F(BusinessDataFacetTest, AfterTheResourcesAreDestroyedEverySetFailsWithHasResDestroyed) {
  maptest::MapLogCapture log;
  // Starts the teardown of the view's device resources directly, with the view object itself still
  // alive, so the facet can still be called and has to refuse.
  view().parts().deviceHooks.onDestroyBegin();
  const float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // The three refused sets cover the three ways in: from a host thread, from the logic thread, and
  // through setAsync for a type that is applied at once. Each must log the reason, hence the count
  // of 3.
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_BACKGROUND_COLOR, color, nullptr, nullptr));
  EXPECT_FALSE(setOnLogic(MAP_BUSINESSDATA_BACKGROUND_COLOR, color));
  EXPECT_FALSE(facet()->setAsync(MAP_BUSINESSDATA_REFRESH_BASEMAP, nullptr, nullptr, nullptr));
  EXPECT_EQ(3, log.Count("hasResDestroyed"));
  float out[4];
  // Reads are refused as well. They come after the log count, so whatever they log has no part in
  // the 3.
  EXPECT_FALSE(facet()->get(MAP_BUSINESSDATA_BACKGROUND_COLOR, nullptr, out));
  const uint8_t input[24] = {};
  EXPECT_FALSE(facet()->getAsync(MAP_BUSINESSDATA_FINE_MODEL_EXIST, input, nullptr));
  EXPECT_EQ(0, m_fixture.queuedStateMessages());
  // Refresh is handled at once rather than queued, so an empty queue alone wouldn't show that it
  // was stopped; the pending flag of its business object does.
  EXPECT_FALSE(view().getMessageManager()->getBusinessObject(kBusinessRefreshRequest)->isPending());
}

TEST_F(BusinessDataFacetTest, ImmediateTypesRunTheirHandlerOnTheCallingThread) {
  CMapMessageManager* manager = view().getMessageManager();
  // 77: handler 0, no input needed.
  EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_REFRESH_BASEMAP, nullptr, nullptr, nullptr));
  // The flag is up without settle() or drain(), which shows that the handler ran inside set(), on
  // the calling host thread.
  EXPECT_TRUE(manager->getBusinessObject(kBusinessRefreshRequest)->isPending());

  // 93: a path of 255 bytes reaches handler 2, one of 256 is refused.
  CustomStylePath path;
  // The refused length is tried first. Once a path has been accepted the object is pending, and a
  // check for "not pending" could no longer tell whether the long path got through.
  path.path.assign(256, 'p');
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH, &path, nullptr, nullptr));
  EXPECT_FALSE(manager->getBusinessObject(kBusinessCustomPath)->isPending());
  path.path.assign(255, 'p');
  EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH, &path, nullptr, nullptr));
  EXPECT_TRUE(manager->getBusinessObject(kBusinessCustomPath)->isPending());

  // 40 and 30 wait for kIntStateSkyBusy; 30 has no handler and still answers true.
  MsgDataDynamicSky sky;
  // The busy case also goes first, for the same reason: the object's pending flag must still be
  // down when the refusal is checked.
  m_fixture.states()->SetInt(vitrel::kIntStateSkyBusy, 1);
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_DYNAMIC_SKY, &sky, nullptr, nullptr));
  EXPECT_FALSE(manager->getBusinessObject(kBusinessDynamicSky)->isPending());
  m_fixture.states()->SetInt(vitrel::kIntStateSkyBusy, 0);
  EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_DYNAMIC_SKY, &sky, nullptr, nullptr));
  EXPECT_TRUE(manager->getBusinessObject(kBusinessDynamicSky)->isPending());
  EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_SKYBOX, &sky, nullptr, nullptr));

  // 9 needs bytes and kIntStateTextureBusy at 0.
  const uint8_t bytes[3] = {1, 2, 3};
  MsgDataInternalTexture texture;
  texture.type = 74;
  // No buffer has been given yet, and the busy state isn't set, so the missing bytes are the cause
  // of this refusal.
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &texture, nullptr, nullptr));
  texture.buffer = bytes;
  texture.bufferLen = sizeof bytes;
  // The value 2 blocks the texture just as 1 blocked the sky above: what the type requires is 0,
  // not merely something other than 1.
  m_fixture.states()->SetInt(vitrel::kIntStateTextureBusy, 2);
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &texture, nullptr, nullptr));
  m_fixture.states()->SetInt(vitrel::kIntStateTextureBusy, 0);
  EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &texture, nullptr, nullptr));
  EXPECT_TRUE(manager->getBusinessObject(kBusinessInternalTexture)->isPending());
  // Neither the accepted calls nor the refused ones went through the message queue.
  EXPECT_EQ(0, m_fixture.queuedStateMessages());
}

TEST_F(BusinessDataFacetTest, PayloadsAreCopiedCarriedByValueOrLeftOut) {
  // The inspector runs when a message is applied and sees the facet's payload, not the caller's
  // variables, which are out of scope by then. Values are narrowed to bytes so that records of
  // different types can be compared the same way; the numbers used here all fit.
  Probe::get().setInspector([](MapBusinessDataPayload* record, Applied* applied) {
    if (record->type == kDefaultPathType && record->valueIn != nullptr) {
      const auto* parameter = static_cast<const MapParameter*>(record->valueIn);
      applied->bytes = {static_cast<uint8_t>(parameter->value1), static_cast<uint8_t>(parameter->value4)};
    }
    if (record->type == MAP_BUSINESSDATA_SET_INDOOR_INFO_LEVEL && record->valueIn != nullptr) {
      const auto* levels = static_cast<const float*>(record->valueIn);
      applied->bytes = {static_cast<uint8_t>(levels[0]), static_cast<uint8_t>(levels[1])};
    }
    if (record->type == MAP_BUSINESSDATA_SET_PAGEID && record->valueIn != nullptr) {
      const std::string& text = *static_cast<const std::string*>(record->valueIn);
      applied->bytes.assign(text.begin(), text.end());
    }
  });
  {
    MapParameter parameter;
    parameter.value1 = 1;
    parameter.value4 = 4;
    const int32_t minusFive = -5;
    const int32_t fog = 3;
    // 15.0 is accepted and 14.5 is refused, so the lowest level allowed lies above 14.5 and no
    // higher than 15. The upper value is the same in both arrays, which leaves the lower one as
    // the cause.
    const float levels[2] = {15.0f, 18.0f};
    const float lowLevels[2] = {14.5f, 18.0f};
    const std::string page = "page-7";
    EXPECT_TRUE(facet()->set(kDefaultPathType, &parameter, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_DELETE_OPENLAYER, &minusFive, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_FOG_TYPE, &fog, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_INDOOR_INFO_LEVEL, levels, nullptr, nullptr));
    EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_INDOOR_INFO_LEVEL, lowLevels, nullptr, nullptr));
    // Leaving the input out is different from giving a bad one: a null here is accepted and still
    // produces a message, while the low levels above produce none.
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_INDOOR_INFO_LEVEL, nullptr, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_PAGEID, &page, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_PAGEID, nullptr, nullptr, nullptr));
  }  // every input is gone before the messages run
  m_fixture.settle();
  m_fixture.drain();
  const std::vector<Applied> applied = Probe::get().applied();
  // Eight sets were made and one was refused, which leaves seven messages. They are applied in the
  // order sent, so the indexes below follow the calls above with the refused one skipped.
  ASSERT_EQ(7u, applied.size());
  EXPECT_EQ("150", applied[0].typeName);
  EXPECT_EQ((std::vector<uint8_t>{1, 4}), applied[0].bytes);
  // A payload that was copied to the heap carries a release function that frees it; a value packed
  // into the pointer must not have one, as the next record shows.
  EXPECT_TRUE(applied[0].hasRelease);
  EXPECT_EQ("MAP_BUSINESSDATA_DELETE_OPENLAYER", applied[1].typeName);
  // The integer itself travels in the pointer field. Read back as intptr_t it has to be -5;
  // without sign extension a 64-bit build would give 4294967291. Nothing may dereference valueIn
  // for such a type.
  EXPECT_EQ(-5, reinterpret_cast<intptr_t>(applied[1].valueIn));  // sign-extended, nothing to free
  EXPECT_FALSE(applied[1].hasRelease);
  EXPECT_EQ(3, reinterpret_cast<intptr_t>(applied[2].valueIn));
  EXPECT_EQ("108", applied[3].typeName);  // a name of the code only
  EXPECT_EQ((std::vector<uint8_t>{15, 18}), applied[3].bytes);
  EXPECT_EQ(nullptr, applied[4].valueIn);  // optional input left out: a message without payload
  // The queued message owns a copy of the string, since the caller's `page` was destroyed before
  // the drain.
  EXPECT_EQ(std::string("page-7"), std::string(applied[5].bytes.begin(), applied[5].bytes.end()));
  EXPECT_EQ(nullptr, applied[6].valueIn);
  for (const Applied& a : applied) EXPECT_EQ(m_fixture.logic().threadId(), a.thread);
}

// The point-light message is 452 bytes (a 32-byte head and 21 level entries
// of 20 bytes): the facet copies that much and no byte past it. The host's
// message sits alone in its heap block, so a longer copy reads past it.
TEST(BusinessDataPointLightTest, TheWholeMessageIsCopiedAndNothingPastIt) {
  constexpr size_t kMessageBytes = 452;
  FacetViewFixture fixture({MAP_BUSINESSDATA_SET_POINT_LIGHT});
  Probe::get().setInspector([](MapBusinessDataPayload* record, Applied* applied) {
    if (record->type != MAP_BUSINESSDATA_SET_POINT_LIGHT || record->valueIn == nullptr) return;
    const auto* bytes = static_cast<const uint8_t*>(record->valueIn);
    // Reads the full length from the facet's copy, so a copy made too short shows up as an
    // overread or as different bytes.
    applied->bytes.assign(bytes, bytes + kMessageBytes);
  });
  std::vector<uint8_t> sent(kMessageBytes);
  // Multiplying by 7 and wrapping at 256 gives 256 consecutive bytes without a repeat (3, 10, 17,
  // ...; at i = 37, 262 wraps to 6). A copy that is shifted or cut short therefore can't match by
  // chance.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7 + 3);
  {
    // The block is exactly as long as the message, so an AddressSanitizer build reports a read of
    // byte 452, the first one past it. Extra room here would hide such a read.
    auto message = std::make_unique<uint8_t[]>(kMessageBytes);
    memcpy(message.get(), sent.data(), kMessageBytes);
    vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(&fixture.view());
    EXPECT_TRUE(facet->set(MAP_BUSINESSDATA_SET_POINT_LIGHT, message.get(), nullptr, nullptr));
  }  // the host's message is gone before the message runs
  fixture.settle();
  fixture.drain();
  const std::vector<Applied> applied = Probe::get().applied();
  ASSERT_EQ(1u, applied.size());
  EXPECT_EQ(sent, applied[0].bytes);
  // The copy sits on the heap, so the message has to carry the means to free it.
  EXPECT_TRUE(applied[0].hasRelease);
}

TEST_F(BusinessDataFacetTest, RecordsWithStringsAndListsAreDeepCopied) {
  // What each applied record holds, as text.
  Probe::get().setInspector([](MapBusinessDataPayload* record, Applied* applied) {
    // Stays empty for a type the switch doesn't handle, so a wrongly routed message appears as an
    // empty entry in the final comparison.
    std::string text;
    const void* in = record->valueIn;
    // Each case casts valueIn to the record its type carries; the payload is untyped, so a cast
    // that doesn't match the type would read the wrong layout without a compile error.
    switch (record->type) {
      case MAP_BUSINESSDATA_ACTIVATE_MAPHEAT:
        text = static_cast<const MsgDataMapHeat*>(in)->name;
        break;
      case MAP_BUSINESSDATA_REMOVE_POIFILTER:
        text = static_cast<const MsgDataPoiFilterRemove*>(in)->name;
        break;
      case MAP_BUSINESSDATA_REMOVE_POIFILTER_BY_GROUP:
        for (const auto& item : *static_cast<const std::vector<MsgDataPoiFilterRemove>*>(in)) text += item.name;
        break;
      case MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH:
        text = static_cast<const MsgDataCustomResPath*>(in)->path;
        break;
      case MAP_BUSINESSDATA_SET_INDOOR_PARKING_PRELOAD:
        for (const auto& item : *static_cast<const std::vector<std::string>*>(in)) text += item;
        break;
      case MAP_BUSINESSDATA_SET_INDOOR_PARKING_ACTIVE_PARAM:
        for (const auto& item : *static_cast<const std::map<std::string, int32_t>*>(in)) text += item.first;
        break;
      case MAP_BUSINESSDATA_TYPE_204:
        text = static_cast<const MsgDataSetGISState*>(in)->name;
        break;
      case MAP_BUSINESSDATA_PERFORMANCE_WARNING:
        text = static_cast<const MsgDataPerformanceWarning*>(in)->params;
        break;
      case MAP_BUSINESSDATA_SET_IMMERSIVE_COMMAND:
        text = static_cast<const MsgDataImmersiveCommand*>(in)->param;
        break;
      case MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE: {
        const auto* profile = static_cast<const MsgDataCustomMapProfile*>(in);
        // Written as kind/number of entries, for example "0/2", since this record has no single
        // text that would show whether its list was copied.
        text = std::to_string(profile->kind) + "/" + std::to_string(profile->entries.size());
        break;
      }
      default:
        break;
    }
    applied->bytes.assign(text.begin(), text.end());
  });
  maptest::MapLogCapture log;
  {
    // Long texts live on the heap: a shallow copy would read freed memory.
    const std::string longText(40, 'x');
    MsgDataMapHeat heat{"heat" + longText, 1, true};
    MsgDataPoiFilterRemove filter{"filter" + longText, 2};
    // A long and a short text side by side: the short one typically lives inside the string object
    // itself, the long one on the heap, and both have to survive the copy of the vector.
    std::vector<MsgDataPoiFilterRemove> filters{{"a" + longText, 1}, {"b", 2}};
    MsgDataCustomResPath resPath{3, "/res" + longText};
    std::vector<std::string> buildings{"b1" + longText, "b2"};
    std::map<std::string, int32_t> active{{"k" + longText, 1}};
    MsgDataSetGISState gis{4, true, "gis" + longText};
    MsgDataPerformanceWarning warning{5, "warn" + longText};
    MsgDataImmersiveCommand command{6, "cmd" + longText};
    MsgDataCustomMapProfile profile;
    profile.kind = 0;
    profile.entries.resize(2);
    // Differs from `profile` in its kind. The results below are "0/2" for kind 0 and "1/0" for
    // kind 1: the kind is carried over in both cases, but the three entries given with kind 1
    // don't reach the message.
    MsgDataCustomMapProfile otherKind;
    otherKind.kind = 1;
    otherKind.entries.resize(3);
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_ACTIVATE_MAPHEAT, &heat, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_REMOVE_POIFILTER, &filter, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_REMOVE_POIFILTER_BY_GROUP, &filters, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_INDOOR_PARKING_PRELOAD, &buildings, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_INDOOR_PARKING_ACTIVE_PARAM, &active, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_TYPE_204, &gis, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_PERFORMANCE_WARNING, &warning, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_IMMERSIVE_COMMAND, &command, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE, &profile, nullptr, nullptr));
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE, &otherKind, nullptr, nullptr));
    // 98 is always applied at once, here on the host thread.
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH, &resPath, nullptr, nullptr));
    // The ten sets before it are still waiting, so the single applied record is the resource path.
    EXPECT_EQ(1u, Probe::get().applied().size());
  }
  // The warning is logged when it is set, before its message runs. The searched text ends after
  // the first three x's because Count looks for a part of the line.
  EXPECT_EQ(1, log.Count("set MAP_BUSINESSDATA_PERFORMANCE_WARNING engid = 31, event = 5, params = warnxxx"));
  m_fixture.settle();
  m_fixture.drain();
  // Built again because the first one ended with the scope above, along with the records made from
  // it.
  const std::string longText(40, 'x');
  std::vector<std::string> texts;
  for (const Applied& a : Probe::get().applied()) texts.emplace_back(a.bytes.begin(), a.bytes.end());
  // The resource path comes first although it was set last, as it didn't wait for the drain. The
  // ten queued records follow in the order they were sent.
  EXPECT_EQ((std::vector<std::string>{"/res" + longText, "heat" + longText, "filter" + longText, "a" + longText + "b",
                                      "b1" + longText + "b2", "k" + longText, "gis" + longText, "warn" + longText,
                                      "cmd" + longText, "0/2", "1/0"}),
            texts);
}

// A batch is a pointer to the caller's list together with a separate count, and the two can
// disagree. A count from 0 up to the size of the list is accepted; a negative one, a larger one or
// a missing list is refused before a message is made.
TEST_F(BusinessDataFacetTest, BatchCountsOutsideTheCallersListAreRefused) {
  std::vector<MapOverlayCollisionGroupActive> groups(3);
  for (int i = 0; i < 3; ++i) groups[i].groupId = 10 + i;
  std::vector<MapOverlayCollisionRemoveRecord> removals(1);
  removals[0].values[3] = 9;
  std::vector<MapOverlayCollisionDefinition> definitions(2);
  definitions[0].layers.resize(2);
  definitions[0].layers[1].itemValue = 7;
  definitions[1].items.resize(1);

  // Four records are claimed and the list has three; copying by the count would read one past the
  // end.
  MapBusinessBatch<MapOverlayCollisionGroupActive> groupBatch{&groups, 4};
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH, &groupBatch, nullptr, nullptr));
  groupBatch.count = -1;
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH, &groupBatch, nullptr, nullptr));
  // The count is plausible by itself, so the null list is what causes the refusal.
  MapBusinessBatch<MapOverlayCollisionGroupActive> noList{nullptr, 1};
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH, &noList, nullptr, nullptr));
  MapBusinessBatch<MapOverlayCollisionRemoveRecord> removalBatch{&removals, 2};
  EXPECT_FALSE(
      facet()->set(MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH, &removalBatch, nullptr, nullptr));
  m_fixture.settle();
  EXPECT_EQ(0, m_fixture.queuedStateMessages());

  // The inspector holds a reference to this and runs during the drain, so it has to be declared
  // outside the block that makes the sets.
  std::vector<std::vector<int32_t>> seen;
  // Each payload becomes one row: first its count, then a value or two per record. Rows of
  // different types can then be compared in one go.
  Probe::get().setInspector([&seen](MapBusinessDataPayload* record, Applied*) {
    std::vector<int32_t> values;
    if (record->type == MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH) {
      const auto* payload =
          static_cast<const MapBusinessBatchPayload<MapOverlayCollisionGroupActive>*>(record->valueIn);
      values.push_back(payload->count);
      for (const auto& item : payload->items) values.push_back(item.groupId);
    } else if (record->type == MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH) {
      const auto* payload = static_cast<const MapBusinessBatchPayload<MapOverlayCollisionDefinition>*>(record->valueIn);
      values.push_back(payload->count);
      for (const auto& item : payload->items) {
        values.push_back(static_cast<int32_t>(item.layers.size()));
        // back() of an empty vector is undefined, so a record without layers is written as -1.
        values.push_back(item.layers.empty() ? -1 : item.layers.back().itemValue);
      }
    } else if (record->type == MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH) {
      const auto* payload =
          static_cast<const MapBusinessBatchPayload<MapOverlayCollisionRemoveRecord>*>(record->valueIn);
      values.push_back(payload->count);
      for (const auto& item : payload->items) values.push_back(item.values[3]);
    }
    seen.push_back(values);
  });
  {
    // Copies outlive the caller's lists.
    std::vector<MapOverlayCollisionGroupActive> local = groups;
    // The count is below the list's size: the first two of three records are taken, and group 12
    // must not appear in the result.
    MapBusinessBatch<MapOverlayCollisionGroupActive> two{&local, 2};
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH, &two, nullptr, nullptr));
    // An empty batch is a valid request. It produces a message with a count of 0 and no records
    // rather than being refused.
    MapBusinessBatch<MapOverlayCollisionGroupActive> none{&local, 0};
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH, &none, nullptr, nullptr));
    std::vector<MapOverlayCollisionDefinition> localDefinitions = definitions;
    // Takes the first definition, which has two layers with 7 in the last one; this gives the row
    // {1, 2, 7} and shows that the nested lists were copied too.
    MapBusinessBatch<MapOverlayCollisionDefinition> one{&localDefinitions, 1};
    EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH, &one, nullptr, nullptr));
    // The same batch that was refused with a count of 2 is accepted once the count fits its list
    // of one.
    removalBatch.count = 1;
    EXPECT_TRUE(
        facet()->set(MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH, &removalBatch, nullptr, nullptr));
  }
  m_fixture.settle();
  m_fixture.drain();
  // Reading the rows: two groups 10 and 11; the empty batch; one definition with two layers and
  // item value 7; one removal with 9 in its fourth value. The order is that of the sets.
  EXPECT_EQ((std::vector<std::vector<int32_t>>{{2, 10, 11}, {0}, {1, 2, 7}, {1, 9}}), seen);
}

TEST_F(BusinessDataFacetTest, CallerBlocksOfTypes86And1001AreCopiedBeforeSetReturns) {
  std::vector<std::string> seen;
  Probe::get().setInspector([&seen](MapBusinessDataPayload* record, Applied*) {
    const auto* block = static_cast<const MapBusinessDataBlock*>(record->valueIn);
    // The block has no terminating zero, so the string has to be built from pointer and size;
    // reading it as a C string would run past the fifth byte.
    seen.emplace_back(static_cast<const char*>(block->data), block->size);
  });
  for (int32_t type : {MAP_BUSINESSDATA_AR_SETTING, MAP_BUSINESSDATA_REMOVE_NAVIROUTENAMEGROUP}) {
    auto* bytes = new char[5];
    memcpy(bytes, "route", 5);
    MapBusinessDataBlock block{bytes, 5};
    EXPECT_TRUE(facet()->set(type, &block, nullptr, nullptr)) << type;
    delete[] bytes;  // freed by the caller at once; the queued message keeps its copy
  }
  // A size without data can't be copied, so this set is refused and adds no third entry to `seen`.
  MapBusinessDataBlock broken{nullptr, 4};
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_AR_SETTING, &broken, nullptr, nullptr));
  m_fixture.settle();
  m_fixture.drain();
  EXPECT_EQ((std::vector<std::string>{"route", "route"}), seen);
}

TEST_F(BusinessDataFacetTest, InvalidGradientsAreRefusedWithoutAMessage) {
  maptest::MapLogCapture log;
  MapPoiLinearGradient gradient;
  // Three positions against two alphas: the lists are paired by index and must be equally long.
  // The length is checked ahead of the values, as the log line for this call names both sizes.
  gradient.positions = {0.0f, 0.5f, 1.0f};
  gradient.alphas = {0.0f, 1.0f};
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT, &gradient, nullptr, nullptr));
  EXPECT_EQ(1, log.Count("gradient size not equal position size = 3, alpha size = 2"));
  // The lengths agree from here on, so the values decide. One call goes just over the upper limit
  // and the next just under the lower one, which makes the two log lines counted below.
  gradient.alphas = {0.0f, 1.0f, 1.01f};
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT, &gradient, nullptr, nullptr));
  gradient.alphas = {0.0f, -0.01f, 1.0f};
  EXPECT_FALSE(facet()->set(MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT, &gradient, nullptr, nullptr));
  EXPECT_EQ(2, log.Count("gradient value not in [0.0, 1.0]"));
  m_fixture.settle();
  EXPECT_EQ(0, m_fixture.queuedStateMessages());

  std::vector<float> seen;
  Probe::get().setInspector([&seen](MapBusinessDataPayload* record, Applied*) {
    const auto* payload = static_cast<const MapPoiLinearGradient*>(record->valueIn);
    seen = payload->positions;
    seen.insert(seen.end(), payload->alphas.begin(), payload->alphas.end());
    seen.push_back(payload->value);
  });
  // One pair is enough for a gradient, and the limits themselves are allowed: 1.0 as a position
  // and 0.0 as an alpha pass.
  gradient.positions = {1.0f};
  gradient.alphas = {0.0f};
  gradient.value = 0.5f;
  EXPECT_TRUE(setOnLogic(MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT, &gradient));
  // Positions, alphas and the single value are joined in that order. The set ran on the logic
  // thread, so the payload has been seen without a drain.
  EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.5f}), seen);
}

TEST_F(BusinessDataFacetTest, ASetNowAnswersTheFunctorsResult) {
  MapParameter parameter;
  // On the logic thread the answer of set() is that of the functor. From a host thread a true
  // means just that the message was accepted, since the functor hasn't run yet.
  Probe::get().setResult(false);
  EXPECT_FALSE(setOnLogic(kDefaultPathType, &parameter));
  Probe::get().setResult(true);
  EXPECT_TRUE(setOnLogic(kDefaultPathType, &parameter));

  // 24: the answer is whether valueOut survived the functor; auxOut is valueOut.
  uint8_t request[56] = {};
  int32_t answer = 0;
  Observer observer;
  // Accepted without an observer, unlike the same type queued from a host thread: the answer is
  // back in `answer` when the call returns, so nobody needs to be told later.
  EXPECT_TRUE(setOnLogic(MAP_BUSINESSDATA_QUERY_MAP_ITEMS, request, &answer, nullptr));
  // The functor's result is still true here. Clearing valueOut alone turns the answer of set() to
  // false.
  Probe::get().setInspector([](MapBusinessDataPayload* record, Applied*) { record->valueOut = nullptr; });
  EXPECT_FALSE(setOnLogic(MAP_BUSINESSDATA_QUERY_MAP_ITEMS, request, &answer, &observer));
  const std::vector<Applied> applied = Probe::get().applied();
  // The two default-path sets count too, also the one whose functor answered false; index 2 is
  // therefore the first query.
  ASSERT_EQ(4u, applied.size());
  EXPECT_EQ(static_cast<void*>(&answer), applied[2].auxOut);
  // The second query had an observer and was told its result even though set() answered false.
  ASSERT_EQ(1u, observer.results().size());
  EXPECT_EQ(static_cast<void*>(&answer), observer.results()[0].auxOut);
}

TEST_F(BusinessDataFacetTest, WithoutAnyFunctorNoMessageIsMadeAndThePayloadIsFreed) {
  // Type 150 has an entry of its own through the fixture's list, so both that one and the default
  // entry have to go before no functor is left for it.
  m_fixture.businessTable()->erase(kDefaultPathType);
  m_fixture.businessTable()->erase(kMapBusinessDataDefaultKey);
  MapParameter parameter;
  // The input is valid and may already have been copied when the lookup fails, so the facet has to
  // free the copy itself: there is no message that could do it.
  EXPECT_FALSE(facet()->set(kDefaultPathType, &parameter, nullptr, nullptr));  // LeakSanitizer checks the copy
  EXPECT_FALSE(setOnLogic(151, &parameter));
  const float color[4] = {};
  EXPECT_TRUE(facet()->set(MAP_BUSINESSDATA_BACKGROUND_COLOR, color, nullptr, nullptr));  // has its own
  m_fixture.settle();
  // The colour message is the single one queued; the two sets without a functor left nothing
  // behind.
  EXPECT_EQ(1, m_fixture.queuedStateMessages());
}

// The fog type set reaches integer engine parameter 36 at the next drain,
// 0 included, and a set without input leaves it; reading it back answers
// the parameter, or for -1 the fog type of the view's fog settings.
TEST(BusinessDataFogTypeTest, TheFogTypeReachesTheParameterAndReadsBackWithTheSettingsFallback) {
  // The list is empty, so the probe replaces nothing and the view's own fog functor writes the
  // parameter.
  FacetViewFixture fixture({});
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(&fixture.view());
  auto* user = dynamic_cast<CoreUserParameter*>(fixture.view().getUserParameter());
  ASSERT_NE(nullptr, user);
  // The fog settings get type 1, which none of the rows set directly. A read of 1 can therefore
  // come from the fallback alone.
  fixture.logic().runSync([&] {
    FogSettings settings;
    settings.fogType = 1;
    user->GetViewTables().SetFogSettings(settings);
  });
  // The rows run in sequence on one view and the parameter keeps its value between them. After 2
  // and 0, the row without input still finds 0; after -1 the parameter is -1 and a read gives the
  // settings' 1, and a further row without input changes neither. A parameter of 0 is a real fog
  // type and doesn't trigger the fallback.
  vitrel::StateMachine* states = fixture.states();
  const struct {
    bool given;
    int32_t type;
    int32_t parameter;  // integer engine parameter 36 after the drain
    int32_t read;       // what a read answers
  } kSets[] = {
      {true, 2, 2, 2},   {true, 0, 0, 0},   {false, 0, 0, 0},  // no input: unchanged
      {true, -1, -1, 1}, {false, 0, -1, 1},
  };
  for (const auto& c : kSets) {
    SCOPED_TRACE(testing::Message() << c.given << " " << c.type);
    const int32_t type = c.type;
    EXPECT_TRUE(facet->set(MAP_BUSINESSDATA_SET_FOG_TYPE, c.given ? &type : nullptr, nullptr, nullptr));
    fixture.settle();
    fixture.drain();
    EXPECT_EQ(c.parameter, states->GetInt(vitrel::kIntStateFogType));
    // Starts from a number no row expects, so a read that writes nothing fails the comparison.
    int32_t read = -7;
    // For this type get() answers false even though it has written the value. A caller can't use
    // the return value to decide whether `read` was filled.
    EXPECT_FALSE(facet->get(MAP_BUSINESSDATA_SET_FOG_TYPE, nullptr, &read));
    EXPECT_EQ(c.read, read);
  }
}

TEST_F(BusinessDataFacetTest, ReadsComeFromTheViewStates) {
  vitrel::StateMachine* states = m_fixture.states();
  // The states are written directly rather than through the facet, so the reads below are tested
  // apart from the sets.
  states->SetBool(vitrel::kBoolStateRoadFade, true);
  states->SetInt(vitrel::kIntStateRoadFade, 6);
  states->SetInt(vitrel::kIntStateFogType, 2);
  states->SetInt(vitrel::kIntStateBmdStyle, 4);
  states->SetFloat(vitrel::kFloatStateBuildingAnimateAlpha, 0.5f);
  states->SetBool(vitrel::kBoolStateBuildingAnimateAlphaA, true);
  int32_t words[3] = {-1, -1, -1};
  // Road fade fills two words, first the boolean state and then the integer one, so the caller has
  // to provide room for both.
  EXPECT_FALSE(facet()->get(MAP_BUSINESSDATA_SET_ROAD_FADE, nullptr, words));  // false, values written
  EXPECT_EQ(1, words[0]);
  EXPECT_EQ(6, words[1]);
  EXPECT_FALSE(facet()->get(MAP_BUSINESSDATA_SET_FOG_TYPE, nullptr, words));
  EXPECT_EQ(2, words[0]);
  EXPECT_FALSE(facet()->get(MAP_BUSINESSDATA_BMD_MAP_STYLE_TYPE, nullptr, words));
  EXPECT_EQ(4, words[0]);
  EXPECT_TRUE(facet()->get(MAP_BUSINESSDATA_BUILDING_ANIMATE_ALPHA, nullptr, words));
  // The first word is the switch set to true above, and the third is the alpha as a whole
  // percentage: 0.5 becomes 50.
  EXPECT_EQ((std::vector<int32_t>{1, 0, 50}), std::vector<int32_t>(words, words + 3));

  uint8_t mode[13];
  // A fill other than zero makes the check below meaningful: the 0 in the first byte must have
  // been written by the read.
  memset(mode, 0xEE, sizeof mode);
  EXPECT_TRUE(facet()->get(MAP_BUSINESSDATA_MAPMODESTATE, nullptr, mode));
  EXPECT_EQ(0, mode[0]);

  maptest::MapLogCapture log;
  // The failures have different causes: no place to write to, a type that can be set but not read,
  // and a number that is no known type. The last one is logged with its number.
  EXPECT_FALSE(facet()->get(MAP_BUSINESSDATA_BACKGROUND_COLOR, nullptr, nullptr));
  EXPECT_FALSE(facet()->get(MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH, nullptr, words));
  EXPECT_FALSE(facet()->get(4711, nullptr, words));
  EXPECT_EQ(1, log.Count("get unknow type: 4711"));
}

// The business values the view's framework keeps: before any set a read
// answers zeros (and true); a set from a host thread reads back, whole,
// after the next logic frame applied it, each type on its own.
TEST_F(BusinessDataFacetTest, KeptBusinessValuesReadBackWhatWasSet) {
  const int32_t kTypes[] = {
      MAP_BUSINESSDATA_OPENLAYER_ON,           MAP_BUSINESSDATA_MAPMODE_NIGHT,    MAP_BUSINESSDATA_MAPMODE_SATELLITE,
      MAP_BUSINESSDATA_SCENIC_WIDGET_ICON_MAX, MAP_BUSINESSDATA_FORCE_NAVI_LABEL, MAP_BUSINESSDATA_TEXTSCALE,
      MAP_BUSINESSDATA_NETWORK_TYPE,           MAP_BUSINESSDATA_SHOW_OPTION,      MAP_BUSINESSDATA_TEXTSCALEEXT,
      MAP_BUSINESSDATA_GESTURE_TYPE,           MAP_BUSINESSDATA_TYPE_96};
  // Compares the six value fields by name instead of the raw bytes of the record.
  const auto words = [](const MapParameter& p) {
    return std::vector<int32_t>{p.value1, p.value2, p.value3, p.value4, p.value5, p.value6};
  };
  for (int32_t type : kTypes) {
    MapParameter before;
    // A field the read leaves out would show 0x5A5A5A5A instead of 0, so this proves that the
    // whole record is written even before the first set.
    memset(static_cast<void*>(&before), 0x5A, sizeof before);
    EXPECT_TRUE(facet()->get(type, nullptr, &before)) << type;
    EXPECT_EQ(std::vector<int32_t>(6, 0), words(before)) << type;
  }
  for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
    const int32_t type = kTypes[i];
    // Gives every type its own numbers: the fourth type, at i = 3, gets 31 to 34. A value stored
    // under the wrong type would be recognised by its tens.
    const int32_t base = static_cast<int32_t>(i) * 10;
    MapParameter sent;
    sent.value1 = base + 1;
    sent.value2 = base + 2;
    sent.value3 = base + 3;
    sent.value4 = base + 4;
    EXPECT_TRUE(facet()->set(type, &sent, nullptr, nullptr)) << type;
    m_fixture.settle();
    MapParameter read;
    EXPECT_TRUE(facet()->get(type, nullptr, &read)) << type;
    // settle() has brought the message to the queue and the old zeros are still read. By then the
    // earlier types hold their values, so the zeros also show that none of those spilled over into
    // this type.
    EXPECT_EQ(std::vector<int32_t>(6, 0), words(read)) << type << " before the logic frame";
    m_fixture.drain();
    EXPECT_TRUE(facet()->get(type, nullptr, &read)) << type;
    // The last two values weren't set in `sent`, and they come back as 0 with the rest of the
    // record.
    EXPECT_EQ((std::vector<int32_t>{base + 1, base + 2, base + 3, base + 4, 0, 0}), words(read)) << type;
  }
  // Every type kept its own value.
  MapParameter first;
  // Type 0 in the list got 0 + 1 as its first value. Finding it after ten further sets shows that
  // those overwrote nothing.
  EXPECT_TRUE(facet()->get(MAP_BUSINESSDATA_OPENLAYER_ON, nullptr, &first));
  EXPECT_EQ(1, first.value1);
}

// The framework's table refuses records it cannot take whole, and types it
// does not keep; a view without a framework writes nothing.
TEST(BusinessValuesTableTest, ShortRecordsAndOtherTypesAreRefused) {
  CZvBusinessValues values;
  MapParameter record;
  record.value1 = 7;
  // A single missing byte is enough for a refusal; the table doesn't store the part it was given.
  EXPECT_FALSE(values.Keep(MAP_BUSINESSDATA_MAPMODE_SATELLITE, &record, sizeof record - 1));
  EXPECT_FALSE(values.Keep(MAP_BUSINESSDATA_MAPMODE_SATELLITE, nullptr, sizeof record));
  EXPECT_FALSE(values.Keep(MAP_BUSINESSDATA_BACKGROUND_COLOR, &record, sizeof record));
  MapParameter read;
  // Set to -1 so that the 0 must come from Read. It is also not the 7 of the record, so the
  // refused Keep calls above left no trace.
  read.value1 = -1;
  EXPECT_TRUE(values.Read(MAP_BUSINESSDATA_MAPMODE_SATELLITE, &read));
  EXPECT_EQ(0, read.value1);
  // Refused when reading as well as when keeping. The table answers for a fixed set of types, and
  // an unset one of those reads as zeros while another type reads as false.
  EXPECT_FALSE(values.Read(MAP_BUSINESSDATA_BACKGROUND_COLOR, &read));
  EXPECT_FALSE(values.Read(MAP_BUSINESSDATA_MAPMODE_SATELLITE, nullptr));
  EXPECT_TRUE(values.Keep(MAP_BUSINESSDATA_MAPMODE_SATELLITE, &record, sizeof record));
  EXPECT_TRUE(values.Read(MAP_BUSINESSDATA_MAPMODE_SATELLITE, &read));
  EXPECT_EQ(7, read.value1);
}

TEST_F(BusinessDataFacetTest, AsynchronousReads) {
  Observer observer;
  // 1033 runs on the logic thread and answers true.
  EXPECT_TRUE(facet()->getAsync(MAP_BUSINESSDATA_GET_RENDER_STATISTICS_INFO, nullptr, &observer));
  // No drain() is needed before the result is there: this read runs as its own task on the logic
  // thread and doesn't wait in the queue that the logic frames empty.
  m_fixture.settle();
  ASSERT_EQ(1u, observer.results().size());
  EXPECT_EQ(MAP_BUSINESSDATA_GET_RENDER_STATISTICS_INFO, observer.results()[0].type);
  EXPECT_EQ(m_fixture.logic().threadId(), observer.results()[0].thread);

  // 1025 needs its input, copied (24 bytes) and queued with the others.
  EXPECT_FALSE(facet()->getAsync(MAP_BUSINESSDATA_FINE_MODEL_EXIST, nullptr, &observer));
  // The colour can be read with get(), but it has no asynchronous read, so the request is refused
  // and the observer isn't told.
  EXPECT_FALSE(facet()->getAsync(MAP_BUSINESSDATA_BACKGROUND_COLOR, nullptr, &observer));
  uint8_t firstByte = 0;
  Probe::get().setInspector(
      [&firstByte](MapBusinessDataPayload* record, Applied*) { firstByte = *static_cast<uint8_t*>(record->valueIn); });
  {
    // The array ends with this block while the message still waits, so the 42 found later must
    // come from the copy.
    uint8_t input[24] = {42};
    EXPECT_TRUE(facet()->getAsync(MAP_BUSINESSDATA_FINE_MODEL_EXIST, input, &observer));
  }
  m_fixture.settle();
  m_fixture.drain();
  EXPECT_EQ(42, firstByte);
  // One result for the statistics and one for the model query. The two refused requests in between
  // reported nothing.
  EXPECT_EQ(2u, observer.results().size());

  // Without a message factory 1033 still answers true.
  m_fixture.businessTable()->clear();
  EXPECT_TRUE(facet()->getAsync(MAP_BUSINESSDATA_GET_RENDER_STATISTICS_INFO, nullptr, &observer));
}

TEST_F(BusinessDataFacetTest, TheViewsOwnMapModeStateRequestReachesBusinessObjectThree) {
  CMapMessageManager* manager = view().getMessageManager();
  // Each field gets a value that can be recognised after the trip through the queue; `state` lives
  // on the test's stack and the message carries its contents.
  SetMapModeState state;
  state.state = MapModeState{2, 1, 4, 0};
  state.fadeOut = 1;
  state.force = 1;
  // These calls answer with 0 for success and -1 for a missing input, unlike set(), which answers
  // with a bool.
  EXPECT_EQ(0, facet()->sendBusinessMessage(MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE, &state));
  EXPECT_EQ(-1, facet()->sendBusinessMessage(MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE, nullptr));
  const int32_t oneWord = 7;
  EXPECT_EQ(0, facet()->setBusinessData(MAP_BUSINESSDATA_NETWORK_TYPE, &oneWord));  // a MapParameter of it
  EXPECT_EQ(0, facet()->sendBusinessMessage(MAP_BUSINESSDATA_REFRESH_BASEMAP, nullptr));
  // Both calls for this type are counted, including the one that answered -1 for its null input.
  EXPECT_EQ(2, facet()->getSentCount(MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE));
  m_fixture.settle();
  m_fixture.drain();
  SetMapModeState taken;
  IMapBusinessDataObserver* listener = nullptr;
  // Asserted because `taken` is filled by a successful take; the comparisons below would otherwise
  // look at its initial values.
  ASSERT_TRUE(manager->takeMapModeState(&taken, &listener));
  EXPECT_EQ(2, taken.state.mapMode);
  EXPECT_EQ(1, taken.state.mapTime);
  EXPECT_EQ(4, taken.state.mapState);
  EXPECT_EQ(1, taken.fadeOut);
  EXPECT_EQ(1, taken.force);
  EXPECT_TRUE(manager->getBusinessObject(kBusinessRefreshRequest)->isPending());
}

TEST(BusinessDataTypesTest, NamesAndRules) {
  struct Case {
    int32_t type;
    const char* text;
  };
  // A type with a public name gives that name, and any other number gives its decimal text. That
  // includes negative numbers and ones beyond the last type, so a log line can be written for
  // whatever a host passes in.
  const Case names[] = {{0, "MAP_BUSINESSDATA_APPEND_OPENLAYER"},
                        {14, "MAP_BUSINESSDATA_BACKGROUND_COLOR"},
                        {24, "24"},  // named in the code only
                        {105, "MAP_BUSINESSDATA_SET_POI_COLLISION_ATTRIBUTE"},
                        {106, "106"},
                        {202, "MAP_BUSINESSDATA_STYLE_ICON_PART_UPDATE"},
                        {1054, "1054"},
                        {1058, "MAP_BUSINESSDATA_MAX"},
                        {-3, "-3"},
                        {5000, "5000"}};
  for (const Case& c : names) EXPECT_EQ(c.text, GetBusinessDataTypeName(c.type)) << c.type;

  EXPECT_EQ(kBusinessDispatchRefused, GetBusinessTypeRule(MAP_BUSINESSDATA_TYPE_111).kind);
  // A type with a handler rule names the business object that takes its data; the kind has to be
  // looked at before the handler field is used.
  EXPECT_EQ(kBusinessDispatchHandler, GetBusinessTypeRule(MAP_BUSINESSDATA_SET_3DFILTER).kind);
  EXPECT_EQ(kBusiness3DFilter, GetBusinessTypeRule(MAP_BUSINESSDATA_SET_3DFILTER).handler);
  // The path tells whether the calling thread matters: a type marked as queued or as immediate is
  // treated the same from a host thread and from the logic thread.
  EXPECT_EQ(kBusinessPathQueued, GetBusinessTypeRule(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION).path);
  EXPECT_EQ(kBusinessPathNow, GetBusinessTypeRule(MAP_BUSINESSDATA_RESTORED_MAPMODESTATE).path);
  EXPECT_EQ(kBusinessInputIgnored, GetBusinessTypeRule(MAP_BUSINESSDATA_CHECKIN_EXIT).input);
  // A number outside the known types still gets a rule, that of the default path with required
  // input, so a lookup can't come back empty-handed.
  EXPECT_EQ(kBusinessInputRequired, GetBusinessTypeRule(-7).input);
}

}  // namespace
}  // namespace veld
