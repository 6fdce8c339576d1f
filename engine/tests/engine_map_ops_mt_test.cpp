// Map operations of two maps called from two threads at once: each caller
// gets the matrices of its own map.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/map_state_accessor.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_interfaces.h"
#include "engine/veld_orvo_engine.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/tests/wait_until.h"

namespace {

// Two maps of one hub, with different cameras. They live for the whole
// program.
struct OpsMtMaps {
  // Each pass makes one map in the shared hub: the ids are 201 and 202, the sum the test uses
  // again to find its view. The hub comes first because both engines are bound to it before they
  // are initialised.
  OpsMtMaps() {
    hub = new OrvoControllerHub();
    hub->getController()->initialize(veld::MapEnv());
    for (int i = 0; i < 2; ++i) {
      engines[i] = new VeldOrvoEngine(false);
      engines[i]->viewBinding().setHubForTest(hub);
      EngineInitRecord record;
      engines[i]->init(&record);
      engines[i]->createEngineWithFrame(201 + i, 0, 0, 640, 480, 640, 480, 2);
      // No frame runs here: the view's cameras are bound as its
      // initialisation would.
      veld::MapViewEntry* entry = engines[i]->getMapView(201 + i);
      veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
      // A missing entry, view or framework environment only skips the binding here; the test
      // asserts the entry and the view itself before it uses them.
      if (view != nullptr && view->parts().config.GetFrameworkEnv() != nullptr)
        view->parts().config.GetFrameworkEnv()->BindFramework(view->GetMapEnv());
    }
  }
  OrvoControllerHub* hub = nullptr;
  VeldOrvoEngine* engines[2] = {nullptr, nullptr};
};

OpsMtMaps& OpsMtGetMaps() {
  // The pointer is not deleted, so no destructor runs at exit, and the static makes the set-up
  // happen once.
  static OpsMtMaps* maps = new OpsMtMaps();
  return *maps;
}

// The comparison is exact, with no tolerance: nothing changes the cameras while the threads read,
// so repeated reads must give identical floats.
bool OpsMtSame(const OrvoMatrix4& a, const OrvoMatrix4& b) {
  if (a.valid != b.valid) return false;
  for (int i = 0; i < 16; ++i) {
    if (a.m[i] != b.m[i]) return false;
  }
  return true;
}

TEST(EngineMapOpsMtTest, TwoMapsOnTwoThreadsEachGetTheirOwnMatrices) {
  OpsMtMaps& maps = OpsMtGetMaps();
  const float zooms[2] = {5.0f, 15.0f};
  // First index is the map, second is the matrix: 0 view, 1 projection, 2 their product.
  OrvoMatrix4 expected[2][3];
  for (int i = 0; i < 2; ++i) {
    VeldOrvoEngine* engine = maps.engines[i];
    veld::MapViewEntry* entry = engine->getMapView(201 + i);
    ASSERT_NE(nullptr, entry);
    orvo_app::MapStateAccessor* state = entry->getMapState();
    ASSERT_NE(nullptr, entry->getView());
    vitrel::SmartPtr<veld::CMapPostureOperator> posture = entry->postureFacet();
    ASSERT_TRUE(posture);
    // Different screens give different projections.
    posture->setChangedSize(i == 0 ? 640 : 300, i == 0 ? 480 : 900, 1.0f);
    state->setMapZoomer(zooms[i]);
    state->setCameraDegree(i == 0 ? 0.0f : 40.0f);
    // The setters come first and the recalculation after them, so the matrices read next belong to
    // the new zoom and tilt.
    state->recalculate();
    expected[i][0] = engine->getViewMatrix();
    expected[i][1] = engine->getProjectionMatrix();
    expected[i][2] = engine->getViewProjectionMatrix();
    ASSERT_TRUE(expected[i][0].valid);
  }
  // With equal cameras a thread handed the other map's matrices would still pass.
  ASSERT_FALSE(OpsMtSame(expected[0][2], expected[1][2])) << "the two cameras must differ for this test";

  std::atomic<int32_t> mismatches{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value since the loop changes it; the rest is captured by reference
    // and outlives the threads because they are joined below.
    threads.emplace_back([&, i] {
      // Both threads wait for the flag, so that their loops overlap instead of the first finishing
      // before the second has started.
      engine_test::WaitUntil([&] { return go.load(); });
      VeldOrvoEngine* engine = maps.engines[i];
      for (int n = 0; n < 300; ++n) {
        const OrvoMatrix4 view = engine->getViewMatrix();
        const OrvoMatrix4 projection = engine->getProjectionMatrix();
        const OrvoMatrix4 product = engine->getViewProjectionMatrix();
        if (!OpsMtSame(view, expected[i][0]) || !OpsMtSame(projection, expected[i][1]) ||
            !OpsMtSame(product, expected[i][2])) {
          // Counts rounds, not matrices: a round with three wrong matrices adds one, so the
          // highest total is 600.
          mismatches.fetch_add(1);
        }
      }
    });
  }
  go.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, mismatches.load());
}

}  // namespace
