/*
 * Drives a list of items through two passes and checks who still holds them. AddOnce collects
 * items, LogicPass updates the collected ones and publishes them as a batch, and RenderPass
 * updates the newest published batch, again if no newer one came. Reference counts show how many
 * batches hold an item. The last test lets a running framework trigger both passes through its
 * phase listeners.
 */
#include "render/framework/frame_update_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/framework/framework.h"
#include "render/framework/render_view.h"

namespace vitrel {
namespace {

class CountingItem : public UpdateItem {
 public:
  void LogicUpdate() override { ++logic; }
  void RenderUpdate() override { ++render; }
  int logic = 0;
  int render = 0;
};

TEST(UpdateListTest, AddOnceLogicAndRenderPasses) {
  SmartPtr<UpdateList> list = MakeSmart<UpdateList>();
  SmartPtr<CountingItem> item = MakeSmart<CountingItem>();
  list->AddOnce(nullptr);
  list->AddOnce(item.Get());
  list->AddOnce(item.Get());  // already queued
  EXPECT_TRUE(item->IsQueued());
  // An object with a single holder counts kRefCountBias, so the extra 1 is the list's reference;
  // the second AddOnce took none.
  EXPECT_EQ(item->GetRefCount(), kRefCountBias + 1);

  list->LogicPass();
  EXPECT_EQ(item->logic, 1);
  EXPECT_FALSE(item->IsQueued());
  list->RenderPass();
  list->RenderPass();  // no new batch: the same items are updated again
  EXPECT_EQ(item->render, 2);

  // Queued again after the logic pass: now in two batches.
  list->AddOnce(item.Get());
  // One reference is the rendered batch's, kept for repeated render passes, and the other is the
  // new queue entry's.
  EXPECT_EQ(item->GetRefCount(), kRefCountBias + 2);
  list->LogicPass();
  EXPECT_EQ(item->logic, 2);
  list->RenderPass();
  EXPECT_EQ(item->render, 3);
  // Logic passes without queueing: returning batches are released.
  list->LogicPass();
  list->RenderPass();
  list->LogicPass();
  EXPECT_EQ(item->GetRefCount(), kRefCountBias);
  EXPECT_EQ(item->logic, 2);
}

TEST(UpdateListTest, BatchesNeverRenderedAreReleasedAndDestructionReleasesAll) {
  SmartPtr<CountingItem> a = MakeSmart<CountingItem>();
  SmartPtr<CountingItem> b = MakeSmart<CountingItem>();
  {
    SmartPtr<UpdateList> list = MakeSmart<UpdateList>();
    list->AddOnce(a.Get());
    list->LogicPass();  // a published
    list->AddOnce(b.Get());
    list->LogicPass();  // b published; a's batch comes back and is released
    EXPECT_EQ(a->GetRefCount(), kRefCountBias);
    EXPECT_EQ(a->render, 0);
    list->RenderPass();
    EXPECT_EQ(b->render, 1);
    // Rendering does not drop the batch; its reference goes when the list is destroyed at the end
    // of this scope.
    EXPECT_EQ(b->GetRefCount(), kRefCountBias + 1);
  }
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);
}

TEST(UpdateListTest, RunsAsFramePhaseListeners) {
  Framework fw;
  ASSERT_TRUE(fw.Init());
  SmartPtr<UpdateList> list = MakeSmart<UpdateList>();
  ASSERT_TRUE(fw.AddFrameListener(kPhaseCommit, StateObserver::Bind(list.Get(), &UpdateList::OnLogicPhase)));
  ASSERT_TRUE(fw.AddFrameListener(kPhaseBeginRender, StateObserver::Bind(list.Get(), &UpdateList::OnRenderPhase)));
  fw.Start();
  SmartPtr<CountingItem> item = MakeSmart<CountingItem>();
  // The item must be queued before CommitFrame, whose listener runs the logic pass; DrawFrame then
  // renders that batch.
  list->AddOnce(item.Get());
  fw.PreLogic();
  fw.UpdateLogic(16);
  fw.CommitFrame(16);
  fw.DrawFrame(16);
  EXPECT_EQ(item->logic, 1);
  EXPECT_EQ(item->render, 1);
  fw.Stop();
}

}  // namespace
}  // namespace vitrel
