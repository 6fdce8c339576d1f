// Lit renderer dispatch: which wrapper and pass variant a renderer gets,
// which lights reach the wrapper, and the fallback of missing variants.
#include "render/pipeline/lighting/lit_dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/gles/tests/egl_test_support.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/cluster_light_manager.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace vitrel {
namespace {

// Feeds renderers to a light pass stage and inspects what lands in its queue: nothing, the
// renderer itself, or a wrapper that carries the pass selector, the depth and the lights to bind.
// The fixture joins a fake render system, a pipeline context, a stage registry and a stage. A test
// calls Layout first, which hands the context the camera, flags and renderers of a frame, then
// DispatchRenderer, and reads Queue. Lights go into the context's lists before the layout, as
// dispatch binds from the copy it takes. Separate tests cover the fallback between pass variants
// and the shadow colour of a wrapper.
constexpr uint64_t kLitBaseId = 0x7F001234ull;
// The frame flag that asks for ambient occlusion.
constexpr uint32_t kPipelineFlagOcclusionBit = 0x8000;

// A render system whose clustered-lighting feature answer is set by tests.
class LitFakeRenderSystem : public egl_test::FakeRenderSystem {
 public:
  LitFakeRenderSystem() : FakeRenderSystem(kRenderSystemGLES3) { Initialize(nullptr, 0); }
  // Feature 4 is reported while cluster_ is set and any other feature is denied, so a test can
  // turn clustered lighting on without changing anything else.
  bool IsSupport(int32_t feature) override { return feature == 4 && cluster_; }
  bool cluster_ = false;
};

// Counts the technique ids the render manager asks it for; registers an
// empty technique for ids in `provides`.
class LitCountingLibrary : public TechniqueLibrary {
 public:
  LitCountingLibrary() { library_id_ = NextUniqueId(); }
  void CreateTechnique(uint64_t id) override {
    ++calls;
    requested.push_back(id);
    // An id outside provides is counted but gets no technique, which is how a library without that
    // variant looks to the resolver.
    for (uint64_t provided : provides) {
      if (provided != id) continue;
      Technique* technique = new Technique();
      render_system_->GetRenderManager()->RegisterTechnique(id, technique);
      technique->Release();
    }
  }
  int calls = 0;
  std::vector<uint64_t> requested;
  std::vector<uint64_t> provides;
};

class LitTestStage : public LightPassStage {
 public:
  explicit LitTestStage(int32_t id) : LightPassStage(id) {}
  void Run() override {}
};

// The lighting bits are or-ed into the technique key, from which dispatch picks the wrapper. With
// half at 0 the box is a point, its bounding sphere has radius 0, and the view distance is simply
// that of the centre.
SmartPtr<Renderer> LitMakeRenderer(uint32_t flags, uint64_t lighting_bits, const Vector3d& centre, double half = 0.0) {
  SmartPtr<Renderer> r = MakeSmart<Renderer>();
  r->SetFlagWord(flags);
  r->GetStateDescr().SetTechniqueId(kLitBaseId | lighting_bits);
  r->SetBoundingBox(AABBox3d(Vector3d(centre.x - half, centre.y - half, centre.z - half),
                             Vector3d(centre.x + half, centre.y + half, centre.z + half)));
  return r;
}

// The range is set before UpdateBounds because the box is built from it. Visibility is set by
// hand, since no grid query has marked the light yet.
SmartPtr<LightObj> LitPointLight(int32_t id, const Vector3d& at, float range) {
  SmartPtr<LightObj> light = MakeSmart<LightObj>(kLightPoint);
  light->SetId(id);
  light->SetWorldPosition(at.x, at.y, at.z);
  light->SetRange(range);
  light->UpdateBounds(nullptr);
  light->SetVisible(1);
  return light;
}

class LitDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context_->SetRenderContext(&rs_);
    registry_ = SmartPtr<StageRegistry>::Adopt(new StageRegistry(false));
    stage_ = SmartPtr<LitTestStage>::Adopt(new LitTestStage(3001));
    stage_->SetContext(context_.Get());
    stage_->SetRegistry(registry_.Get());
    // The stage gets the address of a pointer, and the slots below are passed by address too, so a
    // test can change settings_ or fill inputs_ after SetUp and the stage sees it at dispatch.
    stage_->SetSettingsSlot(&settings_pointer_);
    for (int i = 0; i < 4; ++i) stage_->SetInputSlot(i, &inputs_[i]);
    // The camera looks from the origin; renderers sit on the z axis.
    camera_.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    camera_.UpdateMatrices();
  }
  void TearDown() override {
    stage_.Reset();
    registry_.Reset();
    context_.Reset();
  }

  // Lays out a frame: the camera, the frame flags and renderer list 1.
  void Layout(uint32_t frame_flags, bool cluster, const std::vector<Renderer*>& list) {
    context_->Settings().frame_flags = frame_flags;
    context_->Settings().cluster_lighting = cluster ? 1 : 0;
    // The setting and the render system's answer both follow the one argument, so a frame cannot
    // ask for clustering that the system then denies. Callers add the frame flag 0x10 and a
    // renderer with a full-light technique themselves.
    rs_.cluster_ = cluster;
    for (Renderer* r : list) context_->GetRendererList(1)->Push(r);
    context_->Layout(&camera_);
  }

  // Dispatch fills the queue at the registry's write index, so that is the side to read. Entries
  // add up over several dispatches until the node is cleared.
  const std::vector<StageNode::Entry>& Queue() { return stage_->GetNode()->GetQueue(registry_->GetWriteIndex()); }

  LitFakeRenderSystem rs_;
  Camera camera_;
  SmartPtr<PipelineContext> context_;
  SmartPtr<StageRegistry> registry_;
  SmartPtr<LitTestStage> stage_;
  LightStageSettings settings_;
  const LightStageSettings* settings_pointer_ = &settings_;
  TextureSlot inputs_[4];
};

