/*
 * Runs the layout pass on a real framework whose default queue set is replaced by a recorder, and
 * checks the layout parameter and the queue sets on their own. Layout objects hand renderers to
 * the parameter, which puts them into the queues of a collecting node or passes them on to the
 * recorder. The recorder notes arrival order and stamps the depth base in force at that moment.
 * What it received stays there across passes until a test clears it. Reference counts are compared
 * with kRefCountBias, the count of an object with one holder.
 */
#include "render/framework/layout/layout_pass.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "render/framework/frame_pipeline.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/scene/renderer.h"

namespace {

using vitrel::AABBox3d;
using vitrel::Camera;
using vitrel::FuncParameter;
using vitrel::kRefCountBias;
using vitrel::LayoutNode;
using vitrel::LayoutObject;
using vitrel::LayoutParameter;
using vitrel::LayoutTree;
using vitrel::RefQueue;
using vitrel::Renderer;
using vitrel::SmartPtr;
using vitrel::Vector3d;

// Renderer with a name, a box around a point (or an empty box) and the
// blending flag.
class TestRenderer : public Renderer {
 public:
  // A null centre leaves the box as the base class made it. Otherwise the box reaches 1 to each
  // side of the centre: z 20 gives 19 to 21.
  TestRenderer(std::string name, bool blended, const Vector3d* centre) : name_(std::move(name)) {
    SetBlended(blended);
    if (centre != nullptr) {
      SetBoundingBox(AABBox3d(*centre - Vector3d(1, 1, 1), *centre + Vector3d(1, 1, 1)));
    }
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Adopt takes over the reference the new object starts with, so the result is its one holder. The
// centre may be a local because the constructor only reads it.
SmartPtr<Renderer> MakeRenderer(const std::string& name, bool blended, double z) {
  Vector3d centre(0, 0, z);
  return SmartPtr<Renderer>::Adopt(new TestRenderer(name, blended, &centre));
}

// Blended, so that it lands in the queue that is sorted by distance although it has no box to
// measure.
SmartPtr<Renderer> MakeEmptyBoxRenderer(const std::string& name) {
  return SmartPtr<Renderer>::Adopt(new TestRenderer(name, true, nullptr));
}

// The default queue set: records what reaches it and the depth it stamped.
class RecordingPipeline : public vitrel::RenderPipelineBase {
 public:
  explicit RecordingPipeline(vitrel::RenderView* owner) : RenderPipelineBase(owner) {}
  // Gives back the references taken in AddRenderer. A test that releases them itself must also
  // clear `received`, or they would be released twice.
  ~RecordingPipeline() override {
    for (Renderer* r : received) r->Release();
  }
  void SetRenderSystem(vitrel::RenderSystem*) override {}
  void Setup() override {}
  void Layout(Camera*) override {}
  void Prepare() override {}
  void Render() override {}
  void AddRenderer(Renderer* r) override {
    // The base has to be read on arrival: it is restored after each node, so by the end of the
    // pass the node's value is gone.
    r->SetDepth(LayoutParameter::GetFrameDepthBase());
    r->AddRef();
    received.push_back(r);
  }
  void AddRenderObject(vitrel::RenderObj*) override {}

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The cast holds because the renderers in these tests all come from the two helpers above,
    // which create a TestRenderer.
    for (Renderer* r : received) names.push_back(static_cast<TestRenderer*>(r)->name());
    return names;
  }
  std::vector<float> Depths() const {
    std::vector<float> depths;
    for (Renderer* r : received) depths.push_back(r->GetDepth());
    return depths;
  }

  std::vector<Renderer*> received;
};

// The fixture casts the created pipeline back to RecordingPipeline and relies on this function
// being the installed factory.
vitrel::RenderPipelineBase* MakeRecordingPipeline(vitrel::Framework* framework, bool) {
  return new RecordingPipeline(framework->GetRenderView());
}

// Layout object that hands its renderers on and runs an optional hook.
class TestLayoutObject : public LayoutObject {
 public:
  explicit TestLayoutObject(int32_t order = 0) { SetOrder(order); }
  void Layout(LayoutParameter* lp) override {
    ++layouts;
    // The hook runs before this object's renderers are handed on, so it sees the state the earlier
    // objects left.
    if (hook) hook(lp);
    for (auto& r : renderers) lp->AddRenderer(r.Get());
  }
  std::vector<SmartPtr<Renderer>> renderers;
  std::function<void(LayoutParameter*)> hook;
  int layouts = 0;
};

class LayoutPassTest : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before CreatePipeline, whose result is cast to the recorder below.
    vitrel::SetRenderPipelineFactory(&MakeRecordingPipeline);
    ASSERT_TRUE(framework_.Init());
    pipeline_ = static_cast<RecordingPipeline*>(framework_.GetRenderView()->CreatePipeline());
    ASSERT_NE(pipeline_, nullptr);
    camera_ = SmartPtr<Camera>::Adopt(new Camera());
    // The eye is at the origin looking along +z, so the z given to MakeRenderer is the distance
    // the sort sees: 30 is farther than 20.
    camera_->LookAt(vitrel::Vector3f(0, 0, 0), vitrel::Vector3f(0, 0, 1), vitrel::Vector3f(0, 1, 0));
    framework_.GetRenderView()->SetCamera(camera_.Get(), pipeline_);
    tree_ = framework_.GetLayoutTree();
  }

