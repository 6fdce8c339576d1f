/*
 * Checks the listeners that a framework calls from UpdateLogic, grouped in numbered lists. Entries
 * can be added before Start, but they are called once the framework runs, list by list and in the
 * order they were added. Each call receives a pointer to the index of its list, which the
 * recorders turn into one number per call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/framework/framework.h"

namespace vitrel {
namespace {

struct NodeListRecorder {
  // Encodes list and recorder together: recorder 2 called from list 1 gives 1 * 10 + 2 = 12, and
  // recorder 1 from list 0 gives 1. A null argument would show as -1.
  void OnList(int32_t* list) { seen->push_back(list != nullptr ? *list * 10 + id : -1); }
  std::vector<int32_t>* seen;
  int32_t id;
};

TEST(FrameworkNodeListTest, ListsRunInTheLogicUpdateWithTheirIndexWhileRunning) {
  Framework fw;
  ASSERT_TRUE(fw.Init());
  std::vector<int32_t> seen;
  NodeListRecorder a{&seen, 1};
  NodeListRecorder b{&seen, 2};
  EXPECT_TRUE(fw.AddNodeList(kNodeListAfterCull, StateObserver::Bind(&a, &NodeListRecorder::OnList)));
  EXPECT_TRUE(fw.AddNodeList(kNodeListAfterLayout, StateObserver::Bind(&b, &NodeListRecorder::OnList)));
  EXPECT_TRUE(fw.AddNodeList(kNodeListAfterLayout, StateObserver::Bind(&a, &NodeListRecorder::OnList)));
  // Refused as a duplicate within one list; the same entry was accepted by two different lists
  // above.
  EXPECT_FALSE(fw.AddNodeList(kNodeListAfterCull, StateObserver::Bind(&a, &NodeListRecorder::OnList)));
  EXPECT_FALSE(fw.AddNodeList(kNodeListCount, StateObserver::Bind(&a, &NodeListRecorder::OnList)));
  EXPECT_FALSE(fw.AddNodeList(-1, StateObserver::Bind(&a, &NodeListRecorder::OnList)));

  // Not started: the logic update runs nothing.
  fw.UpdateLogic(16);
  EXPECT_TRUE(seen.empty());

  fw.Start();
  fw.UpdateLogic(16);
  // List 0 (after the cull), then list 1 (after the layout) in the order the
  // entries came.
  EXPECT_EQ((std::vector<int32_t>{1, 12, 11}), seen);

  seen.clear();
  EXPECT_TRUE(fw.RemoveNodeList(kNodeListAfterCull, StateObserver::Bind(&a, &NodeListRecorder::OnList)));
  EXPECT_FALSE(fw.RemoveNodeList(kNodeListAfterCull, StateObserver::Bind(&a, &NodeListRecorder::OnList)));
  EXPECT_FALSE(fw.RemoveNodeList(5, StateObserver::Bind(&a, &NodeListRecorder::OnList)));
  fw.UpdateLogic(16);
  EXPECT_EQ((std::vector<int32_t>{12, 11}), seen);
  fw.Stop();
  fw.Uninit();
  // After the tear-down the lists are gone: removing answers false.
  EXPECT_FALSE(fw.RemoveNodeList(kNodeListAfterLayout, StateObserver::Bind(&b, &NodeListRecorder::OnList)));
}

}  // namespace
}  // namespace vitrel
