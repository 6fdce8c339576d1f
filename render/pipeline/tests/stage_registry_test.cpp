/*
 * Drives a StageRegistry through whole frames on one thread and checks draw order, queue rotation,
 * reference counts, index reuse and callbacks. Most tests register nodes under the first root,
 * Submit objects that log a tag when rendered, call EndLayout to publish what was queued, then
 * Acquire and RenderRoots to draw it, comparing the log with the expected tags. The order matters:
 * without a new EndLayout, a draw repeats the earlier queue. Creator references are released by
 * hand, so afterwards an object or node lives only through the queue or root holding it.
 */
#include "render/pipeline/stage_registry.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "render/pipeline/render_parameter.h"
#include "render/scene/renderer.h"

namespace vitrel {
namespace {

// A render object that appends its tag to a shared log when drawn.
class RecordingObj : public RenderObj {
 public:
  // The log is borrowed and must outlive the drawing. Depth defaults to 0, so objects made without
  // one tie on depth.
  RecordingObj(std::vector<std::string>* log, std::string tag, float depth = 0.0f) : log_(log), tag_(std::move(tag)) {
    SetDepth(depth);
  }
  void Render(RenderDrawParameter* parameter) override {
    EXPECT_NE(parameter, nullptr);
    log_->push_back(tag_);
  }

 private:
  std::vector<std::string>* log_;
  std::string tag_;
};

// The caller owns the creator's reference and must Release it; a root that accepts the node holds
// a reference of its own.
StageNode* MakeNode(int32_t id, float order) {
  StageNode* node = new StageNode();
  node->SetId(id);
  node->SetOrder(order);
  return node;
}

// Submits, lays out and renders one frame; returns what was drawn.
std::vector<std::string> DrawFrame(StageRegistry* registry, RenderParameter* parameter, std::vector<std::string>* log) {
  // Clearing first makes the result this frame's draws alone. Nothing is submitted or published
  // here: callers do that beforehand, and a second call without a new EndLayout draws the same
  // queue again.
  log->clear();
  registry->Acquire(parameter);
  registry->RenderRoots(parameter);
  return *log;
}

TEST(StageRegistryTest, RootsDrawNodesByOrderKeyWithTiesInRegistrationOrder) {
  SmartPtr<StageRegistry> registry(new StageRegistry(false));
  // The SmartPtr holds its own reference, so this drops the creator's and leaves the pointer as
  // sole owner.
  registry->Release();
  // The sort mode belongs to the root here, so it orders the nodes by their order key, not the
  // objects inside one node.
  registry->GetFirstRoot()->SetSortMode(SceneNode::kSortAscending);
  std::vector<std::string> log;
  RenderParameter parameter;
  // Registered out of order; 3001a and 3001b share a key.
  struct Row {
    // Id and order key are separate: ids 3001 and 3002 both carry key 3001.0, which makes the tie
    // possible although ids must be unique.
    int32_t id;
    float order;
    const char* tag;
  } rows[] = {{10000, 10000.0f, "copy"}, {3001, 3001.0f, "3001a"}, {1003, 1003.0f, "1003"},
              {4001, 4001.0f, "4001"},   {3002, 3001.0f, "3001b"}, {1001, 1001.0f, "1001"}};
  std::vector<StageNode*> nodes;
  for (const Row& row : rows) {
    StageNode* node = MakeNode(row.id, row.order);
    ASSERT_NE(registry->Register(node, registry->GetFirstRoot()), StageRegistry::kInvalidIndex);
    nodes.push_back(node);
    RecordingObj* object = new RecordingObj(&log, row.tag);
    registry->Submit(node, object);
    // The queue took a reference in Submit, so the object survives until it is drawn.
    object->Release();
  }
  // Comes after the last Register so that all six nodes take part. The tie keeps 3001a first
  // because it was registered before 3001b.
  registry->SortRoots();
  registry->EndLayout();
  EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log),
            (std::vector<std::string>{"1001", "1003", "3001a", "3001b", "4001", "copy"}));
  for (StageNode* node : nodes) node->Release();
}