enum LitExpect { kQueuesNothing, kQueuesItself, kPhong, kFake, kFull };

struct LitCase {
  const char* name;
  uint64_t lighting;  // lighting-kind bits of the technique key
  uint32_t flags;     // flag word
  uint8_t lighting_byte;
  float limit;  // fragment-light distance (the renderer is 100 away)
  bool cluster;
  bool culled;
  LitExpect expect;
  uint32_t selector;
};

TEST_F(LitDispatchTest, WrapperKindAndPassFollowTheTable) {
  // The selectors follow an order of precedence. In the full rows, flag 0x100000 gives 64 and flag
  // 0x40 gives 32 even in a clustered frame, and the per-vertex byte gives 4 there too. Next,
  // clustering gives 16 whatever the distance (limit 50, renderer at 100). Without it the distance
  // decides between 8 and 4. At exactly 100 against a limit of 100, phong still takes 8 while fake
  // and full take 4.
  const LitCase cases[] = {
      {"unlit renderer is queued itself", kLightingPhong, 0x1, 0, 1e30f, false, false, kQueuesItself, 0},
      {"never drawn by a light pass", kLightingPhong, 0x2 | 0x40000, 0, 1e30f, false, false, kQueuesNothing, 0},
      {"culled lit renderer", kLightingPhong, 0x2, 0, 1e30f, false, true, kQueuesNothing, 0},
      {"culled unlit renderer", 0, 0x1, 0, 1e30f, false, true, kQueuesNothing, 0},
      {"phong near", kLightingPhong, 0x2, 0, 200.0f, false, false, kPhong, 8},
      {"phong at the limit stays per pixel", kLightingPhong, 0x2, 0, 100.0f, false, false, kPhong, 8},
      {"phong beyond", kLightingPhong, 0x2, 0, 50.0f, false, false, kPhong, 4},
      {"phong per-vertex byte", kLightingPhong, 0x2, 1, 200.0f, false, false, kPhong, 4},
      {"phong unlit variant", kLightingPhong, 0x2 | 0x40, 0, 200.0f, false, false, kPhong, 32},
      {"phong depth-normal inputs", kLightingPhong, 0x2 | 0x100000, 0, 200.0f, false, false, kPhong, 64},
      {"fake near", kLightingFake, 0x2, 0, 200.0f, false, false, kFake, 8},
      {"fake at the limit goes per vertex", kLightingFake, 0x2, 0, 100.0f, false, false, kFake, 4},
      {"fake wins over phong bits", kLightingFake | kLightingPhong, 0x2, 0, 200.0f, false, false, kFake, 8},
      {"full near", kLightingFullBit40, 0x2, 0, 200.0f, false, false, kFull, 8},
      {"full at the limit goes per vertex", kLightingFullBit40, 0x2, 0, 100.0f, false, false, kFull, 4},
      {"full without kind bits", 0, 0x2, 0, 200.0f, false, false, kFull, 8},
      {"full clustered", kLightingFullBit41, 0x2, 0, 50.0f, true, false, kFull, 16},
      {"full clustered per-vertex byte", kLightingFullBit41, 0x2, 1, 200.0f, true, false, kFull, 4},
      {"full unlit variant", kLightingFullBit40, 0x2 | 0x40, 0, 200.0f, true, false, kFull, 32},
      {"full depth-normal last", kLightingFullBit40, 0x2 | 0x100000, 0, 200.0f, true, false, kFull, 64},
  };
  for (const LitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp and TearDown are called by hand so that each row starts with a new context and an
    // empty queue. The first call replaces what the framework's own SetUp made. settings_ is a
    // plain member that outlives the rows, so the limit is written anew each time.
    SetUp();
    settings_.fragment_light_distance = c.limit;
    SmartPtr<Renderer> r = LitMakeRenderer(c.flags, c.lighting, Vector3d(0, 0, 100));
    r->PipelineState().lighting = c.lighting_byte;
    // Clustered lighting holds only while some renderer of the frame has a
    // full-light technique; `r` is that renderer in the clustered rows.
    Layout(c.cluster ? 0x10 : 0, c.cluster, {r.Get()});
    ASSERT_EQ(context_->IsClusterLighting(), c.cluster);
    // Written after the layout, so that dispatch reads the row's value whatever the layout did to
    // the field.
    r->PipelineState().culled = c.culled ? 1 : 0;
    stage_->DispatchRenderer(r.Get());
    const auto& queue = Queue();
    if (c.expect == kQueuesNothing) {
      EXPECT_TRUE(queue.empty());
    } else {
      ASSERT_EQ(queue.size(), 1u);
      RenderObj* queued = queue[0].object.Get();
      switch (c.expect) {
        case kQueuesItself:
          EXPECT_EQ(queued, r.Get());
          break;
        case kPhong:
          ASSERT_NE(dynamic_cast<PhongLightPassRenderObj*>(queued), nullptr);
          break;
        case kFake:
          ASSERT_NE(dynamic_cast<FakeLightPassRenderObj*>(queued), nullptr);
          break;
        default:
          ASSERT_NE(dynamic_cast<LightPassRenderObj*>(queued), nullptr);
          break;
      }
      if (c.expect != kQueuesItself) {
        // The checks in the switch are fatal, so a queued object of another type has ended the
        // test before this static_cast is reached.
        auto* wrapper = static_cast<LightPassWrapperBase*>(queued);
        EXPECT_EQ(wrapper->GetPassSelector(), c.selector);
        EXPECT_EQ(wrapper->GetRenderer(), r.Get());
        EXPECT_EQ(wrapper->GetPassId(), 3001);
        EXPECT_FLOAT_EQ(wrapper->GetDepth(), 100.0f);
      }
    }
    TearDown();
  }
}