  // A node with id, order and collect mode under `parent` (root for null).
  LayoutNode* AddNode(int32_t id, float order, int32_t collect_mode, LayoutNode* parent = nullptr) {
    SmartPtr<LayoutNode> node = SmartPtr<LayoutNode>::Adopt(new LayoutNode());
    // The id must be set before the tree's AddNode, which registers the node under it.
    node->SetId(id);
    node->SetOrder(order);
    node->SetCollectMode(collect_mode);
    EXPECT_NE(tree_->AddNode(node.Get(), parent), INT_MAX);
    // The local reference ends with this return and the parent's keeps the node alive, so the
    // pointer must not be used after RemoveNode unless the test holds a reference.
    return node.Get();
  }
  // A new layout object of `node` with the given renderers.
  TestLayoutObject* AddObject(LayoutNode* node, std::vector<SmartPtr<Renderer>> renderers, int32_t order = 0) {
    SmartPtr<TestLayoutObject> object = SmartPtr<TestLayoutObject>::Adopt(new TestLayoutObject(order));
    object->renderers = std::move(renderers);
    node->AddLayoutObject(object.Get());
    // From here the node holds the object. EndFrame releases it, so the pointer is good only until
    // then unless a test takes its own reference.
    return object.Get();
  }

  vitrel::Framework framework_;
  RecordingPipeline* pipeline_ = nullptr;
  SmartPtr<Camera> camera_;
  LayoutTree* tree_ = nullptr;
};

