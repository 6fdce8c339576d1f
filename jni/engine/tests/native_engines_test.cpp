// The registries of the maps and map states Java holds: what a destroyed or
// made-up id finds, the order of a map's teardown, and which map states the
// ids own.
#include "jni/engine/native_engines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jni/engine/tests/scripted_engine.h"

namespace orvo_jni {
namespace {

using scripted::AddScriptedMap;
using scripted::CallLog;
using scripted::ScriptedEngine;

// Checks that no engine handle is left over after a test. TearDown runs after the test's local
// shares and uses are gone, so a map it removes is really torn down before the count is compared.
// Maps a test has already removed are simply not found again.
class NativeEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override { handlesBefore_ = EngineHandleCount(); }
  void TearDown() override {
    for (int64_t id : maps_) nativeEngines().remove(id);
    EXPECT_EQ(handlesBefore_, EngineHandleCount());
  }
  // The map reports to log_, which lives as long as the fixture and so is still there for the
  // deletions in TearDown. The scripted engine is handed out only to callers that pass a pointer
  // for it.
  int64_t AddMap(ScriptedEngine** engine = nullptr) {
    const int64_t id = AddScriptedMap(&log_, engine);
    maps_.push_back(id);
    return id;
  }

  CallLog log_;
  std::vector<int64_t> maps_;
  size_t handlesBefore_ = 0;
};

TEST_F(NativeEnginesTest, UnknownAndDestroyedIdsFindNothing) {
  const int64_t map = AddMap();
  ASSERT_NE(0, map);
  // The last argument says who owns the state: with true the id does and removing it destroys the
  // state, with false it belongs to the view.
  const int64_t state = addNativeMapState(findNativeEngine(map), useNativeEngine(map)->newMapState(5), true);
  ASSERT_NE(0, state);
  EXPECT_TRUE(useNativeEngine(map));
  EXPECT_TRUE(useNativeMapState(state));

  // Ids of the other kind, made-up ids and 0 find nothing.
  for (int64_t madeUp : {int64_t{0}, int64_t{-1}, state + 1000, int64_t{0x7f00deadbeef}}) {
    EXPECT_FALSE(useNativeEngine(madeUp)) << madeUp;
    EXPECT_FALSE(useNativeMapState(madeUp)) << madeUp;
  }
  nativeEngines().remove(map);
  EXPECT_FALSE(useNativeEngine(map));
  EXPECT_FALSE(useNativeMapState(state)) << "the map's states go with it";
  EXPECT_EQ(nullptr, nativeMapStates().find(state));
  // Neither id comes back for a later map or state.
  const int64_t next = AddMap();
  EXPECT_NE(map, next);
  EXPECT_NE(state, addNativeMapState(findNativeEngine(next), useNativeEngine(next)->getCurrentMapState(5), false));
}

TEST_F(NativeEnginesTest, TeardownDestroysStatesThenSilencesTheEngineThenEmptiesTheAdaptor) {
  const int64_t map = AddMap();
  std::shared_ptr<NativeEngine> engine = findNativeEngine(map);
  ASSERT_NE(0, addNativeMapState(engine, engine->handle()->newMapState(5), true));
  ASSERT_NE(0, addNativeMapState(engine, engine->handle()->getCurrentMapState(5), false));
  OrvoEngineHandle* handle = engine->handle();
  // This share has to go before the removal. While it is held the map stays alive, and the
  // teardown would not be in the log yet when it is compared.
  engine.reset();
  log_.clear();

  nativeEngines().remove(map);
  // Two states were registered but only the detached one has a line of its own; the other goes
  // with the view.
  EXPECT_EQ((std::vector<std::string>{"detached-1 deleted", "setEngineCallback(null)", "engine deleted", "view deleted",
                                      "clearJavaCallback", "adaptor deleted"}),
            log_.lines());
  // The handle no longer points to a live object here. It is passed only to show that the list
  // does not know it any more.
  EXPECT_FALSE(DestroyEngineHandle(handle)) << "the handle left the list";
}

TEST_F(NativeEnginesTest, DetachedStatesAreDestroyedOnceAndViewStatesNever) {
  ScriptedEngine* engine = nullptr;
  const int64_t map = AddMap(&engine);
  std::shared_ptr<NativeEngine> native = findNativeEngine(map);

  const int64_t detached = addNativeMapState(native, native->handle()->newMapState(5), true);
  log_.clear();
  // What remove returns is dropped at the end of this statement, so the deletion is already in the
  // log on the next line.
  EXPECT_NE(nullptr, nativeMapStates().remove(detached));
  EXPECT_EQ(std::vector<std::string>{"detached-1 deleted"}, log_.lines());
  EXPECT_EQ(nullptr, nativeMapStates().remove(detached)) << "a second destroy finds nothing";

  // The view's own state keeps one id while Java holds it; destroying the
  // id leaves the state to the view, and a later request gets a new id.
  const int64_t view = addNativeMapState(native, engine->viewState.get(), false);
  // The same state registered again answers with the id it already has, so Java never holds two
  // ids for it at once.
  EXPECT_EQ(view, addNativeMapState(native, engine->viewState.get(), false));
  log_.clear();
  nativeMapStates().remove(view);
  EXPECT_TRUE(log_.lines().empty());
  const int64_t again = addNativeMapState(native, engine->viewState.get(), false);
  EXPECT_NE(view, again);
  EXPECT_EQ(engine->viewState.get(), useNativeMapState(again).state);

  // Without a state or without a map there is nothing to register, and the answer is 0, an id that
  // finds nothing.
  EXPECT_EQ(0, addNativeMapState(native, nullptr, true));
  EXPECT_EQ(0, addNativeMapState(nullptr, engine->viewState.get(), false));
}

TEST_F(NativeEnginesTest, AMapDestroyedDuringAUseIsTornDownWhenTheUseEnds) {
  const int64_t map = AddMap();
  std::shared_ptr<NativeEngine> native = findNativeEngine(map);
  const int64_t state = addNativeMapState(native, native->handle()->newMapState(5), true);
  // Dropped so that, once the registry lets go, only the use below keeps the map alive.
  native.reset();

  {
    MapStateUse use = useNativeMapState(state);
    ASSERT_TRUE(use);
    log_.clear();
    nativeEngines().remove(map);
    EXPECT_FALSE(useNativeEngine(map)) << "the id is gone at once";
    // The state in use and its map are still whole.
    EXPECT_FLOAT_EQ(16.5f, use->getMapZoomer());
    // The use reaches the map as well as the state, so holding a state is enough to keep its whole
    // map working.
    use.engine->handle()->render(9);
    EXPECT_EQ(std::vector<std::string>{"render(9)"}, log_.lines());
  }
  // Looks only for the presence of both lines; the order of a teardown is compared in full in the
  // teardown test above.
  EXPECT_TRUE(log_.has("engine deleted"));
  EXPECT_TRUE(log_.has("detached-1 deleted"));
  EXPECT_FALSE(useNativeMapState(state));
}

TEST_F(NativeEnginesTest, AStateDestroyedDuringAUseGoesWhenTheUseEnds) {
  const int64_t map = AddMap();
  // This share is kept to the end of the test, so the map survives and the only deletion that can
  // show in the log is the state's.
  std::shared_ptr<NativeEngine> native = findNativeEngine(map);
  const int64_t state = addNativeMapState(native, native->handle()->newMapState(5), true);
  {
    MapStateUse use = useNativeMapState(state);
    log_.clear();
    nativeMapStates().remove(state);
    EXPECT_FLOAT_EQ(16.5f, use->getMapZoomer());
    // Removing the id has not destroyed the state yet; the use still holds it, and the closing
    // brace lets it go.
    EXPECT_TRUE(log_.lines().empty());
  }
  EXPECT_EQ(std::vector<std::string>{"detached-1 deleted"}, log_.lines());
}

}  // namespace
}  // namespace orvo_jni