TEST(StageRegistryTest, FrameIndexRotatesAndAnUnacquiredIndexIsRedrawn) {
  SmartPtr<StageRegistry> registry(new StageRegistry(true));
  registry->Release();
  StageNode* node = MakeNode(3001, 3001.0f);
  ASSERT_EQ(registry->Register(node, registry->GetFirstRoot()), 0);
  RenderParameter parameter;
  std::vector<std::string> log;

  // One complete layout holding a single object: EndLayout publishes the queue, and the next call
  // writes to another one.
  auto lay_out = [&](const char* tag) {
    RecordingObj* object = new RecordingObj(&log, tag);
    registry->Submit(node, object);
    object->Release();
    registry->EndLayout();
  };

  lay_out("f1");
  EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log), std::vector<std::string>{"f1"});
  // No new layout: the same queue is drawn again.
  EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log), std::vector<std::string>{"f1"});
  // Two layouts between draws: f2 is never acquired, f3 is drawn; f2's queue
  // is emptied when it becomes the write queue again.
  lay_out("f2");
  lay_out("f3");
  // Acquire picks the newest published queue, so f2 is skipped rather than drawn late.
  EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log), std::vector<std::string>{"f3"});
  lay_out("f4");
  EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log), std::vector<std::string>{"f4"});
  size_t queued = 0;
  // Four objects were submitted in all, so a total of at most 2 shows that older queues were
  // emptied on reuse and do not pile up.
  for (int32_t i = 0; i < StageNode::kQueueCount; ++i) queued += node->GetQueueSize(i);
  EXPECT_LE(queued, 2u);  // the drawn queue and at most one published one
  node->Release();
}

TEST(StageRegistryTest, QueuedObjectsAreHeldUntilTheirQueueIsWrittenAgain) {
  SmartPtr<StageRegistry> registry(new StageRegistry(false));
  registry->Release();
  StageNode* node = MakeNode(1003, 1003.0f);
  registry->Register(node, registry->GetFirstRoot());
  RenderParameter parameter;
  std::vector<std::string> log;
  RecordingObj* object = new RecordingObj(&log, "x");
  object->SetCommandToken(CommandToken(0x123456));
  registry->Submit(node, object);
  // One reference is the creator's, at the bias, and one is the queue's.
  EXPECT_EQ(object->GetRefCount(), kRefCountBias + 1);
  registry->EndLayout();
  registry->Acquire(&parameter);
  registry->RenderRoots(&parameter);
  // Drawing stores the object's token in the global drawn slot, which still holds it after the
  // frame.
  EXPECT_EQ(GetGlobalCommandToken(kDiagnosticDrawnToken).order, 0x123456);
  // While its index is the render index, layouts never touch it.
  for (int i = 0; i < 4; ++i) registry->EndLayout();
  // Four layouts are enough to come round the other indexes repeatedly, yet the queue's reference
  // remains because the acquired index is skipped.
  EXPECT_EQ(object->GetRefCount(), kRefCountBias + 1);
  // Once the render thread moved on, the next layout writing that index
  // releases it.
  registry->Acquire(&parameter);
  // Which layout reaches the old index depends on the rotation, so up to two are allowed and the
  // loop ends as soon as the queue lets go.
  for (int i = 0; i < 2 && object->GetRefCount() > kRefCountBias; ++i) registry->EndLayout();
  EXPECT_EQ(object->GetRefCount(), kRefCountBias);
  // Emptying the queue records the token of the released object, separately from the drawn token
  // checked above.
  EXPECT_EQ(GetGlobalCommandToken(kDiagnosticReleasedToken).order, 0x123456);
  EXPECT_EQ(GetGlobalParameter(kDiagnosticStageNode), 1003);
  object->Release();
  node->Release();
}

TEST(StageRegistryTest, EntriesSortByDepthPerSortModeAtEndOfFrame) {
  // Mode 0 keeps submission order, 1 sorts by ascending depth and 2 by descending depth. The NaN
  // entry therefore comes last in mode 1 and first in mode 2.
  struct Case {
    int32_t mode;
    std::vector<std::string> expected;
  } cases[] = {{0, {"b2", "a1", "n", "c3"}}, {1, {"a1", "b2", "c3", "n"}}, {2, {"n", "c3", "b2", "a1"}}};
  for (const Case& c : cases) {
    // A fresh registry for each case lets id 7 be registered again and keeps earlier queues out of
    // the result.
    SmartPtr<StageRegistry> registry(new StageRegistry(false));
    registry->Release();
    StageNode* node = MakeNode(7, 7.0f);
    node->SetSortMode(c.mode);
    registry->Register(node, registry->GetFirstRoot());
    std::vector<std::string> log;
    RenderParameter parameter;
    // A NaN depth sorts as the largest.
    for (auto [tag, depth] : {std::pair<const char*, float>{"b2", 2.0f},
                              {"a1", 1.0f},
                              {"n", std::numeric_limits<float>::quiet_NaN()},
                              {"c3", 3.0f}}) {
      RecordingObj* object = new RecordingObj(&log, tag, depth);
      registry->Submit(node, object);
      object->Release();
    }
    registry->EndLayout();
    EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log), c.expected) << "mode " << c.mode;
    node->Release();
  }
}