TEST_F(LitDispatchTest, ViewDistanceIsToTheBoundingSphere) {
  // Centre 100 away, half extents 3, 4 and 0 in x, y, z: the sphere radius
  // is 5.
  SmartPtr<Renderer> r = MakeSmart<Renderer>();
  r->SetFlagWord(0x2);
  r->GetStateDescr().SetTechniqueId(kLitBaseId | kLightingFake);
  r->SetBoundingBox(AABBox3d(Vector3d(-3, -4, 100), Vector3d(3, 4, 100)));
  Layout(0, false, {});
  stage_->DispatchRenderer(r.Get());
  ASSERT_EQ(Queue().size(), 1u);
  // Depth is the centre distance less the sphere radius, 100 - sqrt(9 + 16 + 0) = 95, so a large
  // renderer counts as nearer than a small one at the same place.
  EXPECT_FLOAT_EQ(Queue()[0].object->GetDepth(), 95.0f);

  // Without a box the distance keeps the object's default.
  SmartPtr<Renderer> empty = MakeSmart<Renderer>();
  empty->SetFlagWord(0x2);
  empty->GetStateDescr().SetTechniqueId(kLitBaseId | kLightingFake);
  stage_->DispatchRenderer(empty.Get());
  ASSERT_EQ(Queue().size(), 2u);
  EXPECT_FLOAT_EQ(Queue()[1].object->GetDepth(), RenderObj::kDefaultDepth);
}