// Sends the same five renderers through each collect mode. Only their order may differ; the depth
// stays that of the node.
TEST_F(LayoutPassTest, BlendedRenderersAreOrderedFarToNearWithTheNodeOrderAsDepthBase) {
  struct Case {
    int32_t collect_mode;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Sorted: plain renderers first, then the blended ones far to near (an
      // empty box counts as farthest).
      {LayoutNode::kCollectSorted, {"plain", "empty", "far", "mid", "near"}},
      // Collected only: plain first, the blended ones in insertion order.
      {LayoutNode::kCollect, {"plain", "mid", "near", "empty", "far"}},
      // Not collected: straight through in insertion order.
      {LayoutNode::kCollectNone, {"mid", "plain", "near", "empty", "far"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "collect mode " << c.collect_mode);
    LayoutNode* node = AddNode(10 + c.collect_mode, 5.0f, c.collect_mode);
    AddObject(node, {MakeRenderer("mid", true, 20), MakeRenderer("plain", false, 100)});
    AddObject(node, {MakeRenderer("near", true, 10), MakeEmptyBoxRenderer("empty"), MakeRenderer("far", true, 30)});
    // The second node has a higher order and so comes after the first; its renderer must follow
    // all five and carry depth 7.
    LayoutNode* later = AddNode(20 + c.collect_mode, 7.0f, LayoutNode::kCollectNone);
    AddObject(later, {MakeRenderer("later", true, 50)});

    tree_->Layout();

    std::vector<std::string> expected = c.expected;
    expected.push_back("later");
    EXPECT_EQ(pipeline_->Names(), expected);
    EXPECT_EQ(pipeline_->Depths(), (std::vector<float>{5, 5, 5, 5, 5, 7}));
    // Collecting is temporary: the node's queues must have been handed on and emptied by the end
    // of its layout.
    EXPECT_EQ(node->GetOwnQueue()->Size(), 0u);
    EXPECT_EQ(node->GetOwnBlendedQueue()->Size(), 0u);
    EXPECT_EQ(framework_.GetFrameRecord().layout_status.load(), vitrel::kFrameStatusIdle);

    tree_->EndFrame();
    EXPECT_EQ(node->GetLayoutObjectCount(), 0u);
    EXPECT_TRUE(tree_->RemoveNode(node));
    EXPECT_TRUE(tree_->RemoveNode(later));
    // Resets the recorder for the next case. Without the clear the names would pile up, and its
    // destructor would release the same references again.
    for (Renderer* r : pipeline_->received) r->Release();
    pipeline_->received.clear();
  }
}

// Blended renderers at one distance go by their draw-order token, so the
// sorted order is the same whatever order the layout objects queued them in.
TEST_F(LayoutPassTest, BlendedRenderersAtOneDistanceGoByTokenWhateverTheQueueOrder) {
  struct Made {
    const char* name;
    double z;
    int64_t key;
    int64_t order;
  };
  // The key decides before the order value: z (3, 0) follows y (2, 9), and with equal keys x (2,
  // 3) precedes y. "far" has the highest token and "near" the lowest, yet distance places them
  // first and last.
  const Made blended[] = {{"w", 20, 1, 0}, {"x", 20, 2, 3},   {"y", 20, 2, 9},
                          {"z", 20, 3, 0}, {"far", 30, 9, 9}, {"near", 10, 0, 0}};
  // Each row lists indexes into `blended`: as written, reversed, and two mixed orders. All must
  // give the same result.
  const std::vector<int> orders[] = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 5, 0, 3, 4, 1}, {3, 1, 2, 0, 5, 4}};
  int32_t id = 1;
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(testing::Message() << "queue order starting with " << blended[order[0]].name);
    LayoutNode* node = AddNode(id++, 4.0f, LayoutNode::kCollectSorted);
    std::vector<SmartPtr<Renderer>> queued = {MakeRenderer("p1", false, 20)};
    for (int index : order) {
      const Made& m = blended[index];
      SmartPtr<Renderer> renderer = MakeRenderer(m.name, true, m.z);
      vitrel::CommandToken token;
      token.key = m.key;
      token.order = m.order;
      renderer->SetCommandToken(token);
      queued.push_back(renderer);
    }
    // One plain renderer is queued before the blended ones and one after, so both must move ahead
    // of them while keeping their own order.
    queued.push_back(MakeRenderer("p2", false, 20));
    AddObject(node, queued);
    tree_->Layout();
    EXPECT_EQ(pipeline_->Names(), (std::vector<std::string>{"p1", "p2", "far", "w", "x", "y", "z", "near"}));
    tree_->EndFrame();
    EXPECT_TRUE(tree_->RemoveNode(node));
    for (Renderer* r : pipeline_->received) r->Release();
    pipeline_->received.clear();
  }
}

TEST_F(LayoutPassTest, NestedCollectingNodesPassRenderersToTheEnclosingNode) {
  LayoutNode* outer = AddNode(1, 3.0f, LayoutNode::kCollectSorted);
  // The inner node's order 9 differs from the outer's 3 so that the depth check below can tell
  // which node handed the renderers on.
  LayoutNode* inner = AddNode(2, 9.0f, LayoutNode::kCollect, outer);
  AddObject(outer, {MakeRenderer("outer-near", true, 5)});
  AddObject(inner, {MakeRenderer("inner-far", true, 40), MakeRenderer("inner-plain", false, 1)});
  tree_->Layout();
  // The inner node's renderers reach the outer node's queues and are sorted
  // there with the outer node's own.
  EXPECT_EQ(pipeline_->Names(), (std::vector<std::string>{"inner-plain", "inner-far", "outer-near"}));
  // The renderers reach the recorder when the outer node empties its queues, so its order 3 is
  // stamped on the inner ones too.
  EXPECT_EQ(pipeline_->Depths(), (std::vector<float>{3, 3, 3}));
}