// Entries of one depth are drawn by their token (key, then order), the same
// in both sort modes, whatever order they were submitted in.
TEST(StageRegistryTest, EntriesOfOneDepthDrawInTokenOrderWhateverTheSubmissionOrder) {
  struct Made {
    const char* tag;
    float depth;
    int64_t key;
    int64_t order;
  };
  // k1 has the larger order (7) but the smaller key, so it must precede k2o1: key is compared
  // before order. The deep entry has the lowest token of all, yet its depth 9 decides its place
  // first.
  const Made made[] = {
      {"k1", 5.0f, 1, 7}, {"k2o1", 5.0f, 2, 1}, {"k2o4", 5.0f, 2, 4}, {"k3", 5.0f, 3, 0}, {"deep", 9.0f, 0, 0}};
  // Indexes into made: as listed, reversed, and mixed. A sort that left ties in submission order
  // would fail the last two.
  const std::vector<int> orders[] = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 0, 4, 3, 1}};
  // Descending mode moves only the deep entry to the front; the four entries at depth 5 keep
  // ascending token order.
  struct Case {
    int32_t mode;
    std::vector<std::string> expected;
  } cases[] = {{SceneNode::kSortAscending, {"k1", "k2o1", "k2o4", "k3", "deep"}},
               {SceneNode::kSortDescending, {"deep", "k1", "k2o1", "k2o4", "k3"}}};
  for (const Case& c : cases) {
    for (const std::vector<int>& order : orders) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", first submitted " << made[order[0]].tag);
      SmartPtr<StageRegistry> registry(new StageRegistry(false));
      registry->Release();
      StageNode* node = MakeNode(7, 7.0f);
      node->SetSortMode(c.mode);
      registry->Register(node, registry->GetFirstRoot());
      std::vector<std::string> log;
      RenderParameter parameter;
      for (int index : order) {
        RecordingObj* object = new RecordingObj(&log, made[index].tag, made[index].depth);
        CommandToken token;
        token.key = made[index].key;
        token.order = made[index].order;
        object->SetCommandToken(token);
        registry->Submit(node, object);
        object->Release();
      }
      registry->EndLayout();
      EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log), c.expected);
      node->Release();
    }
  }
}

TEST(StageRegistryTest, RegisterUnregisterKeepsIndexesAndReusesEmptyEntries) {
  SmartPtr<StageRegistry> registry(new StageRegistry(false));
  registry->Release();
  StageNode* a = MakeNode(1, 1.0f);
  StageNode* b = MakeNode(2, 2.0f);
  // Shares id 2 with b, first to be refused while b is registered, later to take over its entry.
  StageNode* b2 = MakeNode(2, 2.0f);
  StageNode* c = MakeNode(3, 3.0f);
  StageNode* root = registry->GetFirstRoot();
  EXPECT_EQ(registry->Register(a, root), 0);
  EXPECT_EQ(registry->Register(b, root), 1);
  EXPECT_EQ(registry->Register(c, root), 2);
  // A taken id is refused and the node stays detached.
  EXPECT_EQ(registry->Register(b2, root), StageRegistry::kInvalidIndex);
  EXPECT_EQ(b2->GetParent(), nullptr);
  EXPECT_EQ(b2->GetRegistryIndex(), QueueNode::kNotRegistered);
  EXPECT_EQ(registry->Register(nullptr, root), StageRegistry::kInvalidIndex);
  EXPECT_EQ(registry->Register(a, nullptr), StageRegistry::kInvalidIndex);

  EXPECT_TRUE(registry->Unregister(b));
  // The first call already cleared the registration, so a repeat reports false instead of failing
  // hard.
  EXPECT_FALSE(registry->Unregister(b));
  EXPECT_EQ(b->GetRegistryIndex(), QueueNode::kNotRegistered);
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);  // the root dropped its reference
  EXPECT_EQ(registry->FindNode(2), nullptr);
  // Removing b empties entry 1 without shifting later ones, so c keeps index 2 and stored indexes
  // stay usable.
  EXPECT_EQ(registry->FindNode(3), c);
  EXPECT_EQ(c->GetRegistryIndex(), 2);
  // The same id again takes its empty entry.
  EXPECT_EQ(registry->Register(b2, root), 1);
  // Still three entries: b2 filled the gap at index 1 instead of growing the table.
  EXPECT_EQ(registry->GetNodeSlotCount(), 3u);
  // RegisterId: replace only when asked.
  EXPECT_EQ(registry->RegisterId(3, a, false), StageRegistry::kInvalidIndex);
  EXPECT_EQ(registry->RegisterId(3, c, true), 2);
  for (StageNode* node : {a, b, b2, c}) node->Release();
}