TEST_F(LitDispatchTest, FivePointLightsBindFourInListOrder) {
  SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(true);
  sun->SetId(100);
  sun->SetVisible(1);
  context_->GetDirectionalLights()->Add(sun.Get());
  std::vector<SmartPtr<LightObj>> lights;
  // A light out of reach and one on another layer come first; neither counts.
  lights.push_back(LitPointLight(1, Vector3d(0, 0, 500), 10.0f));
  lights.push_back(LitPointLight(2, Vector3d(0, 0, 100), 10.0f));
  // Layer 0x4 shares no bit with the renderers' light mask 0x3, so this light is turned down
  // although it stands at the centre of their boxes.
  lights.back()->SetLayerMask(0x4);
  // Ids 10 to 14 stand at x = 0 to 4 with range 10, so each of the five reaches the box around (0,
  // 0, 100). The fifth, id 14, finds no place left.
  for (int i = 0; i < 5; ++i) lights.push_back(LitPointLight(10 + i, Vector3d(i, 0, 100), 10.0f));
  SmartPtr<LightObj> spot = MakeSmart<LightObj>(kLightSpot);
  spot->SetId(50);
  spot->SetWorldPosition(0, 0, 100);
  spot->SetRange(10.0f);
  spot->UpdateBounds(nullptr);
  spot->SetVisible(1);
  lights.push_back(spot);
  for (auto& light : lights) ASSERT_TRUE(context_->GetConfiguredLights()->Add(light.Get()));

  Layout(0, false, {});
  // Flag 0x200 is set on this renderer and left off the next, and the shadow_flag checks below
  // differ accordingly: 1 here and 0 there.
  SmartPtr<Renderer> phong = LitMakeRenderer(0x2 | 0x200, kLightingPhong, Vector3d(0, 0, 100), 1.0);
  phong->PipelineState().light_mask = 0x3;
  SmartPtr<Renderer> full = LitMakeRenderer(0x2, kLightingFullBit40, Vector3d(0, 0, 100), 1.0);
  full->PipelineState().light_mask = 0x3;
  stage_->DispatchRenderer(phong.Get());
  stage_->DispatchRenderer(full.Get());
  ASSERT_EQ(Queue().size(), 2u);

  auto* p = dynamic_cast<PhongLightPassRenderObj*>(Queue()[0].object.Get());
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->GetPointLightCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p->GetPointLight(i)->GetId(), 10 + i);
  EXPECT_EQ(p->GetDirectionalLight(), sun.Get());
  EXPECT_EQ(p->shadow_flag, 1);

  auto* f = dynamic_cast<LightPassRenderObj*>(Queue()[1].object.Get());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->GetPointLightCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f->GetPointLight(i)->GetId(), 10 + i);
  // Spot lights are counted apart from point lights, so this one does not use up any of the four
  // point places.
  EXPECT_EQ(f->GetSpotLightCount(), 1);
  EXPECT_EQ(f->GetDirectionalLightCount(), 1);
  EXPECT_EQ(f->shadow_flag, 0);

  // The wrappers hold the lights they bind.
  // creator, list, the layout's copy of the list, grid cell, two wrappers
  EXPECT_EQ(lights[2]->GetRefCount(), kRefCountBias + 5);
  EXPECT_EQ(lights[1]->GetRefCount(), kRefCountBias + 3);  // another layer: not bound
  // The layout's end lets its copy go.
  context_->EndLayout();
  EXPECT_EQ(lights[2]->GetRefCount(), kRefCountBias + 4);
}