TEST_F(LayoutPassTest, RenderersThatLostTheBlendingFlagSortFirst) {
  // Renderers queued as blended whose flag is cleared before the sort: they
  // must come first, and the sort must stay a valid ordering (many equal
  // elements, enough for the unguarded insertion step of the sort).
  LayoutNode* node = AddNode(1, 2.0f, LayoutNode::kCollectSorted);
  std::vector<SmartPtr<Renderer>> renderers;
  // Renderer i sits at distance i, so its name also tells its place in the sort.
  for (int i = 0; i < 40; ++i) renderers.push_back(MakeRenderer(std::to_string(i), true, i));
  AddObject(node, renderers);
  // Added second and with the higher order, so that its hook runs once the 40 renderers are
  // already in the blended queue.
  TestLayoutObject* clearer = AddObject(node, {}, 1);
  clearer->hook = [&renderers](LayoutParameter*) {
    // Clears the even indexes, which leaves 20 plain renderers and the 20 odd ones blended.
    for (size_t i = 0; i < renderers.size(); i += 2) renderers[i]->SetBlended(false);
  };
  tree_->Layout();
  ASSERT_EQ(pipeline_->received.size(), 40u);
  // The order within the first 20 is not checked, since they count as equal to the sort.
  for (size_t i = 0; i < 20; ++i) EXPECT_FALSE(pipeline_->received[i]->IsBlended());
  for (size_t i = 20; i < 40; ++i) {
    EXPECT_TRUE(pipeline_->received[i]->IsBlended());
    // The odd ones come far to near: i = 20 gives "39", i = 21 gives "37" and i = 39 gives "1".
    EXPECT_EQ(static_cast<TestRenderer*>(pipeline_->received[i])->name(), std::to_string(39 - 2 * (i - 20)));
  }
}

TEST_F(LayoutPassTest, DisabledNodesAreSkippedWithTheirSubtree) {
  LayoutNode* parent = AddNode(1, 1.0f, LayoutNode::kCollectNone);
  LayoutNode* child = AddNode(2, 2.0f, LayoutNode::kCollectNone, parent);
  TestLayoutObject* parent_object = AddObject(parent, {MakeRenderer("p", false, 1)});
  TestLayoutObject* child_object = AddObject(child, {MakeRenderer("c", false, 1)});
  // Only the parent is disabled; the child stays enabled and must still be skipped.
  parent->SetEnabled(false);
  tree_->Layout();
  EXPECT_EQ(parent_object->layouts, 0);
  EXPECT_EQ(child_object->layouts, 0);
  EXPECT_TRUE(pipeline_->received.empty());
  parent->SetEnabled(true);
  tree_->Layout();
  // There was no EndFrame in between, so the same layout objects are still attached. The parent's
  // objects go before its child node.
  EXPECT_EQ(pipeline_->Names(), (std::vector<std::string>{"p", "c"}));
}

// Records notifications as "<who>:<phase>".
struct PhaseRecorder {
  std::vector<std::string>* log;
  std::string name;
  LayoutParameter* expected_argument;
  void OnPhase(FuncParameter* p) {
    // Tree and node observers must both be given the tree's own layout parameter as argument.
    EXPECT_EQ(p->argument, expected_argument);
    log->push_back(name + ":" + std::to_string(p->phase));
  }
};

TEST_F(LayoutPassTest, ObserversRunAroundTheTreeAndEachNode) {
  std::vector<std::string> log;
  LayoutParameter* lp = tree_->GetLayoutParameter();
  PhaseRecorder tree_rec{&log, "tree", lp};
  PhaseRecorder node_rec{&log, "node", lp};
  LayoutNode* node = AddNode(1, 4.0f, LayoutNode::kCollectNone);
  TestLayoutObject* object = AddObject(node, {});
  // Samples the state in the middle of the pass: the status must be 2 and the depth base the
  // node's order, 4.
  object->hook = [&log, this](LayoutParameter*) {
    log.push_back("layout status " + std::to_string(framework_.GetFrameRecord().layout_status.load()) + " depth " +
                  std::to_string(static_cast<int>(LayoutParameter::GetFrameDepthBase())));
  };
  // The entries are bound to the addresses of the two recorders, so these must outlive the Layout
  // calls below.
  auto tree_entry = vitrel::StateObserver::Bind(&tree_rec, &PhaseRecorder::OnPhase);
  auto node_entry = vitrel::StateObserver::Bind(&node_rec, &PhaseRecorder::OnPhase);
  for (int32_t phase : {0, 1}) {
    EXPECT_TRUE(tree_->AddObserver(phase, tree_entry));
    // Adding the same entry twice to one phase is refused, while the other phase accepts it: each
    // phase has its own list.
    EXPECT_FALSE(tree_->AddObserver(phase, tree_entry));
    EXPECT_TRUE(node->AddObserver(phase, node_entry));
  }
  // Phases other than 0 and 1 are refused, and so is an observer that is bound to nothing.
  EXPECT_FALSE(node->AddObserver(2, node_entry));
  EXPECT_FALSE(node->AddObserver(-1, node_entry));
  EXPECT_FALSE(node->AddObserver(0, vitrel::StateObserver()));
  EXPECT_FALSE(tree_->RemoveObserver(2, tree_entry));

  tree_->Layout();
  EXPECT_EQ(log, (std::vector<std::string>{"tree:0", "node:0", "layout status 2 depth 4", "node:1", "tree:1"}));

  EXPECT_TRUE(node->RemoveObserver(0, node_entry));
  EXPECT_FALSE(node->RemoveObserver(0, node_entry));
  log.clear();
  tree_->Layout();
  // Only the phase 0 entry was removed, so "node:0" is gone and "node:1" still arrives.
  EXPECT_EQ(log, (std::vector<std::string>{"tree:0", "layout status 2 depth 4", "node:1", "tree:1"}));
}

