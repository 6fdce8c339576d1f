/*
 * Checks that the JSON arenas of different threads don't mix: two threads parse routes of
 * different sizes and x ranges in a loop while a third builds and prints plain cJSON arrays. All
 * three wait on one flag so that their rounds can overlap. Mismatches go into a shared atomic
 * counter, which is read once the threads are joined.
 */
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "overlay/route/json_parse_arena.h"
#include "overlay/route/map_route_overlay_json_parser.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

using route_data::JsonArenaHolds;
using route_data::JsonArenaScope;
using route_data::ParseJsonText;

constexpr int kRounds = 200;

// A route of `points` points whose x coordinates start at `x0`.
std::string Route(int points, int x0) {
  // Points lie 10 apart on y = 2000, and the speeds run from 0 to 129 and start over. Route(2,
  // 1000) holds "1000,2000" and "1010,2000" with speeds 0 and 1.
  std::string s = "{\"data\":{\"coordinateTypes\":\"p20\",\"point2ds\":[";
  for (int i = 0; i < points; ++i) s += (i ? ",\"" : "\"") + std::to_string(x0 + 10 * i) + ",2000\"";
  s += "],\"pointSpeeds\":[";
  for (int i = 0; i < points; ++i) s += (i ? "," : "") + std::to_string(i % 130);
  return s + "]}}";
}

// Two threads parse at once, each in its own arena, while a third uses
// cJSON outside any scope: every result is the thread's own.
TEST(JsonParseArenaMt, ThreadsParseAtOnceEachInItsOwnArena) {
  std::atomic<int> failures{0};
  std::atomic<bool> go{false};
  const auto parseRoutes = [&](int x0, int points) {
    const std::string text = Route(points, x0);
    engine_test::WaitUntil([&] { return go.load(); });
    for (int round = 0; round < kRounds; ++round) {
      CMapRouteOverLayJsonParser parser;
      const bool accepted = parser.ParseRoute(reinterpret_cast<const uint8_t*>(text.data()),
                                              static_cast<uint32_t>(text.size()), 0.0f, 0.0f);
      // The count is compared first, so the last x is read only when it exists. It is 3990 on one
      // thread and 56990 on the other, so a mix-up shows.
      if (!accepted || parser.GetPt2DNum() != points || parser.GetPt2DXs()[points - 1] != x0 + 10 * (points - 1) ||
          !parser.Has2DColors()) {
        failures.fetch_add(1);
      }
      const JsonArenaScope scope(text.size());
      cJSON* tree = ParseJsonText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      if (!scope.Active() || tree == nullptr || !JsonArenaHolds(tree)) failures.fetch_add(1);
      // Freed while the scope is open: a tree left alive would keep this thread's next scope
      // inactive.
      cJSON_Delete(tree);
    }
  };
  std::thread a(parseRoutes, 1000, 300);
  std::thread b(parseRoutes, 50000, 700);
  std::thread plain([&] {
    engine_test::WaitUntil([&] { return go.load(); });
    for (int round = 0; round < kRounds; ++round) {
      cJSON* made = cJSON_CreateArray();
      for (int i = 0; i < 50; ++i) cJSON_AddItemToArray(made, cJSON_CreateNumber(i));
      char* text = cJSON_PrintUnformatted(made);
      // Null is tested before std::string is built from the text; rfind from 0 is a prefix test.
      if (text == nullptr || JsonArenaHolds(made) || std::string(text).rfind("[0,1,2,", 0) != 0) failures.fetch_add(1);
      cJSON_free(text);
      cJSON_Delete(made);
    }
  });
  go.store(true);
  a.join();
  b.join();
  plain.join();
  EXPECT_EQ(0, failures.load());
}

}  // namespace
}  // namespace veld