// The layout hands its renderers the lights its lists held when it began:
// a light added meanwhile (by another thread) waits for the next layout,
// and one removed meanwhile is still bound (and held) in this one.
TEST_F(LitDispatchTest, ALayoutBindsTheLightsItsListsHeldWhenItBegan) {
  SmartPtr<LightObj> first = LitPointLight(10, Vector3d(0, 0, 100), 10.0f);
  SmartPtr<LightObj> late = LitPointLight(11, Vector3d(1, 0, 100), 10.0f);
  ASSERT_TRUE(context_->GetConfiguredLights()->Add(first.Get()));
  struct Step {
    const char* what;
    std::vector<int32_t> bound;
  };
  const Step steps[] = {
      {"the list as the first layout began", {10}},
      {"the next layout: the added light, without the removed one", {11}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Layout(0, false, {});
    // The first step is picked out by its address. Its list changes after the layout began but
    // before the dispatch, so the wrapper must still bind light 10, which has just been removed,
    // and not light 11. The second layout copies the changed list and binds 11.
    if (&step == &steps[0]) {
      ASSERT_TRUE(context_->GetConfiguredLights()->Add(late.Get()));
      ASSERT_TRUE(context_->GetConfiguredLights()->Remove(first.Get()));
    }
    SmartPtr<Renderer> phong = LitMakeRenderer(0x2 | 0x200, kLightingPhong, Vector3d(0, 0, 100), 1.0);
    phong->PipelineState().light_mask = 0x3;
    stage_->DispatchRenderer(phong.Get());
    ASSERT_FALSE(Queue().empty());
    // Nothing clears the queue between the steps, so the wrapper just made is the last entry.
    auto* p = dynamic_cast<PhongLightPassRenderObj*>(Queue().back().object.Get());
    ASSERT_NE(p, nullptr);
    std::vector<int32_t> bound;
    for (int i = 0; i < p->GetPointLightCount(); ++i) bound.push_back(p->GetPointLight(i)->GetId());
    EXPECT_EQ(bound, step.bound);
    context_->EndLayout();
  }
}

TEST_F(LitDispatchTest, ClusteredFullPassTakesNoPointLightsOfItsOwn) {
  SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(true);
  sun->SetId(1);
  context_->GetDirectionalLights()->Add(sun.Get());
  SmartPtr<LightObj> point = LitPointLight(2, Vector3d(0, 0, 100), 10.0f);
  context_->GetConfiguredLights()->Add(point.Get());
  SmartPtr<Renderer> r = LitMakeRenderer(0x2, kLightingFullBit41, Vector3d(0, 0, 100), 1.0);
  Layout(0x10 | 0x40, true, {r.Get()});
  ASSERT_TRUE(context_->IsClusterLighting());
  // Marked after the layout, so that the count of 0 below comes from clustering and not from a
  // light that passes for unseen.
  point->SetVisible(1);
  stage_->DispatchRenderer(r.Get());
  ASSERT_EQ(Queue().size(), 1u);
  auto* f = dynamic_cast<LightPassRenderObj*>(Queue()[0].object.Get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetPassSelector(), 16u);
  EXPECT_EQ(f->GetPointLightCount(), 0);
  // Clustering takes the point light off the wrapper's hands; the directional light is still bound
  // by the wrapper itself.
  EXPECT_EQ(f->GetDirectionalLightCount(), 1);
}

// A clustered frame hands the grid's lights and the camera to the clustered
// light manager, which is on for the render step; a frame without clustered
// lighting switches it off again.
TEST_F(LitDispatchTest, ClusteredFramesReachTheClusterLightManager) {
  egl_test::LogCollector log;
  SmartPtr<LightObj> point = LitPointLight(2, Vector3d(0, 0, 100), 10.0f);
  context_->GetConfiguredLights()->Add(point.Get());
  SmartPtr<Renderer> r = LitMakeRenderer(0x2, kLightingFullBit41, Vector3d(0, 0, 100), 1.0);
  ClusterLightManager* clusters = context_->GetClusterLightManager();
  ASSERT_NE(clusters, nullptr);
  RenderParameter parameter;
  parameter.render_system = &rs_;
  // The manager logs a change of state and not a frame. These frames switch it on, leave it on,
  // switch it off and on again, which makes the two lines with 1 and the one line with 0 counted
  // at the end.
  const struct {
    bool cluster;
    bool enabled;
    size_t lights;
  } frames[] = {{true, true, 1}, {true, true, 1}, {false, false, 0}, {true, true, 1}};
  for (const auto& f : frames) {
    Layout(0x10 | 0x40, f.cluster, {r.Get()});
    ASSERT_EQ(context_->IsClusterLighting(), f.cluster);
    // The order matters: Publish hands over the frame that was laid out, EndLayout closes the
    // layout side, and Prepare then brings the frame to the render side, where the manager's state
    // is checked.
    context_->Publish();
    context_->EndLayout();
    context_->Prepare(&parameter);
    EXPECT_EQ(clusters->IsEnabled(), f.enabled);
    // In the frame without clustering the render list is empty, so the light of the frame before
    // does not linger.
    EXPECT_EQ(clusters->GetRenderLights().size(), f.lights);
    if (f.lights == 1) {
      EXPECT_EQ(clusters->GetRenderLights()[0].Get(), point.Get());
    }
  }
  // This render system makes no storage buffers: nothing is bound, nothing
  // is culled, and the switches are logged.
  EXPECT_EQ(clusters->GetLightBuffer(), nullptr);
  EXPECT_EQ(log.CountExact("ClusterLightManager::CheckEnable = 1"), 2);
  EXPECT_EQ(log.CountExact("ClusterLightManager::CheckEnable = 0"), 1);
}

TEST_F(LitDispatchTest, UnlitVariantTakesNoLightsNorReflectionButTextureA) {
  SmartPtr<LightObj> point = LitPointLight(2, Vector3d(0, 0, 100), 10.0f);
  context_->GetConfiguredLights()->Add(point.Get());
  // The slots were handed to the stage in SetUp, so filling them now is enough. Both get a texture
  // to show that the unlit variant passes on input 0 and leaves input 1 out.
  inputs_[0] = SmartPtr<RenderTexture>::Adopt(new RenderTexture(false, 1050644, 4, 4, SamplerDesc(), false, 4));
  inputs_[1] = SmartPtr<RenderTexture>::Adopt(new RenderTexture(false, 1050644, 4, 4, SamplerDesc(), false, 4));
  Layout(0, false, {});
  // Flag 0x40 selects the unlit variant, selector 32. Flag 0x800 is set as well, yet the
  // reflection mode must stay 0.
  SmartPtr<Renderer> r = LitMakeRenderer(0x2 | 0x40 | 0x800, kLightingPhong, Vector3d(0, 0, 100), 1.0);
  stage_->DispatchRenderer(r.Get());
  ASSERT_EQ(Queue().size(), 1u);
  auto* p = dynamic_cast<PhongLightPassRenderObj*>(Queue()[0].object.Get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetPointLightCount(), 0);
  EXPECT_EQ(p->Reflection().mode, 0);
  EXPECT_EQ(p->GetTexture(0), inputs_[0].Get());
  EXPECT_EQ(p->GetTexture(1), nullptr);
  EXPECT_EQ(p->GetPassSelector(), 32u);
}

// A receiver of ambient occlusion samples the occlusion texture only in a
// frame that runs the occlusion stage (it asks for it and something both
// produces and receives it); in any other frame the texture holds nothing
// drawn in that frame.
TEST_F(LitDispatchTest, OcclusionIsSampledOnlyInFramesThatRunIt) {
  // Every bit except 0x4000 is set, the occlusion bit 0x8000 among them, so the second row differs
  // from the first in that one bit.
  constexpr uint32_t kAllFlags = 0xFFFFBFFFu;
  const struct {
    const char* name;
    uint32_t frame_flags;
    bool producer;
    uint8_t occlusion_flag;
  } cases[] = {
      {"asked for, produced and received", kAllFlags, true, 1},
      {"not asked for", kAllFlags & ~kPipelineFlagOcclusionBit, true, 0},
      {"nothing produces it", kAllFlags, false, 0},
  };
  for (const auto& c : cases) {
    SmartPtr<Renderer> producer = LitMakeRenderer(0x10 | kRendererOcclusionA, kLightingPhong, Vector3d(0, 0, 50));
    SmartPtr<Renderer> receiver =
        LitMakeRenderer(0x2 | kRendererReceivesOcclusion, kLightingPhong, Vector3d(0, 0, 100), 1.0);
    std::vector<Renderer*> list = {receiver.Get()};
    // The producer is listed but not dispatched: what counts is that the layout finds it among the
    // frame's renderers.
    if (c.producer) list.push_back(producer.Get());
    Layout(c.frame_flags, false, list);
    // The context and the stage live on through the rows, so the queue keeps growing; the check is
    // for one entry more than before.
    const size_t before = Queue().size();
    stage_->DispatchRenderer(receiver.Get());
    ASSERT_EQ(Queue().size(), before + 1) << c.name;
    auto* w = dynamic_cast<LitWrapperBase*>(Queue().back().object.Get());
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->occlusion_flag, c.occlusion_flag) << c.name;
    context_->EndLayout();
  }
}

