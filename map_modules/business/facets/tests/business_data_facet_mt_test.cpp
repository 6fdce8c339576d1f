// The business-data facet under concurrent callers: host threads set and
// read asynchronously while the view's logic thread drains; every request
// is applied once, on the logic thread, and told to its observer. A host
// reading the fog type while the light style rewrites the view's fog
// settings reads the published fog type.
#include <gtest/gtest.h>
#include <pb_encode.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "map_base/core/light/light_style_pb_parser.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/tests/business_facet_test_support.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

// A business-data type MapBusinessDataType does not name: it takes the
// default path.
constexpr int32_t kDefaultPathType = 150;

using biztest::FacetViewFixture;
using biztest::Observer;
using biztest::Probe;

TEST(BusinessDataFacetMtTest, HostSetsFromManyThreadsAreEachAppliedOnceOnTheLogicThread) {
  FacetViewFixture fixture({150, MAP_BUSINESSDATA_FINE_MODEL_EXIST});
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(&fixture.view());
  constexpr int kThreads = 3;
  constexpr int kRounds = 60;
  Observer observer;
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0};
  Probe::get().setInspector([](MapBusinessDataPayload* record, biztest::Applied* applied) {
    if (record->type != 150) return;
    const auto* parameter = static_cast<const MapParameter*>(record->valueIn);
    applied->bytes = {static_cast<uint8_t>(parameter->value1), static_cast<uint8_t>(parameter->value2)};
  });

  // The logic frame: drains while the hosts send.
  std::thread frames([&] {
    while (!stop.load()) {
      fixture.drain();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> hosts;
  for (int t = 0; t < kThreads; ++t) {
    hosts.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        MapParameter parameter;
        parameter.value1 = t;
        parameter.value2 = i;
        if (facet->set(kDefaultPathType, &parameter, nullptr, &observer)) accepted.fetch_add(1);
        const float color[4] = {static_cast<float>(t), 0.0f, 0.0f, 1.0f};
        if (facet->setAsync(MAP_BUSINESSDATA_BACKGROUND_COLOR, color, nullptr, &observer)) accepted.fetch_add(1);
        if (i % 20 == 0) {
          uint8_t input[24] = {static_cast<uint8_t>(t)};
          if (facet->getAsync(MAP_BUSINESSDATA_FINE_MODEL_EXIST, input, &observer)) accepted.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& host : hosts) host.join();
  stop.store(true);
  frames.join();
  fixture.settle();
  fixture.drain();

  const int expected = kThreads * (2 * kRounds + kRounds / 20);
  EXPECT_EQ(expected, accepted.load());
  const std::vector<Observer::Result> results = observer.results();
  EXPECT_EQ(static_cast<size_t>(expected), results.size());
  for (const Observer::Result& result : results) EXPECT_EQ(fixture.logic().threadId(), result.thread);
  EXPECT_EQ(0, fixture.queuedStateMessages());

  // Per host thread, its default-path requests ran in the order sent.
  std::vector<int> next(kThreads, 0);
  std::vector<biztest::Applied> applied = Probe::get().applied();
  applied.erase(std::remove_if(applied.begin(), applied.end(), [](const biztest::Applied& a) { return a.type != 150; }),
                applied.end());
  EXPECT_EQ(static_cast<size_t>(kThreads * kRounds), applied.size());
  for (const biztest::Applied& a : applied) {
    ASSERT_EQ(2u, a.bytes.size());
    const int thread = a.bytes[0];
    ASSERT_LT(thread, kThreads);
    EXPECT_EQ(next[thread], a.bytes[1]) << "thread " << thread;
    next[thread] = a.bytes[1] + 1;
  }
}

// A host reading a kept business value while the logic frames apply new
// ones of it reads whole records only: each one a host sent (all four
// values alike), never parts of two, and at the end the last one sent.
TEST(BusinessDataFacetMtTest, KeptBusinessValuesReadWhileTheLogicThreadAppliesAreWhole) {
  FacetViewFixture fixture({});
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(&fixture.view());
  constexpr int kRounds = 200;
  std::atomic<bool> stop{false};
  std::thread frames([&] {
    while (!stop.load()) {
      fixture.drain();
      std::this_thread::yield();
    }
  });
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      MapParameter read;
      if (!facet->get(MAP_BUSINESSDATA_SHOW_OPTION, nullptr, &read)) torn.fetch_add(1);
      if (read.value2 != read.value1 || read.value3 != read.value1 || read.value4 != read.value1) torn.fetch_add(1);
    }
  });
  for (int i = 1; i <= kRounds; ++i) {
    MapParameter parameter;
    parameter.value1 = parameter.value2 = parameter.value3 = parameter.value4 = i;
    EXPECT_TRUE(facet->set(MAP_BUSINESSDATA_SHOW_OPTION, &parameter, nullptr, nullptr));
  }
  fixture.settle();
  fixture.drain();
  stop.store(true);
  frames.join();
  reader.join();
  EXPECT_EQ(0, torn.load());
  MapParameter last;
  EXPECT_TRUE(facet->get(MAP_BUSINESSDATA_SHOW_OPTION, nullptr, &last));
  EXPECT_EQ(kRounds, last.value4);
}