TEST_F(LayoutPassTest, DepthBaseOnlyChangesWhileLayingOut) {
  const float before = LayoutParameter::GetFrameDepthBase();
  // No layout is running, so the setter must leave the base as it was; the same goes for a null
  // framework below.
  LayoutParameter::SetFrameDepthBase(&framework_, before + 42.0f);
  EXPECT_EQ(LayoutParameter::GetFrameDepthBase(), before);
  LayoutParameter::SetFrameDepthBase(nullptr, before + 42.0f);
  EXPECT_EQ(LayoutParameter::GetFrameDepthBase(), before);
  AddNode(1, 6.0f, LayoutNode::kCollectNone);
  tree_->Layout();
  EXPECT_EQ(LayoutParameter::GetFrameDepthBase(), before);  // restored after each node
}

TEST_F(LayoutPassTest, DuplicateIdsGetIntMax) {
  SmartPtr<LayoutNode> first = SmartPtr<LayoutNode>::Adopt(new LayoutNode());
  SmartPtr<LayoutNode> second = SmartPtr<LayoutNode>::Adopt(new LayoutNode());
  SmartPtr<LayoutNode> other = SmartPtr<LayoutNode>::Adopt(new LayoutNode());
  first->SetId(42);
  second->SetId(42);
  other->SetId(43);

  EXPECT_EQ(tree_->AddNode(nullptr, nullptr), 2147483647);
  // Slot indexes are given out in order of first registration: id 42 gets 0 and id 43 gets 1.
  EXPECT_EQ(tree_->AddNode(first.Get(), nullptr), 0);
  EXPECT_EQ(tree_->AddNode(other.Get(), first.Get()), 1);
  EXPECT_EQ(other->GetParent(), first.Get());

  // A second live node with the id is refused and not attached.
  EXPECT_EQ(tree_->AddNode(second.Get(), nullptr), 2147483647);
  EXPECT_EQ(second->GetParent(), nullptr);
  EXPECT_EQ(second->GetRegistryIndex(), 2147483647);
  // Still a single holder, so the refused call left no reference behind.
  EXPECT_EQ(second->GetRefCount(), kRefCountBias);
  // Removing the refused node leaves the registered one alone.
  EXPECT_FALSE(tree_->RemoveNode(second.Get()));
  // Both nodes carry id 42, so unregistering by id alone would have emptied the first node's slot.
  EXPECT_EQ(tree_->FindNode(42).Get(), first.Get());

  SmartPtr<LayoutNode> found = tree_->FindNode(42);
  EXPECT_EQ(found->GetRefCount(), kRefCountBias + 2);  // ours, the root's, found
  found.Reset();

  EXPECT_TRUE(tree_->RemoveNode(first.Get()));
  EXPECT_EQ(first->GetRegistryIndex(), 2147483647);
  EXPECT_EQ(first->GetParent(), nullptr);
  EXPECT_EQ(tree_->FindNode(42).Get(), nullptr);
  EXPECT_FALSE(tree_->RemoveNode(first.Get()));

  // The id keeps its slot.
  EXPECT_EQ(tree_->AddNode(second.Get(), nullptr), 0);
  EXPECT_EQ(tree_->FindNode(42).Get(), second.Get());
}