TEST_F(LitDispatchTest, QueuedWrappersKeepTheirRendererUntilTheFrameIsCleared) {
  SmartPtr<Renderer> r = LitMakeRenderer(0x2, kLightingPhong, Vector3d(0, 0, 100));
  CommandToken token;
  token.key = 77;
  r->SetCommandToken(token);
  Layout(0, false, {});
  stage_->DispatchRenderer(r.Get());
  // The layout got an empty list, so the wrapper is the one holder beside the test. The queue thus
  // keeps a renderer alive even if its owner lets go before the frame is cleared.
  EXPECT_EQ(r->GetRefCount(), kRefCountBias + 1);  // the wrapper's
  stage_->GetNode()->Clear();
  EXPECT_EQ(r->GetRefCount(), kRefCountBias);
  // After the dispatch, global slot 4 holds the renderer's token key, and clearing the queue does
  // not take it back.
  EXPECT_EQ(GetGlobalCommandToken(4).key, 77u);
}

// Counts the enable and disable calls. Update and Process do no work, so what the stage queues
// comes from its renderer list.
class LitCustomPass : public CustomPass {
 public:
  LitCustomPass() : CustomPass(4001) {}
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
  bool Update() override { return false; }
  void Process(void*, void*, void*) override {}
  int enables = 0;
  int disables = 0;
};

