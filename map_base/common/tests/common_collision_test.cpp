#include "map_base/common/common_collision.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/common/common_plugin.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"

namespace {

using maco::CollisionItemList;
using maco::CommonCollisionImp;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Every kind bit but 2 (which no kind serves).
const std::vector<uint32_t> kServedKinds = {1, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};

// A kind that writes each call into a shared journal as "kind:operation".
class JournalKind : public maco::CollisionKindInterface {
 public:
  JournalKind(uint32_t kind, std::vector<std::string>* journal) : kind_(kind), journal_(journal) {}

  bool AddBoxItem(const maco::CollisionBox&, const maco::CollisionItemDescriptor&, float, int64_t* id) override {
    // The id is derived from the kind, 1001 for kind 1 and 1128 for kind 128, so an item shows
    // which kind made it.
    Note("box");
    *id = 1000 + kind_;
    return true;
  }
  bool AddCameraRayPoints(const std::vector<vitrel::Vector3d>& points, uint32_t) override {
    // The number of points goes into the entry: two points handed to kind 4 are noted as "4:ray2".
    Note("ray" + std::to_string(points.size()));
    return !refuses_rays;
  }
  void AddIdGroup(uint64_t, const std::vector<uint64_t>&, int32_t) override { Note("group"); }
  void RunCollisionPass(maco::CollisionPassContext* context) override {
    Note("pass");
    context_seen = context;
    // The context's state is copied during the call, because a later read would show the finished
    // frame and not what this kind saw.
    ran_before = context->GetPassesRun();
    finished_then = context->IsFinished();
  }

  bool refuses_rays = false;
  const maco::CollisionPassContext* context_seen = nullptr;
  uint32_t ran_before = 0;
  // Starts as true so that a kind whose pass never ran fails the check for an unfinished context.
  bool finished_then = true;

 private:
  void Note(const std::string& what) { journal_->push_back(std::to_string(kind_) + ":" + what); }

  uint32_t kind_;
  std::vector<std::string>* journal_;
};

// A component table with one host per served kind, each with its journal
// kind registered in the address book.
struct DispatchFixture : ::testing::Test {
  DispatchFixture() : table(MakeSmart<vitrel::ComponentTable>(false)), dispatch(nullptr) {
    dispatch.SetComponentTable(table.Get());
    for (uint32_t kind : kServedKinds) {
      SmartPtr<vitrel::ComponentHost> host = MakeSmart<vitrel::ComponentHost>();
      auto made = std::make_unique<JournalKind>(kind, &journal);
      // The raw pointer is used long after the local owner below has gone out of scope, so it
      // relies on the host having taken the component over.
      kinds[kind] = made.get();
      std::unique_ptr<vitrel::Component> component = std::move(made);
      // Key and id both follow from the kind, so no two kinds share either: kind 128 gets key 628
      // and id 900128.
      const uint32_t key = 500 + kind;
      EXPECT_TRUE(host->AddComponent(key, component));
      const int32_t id = static_cast<int32_t>(900000 + kind);
      EXPECT_TRUE(table->Add(id, host.Get()));
      EXPECT_TRUE(maco::RegisterCollisionKind(kind, {id, key}));
    }
  }
  ~DispatchFixture() override {
    // The address book is reached through free functions and is not a member here; entries left in
    // it would name hosts of a table that goes away with this fixture.
    for (uint32_t kind : kServedKinds) maco::UnregisterCollisionKind(kind);
  }

  std::vector<std::string> journal;
  // Indexed by the kind bit itself, hence 8193 slots for a highest kind of 8192. Slots that belong
  // to no served kind, such as 2, stay null.
  JournalKind* kinds[8193] = {};
  SmartPtr<vitrel::ComponentTable> table;
  CommonCollisionImp dispatch;
};

TEST_F(DispatchFixture, MaskSelectsKindsInTheOperationsOrder) {
  CollisionItemList items;
  // 129 is 128 + 1, so two kinds are asked and each adds one item with its own id.
  EXPECT_TRUE(dispatch.AddBoxItems(&items, {}, {}, 129, 1.0f));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, 1u);
  EXPECT_EQ(items[0].id, 1001);
  EXPECT_EQ(items[1].kind, 128u);
  EXPECT_EQ(items[1].id, 1128);

  // Kinds 16 and 64 take no box items; only those of the item order answer.
  items.clear();
  // 0x3FFF sets the fourteen bits from 1 to 8192, so the items that come back give the full order
  // of this operation.
  dispatch.AddBoxItems(&items, {}, {}, 0x3FFF, 1.0f);
  std::vector<uint32_t> order;
  for (const auto& item : items) order.push_back(item.kind);
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 4, 8, 128, 1024, 8192}));

  // The box calls above wrote to the journal too and would otherwise stand before the group
  // entries.
  journal.clear();
  dispatch.AddIdGroup(7, {1, 2}, 0, 0x3FFF);
  EXPECT_EQ(journal, (std::vector<std::string>{"1:group", "4:group", "128:group", "32:group", "16:group", "2048:group",
                                               "4096:group"}));
}