TEST_F(LayoutPassTest, LayoutObjectsAreSortedByOrderAndReleasedAtEndOfFrame) {
  for (int32_t mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    LayoutNode* node = AddNode(100 + mode, 0.0f, LayoutNode::kCollectNone);
    node->SetSortMode(mode);
    std::vector<int32_t> seen;
    std::vector<TestLayoutObject*> objects;
    // The value 0 appears twice, at indexes 1 and 3, so that the check also covers how ties are
    // ordered.
    for (int32_t order : {2, 0, 1, 0}) {
      TestLayoutObject* object = AddObject(node, {}, order);
      size_t index = objects.size();
      // `index` is captured by value because it belongs to this iteration, `seen` by reference
      // because the hooks share it.
      object->hook = [&seen, index](LayoutParameter*) { seen.push_back(static_cast<int32_t>(index)); };
      objects.push_back(object);
    }
    // Built from a raw pointer, the SmartPtr adds a reference of its own, so the object can still
    // be examined after EndFrame has released the node's.
    SmartPtr<TestLayoutObject> held(objects[0]);
    EXPECT_EQ(held->GetRefCount(), kRefCountBias + 1);
    tree_->Layout();
    // Mode 1 sorts the orders 2, 0, 1, 0 upwards, giving indexes 1, 3, 2, 0; mode 2 sorts them
    // downwards, giving 0, 2, 1, 3; mode 3 keeps insertion order. Ties stay in insertion order in
    // both sorted modes.
    std::vector<int32_t> expected = mode == 1   ? std::vector<int32_t>{1, 3, 2, 0}
                                    : mode == 2 ? std::vector<int32_t>{0, 2, 1, 3}
                                                : std::vector<int32_t>{0, 1, 2, 3};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(node->AreLayoutObjectsDirty());
    tree_->EndFrame();
    EXPECT_EQ(node->GetLayoutObjectCount(), 0u);
    EXPECT_EQ(held->GetRefCount(), kRefCountBias);
    tree_->RemoveNode(node);
  }
}

TEST_F(LayoutPassTest, OtherSceneNodesInTheTreeAreLeftAlone) {
  LayoutNode* parent = AddNode(1, 0.0f, LayoutNode::kCollectNone);
  SmartPtr<vitrel::SceneNode> plain = SmartPtr<vitrel::SceneNode>::Adopt(new vitrel::SceneNode());
  // A plain scene node has no layout step, so both Layout and EndFrame have to step over it when
  // they walk the children.
  parent->AddChild(plain.Get());
  EXPECT_FALSE(plain->IsLayoutNode());
  EXPECT_TRUE(parent->IsLayoutNode());
  TestLayoutObject* object = AddObject(parent, {MakeRenderer("p", false, 1)});
  tree_->Layout();
  EXPECT_EQ(object->layouts, 1);
  tree_->EndFrame();
  EXPECT_EQ(parent->GetLayoutObjectCount(), 0u);
}

TEST_F(LayoutPassTest, EndFrameWithoutLayoutObjectsOnlyRecurses) {
  LayoutNode* parent = AddNode(1, 0.0f, LayoutNode::kCollectNone);
  LayoutNode* child = AddNode(2, 0.0f, LayoutNode::kCollectNone, parent);
  // Only the child has an object, so a parent that returned early for lack of its own would leave
  // it unreleased.
  AddObject(child, {});
  EXPECT_EQ(parent->GetLayoutObjectCount(), 0u);
  tree_->EndFrame();
  EXPECT_EQ(child->GetLayoutObjectCount(), 0u);
}

// ---------------------------------------------------------------------------
// Layout parameter

TEST(LayoutParameterTest, AddRendererRoutesByBlendingFlag) {
  // With a null framework there is no default queue set to fall back on, so only the queues set
  // here can receive anything.
  LayoutParameter lp(nullptr);
  RefQueue<Renderer> plain;
  RefQueue<Renderer> blended;
  SmartPtr<Renderer> opaque = MakeRenderer("o", false, 0);
  SmartPtr<Renderer> transparent = MakeRenderer("t", true, 0);

  lp.SetQueues(&plain, &blended);
  lp.AddRenderer(opaque.Get());
  lp.AddRenderer(transparent.Get());
  lp.AddRenderer(nullptr);
  EXPECT_EQ(plain.Size(), 1u);
  EXPECT_EQ(blended.Size(), 1u);
  // One reference is the test's and one the blended queue's.
  EXPECT_EQ(transparent->GetRefCount(), kRefCountBias + 1);

  // Only the plain queue set: a blended renderer falls back to the default
  // set (none here, so it is dropped).
  lp.SetQueues(&plain, nullptr);
  lp.AddRenderer(transparent.Get());
  EXPECT_EQ(blended.Size(), 1u);
  // The count has not moved, so the dropped renderer left no reference behind.
  EXPECT_EQ(transparent->GetRefCount(), kRefCountBias + 1);
  // There are two queues, 0 and 1; an index past them gives null.
  EXPECT_EQ(lp.GetQueue(2), nullptr);

  plain.Clear();
  blended.Clear();
  EXPECT_EQ(opaque->GetRefCount(), kRefCountBias);
  EXPECT_EQ(transparent->GetRefCount(), kRefCountBias);
}