// Passed to LogCallback as an untyped context, so it must stay alive while its callback is
// attached.
struct CallbackLog {
  std::vector<std::string>* log;
  const char* tag;
};
void LogCallback(void* context, RenderParameter*) {
  CallbackLog* entry = static_cast<CallbackLog*>(context);
  entry->log->push_back(entry->tag);
}

TEST(StageRegistryTest, CallbacksRunAroundTheStageEvenWithAnEmptyQueue) {
  SmartPtr<StageRegistry> registry(new StageRegistry(false));
  registry->Release();
  StageNode* node = MakeNode(1003, 1003.0f);
  registry->Register(node, registry->GetFirstRoot());
  std::vector<std::string> log;
  CallbackLog before{&log, "before"};
  CallbackLog after{&log, "after"};
  StageCallback before_cb{&LogCallback, &before};
  StageCallback after_cb{&LogCallback, &after};
  // List 0 runs before the node's queue is drawn and list 1 after it.
  EXPECT_TRUE(registry->AttachCallback(0, 1003, before_cb));
  EXPECT_FALSE(registry->AttachCallback(0, 1003, before_cb));  // not twice
  EXPECT_TRUE(registry->AttachCallback(1, 1003, after_cb));
  // Refused: list index 2, unknown id, int max id, empty callable.
  EXPECT_FALSE(registry->AttachCallback(2, 1003, after_cb));
  EXPECT_FALSE(registry->AttachCallback(0, 999, after_cb));
  EXPECT_FALSE(registry->AttachCallback(0, INT_MAX, after_cb));
  EXPECT_FALSE(registry->AttachCallback(0, 1003, StageCallback{}));

  RenderParameter parameter;
  RecordingObj* object = new RecordingObj(&log, "obj");
  registry->Submit(node, object);
  object->Release();
  registry->EndLayout();
  EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log), (std::vector<std::string>{"before", "obj", "after"}));
  // Next frame submits nothing: the callbacks still run.
  registry->EndLayout();
  // EndLayout without a Submit publishes an empty queue, so obj is not repeated as it would be if
  // EndLayout were left out.
  EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log), (std::vector<std::string>{"before", "after"}));

  EXPECT_TRUE(registry->DetachCallback(0, 1003, before_cb));
  EXPECT_FALSE(registry->DetachCallback(0, 1003, before_cb));
  // Drawn without a new layout: detaching takes effect on the next draw.
  EXPECT_EQ(DrawFrame(registry.Get(), &parameter, &log), std::vector<std::string>{"after"});
  // A disabled node draws nothing, callbacks included.
  node->SetEnabled(false);
  EXPECT_TRUE(DrawFrame(registry.Get(), &parameter, &log).empty());
  node->Release();
}

struct ReentrantContext {
  StageCallbackList* list;
};
// Adds to the list that is being invoked. The added entry has a null context, which LogCallback
// would dereference, but the process must stop inside Add before it could run.
void ReentrantCallback(void* context, RenderParameter*) {
  ReentrantContext* c = static_cast<ReentrantContext*>(context);
  c->list->Add(StageCallback{&LogCallback, nullptr});
}

TEST(StageRegistryDeathTest, ChangingACallbackListFromItsOwnCallbackStopsTheProcess) {
  // The statement runs in a child process, so the test itself survives; the text must match the
  // child's error output.
  EXPECT_DEATH(
      {
        StageCallbackList list;
        ReentrantContext context{&list};
        list.Add(StageCallback{&ReentrantCallback, &context});
        list.Invoke(nullptr);
      },
      "own invocation");
}

TEST(StageRegistryTest, DestroyingANodeReleasesEveryQueuedObject) {
  std::vector<std::string> log;
  RecordingObj* object = new RecordingObj(&log, "x");
  {
    SmartPtr<StageRegistry> registry(new StageRegistry(false));
    registry->Release();
    StageNode* node = MakeNode(5, 5.0f);
    registry->Register(node, registry->GetFirstRoot());
    registry->Submit(node, object);
    registry->EndLayout();
    // EndLayout moved writing to another queue, so this second Submit adds a reference while the
    // first queue still holds its own: bias + 2.
    registry->Submit(node, object);
    EXPECT_EQ(object->GetRefCount(), kRefCountBias + 2);
    node->Release();  // the root still holds it
    EXPECT_EQ(object->GetRefCount(), kRefCountBias + 2);
  }
  // Leaving the scope destroyed the registry and with it the root and node, so both queue
  // references are gone and only the creator's is left.
  EXPECT_EQ(object->GetRefCount(), kRefCountBias);
  object->Release();
}

}  // namespace
}  // namespace vitrel
