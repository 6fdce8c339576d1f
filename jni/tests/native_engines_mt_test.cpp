// The map and map-state registries under threads: natives using a map's
// states while another thread destroys the states and the map never see a
// destroyed object, and every state is destroyed exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "jni/native_engines.h"
#include "jni/tests/scripted_engine.h"

namespace orvo_jni {
namespace {

using scripted::AddScriptedMap;
using scripted::CallLog;

size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
  size_t n = 0;
  for (const std::string& l : lines) n += l == line ? 1 : 0;
  return n;
}

TEST(NativeEnginesMtTest, UsesRacingTheDestructionOfStatesAndMapSeeWholeObjectsOnly) {
  constexpr int kRounds = 40;
  constexpr int kUsers = 4;
  for (int round = 0; round < kRounds; ++round) {
    CallLog log;
    const int64_t map = AddScriptedMap(&log);
    std::vector<int64_t> states;
    {
      std::shared_ptr<NativeEngine> native = findNativeEngine(map);
      for (int i = 0; i < 8; ++i) states.push_back(addNativeMapState(native, native->handle()->newMapState(5), true));
      states.push_back(addNativeMapState(native, native->handle()->getCurrentMapState(5), false));
    }

    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> users;
    for (int u = 0; u < kUsers; ++u) {
      users.emplace_back([&, u] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 400; ++i) {
          const int64_t id = states[static_cast<size_t>(i + u) % states.size()];
          MapStateUse use = useNativeMapState(id);
          if (use && use->getMapZoomer() != 16.5f) wrong.fetch_add(1);
          // New states keep coming while the map may be going.
          if (i % 50 == 0) {
            EngineUse engine = useNativeEngine(map);
            if (engine) nativeMapStates().remove(addNativeMapState(engine.engine, engine->newMapState(5), true));
          }
        }
      });
    }
    go.store(true);
    for (size_t i = 0; i < states.size(); i += 2) nativeMapStates().remove(states[i]);
    nativeEngines().remove(map);
    for (std::thread& t : users) t.join();

    EXPECT_EQ(0, wrong.load());
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(1u, CountOf(lines, "engine deleted"));
    EXPECT_EQ(1u, CountOf(lines, "adaptor deleted"));
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(1u, CountOf(lines, "detached-" + std::to_string(i) + " deleted")) << i;
    for (int64_t id : states) EXPECT_FALSE(useNativeMapState(id));
  }
}

}  // namespace
}  // namespace orvo_jni