TEST_F(LayoutPassTest, BlendedRendererWithOnlyAPlainQueueGoesToTheDefaultSet) {
  LayoutParameter* lp = tree_->GetLayoutParameter();
  RefQueue<Renderer> plain;
  SmartPtr<Renderer> transparent = MakeRenderer("t", true, 0);
  // The same setup as in the test above, but this parameter has a framework behind it, so the
  // renderer reaches the recorder instead of being dropped.
  lp->SetQueues(&plain, nullptr);
  lp->AddRenderer(transparent.Get());
  // The parameter belongs to the tree and outlives the local `plain`, so the pointer to it has to
  // be taken back.
  lp->SetQueues(nullptr, nullptr);
  EXPECT_EQ(plain.Size(), 0u);
  EXPECT_EQ(pipeline_->Names(), std::vector<std::string>{"t"});
}

TEST(LayoutParameterTest, StateStackSavesSelectedFields) {
  LayoutParameter lp(nullptr);
  int values[10];
  // Field i points at values[(base + i) % 10], so the address found later tells which base was in
  // force: base 8 puts field 1 at values[9].
  auto set_all = [&lp, &values](int base) {
    for (int i = 0; i < 7; ++i) lp.SetContext(i, &values[(base + i) % 10]);
    lp.SetContextInt(base);
  };

  // Nine pushes of everything: the ninth is ignored; pops restore 8..1.
  for (int level = 1; level <= 9; ++level) {
    set_all(level);
    lp.PushState(LayoutParameter::kPushAll);
  }
  EXPECT_EQ(lp.GetStateDepth(), 8);
  // Overwrites everything, so that what the pops bring back can be told from what was left in
  // place.
  set_all(0);
  lp.PopState();
  // The stack holds 8 entries and the push at level 9 was ignored, so the first pop restores level
  // 8.
  EXPECT_EQ(lp.GetContextInt(), 8);
  EXPECT_EQ(lp.GetContext(1), &values[9]);
  EXPECT_EQ(lp.GetContext(0), &values[0]);  // field 0 is not stacked
  for (int i = 0; i < 7; ++i) lp.PopState();
  EXPECT_EQ(lp.GetContextInt(), 1);
  EXPECT_EQ(lp.GetStateDepth(), 0);
  lp.PopState();  // nothing at depth 0
  EXPECT_EQ(lp.GetContextInt(), 1);

  // Selected fields only; flags selecting nothing push nothing.
  set_all(0);
  // Bit 0 stands for field 0, which is not stacked, so the depth stays 0.
  lp.PushState(0x1);
  EXPECT_EQ(lp.GetStateDepth(), 0);
  // Bit 2 selects field 2, and the integer is saved along with it.
  lp.PushState(0x4 | LayoutParameter::kPushInt);
  EXPECT_EQ(lp.GetStateDepth(), 1);
  set_all(5);
  lp.PopState();
  EXPECT_EQ(lp.GetContext(2), &values[2]);
  EXPECT_EQ(lp.GetContextInt(), 0);
  // Base 5 put field 1 at values[6] and field 3 at values[8]; the pop must not touch them.
  EXPECT_EQ(lp.GetContext(1), &values[6]);  // not saved: stays
  EXPECT_EQ(lp.GetContext(3), &values[8]);
}