TEST_F(LitDispatchTest, CustomLitPassDispatchesAndEmptiesItsList) {
  SmartPtr<LitCustomPass> pass = MakeSmart<LitCustomPass>();
  RefQueue<Renderer> list(true);
  SmartPtr<CustomLightPassStage> stage(new CustomLightPassStage(pass.Get(), &list), AdoptRef());
  stage->SetId(5007);
  stage->SetContext(context_.Get());
  stage->SetRegistry(registry_.Get());
  stage->SetEnabled(true);
  // OnEnable belongs to the change from off to on, so this second call must not reach the pass:
  // the count stays 1.
  stage->SetEnabled(true);
  EXPECT_EQ(pass->enables, 1);
  SmartPtr<Renderer> unlit = LitMakeRenderer(0x1, 0, Vector3d(0, 0, 100));
  SmartPtr<Renderer> lit = LitMakeRenderer(0x2, kLightingFake, Vector3d(0, 0, 100));
  list.Push(unlit.Get());
  list.Push(lit.Get());
  Layout(0, false, {});
  // Execute empties the list as it dispatches, so a renderer has to be pushed again to be drawn in
  // another frame. The queue keeps the push order, the unlit renderer first.
  stage->Execute();
  EXPECT_EQ(list.Size(), 0u);
  const auto& queue = stage->GetNode()->GetQueue(registry_->GetWriteIndex());
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].object.Get(), unlit.Get());
  auto* fake = dynamic_cast<FakeLightPassRenderObj*>(queue[1].object.Get());
  ASSERT_NE(fake, nullptr);
  // The pass id is the one given to the stage, 5007, and not the 4001 of the custom pass.
  EXPECT_EQ(fake->GetPassId(), 5007);
  stage->SetEnabled(false);
  EXPECT_EQ(pass->disables, 1);
}

// --- missing pass variants --------------------------------------------------------