TEST_F(DispatchFixture, BitTwoReachesNothing) {
  CollisionItemList items;
  // Reaching no kind still counts as success; the result turns false when a kind refuses, as the
  // ray point test shows.
  EXPECT_TRUE(dispatch.AddBoxItems(&items, {}, {}, maco::kCollisionKindUnsupported, 1.0f));
  EXPECT_TRUE(dispatch.AddCameraRayPoints({{1, 2, 3}}, maco::kCollisionKindUnsupported, 0));
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(maco::RegisterCollisionKind(maco::kCollisionKindUnsupported | 1, {1, 1}));
}

TEST_F(DispatchFixture, FramePassRunsInItsFixedOrder) {
  // The returned mask holds the kinds whose pass ran. Kinds 128, 1024 and 8192 are registered as
  // well but take no part in the frame pass.
  EXPECT_EQ(dispatch.RunFramePass(), 8u | 64 | 256 | 4096 | 2048 | 32 | 16 | 512 | 4 | 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"8:pass", "64:pass", "256:pass", "4096:pass", "2048:pass", "32:pass",
                                               "16:pass", "512:pass", "4:pass", "1:pass"}));
  // One context for the frame, unfinished while the kinds run; each kind
  // sees exactly the kinds before it in the order.
  const maco::CollisionPassContext* context = kinds[8]->context_seen;
  ASSERT_NE(context, nullptr);
  uint32_t before = 0;
  for (uint32_t kind : CommonCollisionImp::PassOrder()) {
    EXPECT_EQ(kinds[kind]->context_seen, context) << kind;
    EXPECT_FALSE(kinds[kind]->finished_then) << kind;
    // The expected mask grows with the loop: kind 8 sees 0, kind 64 sees 8, kind 256 sees 72.
    EXPECT_EQ(kinds[kind]->ran_before, before) << kind;
    before |= kind;
  }
  // The loop takes its order from PassOrder() itself; these two checks spell out kind 4's place
  // without it, after eight kinds and before kind 1.
  EXPECT_EQ(kinds[4]->ran_before & (8u | 64 | 256 | 4096 | 2048 | 32 | 16 | 512),
            8u | 64 | 256 | 4096 | 2048 | 32 | 16 | 512);
  EXPECT_EQ(kinds[4]->ran_before & 1u, 0u);
}

TEST(CollisionPassContextTest, NotesPassesUntilFinished) {
  maco::CollisionPassContext context(nullptr);
  context.MarkPassRun(8);
  context.MarkPassRun(4);
  EXPECT_TRUE(context.HasRun(8 | 4));
  EXPECT_FALSE(context.HasRun(1));
  // An empty mask counts as not run, although no bit of it is missing.
  EXPECT_FALSE(context.HasRun(0));
  context.Finish();
  // A mark made after Finish() is dropped, so the mask stays at 8 + 4 = 12.
  context.MarkPassRun(1);
  EXPECT_TRUE(context.IsFinished());
  EXPECT_EQ(context.GetPassesRun(), 12u);
}

TEST_F(DispatchFixture, ARefusingKindFailsTheRayPointsButTheRestAreCalled) {
  kinds[1]->refuses_rays = true;
  const std::vector<vitrel::Vector3d> points = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_FALSE(dispatch.AddCameraRayPoints(points, 1 | 4 | 128, 3));
  EXPECT_EQ(journal, (std::vector<std::string>{"1:ray2", "4:ray2", "128:ray2"}));
  kinds[1]->refuses_rays = false;
  EXPECT_TRUE(dispatch.AddCameraRayPoints(points, 1 | 4 | 128, 3));
}

TEST_F(DispatchFixture, MissingHostsAndTablesAreSkipped) {
  // A kind whose host left the table is skipped silently.
  ASSERT_TRUE(table->Remove(static_cast<int32_t>(900000 + 128)));
  CollisionItemList items;
  // Kind 128 is still registered; it is the lookup of its id in the table that finds nothing.
  dispatch.AddBoxItems(&items, {}, {}, 129, 1.0f);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, 1u);

  dispatch.SetComponentTable(nullptr);
  items.clear();
  dispatch.AddBoxItems(&items, {}, {}, 129, 1.0f);
  EXPECT_TRUE(items.empty());
}

TEST(CommonCollisionTest, TheFramePassFollowsTheFrameworksNodeList) {
  vitrel::Framework framework;
  SmartPtr<maco::CommonPlugin> plugin = MakeSmart<maco::CommonPlugin>();
  // The framework is declared before the plugin and so is destroyed after it.
  plugin->SetFramework(&framework);
  int32_t id = 0;
  SmartPtr<vitrel::ComponentHost> host = SmartPtr<vitrel::ComponentHost>::Adopt(plugin->CreateComponent("", &id));
  ASSERT_TRUE(host);
  // The cast gives null both for an absent component and for one of another type, so this one
  // check covers both.
  EXPECT_NE(dynamic_cast<CommonCollisionImp*>(host->GetComponent(maco::GetCommonCollisionKey())), nullptr);
}

}  // namespace