TEST(LayoutParameterTest, CopyStateAndBeginFrame) {
  LayoutParameter from(nullptr);
  int value = 0;
  from.SetContext(0, &value);
  // Fields 0 and 6 are the first and last of the seven, so a copy or reset that misses either end
  // shows up.
  from.SetContext(6, &value);
  from.SetContextInt(3);
  from.SetFrameInt(4);
  from.SetUserData(&value);
  const vitrel::LayoutStencilRecord stencil;
  from.SetStencilRecord(&stencil);
  from.PushState(LayoutParameter::kPushAll);
  RefQueue<Renderer> queue;
  from.SetQueues(&queue, nullptr);

  LayoutParameter to(nullptr);
  to.CopyState(from);
  EXPECT_EQ(to.GetContext(0), &value);
  EXPECT_EQ(to.GetContext(6), &value);
  EXPECT_EQ(to.GetContextInt(), 3);
  EXPECT_EQ(to.GetFrameInt(), 4);
  EXPECT_EQ(to.GetStateDepth(), 1);
  EXPECT_EQ(to.GetStencilRecord(), &stencil);
  // User data and queue pointers stay behind: the copy carries the layout state, including the
  // stack, but not where renderers go.
  EXPECT_EQ(to.GetUserData(), nullptr);
  EXPECT_EQ(to.GetQueue(0), nullptr);
  to.CopyState(to);

  from.BeginFrame();
  EXPECT_EQ(from.GetContext(0), nullptr);
  EXPECT_EQ(from.GetContext(6), nullptr);
  EXPECT_EQ(from.GetContextInt(), 0);
  EXPECT_EQ(from.GetFrameInt(), 0);
  EXPECT_EQ(from.GetStencilRecord(), nullptr);
  // User data and the saved states survive the start of a frame, while the current fields are
  // reset.
  EXPECT_EQ(from.GetUserData(), &value);
  EXPECT_EQ(from.GetStateDepth(), 1);
}

TEST_F(LayoutPassTest, BeginFrameTakesTheFrameworkCamera) {
  LayoutParameter lp(&framework_);
  // The camera is fetched by BeginFrame and not by the constructor, so it is null until the first
  // frame starts.
  EXPECT_EQ(lp.GetCamera(), nullptr);
  lp.BeginFrame();
  EXPECT_EQ(lp.GetCamera(), camera_.Get());
  EXPECT_EQ(lp.GetFramework(), &framework_);
}

// ---------------------------------------------------------------------------
// Render queues

TEST(RefQueueSetTest, QueuesPerCameraAndFlush) {
  vitrel::RefQueueSet set(nullptr);
  EXPECT_EQ(set.Count(), 0u);  // the queue keyed by null
  SmartPtr<Renderer> a = MakeRenderer("a", false, 0);
  SmartPtr<Renderer> b = MakeRenderer("b", true, 0);
  set.Push(a.Get());
  set.Push(b.Get());
  set.Push(nullptr);
  EXPECT_EQ(set.Count(), 2u);
  EXPECT_EQ(set.GetQueue()->GetAt(1), b.Get());
  // An index past the end gives null instead of reading beyond the queue.
  EXPECT_EQ(set.GetQueue()->GetAt(2), nullptr);

  LayoutParameter lp(nullptr);
  RefQueue<Renderer> plain;
  RefQueue<Renderer> blended;
  lp.SetQueues(&plain, &blended);
  // Flushing goes through the parameter's AddRenderer, so each renderer is routed by its blending
  // flag, and the set keeps its own references.
  set.FlushTo(&lp);
  EXPECT_EQ(plain.GetAt(0), a.Get());
  EXPECT_EQ(blended.GetAt(0), b.Get());
  EXPECT_EQ(set.Count(), 2u);  // kept
  // Held by the test, the set and `plain`, which is two above the bias.
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 2);

  RefQueue<Renderer>* const queue = set.GetQueue();
  set.Clear();
  plain.Clear();
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  // `blended` has not been cleared and still holds b.
  EXPECT_EQ(b->GetRefCount(), kRefCountBias + 1);
  // Emptied, not dropped: a set rebuilt every frame fills the same queue.
  EXPECT_EQ(set.Count(), 0u);
  EXPECT_EQ(set.GetQueue(), queue);
}

TEST_F(LayoutPassTest, QueueSetKeysQueuesByTheViewCamera) {
  vitrel::RefQueueSet set(framework_.GetRenderView());
  SmartPtr<Renderer> a = MakeRenderer("a", false, 0);
  set.Push(a.Get());
  SmartPtr<Camera> other = SmartPtr<Camera>::Adopt(new Camera());
  // The set looks up the view's camera at each use, so after the switch it works on another, empty
  // queue. The first camera's queue is kept and found again when that camera returns.
  framework_.GetRenderView()->SetCamera(other.Get(), pipeline_);
  EXPECT_EQ(set.Count(), 0u);
  framework_.GetRenderView()->SetCamera(camera_.Get(), pipeline_);
  EXPECT_EQ(set.Count(), 1u);
}

}  // namespace