TEST(PassVariantResolverTest, MissingVariantIsLookedUpOnceAndFallsBack) {
  egl_test::LogCollector log;
  LitFakeRenderSystem rs;
  RenderManager* manager = rs.GetRenderManager();
  LitCountingLibrary* library = new LitCountingLibrary();
  const uint64_t key = kLitBaseId | kLightingPhong;
  // Two variants exist for this key, per-vertex and per-pixel, so the rows can tell a direct hit
  // from a fallback.
  library->provides = {WithPassSelector(key, kPassLightVS), WithPassSelector(key, kPassLightPS)};
  ASSERT_TRUE(manager->AddTechniqueLibrary(library));
  PassVariantResolver resolver;

  struct Row {
    uint32_t asked;
    uint32_t drawn;
  };
  // 16 and 64 exist in no library: per-pixel is taken; per-vertex exists.
  const Row rows[] = {
      {kPassLightClustered, kPassLightPS}, {kPassDepthNormal, kPassLightPS}, {kPassLightVS, kPassLightVS}};
  for (const Row& row : rows) {
    const uint64_t asked = WithPassSelector(key, row.asked);
    EXPECT_EQ(PassSelectorOf(resolver.Resolve(manager, asked)), row.drawn);
    // Taken after the first Resolve, which may ask the library for several ids on its way to an
    // answer; the three repeats must then add none.
    const int calls = library->calls;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(PassSelectorOf(resolver.Resolve(manager, asked)), row.drawn);
    EXPECT_EQ(library->calls, calls) << "a known key is not looked up again";
  }
  // A key nothing resolves is remembered as it is, and warned about once:
  // its renderer draws nothing (the fallbacks above were only information).
  const uint64_t unknown = WithPassSelector(0x7F00FFFFull, kPassLightPS);
  // With no variant to fall back to, Resolve returns the key it was given. An unchanged key
  // therefore does not prove that a technique exists for it.
  EXPECT_EQ(resolver.Resolve(manager, unknown), unknown);
  const int calls = library->calls;
  EXPECT_EQ(resolver.Resolve(manager, unknown), unknown);
  EXPECT_EQ(library->calls, calls);
  int warnings = 0;
  for (const auto& line : log.Lines()) {
    if (line.text.find("no pass variant") != std::string::npos) {
      EXPECT_EQ(line.level, vitrel::kLogLevelWarn);
      ++warnings;
    }
  }
  // The unknown key was resolved twice but warned about once, because the remembered answer comes
  // back without a new log line.
  EXPECT_EQ(warnings, 1);
  // The rows for the clustered and the depth-normal selector log one line each. The per-vertex
  // request finds its own variant and logs nothing.
  EXPECT_EQ(log.Count("missing, drawing variant"), 2) << "the two fallbacks";
  library->Release();
}

TEST(PassVariantResolverTest, OnlyPerPixelExistsForAPerVertexRequest) {
  LitFakeRenderSystem rs;
  RenderManager* manager = rs.GetRenderManager();
  LitCountingLibrary* library = new LitCountingLibrary();
  const uint64_t key = kLitBaseId | kLightingFake;
  library->provides = {WithPassSelector(key, kPassLightPS)};
  ASSERT_TRUE(manager->AddTechniqueLibrary(library));
  PassVariantResolver resolver;
  EXPECT_EQ(resolver.Resolve(manager, WithPassSelector(key, kPassLightVS)), WithPassSelector(key, kPassLightPS));
  // Answers are kept per render manager.
  LitFakeRenderSystem other;
  // The second manager has no library, so the same key comes back unchanged. An answer shared
  // between managers would have given the per-pixel key here.
  EXPECT_EQ(resolver.Resolve(other.GetRenderManager(), WithPassSelector(key, kPassLightVS)),
            WithPassSelector(key, kPassLightVS));
  // The two entries have the same key and differ in their manager; Forget drops the one of the
  // other manager and leaves the first.
  EXPECT_EQ(resolver.Size(), 2u);
  resolver.Forget(other.GetRenderManager());
  EXPECT_EQ(resolver.Size(), 1u);
  library->Release();
}

// Opens the shadow colour the lit wrappers bind as "shadow_color".
class LitShadowColorProbe : public PhongLightPassRenderObj {
 public:
  LitShadowColorProbe() : PhongLightPassRenderObj(nullptr) {}
  using LitWrapperBase::ShadowColor;
};

TEST(LitShadowColorTest, ShadowColourIsTheShadowDataColourAndTheFlag) {
  // The shadow data holds (r, g, b, 1).
  const float values[4] = {0.2f, 0.3f, 0.4f, 1.0f};
  struct Case {
    uint8_t flag;
    int32_t reflection_mode;
    float out[4];
  };
  // The fourth component comes from the shadow flag and not from the data: the second row gets 0
  // although values holds 1 there. While a reflection is being generated the whole colour is zero,
  // even with the flag set.
  const Case cases[] = {
      {1, kReflectionUse, {0.2f, 0.3f, 0.4f, 1.0f}},
      {0, kReflectionUse, {0.2f, 0.3f, 0.4f, 0.0f}},
      {1, kReflectionGenerate, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SmartPtr<LitShadowColorProbe> probe = MakeSmart<LitShadowColorProbe>();
    probe->SetShadowInputs(nullptr, values);
    probe->shadow_flag = c.flag;
    probe->Reflection().mode = c.reflection_mode;
    float out[4];
    probe->ShadowColor(out);
    // The cast makes a failure print the flag as a number; a uint8_t would go to the stream as a
    // character.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << int(c.flag) << " " << c.reflection_mode << " " << i;
  }
}

}  // namespace
}  // namespace vitrel
