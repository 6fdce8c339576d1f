/*
 * Starts six threads that register label operations at the same moment, then checks that each
 * object's own name table gives the ids published for the whole process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "labels/scene/label_scene_api.h"
#include "platform/tests/wait_until.h"

namespace {

// Views register their label operations on their own logic threads; the
// process-wide ids are written once and every view's ids agree with them.
TEST(LabelSceneApiThreads, ViewsRegisteringAtOnceAgreeOnTheIds) {
  constexpr int kViews = 6;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<vitrel::SmartPtr<veld::LabelSceneApi>> apis(kViews);
  std::vector<int> registered(kViews, 0);  // not vector<bool>: one element per thread
  std::vector<std::thread> threads;
  for (int i = 0; i < kViews; ++i) {
    threads.emplace_back([&, i] {
      // The object is made before the thread reports ready, so that only RegisterOperations runs
      // in the contested stretch.
      apis[i] = vitrel::MakeSmart<veld::LabelSceneApi>(nullptr);
      ready.fetch_add(1);
      engine_test::WaitUntil([&] { return go.load(std::memory_order_acquire); });
      registered[i] = apis[i]->RegisterOperations() ? 1 : 0;
    });
  }
  engine_test::WaitUntil([&] { return ready.load() >= kViews; });
  // Opens the gate once all six threads wait at it. The release pairs with the acquire load in the
  // threads.
  go.store(true, std::memory_order_release);
  // After the joins, the plain elements of `registered` and `apis` can be read without atomics.
  for (std::thread& t : threads) t.join();
  const veld::LabelSceneApiIds& ids = veld::GetLabelSceneApiIds();
  for (int i = 0; i < kViews; ++i) {
    EXPECT_EQ(1, registered[i]);
    EXPECT_EQ(ids.clearItems.load(), apis[i]->FindId(SceneApi::kNoArgument, "ClearItems"));
    EXPECT_EQ(ids.labelExist.load(), apis[i]->FindId(SceneApi::kInputOutput, "LabelExist"));
    EXPECT_EQ(ids.removeNaviRouteNameGroup.load(), apis[i]->FindId(SceneApi::kInput, "RemoveNaviRouteNameGroup"));
    EXPECT_EQ(ids.doExternalRectFilterForLineLabel.load(),
              apis[i]->FindId(SceneApi::kInputOutput, "DoExternalRectFilterForLineLabel"));
  }
  // The comparisons above would also hold if both sides were the invalid id, so real ids are
  // checked for here.
  EXPECT_NE(SceneApi::kInvalidId, ids.getMvpMatrix.load());
  EXPECT_NE(SceneApi::kInvalidId, ids.clearItems.load());
}

}  // namespace
