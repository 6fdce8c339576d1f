/*
 * Decides for each frame which render stages run, wires their inputs and outputs, and draws them
 * through the stage registry. Layout builds the stages on first use, reads the frame's inputs,
 * enables stages, relinks targets when something changed, executes the enabled stages and
 * publishes the result with the camera. Prepare takes the published camera and applies queued pass
 * registrations; Render then draws the registry's roots. Stages are given pointers into the
 * pipeline's settings, context and frame targets, so these must outlive them.
 */
#include "render/pipeline/render_pipeline.h"

#include <math.h>

#include <algorithm>

#include "qtk/engine_assert.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/pipeline/frame_target_pool.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/scene_pass.h"
#include "render/pipeline/stages/ambient_occlusion_stage.h"
#include "render/pipeline/stages/depth_normal_stage.h"
#include "render/pipeline/stages/dof_stage.h"
#include "render/pipeline/stages/fog_stage.h"
#include "render/pipeline/stages/grading_table_stage.h"
#include "render/pipeline/stages/post_stages.h"
#include "render/pipeline/stages/reflection_stage.h"
#include "render/pipeline/stages/screen_shadow_stage.h"
#include "render/pipeline/stages/shadow_stage.h"
#include "render/pipeline/stages/shock_wave_factory.h"
#include "render/scene/renderer.h"
#include "render/system/technique.h"