// The bytes of a light style whose environment names `fogType` (every
// required field zero).
std::vector<uint8_t> LightStyleWithFogType(int32_t fogType) {
  maco_light_LightStyle message = maco_light_LightStyle_init_zero;
  message.environment.has_fog_type = true;
  message.environment.fog_type = fogType;
  std::vector<uint8_t> bytes(256);
  pb_ostream_t stream = pb_ostream_from_buffer(bytes.data(), bytes.size());
  if (!pb_encode(&stream, maco_light_LightStyle_fields, &message)) return {};
  bytes.resize(stream.bytes_written);
  return bytes;
}

TEST(BusinessDataFacetMtTest, TheFogTypeReadWhileTheLightStyleRewritesTheFogSettingsIsAPublishedOne) {
  constexpr int kStyleRounds = 200;
  constexpr int kFogTypeA = 1;
  constexpr int kFogTypeB = 2;
  FacetViewFixture fixture({});
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(&fixture.view());
  auto* user = dynamic_cast<CoreUserParameter*>(fixture.view().getUserParameter());
  ASSERT_NE(nullptr, user);
  // -1: the read answers the fog type of the fog settings.
  const int32_t fromSettings = -1;
  ASSERT_TRUE(facet->set(MAP_BUSINESSDATA_SET_FOG_TYPE, &fromSettings, nullptr, nullptr));
  fixture.settle();
  fixture.drain();
  maco::LightStylePBParser styles[2];
  const std::vector<uint8_t> bytes[2] = {LightStyleWithFogType(kFogTypeA), LightStyleWithFogType(kFogTypeB)};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(styles[i].Decode(bytes[i].data(), static_cast<int32_t>(bytes[i].size())));
  }
  maco::LightStyleTargets targets;
  targets.params = user;
  styles[0].ParseEnvironment(targets);

  std::atomic<bool> styled{false};
  std::atomic<int> wrongReads{0};
  std::atomic<int> reads{0};
  // The light style is applied again and again on its thread, from the
  // host's first read on.
  std::thread style([&] {
    engine_test::WaitUntil([&] { return reads.load() != 0; });
    for (int i = 0; i < kStyleRounds; ++i) styles[i % 2].ParseEnvironment(targets);
    styled.store(true);
  });
  std::thread host([&] {
    while (!styled.load()) {
      int32_t fog = -7;
      facet->get(MAP_BUSINESSDATA_SET_FOG_TYPE, nullptr, &fog);
      if (fog != kFogTypeA && fog != kFogTypeB) wrongReads.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  style.join();
  host.join();
  EXPECT_EQ(0, wrongReads.load());
  int32_t last = -7;
  facet->get(MAP_BUSINESSDATA_SET_FOG_TYPE, nullptr, &last);
  EXPECT_EQ(kStyleRounds % 2 == 0 ? kFogTypeB : kFogTypeA, last);
}

}  // namespace
}  // namespace veld
