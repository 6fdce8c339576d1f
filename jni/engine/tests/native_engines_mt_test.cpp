// The map and map-state registries under threads: natives using a map's
// states while another thread destroys the states and the map never see a
// destroyed object, and every state is destroyed exactly once. What other
// threads retire to a map's GL thread is released there, or by the map's
// close, never on the retiring thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jni/engine/native_engines.h"
#include "jni/engine/tests/scripted_engine.h"
#include "platform/tests/wait_until.h"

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
        engine_test::WaitUntil([&] { return go.load(); });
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

// Notes the thread it is released on.
class ReleaseNote {
 public:
  ReleaseNote(std::mutex* mutex, std::vector<std::thread::id>* threads) : mutex_(mutex), threads_(threads) {}
  ~ReleaseNote() {
    std::lock_guard<std::mutex> lock(*mutex_);
    threads_->push_back(std::this_thread::get_id());
  }
  ReleaseNote(const ReleaseNote&) = delete;
  ReleaseNote& operator=(const ReleaseNote&) = delete;

 private:
  std::mutex* mutex_;
  std::vector<std::thread::id>* threads_;
};

// A holder of the map as a layer peer holds it: it lets go when the map is
// closed.
class MapKeeper : public MapHolder {
 public:
  explicit MapKeeper(std::shared_ptr<NativeEngine> map) : map_(std::move(map)) {}
  void ReleaseMap() override {
    std::shared_ptr<NativeEngine> gone;
    std::lock_guard<std::mutex> lock(mutex_);
    gone = std::move(map_);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<NativeEngine> map_;
};

TEST(NativeEnginesMtTest, RetiredObjectsAreReleasedByTheGlThreadOrTheMapsCloseOnly) {
  constexpr int kRounds = 20;
  constexpr int kRetirers = 3;
  constexpr int kPerRetirer = 200;
  for (int round = 0; round < kRounds; ++round) {
    CallLog log;
    const int64_t map = AddScriptedMap(&log);
    std::vector<std::shared_ptr<MapKeeper>> keepers;
    {
      std::shared_ptr<NativeEngine> native = findNativeEngine(map);
      for (int i = 0; i < 4; ++i) {
        keepers.push_back(std::make_shared<MapKeeper>(native));
        native->addHolder(keepers.back());
      }
    }
    std::mutex mutex;
    std::vector<std::thread::id> released;
    std::set<std::thread::id> retirerIds;
    std::atomic<int> refused{0};
    std::atomic<bool> rendering{true};
    std::atomic<int> started{0};
    std::thread gl([&] {
      while (rendering.load()) {
        EngineUse engine = useNativeEngine(map);
        if (!engine) break;
        engine.engine->releaseRetired();
        std::this_thread::yield();
      }
    });
    const std::thread::id glId = gl.get_id();
    std::vector<std::thread> retirers;
    for (int r = 0; r < kRetirers; ++r) {
      retirers.emplace_back([&] {
        {
          std::lock_guard<std::mutex> lock(mutex);
          retirerIds.insert(std::this_thread::get_id());
        }
        started.fetch_add(1);
        std::shared_ptr<NativeEngine> native = findNativeEngine(map);
        if (native == nullptr) return;
        NativeEngine* target = native.get();
        // The retiring thread keeps no share of the map: the keepers do.
        native.reset();
        for (int i = 0; i < kPerRetirer; ++i) {
          std::shared_ptr<void> object = std::make_shared<ReleaseNote>(&mutex, &released);
          if (!target->retireToGlThread(object)) {
            refused.fetch_add(1);
            object.reset();  // refused: released here, after the close
            break;
          }
        }
      });
    }
    engine_test::WaitUntil([&] { return started.load() >= kRetirers; });
    // The host destroys the map on its GL thread's side while objects come.
    std::shared_ptr<NativeEngine> closing = nativeEngines().remove(map);
    ASSERT_NE(nullptr, closing);
    const std::thread::id closerId = std::this_thread::get_id();
    for (std::thread& t : retirers) t.join();
    closing->close();
    closing.reset();
    rendering.store(false);
    gl.join();

    // Every retired object went exactly once, on the GL thread or at the
    // close; only objects refused after the close went on their own thread.
    EXPECT_EQ(1u, CountOf(log.lines(), "engine deleted"));
    std::lock_guard<std::mutex> lock(mutex);
    size_t onRetirer = 0;
    for (const std::thread::id& id : released) {
      if (retirerIds.count(id) != 0) {
        ++onRetirer;
      } else {
        EXPECT_TRUE(id == glId || id == closerId);
      }
    }
    EXPECT_EQ(static_cast<size_t>(refused.load()), onRetirer);
  }
}

}  // namespace
}  // namespace orvo_jni