namespace vitrel {

namespace {

// The pipeline library installs its factory when it is loaded into the
// engine library; programs that link it statically call RegisterFactory.
struct RenderPipelineAutoRegister {
  RenderPipelineAutoRegister() {
    // A factory that is already installed is kept, so a program can set its own before this object
    // is constructed.
    if (GetRenderPipelineFactory() == nullptr) RenderPipeline::RegisterFactory();
    if (GetShockWaveControlFactory() == nullptr) SetShockWaveControlFactory(&MakeShockWaveController);
  }
};
// Nothing reads this object; its construction during static initialization does the registration.
RenderPipelineAutoRegister g_render_pipeline_auto_register;

// Rows of the stage table in insertion order: (index, id, target form).
struct RenderPipelineRow {
  // index is the slot in PipelineGraph::stages_, which the enabling code uses directly. id names
  // the stage in the registry and also becomes its draw order.
  int32_t index;
  int32_t id;
  bool target;
};
// The row position only sets the order of insertion; drawing follows the id. Slot 12 has id 3003,
// so it draws after slot 9 (3002) and before slot 10 (3004), although its row comes after both.
// Slots 0 to 18 each appear once.
constexpr RenderPipelineRow kRenderPipelineRows[kPipelineStageCount] = {
    {0, 1001, false}, {1, 1003, false}, {2, 1004, false},  {3, 1005, false},  {4, 1006, false},
    {5, 1007, false}, {6, 1008, false}, {8, 3001, false},  {7, 1009, false},  {9, 3002, true},
    {10, 3004, true}, {11, 3005, true}, {14, 3007, true},  {13, 3006, true},  {12, 3003, true},
    {15, 3008, true}, {16, 3009, true}, {17, 3010, false}, {18, 3011, false},
};

void RenderPipelineSortPasses(std::vector<SmartPtr<CustomPass>>* passes) {
  // The sort is stable, so passes with equal order keep the order in which they were added.
  std::stable_sort(passes->begin(), passes->end(), [](const SmartPtr<CustomPass>& a, const SmartPtr<CustomPass>& b) {
    return a->GetOrder() < b->GetOrder();
  });
}

bool RendererAsksForDepthNormal(const Renderer* renderer) {
  return renderer != nullptr && (renderer->GetFlagWord() & kRendererDepthNormalInputs) != 0;
}

// A renderer in a render-object group laid out into the scene (the scene
// pass dispatches a group's renderers as its own) asks for the pre-pass
// inputs.
bool SceneGroupAsksForDepthNormal(PipelineContext* context) {
  RefQueue<RenderObj>* objects = context->GetSceneObjectList();
  bool asks = false;
  // The list stays locked for the whole walk, and both loops stop at the first renderer that asks.
  // Members that are not renderers cast to null, which counts as not asking.
  objects->Lock();
  for (size_t i = 0; i < objects->Size() && !asks; ++i) {
    const auto* group = dynamic_cast<const RenderObjGroup*>(objects->GetAt(i));
    if (group == nullptr) continue;
    for (size_t k = 0; k < group->Count() && !asks; ++k) {
      asks = RendererAsksForDepthNormal(dynamic_cast<const Renderer*>(group->At(k)));
    }
  }
  objects->Unlock();
  return asks;
}

// Unregisters and drops the texture-region copy node.
void RenderPipelineDropCopyNode(StageRegistry* registry, SmartPtr<StageNode>* node) {
  if (*node == nullptr) return;
  // The registry lets go of the node first, while the pointer is still held here.
  if (registry != nullptr) registry->Unregister(node->Get());
  (*node)->Clear();
  node->Reset();
}

}  // namespace

// --- CustomPass ---------------------------------------------------------------------

CustomPass::CustomPass(int32_t order) : stage_(MakeSmart<DelegatingStage>(this)), order_(order) {}

CustomPass::~CustomPass() = default;

void CustomPass::SetStage(SmartPtr<PipelineStage> stage) {
  // Null is ignored, which keeps stage_ non-null as the asserts below demand. AddCustomPass wires
  // the stage held at the time of its call, so a replacement belongs before it.
  if (stage != nullptr) stage_ = std::move(stage);
}

// The stage is made by the constructor and only ever replaced by another.
void CustomPass::Submit(RenderObj* object) {
  ENGINE_ASSERT(stage_ != nullptr);
  stage_->Submit(object);
}

void CustomPass::SetEnabled(bool enabled) {
  ENGINE_ASSERT(stage_ != nullptr);
  if (stage_->IsEnabled() == enabled) return;
  // GraphLayout reads this mark on kind-2 passes and relinks the frame targets when it is set.
  // Setting the same state again returns above and causes no relink.
  changed_ = true;
  stage_->SetEnabled(enabled);
}

bool CustomPass::IsEnabled() const {
  ENGINE_ASSERT(stage_ != nullptr);
  return stage_->IsEnabled();
}

void* CustomPass::FindStageOutput(uint32_t id) const {
  // Null means either that no map has been set yet or that the id has no entry. The graph's own
  // map starts with the pre-pass texture slot under kStageDepthNormal.
  if (output_map_ == nullptr) return nullptr;
  auto it = output_map_->find(id);
  return it == output_map_->end() ? nullptr : it->second;
}

// --- PipelineGraph ------------------------------------------------------------------

PipelineGraph::PipelineGraph(RenderPipeline* owner) : owner_(owner) {
  // The map keeps the slot's address, not the texture in it, so a reader sees what the slot holds
  // when it looks. The cast is needed because the map stores plain void pointers.
  output_map_[kStageDepthNormal] = const_cast<TextureSlot*>(frame_targets_.DepthNormalTexture());
}

PipelineGraph::~PipelineGraph() {
  // The registry is reached through the owner's context, so the graph has to be destroyed while
  // that context is alive.
  StageRegistry* registry = owner_->GetStageRegistry();
  for (SmartPtr<PipelineStage>& stage : stages_) {
    if (stage == nullptr) continue;
    // Nodes leave the registry before their stages are released, so that it is not left with a
    // node whose stage is gone.
    if (registry != nullptr && stage->GetNode() != nullptr) registry->Unregister(stage->GetNode());
    stage->SetEnabled(false);
    stage.Reset();
  }
  RenderPipelineDropCopyNode(registry, &copy_node_);
  for (PassList& list : passes_) {
    for (SmartPtr<CustomPass>& pass : list.passes) {
      // Callers may hold their own references to a pass, so dropping the graph's reference may not
      // destroy it; its node has to be taken out of the registry explicitly.
      if (registry != nullptr && pass->GetStage() != nullptr) registry->Unregister(pass->GetStage()->GetNode());
      pass.Reset();
    }
  }
  pending_add_.clear();
  pending_remove_.clear();
}

// Finds a built-in stage by id, not by slot. The result is null before Build has run, which is why
// callers test it through a dynamic_cast.
PipelineStage* PipelineGraph::FindStage(int32_t id) const {
  for (const SmartPtr<PipelineStage>& stage : stages_) {
    if (stage != nullptr && stage->GetId() == id) return stage.Get();
  }
  return nullptr;
}

// --- RenderPipeline -----------------------------------------------------------------

RenderPipeline::RenderPipeline(Framework* framework, bool flag)
    : RenderPipelineBase(framework ? framework->GetRenderView() : nullptr),
      framework_(framework),
      flag_(flag),
      context_(MakeSmart<PipelineContext>(framework, flag)) {
  context_->Settings().Link(&stage_settings_);
  // Stages receive the address of this member, not its value, so they follow it if it is later
  // pointed at other settings.
  light_settings_slot_ = &context_->Settings().light_stage;
  graph_ = std::make_unique<PipelineGraph>(this);
  // SetRenderSystem uses graph_, so it can only run once the graph exists. Without a framework or
  // its render system, a later SetRenderSystem call has to supply one.
  if (framework != nullptr && framework->GetRenderSystem() != nullptr) SetRenderSystem(framework->GetRenderSystem());
}

RenderPipeline::~RenderPipeline() {
  // The graph goes before the context it reads; the context may outlive
  // this pipeline and must not keep links to its stage records.
  graph_.reset();
  context_->Settings().Link(nullptr);
}

PipelineSettings& RenderPipeline::GetSettings() { return context_->Settings(); }

void RenderPipeline::RegisterFactory() { SetRenderPipelineFactory(&RenderPipeline::CreateForFramework); }

RenderPipelineBase* RenderPipeline::CreateForFramework(Framework* framework, bool flag) {
  return MakeSmart<RenderPipeline>(framework, flag).Detach();  // the caller's reference
}

StageRegistry* RenderPipeline::GetStageRegistry() const { return context_->GetStageRegistry(); }

RenderParameter* RenderPipeline::GetRenderParameter() const { return context_->GetRenderParameter(); }

void RenderPipeline::SetRenderSystem(RenderSystem* render_system) {
  render_system_ = render_system;
  // The pipelines drawing through one render system share its pool of
  // per-frame targets.
  graph_->GetFrameTargets().UsePoolOf(render_system);
  context_->SetRenderContext(render_system);
  // AcquireFrame refreshes this field only when there is a framework; without one, the value set
  // here is what the blocks are uploaded with.
  GetRenderParameter()->render_system = render_system;
}

// Maps an id from the stage table to a new stage. An unknown id gives null, which AddStage reports
// as fatal, so a new table row needs a line here too. Upscale and sharpen share one class and
// differ by mode.
SmartPtr<PipelineStage> RenderPipeline::CreateStage(int32_t index, int32_t id) {
  if (id == kStageMainScene) return MakeSmart<MainScenePass>();
  if (id == kStageShadow) return MakeSmart<CascadedShadowStage>();
  if (id == kStageDepthNormal) return MakeSmart<DepthNormalStage>();
  if (id == kStageFog) return MakeSmart<FogStage>();
  if (id == kStageOcclusion) return MakeSmart<AmbientOcclusionStage>();
  if (id == kStageOcclusionBlur) return MakeSmart<SsaoBlurStage>();
  if (id == kStageScreenShadow) return MakeSmart<ScreenShadowStage>();
  if (id == kStageReflection) return MakeSmart<ReflectionStage>();
  if (id == kStageLateScene) return MakeSmart<LateScenePass>();
  if (id == kStageCustomGradingTable) return MakeSmart<GradingTableStage>();
  if (id == kStageColorGrading) return MakeSmart<ColorGradingStage>();
  if (id == kStageBloom) return MakeSmart<BloomStage>();
  if (id == kStageComposite) return MakeSmart<CompositeStage>();
  if (id == kStageDepthOfField) return MakeSmart<DofStage>();
  if (id == kStageRaindrop) return MakeSmart<RaindropStage>();
  if (id == kStageFxaa) return MakeSmart<FxaaStage>();
  if (id == kStageUpscale) return MakeSmart<Fsr1Stage>(kFsr1ModeUpscale);
  if (id == kStageSharpen) return MakeSmart<Fsr1Stage>(kFsr1ModeSharpen);
  if (id == kStageFinalCopy) return MakeSmart<FinalCopyStage>();
  (void)index;
  return SmartPtr<PipelineStage>();
}

void RenderPipeline::AddStage(int32_t index, SmartPtr<PipelineStage> held, int32_t id, bool target) {
  if (held == nullptr) {
    VITREL_FATAL(kLogTagCore, "render pipeline: no stage for id %d", id);
  }
  // The raw pointer is taken before the move, since held is empty afterwards.
  PipelineStage* stage = held.Get();
  graph_->stages_[index] = std::move(held);
  stage->SetRegistry(GetStageRegistry());
  stage->SetContext(context_.Get());
  stage->SetId(id);
  StageNode* node = stage->GetNode();
  if (node != nullptr) {
    node->SetId(id);
    // The id doubles as the sort key under an ascending root, so ids fix the draw order: the main
    // scene (3001) draws after fog (1009) and before colour grading (3002).
    node->SetOrder(static_cast<float>(id));
    node->SetSortMode(0);
    GetStageRegistry()->Register(node, GetStageRegistry()->GetFirstRoot());
  }
  if (target) {
    // The target column of the table must match the class. These shared inputs are handed over
    // once per build and are not part of the per-frame relinking.
    RenderToTargetStage* target_stage = dynamic_cast<RenderToTargetStage*>(stage);
    if (target_stage == nullptr) {
      VITREL_FATAL(kLogTagCore, "render pipeline: stage %d is not a render-to-target stage", id);
    }
    PipelineFrameTargets& targets = graph_->frame_targets_;
    target_stage->SetSharedInputs(targets.ClearColor(), targets.ScreenViewport(), targets.WhiteTexture(),
                                  targets.PostFrameBuffer(), targets.QuadClear());
  }
}

void RenderPipeline::Build() {
  StageRegistry* registry = GetStageRegistry();
  PipelineGraph& graph = *graph_;
  // A repeated build drops the previous stages.
  for (const SmartPtr<PipelineStage>& stage : graph.stages_) {
    if (stage == nullptr) continue;
    // All nodes are unregistered before any stage is released in the loop below.
    if (stage->GetNode() != nullptr) registry->Unregister(stage->GetNode());
  }
  // These lists hold raw pointers to stages and passes, so they are emptied before the stages go.
  graph.enabled_.clear();
  graph.enabled_kind2_.clear();
  for (SmartPtr<PipelineStage>& stage : graph.stages_) {
    if (stage == nullptr) continue;
    stage->SetEnabled(false);
    stage.Reset();
  }
  // Without ascending order the id-based order keys set by AddStage would not decide the draw
  // sequence.
  registry->GetFirstRoot()->SetSortMode(SceneNode::kSortAscending);
  // The stages, in insertion order.
  for (const RenderPipelineRow& row : kRenderPipelineRows) {
    AddStage(row.index, CreateStage(row.index, row.id), row.id, row.target);
  }
  // The texture-region copy node draws after every stage.
  RenderPipelineDropCopyNode(registry, &graph.copy_node_);
  graph.depth_copy_.Reset();
  graph.copy_node_ = MakeSmart<StageNode>();
  graph.copy_node_->SetId(kStageTextureCopy);
  graph.copy_node_->SetOrder(kTextureCopyOrder);
  registry->Register(graph.copy_node_.Get(), registry->GetFirstRoot());
  // One sort after all registrations, including the copy node, is enough.
  registry->SortRoots();
  // Link the settings the stages of this build read.
  if (auto* shadow = dynamic_cast<CascadedShadowStage*>(graph.FindStage(kStageShadow))) {
    // The stages get the addresses of records in stage_settings_, so a later change to a value
    // there needs no rebuild.
    shadow->SetSettings(&stage_settings_.shadow);
    shadow->SetFrameTargets(&graph.frame_targets_);
  }
  if (auto* occlusion = dynamic_cast<AmbientOcclusionStage*>(graph.FindStage(kStageOcclusion))) {
    occlusion->SetSettings(&stage_settings_.ssao);
  }
  if (auto* blur = dynamic_cast<SsaoBlurStage*>(graph.FindStage(kStageOcclusionBlur))) {
    blur->SetSettings(&stage_settings_.ssao_blur);
  }
  if (auto* screen_shadow = dynamic_cast<ScreenShadowStage*>(graph.FindStage(kStageScreenShadow))) {
    screen_shadow->SetSettings(&stage_settings_.screen_shadow);
    screen_shadow->SetFrameTargets(&graph.frame_targets_);
  }
  if (auto* reflection = dynamic_cast<ReflectionStage*>(graph.FindStage(kStageReflection))) {
    reflection->SetSettings(&stage_settings_.reflection);
    reflection->SetContextSlot(&context_);
    reflection->SetSettingsSlot(&light_settings_slot_);
  }
  LinkPostStages();
  // The lit scene passes read the occlusion, fog and pre-pass textures.
  const PipelineFrameTargets& targets = graph.frame_targets_;
  // Slots 8 and 17 are the main scene (3001) and the late scene (3010). Both get the same texture
  // slots; what those slots contain is settled per frame by the frame targets.
  for (int32_t index : {8, 17}) {
    if (LightPassStage* stage = dynamic_cast<LightPassStage*>(graph.stages_[index].Get())) {
      stage->SetSettingsSlot(&light_settings_slot_);
      stage->SetInputSlot(kLightPassInputOcclusion, targets.OcclusionTexture());
      stage->SetInputSlot(kLightPassInputFog, targets.FogTexture());
      stage->SetInputSlot(kLightPassInputDepthNormal, targets.DepthNormalTexture());
      stage->SetInputSlot(kLightPassInputDepthNormal2, targets.DepthNormalTexture2());
    }
  }
  // Layout and AddGradingTableRequest test this and build on demand.
  built_ = true;
}

void RenderPipeline::AddRenderer(Renderer* renderer) {
  if (renderer == nullptr) return;
  float depth_base = LayoutParameter::GetFrameDepthBase();
  renderer->SetDepth(depth_base);
  // In double precision: a depth base equal to the limit goes to list 2 (in
  // float the 1e-8 would vanish).
  double limit = static_cast<double>(context_->Settings().renderer_feature_limit);
  // With a limit of 5, a depth base of 5 exceeds 4.99999999 and goes to list 2, while 4.5 goes to
  // list 1. List 2 being non-empty is what enables the late scene stage.
  int list = static_cast<double>(depth_base) > limit - 1e-8 ? 2 : 1;
  context_->GetRendererList(list)->Push(renderer);
}

void RenderPipeline::AddRenderObject(RenderObj* object) { context_->AddSceneObject(object); }

bool RenderPipeline::SubmitToStage(int32_t stage_id, RenderObj* object) {
  if (object == nullptr) return false;
  // A custom pass gets its node into the registry in GraphPrepare, so its id is not found here
  // between AddCustomPass and the next prepared frame.
  StageNode* node = GetStageRegistry()->FindNode(stage_id);
  if (node == nullptr) return false;
  GetStageRegistry()->Submit(node, object);
  return true;
}

bool RenderPipeline::AddCustomPass(CustomPass* pass) {
  if (pass == nullptr || pass->GetStage() == nullptr) return false;
  PipelineStage* stage = pass->GetStage();
  // Only lit passes need the context, fog and light settings slots; for other kinds the stage gets
  // just the registry and context below.
  if (pass->GetKind() == CustomPass::kKindLit) {
    if (LightPassStage* lit = dynamic_cast<LightPassStage*>(stage)) {
      lit->SetContextSlot(&context_);
      lit->SetInputSlot(1, graph_->frame_targets_.FogTexture());
      lit->SetSettingsSlot(&light_settings_slot_);
    }
  }
  stage->SetRegistry(GetStageRegistry());
  stage->SetContext(context_.Get());
  // A pass keeps the id it was given first: re-identifying a registered
  // node would leave it in the tree under an id the registry no longer
  // finds (a repeated add is then refused by the registry as the same id).
  if (stage->GetId() <= kCustomPassIdBase) {
    // Adding the base keeps custom ids above it, and an id above the base is also how the test
    // above recognises a pass that was identified before.
    int32_t id = static_cast<int32_t>(NextUniqueId()) + kCustomPassIdBase;
    stage->SetId(id);
    if (StageNode* node = stage->GetNode()) {
      node->SetId(id);
      node->SetSortMode(0);
      // Unlike built-in stages, a custom pass sorts by its own order and not by its id. An order
      // of 3005.5 is impossible because orders are integers; 3001 ties with the main scene.
      node->SetOrder(static_cast<float>(pass->GetOrder()));
    }
  }
  // A pass is kept in two places: the pending list, from which GraphPrepare registers the node,
  // and the list of its kind, which GraphLayout walks.
  PipelineGraph::PassList* list = graph_->QueuePassChange(pass, true);
  if (list == nullptr) return false;
  for (const SmartPtr<CustomPass>& listed : list->passes) {
    if (listed.Get() == pass) return false;
  }
  list->passes.emplace_back(pass);
  list->needs_sorting = true;
  return true;
}

bool RenderPipeline::RemoveCustomPass(CustomPass* pass) {
  if (pass == nullptr) return false;
  // The removal is queued before the list is searched, so the node is unregistered in GraphPrepare
  // whether or not the pass is still listed.
  PipelineGraph::PassList* list = graph_->QueuePassChange(pass, false);
  if (list == nullptr) return false;
  auto it = std::find_if(list->passes.begin(), list->passes.end(),
                         [pass](const SmartPtr<CustomPass>& listed) { return listed.Get() == pass; });
  if (it == list->passes.end()) return false;
  // The pending-remove list still holds the pass.
  list->passes.erase(it);
  list->needs_sorting = true;
  return true;
}

PipelineGraph::PassList* PipelineGraph::QueuePassChange(CustomPass* pass, bool add) {
  {
    // The lock covers the pending lists and their flags, which GraphPrepare empties. The per-kind
    // lists are used without it, so adding, removing and Layout must not run at the same time.
    qtk::AutoLock lock(lock_);
    (add ? pending_add_ : pending_remove_).emplace_back(pass);
    (add ? pending_add_flag_ : pending_remove_flag_) = true;
  }
  const int32_t kind = pass->GetKind();
  // The kind is used as an index into passes_, so a value outside 0 to 2 gives null, and both
  // callers then return false.
  if (kind < 0 || kind > 2) return nullptr;
  return &passes_[kind];
}

// Takes one snapshot of everything the enabling step depends on, so Enable and FillTargetInputs
// decide from the same values. It must run after the frame's renderers have been added, because it
// inspects the renderer lists.
void RenderPipeline::ReadFrameInputs(PipelineFrameInputs* inputs) {
  PipelineSettings& settings = context_->Settings();
  inputs->frame_flags = settings.frame_flags;
  inputs->renderer_feature_switch = settings.renderer_feature_switch;
  inputs->renderer_feature_limit = settings.renderer_feature_limit;
  for (int i = 0; i < 7; ++i) inputs->features[i] = context_->GetFeature(i);
  inputs->fog_enabled_value = context_->GetFogEnabledValue();
  inputs->fog_suppress = context_->GetFogSuppress();
  inputs->render_system_version = context_->GetRenderSystemVersion();
  RefQueue<Renderer>* list2 = context_->GetRendererList(2);
  inputs->list2_non_empty = list2 != nullptr && !list2->Empty();
  auto* grading = dynamic_cast<GradingTableStage*>(graph_->FindStage(kStageCustomGradingTable));
  inputs->custom_grading_count = grading != nullptr ? grading->PendingCount() : 0;
  inputs->custom_bloom_renderer = false;
  inputs->depth_normal_renderer = false;
  RefQueue<Renderer>* list1 = context_->GetRendererList(1);
  if (list1 != nullptr) {
    list1->Lock();
    for (const SmartPtr<Renderer>& renderer : list1->Items()) {
      if (RendererAsksForDepthNormal(renderer.Get())) inputs->depth_normal_renderer = true;
      // Once a bloom source is known, the walk goes on only to look for a depth-normal request,
      // and it ends when both are found.
      if (inputs->custom_bloom_renderer) {
        if (inputs->depth_normal_renderer) break;
        continue;
      }
      RendererPipelineState* state = PipelineStateOf(renderer.Get());
      if (state == nullptr || !renderer->IsBloomSource()) continue;
      // A renderer is skipped only when both fields are set: enabled 1 with culled 1 does not
      // count, while enabled 1 with culled 0, or enabled 0 with culled 1, does.
      if (state->enabled != 0 && state->culled != 0) continue;
      inputs->custom_bloom_renderer = true;
    }
    list1->Unlock();
  }
  // The remaining searches are skipped as soon as one request is known. The walk through scene
  // groups comes last, as it casts every object it visits.
  if (list2 != nullptr && !inputs->depth_normal_renderer) {
    list2->Lock();
    for (const SmartPtr<Renderer>& renderer : list2->Items()) {
      if (!RendererAsksForDepthNormal(renderer.Get())) continue;
      inputs->depth_normal_renderer = true;
      break;
    }
    list2->Unlock();
  }
  if (!inputs->depth_normal_renderer) inputs->depth_normal_renderer = SceneGroupAsksForDepthNormal(context_.Get());
}

// Appends the enabled passes' stages to enabled_ in pass order. Sorting waits until a list is used
// after a change, so adding several passes costs one sort.
void RenderPipeline::RunPassList(int32_t kind) {
  PipelineGraph::PassList& list = graph_->passes_[kind];
  if (list.needs_sorting) {
    RenderPipelineSortPasses(&list.passes);
    list.needs_sorting = false;
  }
  for (const SmartPtr<CustomPass>& pass : list.passes) {
    if (pass->IsEnabled()) graph_->enabled_.push_back(pass->GetStage());
  }
}

// Switches every built-in stage on or off for this frame, fills enabled_ in execution order and
// records the last stage of the chain. The result is true when a stage changed state or list 2
// became empty or non-empty, and GraphLayout relinks on that.
bool RenderPipeline::Enable(const PipelineFrameInputs& in, bool post_supported, bool post_possible) {
  PipelineGraph& graph = *graph_;
  const PipelineSettings& settings = context_->Settings();
  const PostEffectSettings& s = settings.post_effects;
  const uint32_t f = in.frame_flags;
  const bool p = post_supported && post_possible;
  const bool d = in.features[0] && (f & kPipelineFlagDepthNormal) != 0;
  const bool sh = in.features[1] && in.features[2] && (f & kPipelineFlagShadow) != 0;
  const bool b = in.features[3] && in.features[4] && (f & kPipelineFlagReflection) != 0;
  const bool o = in.features[5] && in.features[6] && (f & kPipelineFlagOcclusion) != 0;
  // Any one of the three is enough to run the pre-pass. Reflection does not ask for it.
  const bool l = d || o || sh;
  // The screen-space stages' techniques have level-3 texts only: a level-2
  // render system keeps them off, as it does the post stages.
  const bool screen = (f & kPipelineFlagScreenEffects) != 0 && post_supported;
  // level2_logged_ limits this message to once per pipeline, as the condition can hold in every
  // frame.
  if (!post_supported && (d || o || sh || b) && !level2_logged_) {
    level2_logged_ = true;
    VITREL_LOGI(kLogTagCore,
                "[this=%p]render pipeline at shading level 2: depth pre-pass, shadows, occlusion, "
                "reflection and fog left out",
                static_cast<void*>(this));
  }
  const bool fog_wanted = (f & kPipelineFlagFog) != 0 && d && in.fog_enabled_value > 0.5f;
  const bool bloom = p && (graph.custom_bloom_ || ((f & kPipelineFlagBloom) != 0 && s.GetSceneBloom()));

  uint32_t* feature_word = context_->GetFeatureWord();
  bool changed = false;
  // Applies one decision: compares it with the stage's previous state, stores it, queues the stage
  // and sets or clears its feature bit. A feature_bit of 0 means the stage has none. An empty slot
  // is skipped and leaves its bit untouched.
  auto row = [&](int32_t index, bool enabled, uint32_t feature_bit) {
    PipelineStage* stage = graph.stages_[index].Get();
    if (stage == nullptr) return;
    if (stage->IsEnabled() != enabled) changed = true;
    stage->SetEnabled(enabled);
    if (enabled) graph.enabled_.push_back(stage);
    if (feature_bit != 0) {
      if (enabled) {
        *feature_word |= feature_bit;
      } else {
        *feature_word &= ~feature_bit;
      }
    }
  };

  row(0, in.custom_grading_count > 0, 0);
  row(1, l && post_supported, kPipelineFeatureDepthNormal);
  row(4, sh && screen, kPipelineFeatureShadow);
  row(5, sh && screen, 0);
  row(6, b && post_supported, kPipelineFeatureReflection);
  // Occlusion is queued after shadow and reflection, so Execute runs in that order, while drawing
  // still follows the ids: 1004 and 1005 before 1006 to 1008.
  row(2, screen && o, kPipelineFeatureOcclusion);
  row(3, screen && o, 0);
  row(7, fog_wanted && in.fog_suppress == 0 && l && screen, kPipelineFeatureFog);
  row(8, true, 0);
  const size_t before_post = graph.enabled_.size();
  PipelineStage* final_stage = nullptr;
  auto post_row = [&](int32_t index, bool enabled, uint32_t feature_bit) {
    // A longer list shows that the row was enabled, so final_stage ends as the last enabled one.
    // With only FXAA and FSR on, slots 14, 15 and 16 are queued and slot 16 (sharpen) becomes
    // final.
    size_t count = graph.enabled_.size();
    row(index, enabled, feature_bit);
    if (graph.enabled_.size() > count) final_stage = graph.enabled_.back();
  };
  post_row(9, p && s.GetColorAdjustment(), 0);
  // Depth of field draws at its order key, before bloom and the composite,
  // so it is enabled (and linked) in that place of the chain: it reads the
  // scene colour, and what follows reads its output. It reads the pre-pass
  // depth too: without it the stage would leave its output undrawn.
  const DepthOfFieldSettings* dof = s.DepthOfField();
  // This reads the state that row(1) stored above, so the pre-pass row has to come first.
  const bool pre_pass =
      graph.stages_[1] != nullptr && graph.stages_[1]->IsEnabled() && (f & kFrameFlagDepthNormal) != 0;
  post_row(12, p && pre_pass && dof != nullptr && dof->enabled != 0, kPipelineFeatureDepthOfField);
  post_row(10, bloom, kPipelineFeatureBloom);
  // Bloom alone is enough to require the composite, since the composite stage is given the bloom
  // stage to read from.
  post_row(
      11, p && (s.GetHighDynamicRange() || bloom || s.GetLinearSpace() || s.GetColorAdjustment() || s.HasCustomTable()),
      0);
  post_row(13, p && (f & kPipelineFlagRaindrop) != 0, kPipelineFeatureRaindrop);
  post_row(14, p && (f & kPipelineFlagFxaa) != 0 && s.GetFxaa(), kPipelineFeatureFxaa);
  post_row(15, p && s.GetFsr1(), kPipelineFeatureFsr);
  post_row(16, p && s.GetFsr1(), 0);
  // Only the rows between the two size readings count, so the scene stage and the custom passes
  // queued earlier do not make this true.
  graph.post_stage_enabled_ = graph.enabled_.size() > before_post;
  row(17, in.list2_non_empty, 0);
  const bool late = graph.stages_[17] != nullptr && graph.stages_[17]->IsEnabled();
  // Slot 18 is needed only when the late scene goes offscreen and no custom pass with a target
  // follows it.
  row(18, late && settings.overlay_offscreen_flag != 0 && graph.target_passes_.empty(), 0);
  // The late scene comes after the post chain, so when it has an offscreen target it replaces
  // whichever post stage was last.
  if (late && settings.overlay_offscreen_flag != 0) final_stage = graph.stages_[17].Get();
  graph.final_stage_ = final_stage;
  graph.feature_word_ = *feature_word;
  if (in.list2_non_empty != graph.list2_previous_) changed = true;
  graph.list2_previous_ = in.list2_non_empty;
  return changed;
}

// Gathers what the frame targets need to choose sizes, formats and links. Enable must have run
// first, since the stage fields are read back from the stages themselves.
void RenderPipeline::FillTargetInputs(Camera* camera, const PipelineFrameInputs& in, FrameTargetInputs* out) {
  const PipelineSettings& s = context_->Settings();
  PipelineGraph& graph = *graph_;
  // Without a camera the viewport fields keep the defaults of FrameTargetInputs.
  if (camera != nullptr) {
    const CameraViewport& viewport = camera->GetViewport();
    out->x = viewport.x;
    out->y = viewport.y;
    out->width = viewport.width;
    out->height = viewport.height;
    out->min_depth = viewport.min_depth;
    out->max_depth = viewport.max_depth;
    out->surface_height = viewport.height;
  }
  out->clear_color = Vector4f{s.clear_color[0], s.clear_color[1], s.clear_color[2], s.clear_color[3]};
  out->frame_flags = in.frame_flags;
  out->render_scale = s.render_scale;
  out->top_left_origin = s.top_left_origin;
  out->depth_format = s.depth_format_flag;
  out->multisample = s.multisample_flag;
  out->quad_clear = s.quad_clear_flag;
  out->overlay_clear = s.overlay_clear_flag;
  out->overlay_offscreen = s.overlay_offscreen_flag;
  out->renderer_feature_switch = in.renderer_feature_switch;
  out->hdr = s.post_effects.GetHighDynamicRange();
  out->custom_bloom = graph.custom_bloom_;
  auto enabled = [&graph](int32_t index) {
    return graph.stages_[index] != nullptr && graph.stages_[index]->IsEnabled();
  };
  out->post_stage = graph.post_stage_enabled_;
  out->depth_normal = enabled(1);
  out->occlusion = enabled(2);
  out->occlusion_blur = enabled(3);
  out->reflection = enabled(6);
  out->fog = enabled(7);
  out->bloom = enabled(10);
  out->composite = enabled(11);
  out->depth_of_field = enabled(12);
  out->raindrop = enabled(13);
  out->raindrop_p2 = stage_settings_.post.raindrop.values[2];
  out->upscale_render_scale = s.post_effects.GetRenderScale();
  out->fxaa = enabled(14);
  out->upscale = enabled(15);
  out->sharpen = enabled(16);
  out->target_pass_count = static_cast<int32_t>(graph.target_passes_.size());
  // 0 stands for no final stage; ids in the stage table start at 1001.
  out->final_stage = graph.final_stage_ != nullptr ? graph.final_stage_->GetId() : 0;
  out->late_list_nonempty = in.list2_non_empty;
  // A kind-2 pass can read the pre-pass output (FindStageOutput) after the
  // scene.
  out->depth_normal_read_in_scene = in.depth_normal_renderer || !graph.enabled_kind2_.empty();
  out->white_texture = context_->GetWhiteTexture();
  out->occlusion_scale = stage_settings_.ssao.s10;
  out->occlusion_algorithm = stage_settings_.ssao.algorithm;
  out->reflection_scale = stage_settings_.reflection.resolution_scale;
  out->reflection_texture = context_->GetReflectionRecord().GetTexture();
}

// Hands the targets chosen by Link to the stages, so it must follow that call. An empty slot or a
// stage of another class casts to null and is passed over.
void RenderPipeline::ApplyLinks() {
  PipelineGraph& graph = *graph_;
  PipelineFrameTargets& targets = graph.frame_targets_;
  if (MainScenePass* main = dynamic_cast<MainScenePass*>(graph.stages_[8].Get())) {
    main->SetTargets(&targets.SceneTargets());
    main->SetQuadClear(context_->Settings().quad_clear_flag);
  }
  if (auto* prepass = dynamic_cast<DepthNormalStage*>(graph.stages_[1].Get())) {
    prepass->SetTargets(&targets.DepthNormalTargets());
    prepass->SetClearFlag(context_->Settings().quad_clear_flag);
  }
  if (auto* fog = dynamic_cast<FogStage*>(graph.stages_[7].Get())) {
    fog->SetTargets(&targets.FogTargets());
    fog->SetSceneDepth(targets.DepthNormalTexture());
  }
  if (auto* occlusion = dynamic_cast<AmbientOcclusionStage*>(graph.stages_[2].Get())) {
    occlusion->SetTargets(&targets.OcclusionTargets());
    occlusion->SetInputs(targets.DepthNormalTexture(), targets.DepthNormalTexture2());
  }
  if (auto* blur = dynamic_cast<SsaoBlurStage*>(graph.stages_[3].Get())) {
    blur->SetTargets(&targets.OcclusionBlurTargets());
  }
  if (auto* screen_shadow = dynamic_cast<ScreenShadowStage*>(graph.stages_[5].Get())) {
    screen_shadow->SetSceneDepth(targets.DepthNormalTexture());
    screen_shadow->SetViewport(targets.InternalViewportAtOrigin());
  }
  if (auto* reflection = dynamic_cast<ReflectionStage*>(graph.stages_[6].Get())) {
    reflection->SetViewport(targets.ReflectionViewport());
    reflection->SetFrameBuffer(targets.DepthNormalFrameBuffer());
  }
  ApplyPostLinks();
  if (LateScenePass* late = dynamic_cast<LateScenePass*>(graph.stages_[17].Get())) {
    // The late scene needs both the target description and the resolved source and target, which
    // depend on what ended the post chain.
    late->SetTargets(&targets.LatePassTargets());
    late->SetSource(targets.LateInput());
    late->SetTarget(targets.LateTarget());
    late->SetOverlayClear(context_->Settings().overlay_clear_flag);
  }
  // Remembers the flags the stages were given, so that GraphLayout can notice when a setting
  // differs and link again.
  graph.linked_clear_flags_[0] = context_->Settings().quad_clear_flag;
  graph.linked_clear_flags_[1] = context_->Settings().overlay_clear_flag;
}

// Gives newly built post stages what does not change from frame to frame: settings addresses, seed
// and clock. Inputs and outputs come from ApplyPostLinks.
void RenderPipeline::LinkPostStages() {
  PipelineGraph& graph = *graph_;
  PostStageSettings& post = stage_settings_.post;
  if (auto* stage = dynamic_cast<ColorGradingStage*>(graph.FindStage(kStageColorGrading))) {
    stage->SetSettings(&post.color_grading);
  }
  if (auto* stage = dynamic_cast<BloomStage*>(graph.FindStage(kStageBloom))) stage->SetSettings(&post.bloom);
  if (auto* stage = dynamic_cast<CompositeStage*>(graph.FindStage(kStageComposite))) {
    stage->SetSettings(&post.composite);
    // The composite takes the bloom stage itself and the grading stage's table slot, so both must
    // exist by now; Build calls this after all stages are added.
    stage->SetBloom(dynamic_cast<BloomStage*>(graph.FindStage(kStageBloom)));
    if (auto* grading = dynamic_cast<ColorGradingStage*>(graph.FindStage(kStageColorGrading))) {
      stage->SetColorTable(grading->GetTableSlot());
    }
    stage->SetSeed(dither_seed_);
  }
  if (auto* stage = dynamic_cast<DofStage*>(graph.FindStage(kStageDepthOfField))) {
    stage->SetSettings(&post.depth_of_field);
  }
  if (auto* stage = dynamic_cast<RaindropStage*>(graph.FindStage(kStageRaindrop))) {
    stage->SetSettings(&post.raindrop);
    stage->SetClock(post_clock_);
  }
  if (auto* stage = dynamic_cast<Fsr1Stage*>(graph.FindStage(kStageUpscale))) stage->SetSettings(&post.upscale);
  if (auto* stage = dynamic_cast<Fsr1Stage*>(graph.FindStage(kStageSharpen))) stage->SetSettings(&post.sharpen);
}

// Passes each post stage its input and output from the current links. A stage without a link gets
// nulls, which replace the pointers of an earlier frame.
void RenderPipeline::ApplyPostLinks() {
  PipelineGraph& graph = *graph_;
  PipelineFrameTargets& targets = graph.frame_targets_;
  auto link = [&targets](int32_t id) { return targets.FindLink(id); };
  if (auto* stage = dynamic_cast<BloomStage*>(graph.FindStage(kStageBloom))) {
    const StageLink* l = link(kStageBloom);
    // The extra entries depend on the stage: for bloom the first is a texture slot and the second
    // points to bytes, while depth of field uses only the first.
    stage->SetInputs(l != nullptr ? l->input : nullptr,
                     l != nullptr ? static_cast<const TextureSlot*>(l->extra[0]) : nullptr,
                     l != nullptr ? static_cast<const uint8_t*>(l->extra[1]) : nullptr);
  }
  if (auto* stage = dynamic_cast<CompositeStage*>(graph.FindStage(kStageComposite))) {
    const StageLink* l = link(kStageComposite);
    stage->SetInputs(l != nullptr ? l->input : nullptr, l != nullptr ? l->output : nullptr);
  }
  if (auto* stage = dynamic_cast<DofStage*>(graph.FindStage(kStageDepthOfField))) {
    const StageLink* l = link(kStageDepthOfField);
    stage->SetInputs(l != nullptr ? l->input : nullptr,
                     l != nullptr ? static_cast<const TextureSlot*>(l->extra[0]) : nullptr,
                     l != nullptr ? l->output : nullptr);
  }
  // These four share the SinglePostStage interface of one input and one output, so one loop serves
  // them.
  for (int32_t id : {kStageRaindrop, kStageFxaa, kStageUpscale, kStageSharpen}) {
    if (auto* stage = dynamic_cast<SinglePostStage*>(graph.FindStage(id))) {
      const StageLink* l = link(id);
      stage->SetInputs(l != nullptr ? l->input : nullptr, l != nullptr ? l->output : nullptr);
    }
  }
  if (auto* stage = dynamic_cast<FinalCopyStage*>(graph.FindStage(kStageFinalCopy))) {
    // The final copy has no link of its own; it goes from the copy source to the screen viewport.
    stage->SetInputs(targets.CopySource(), targets.ScreenViewport());
  }
}

bool RenderPipeline::AddGradingTableRequest(GradingTableRequest* request) {
  if (request == nullptr) return false;
  // Building first makes the stage exist, so a request may come before the first Layout. The
  // stage's pending count then enables slot 0 in the next layout.
  if (!built_) Build();
  auto* stage = dynamic_cast<GradingTableStage*>(graph_->FindStage(kStageCustomGradingTable));
  if (stage == nullptr) return false;
  stage->AddRequest(request);
  return true;
}

void RenderPipeline::SetDitherSeed(uint32_t seed) {
  // The value is kept as well as applied, because LinkPostStages passes it to the new stage after
  // a rebuild. Before the first build it is just stored.
  dither_seed_ = seed;
  if (auto* stage = dynamic_cast<CompositeStage*>(graph_->FindStage(kStageComposite))) stage->SetSeed(seed);
}

void RenderPipeline::SetPostClock(int64_t (*clock_ms)()) {
  // Stored for the same reason as the seed: the raindrop stage gets it now if it exists, and again
  // from each build.
  post_clock_ = clock_ms;
  if (auto* stage = dynamic_cast<RaindropStage*>(graph_->FindStage(kStageRaindrop))) stage->SetClock(clock_ms);
}

// Chooses, links and executes the stages for one frame. The order matters: passes are collected,
// inputs read, stages enabled, targets linked and updated, and only then does anything execute.
void RenderPipeline::GraphLayout(Camera* camera) {
  PipelineGraph& graph = *graph_;
  graph.enabled_.clear();
  graph.enabled_kind2_.clear();
  // 2, 3.
  RunPassList(CustomPass::kKindUpdate);
  RunPassList(CustomPass::kKindLit);
  // Target passes are not queued through RunPassList, because they have to run after the built-in
  // stages and need links first.
  PipelineGraph::PassList& kind2 = graph.passes_[CustomPass::kKindTarget];
  if (kind2.needs_sorting) {
    RenderPipelineSortPasses(&kind2.passes);
    kind2.needs_sorting = false;
  }
  // The old count is kept to detect that passes with a target appeared or went away since the last
  // layout.
  const size_t previous_target_passes = graph.target_passes_.size();
  graph.target_passes_.clear();
  bool frame_changed = false;
  for (const SmartPtr<CustomPass>& pass : kind2.passes) {
    if (pass->IsEnabled()) {
      graph.enabled_kind2_.push_back(pass.Get());
      // Only enabled passes are updated, and a true result means that the pass wants a target this
      // frame.
      if (pass->Update()) graph.target_passes_.push_back(pass.Get());
    }
    // The mark is collected from disabled passes too, since a pass that was just switched off must
    // also cause a relink.
    frame_changed = frame_changed || pass->GetChanged();
    pass->ClearChanged();
  }
  PipelineFrameInputs inputs;
  ReadFrameInputs(&inputs);
  const int32_t version = inputs.render_system_version;
  const bool post_supported = version != 2 && version != 7 && version != 8;
  // Floats next to FLT_MAX are about 2e31 apart, so the tolerance accepts only FLT_MAX itself. Any
  // lower limit needs the feature switch to allow post effects.
  const bool post_possible =
      fabs(static_cast<double>(inputs.renderer_feature_limit) - static_cast<double>(FLT_MAX)) <= 1e-8 ||
      inputs.renderer_feature_switch != 0;
  PipelineSettings& settings = context_->Settings();
  // The capability check comes before Enable and FillTargetInputs, which read these settings.
  settings.post_effects.CheckCapabilities(render_system_);
  // Custom bloom.
  graph.custom_bloom_ = false;
  if (settings.post_effects.GetCustomBloom() && post_possible && (inputs.frame_flags & kPipelineFlagBloom) != 0) {
    if (inputs.renderer_feature_switch != 0) {
      graph.custom_bloom_ = inputs.custom_bloom_renderer;
    } else {
      // With the switch off the renderers are not consulted and the last decision stands: if
      // custom bloom was on in the previous evaluated frame, it stays on.
      graph.custom_bloom_ = graph.custom_bloom_sticky_;
    }
    graph.custom_bloom_sticky_ = graph.custom_bloom_;
  }
  // Enabling, then the links when anything changed.
  bool changed = Enable(inputs, post_supported, post_possible);
  FrameTargetInputs target_inputs;
  FillTargetInputs(camera, inputs, &target_inputs);
  target_inputs.post_effects_possible = post_possible ? 1 : 0;
  const bool clear_flags_changed = settings.quad_clear_flag != graph.linked_clear_flags_[0] ||
                                   settings.overlay_clear_flag != graph.linked_clear_flags_[1];
  // Linking is skipped while nothing that affects it has changed. linked_once_ forces it on the
  // first layout, when the comparisons alone could find no difference.
  if (changed || previous_target_passes != graph.target_passes_.size() || frame_changed || !graph.linked_once_ ||
      clear_flags_changed) {
    std::vector<CustomPassLinkInput> links;
    links.reserve(graph.enabled_kind2_.size());
    for (CustomPass* pass : graph.enabled_kind2_) {
      CustomPassLinkInput link;
      link.stage_id = pass->GetStage()->GetId();
      link.wants_target =
          std::find(graph.target_passes_.begin(), graph.target_passes_.end(), pass) != graph.target_passes_.end();
      links.push_back(link);
    }
    // Link works out the inputs and outputs, and ApplyLinks then reads them from the frame
    // targets, so the two cannot be swapped.
    graph.frame_targets_.Link(target_inputs, links.data(), links.size());
    ApplyLinks();
    graph.linked_once_ = true;
  }
  // Frame parameters and targets.
  graph.frame_targets_.Update(target_inputs, &settings.rebuild_flag);
  // Kind-2 passes run after the built-in stages, with their links.
  for (CustomPass* pass : graph.enabled_kind2_) {
    PipelineStage* stage = pass->GetStage();
    if (DelegatingStage* delegating = dynamic_cast<DelegatingStage*>(stage)) {
      // A pass without a link gets null input and output, but still receives the output map.
      const StageLink* link = graph.frame_targets_.FindLink(stage->GetId());
      void* input = link != nullptr ? const_cast<TextureSlot*>(link->input) : nullptr;
      void* output = link != nullptr ? const_cast<TextureSlot*>(link->output) : nullptr;
      delegating->SetLinks(&input, &output, &graph.output_map_);
    }
    graph.enabled_.push_back(stage);
  }
  // Enabled custom update and lit passes come first, then the built-in stages, then the target
  // passes.
  for (PipelineStage* stage : graph.enabled_) stage->Execute();
  // The scene's depth goes with its colour: after every stage the scene's
  // own frame buffer hands its depth to the view's target (or the target's
  // depth is cleared where the back end cannot copy it), so that what a
  // host draws there after the frame (its GL slot) is tested against the
  // map's buildings and ground, with no clear of its own.
  const PassTargetDesc& scene = graph.frame_targets_.SceneTargets();
  RenderFrameBuffer* scene_buffer = scene.GetFrameBuffer();
  if (scene_buffer != nullptr && scene.viewport != nullptr && graph.copy_node_ != nullptr) {
    const Viewport& to = *graph.frame_targets_.ScreenViewport();
    // The copy object is reused until the buffer or one of the viewports differs, so a steady view
    // allocates nothing here.
    if (graph.depth_copy_ == nullptr || !graph.depth_copy_->Copies(scene_buffer, *scene.viewport, to)) {
      graph.depth_copy_ = MakeSmart<CopyDepthRenderObj>(scene_buffer, *scene.viewport, to);
    }
    GetStageRegistry()->Submit(graph.copy_node_.Get(), graph.depth_copy_.Get());
  }
}

// Logic side of a frame. The context is laid out before the graph reads its lists, and both the
// context and the camera are published only after the stages have executed. A null camera falls
// back to the context's own.
void RenderPipeline::Layout(Camera* camera) {
  if (!built_) Build();
  context_->Layout(camera);
  GraphLayout(camera != nullptr ? camera : context_->GetCamera());
  context_->Publish();
  GetRenderParameter()->PublishCamera(camera != nullptr ? camera : context_->GetCamera());
  context_->EndLayout();
}

// Applies queued registrations as part of Prepare, so that the registry's tree does not change
// when a pass is added or removed elsewhere.
void RenderPipeline::GraphPrepare() {
  PipelineGraph& graph = *graph_;
  StageRegistry* registry = GetStageRegistry();
  bool added = false;
  {
    qtk::AutoLock lock(graph.lock_);
    if (graph.pending_add_flag_) {
      for (const SmartPtr<CustomPass>& pass : graph.pending_add_) {
        if (pass->GetStage() != nullptr) registry->Register(pass->GetStage()->GetNode(), registry->GetFirstRoot());
      }
      graph.pending_add_.clear();
      graph.pending_add_flag_ = false;
      added = true;
    }
  }
  // The lock is released before sorting, so callers that add or remove passes do not wait for it.
  if (added) registry->SortRoots();
  qtk::AutoLock lock(graph.lock_);
  // Removals come after additions: a pass added and then removed before this frame is registered
  // above and unregistered here.
  if (graph.pending_remove_flag_) {
    for (const SmartPtr<CustomPass>& pass : graph.pending_remove_) {
      if (pass->GetStage() != nullptr) registry->Unregister(pass->GetStage()->GetNode());
    }
    graph.pending_remove_.clear();
    graph.pending_remove_flag_ = false;
  }
}

void RenderPipeline::Prepare() {
  RenderParameter* parameter = GetRenderParameter();
  // Until a camera has been published there is no frame to prepare; queued pass changes then wait
  // for a later call.
  if (!parameter->AcquireFrame()) return;
  context_->Prepare(parameter);
  GraphPrepare();
  // Acquire comes last so that it sees the nodes registered by GraphPrepare.
  GetStageRegistry()->Acquire(parameter);
}

void RenderPipeline::Render() {
  RenderParameter* parameter = GetRenderParameter();
  // The camera is null until an AcquireFrame has succeeded, so a Render before the first prepared
  // frame draws nothing.
  if (parameter->camera == nullptr) return;
  GetStageRegistry()->RenderRoots(parameter);
}

}  // namespace vitrel
