// The per-view render pipeline that the render view creates and drives.
//
// A pipeline is a fixed graph of 19 numbered stages (depth-normal pre-pass,
// shadows, ambient occlusion, planar reflection, fog, the main scene pass,
// post effects, a late scene pass and a final copy) plus custom passes that
// other parts of the engine add at run time.
//
// Logic thread: the layout pass queues renderers through AddRenderer into
// the frame context's two renderer lists; Layout decides which stages run,
// lets each enabled stage queue its render objects into its stage node for
// the current frame index and publishes the index, the camera and the
// parameter records. Render thread: Prepare acquires the newest camera and
// frame index and registers pending custom passes; Render walks the stage
// registry's roots and draws every stage node's queue in order-key order
// (stage id; custom passes at their order value; the texture-region copy
// node at 10000).
#pragma once

#include <float.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/frame_pipeline.h"
#include "render/math/math.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/render_system.h"

namespace vitrel {

class Camera;
class Framework;
class MemoryTable;
class PipelineContext;
class RenderObj;
class RenderParameter;
class RenderSystem;
class Renderer;
class RenderPipeline;

// Stage ids besides the numbered stages of the frame targets (the id of a
// stage is also the order key of its stage node).
inline constexpr int32_t kStageCustomGradingTable = 1001;
inline constexpr int32_t kStageTextureCopy = 1002;
inline constexpr int32_t kPipelineStageCount = 19;
// Order key of the texture-region copy node.
inline constexpr float kTextureCopyOrder = 10000.0f;
// Custom pass ids are the next unique id plus this.
inline constexpr int32_t kCustomPassIdBase = 5000;

// Bits of the pipeline settings' frame flags that the enabling reads.
inline constexpr uint32_t kPipelineFlagDepthNormal = 0x2;
inline constexpr uint32_t kPipelineFlagScreenEffects = 0x10;
inline constexpr uint32_t kPipelineFlagBloom = 0x200;
inline constexpr uint32_t kPipelineFlagReflection = 0x400;
inline constexpr uint32_t kPipelineFlagShadow = 0x800;
inline constexpr uint32_t kPipelineFlagFog = 0x1000;
inline constexpr uint32_t kPipelineFlagFxaa = 0x2000;
inline constexpr uint32_t kPipelineFlagRaindrop = 0x4000;
inline constexpr uint32_t kPipelineFlagOcclusion = 0x8000;

// What the enabling reads each frame (RenderPipeline::ReadFrameInputs fills
// it from the frame context and the settings).
struct PipelineFrameInputs {
  uint32_t frame_flags = 0xFFFFFFFFu;
  uint8_t renderer_feature_switch = 1;
  float renderer_feature_limit = FLT_MAX;
  // b0 .. b6 of the frame context: renderers of list 1 carrying 0x10,
  // 0x100, 0x200, 0x400, 0x800, 0x10000, 0x20000.
  bool features[7] = {false, false, false, false, false, false, false};
  float fog_enabled_value = 0.0f;
  uint32_t fog_suppress = 0;
  int32_t render_system_version = 3;
  bool list2_non_empty = false;
  // Stage 1001's own object count.
  int32_t custom_grading_count = 0;
  // A list-1 renderer is a bloom source (Renderer::kFlagBloomSource) and is
  // not both enabled and culled.
  bool custom_bloom_renderer = false;
  // A renderer of list 1 or 2, or one in a render-object group of the
  // scene, asks for the pre-pass inputs (kRendererDepthNormalInputs).
  bool depth_normal_renderer = false;
};

// The stage graph of one pipeline.
class PipelineGraph {
 public:
  explicit PipelineGraph(RenderPipeline* owner);
  ~PipelineGraph();
  PipelineGraph(const PipelineGraph&) = delete;
  PipelineGraph& operator=(const PipelineGraph&) = delete;

  PipelineStage* GetStage(int32_t index) const {
    return index >= 0 && index < kPipelineStageCount ? stages_[index].Get() : nullptr;
  }
  PipelineStage* FindStage(int32_t id) const;
  const std::vector<PipelineStage*>& GetEnabledList() const { return enabled_; }
  bool IsPostStageEnabled() const { return post_stage_enabled_; }
  PipelineStage* GetFinalStage() const { return final_stage_; }
  StageNode* GetCopyNode() const { return copy_node_.Get(); }
  bool IsCustomBloomPresent() const { return custom_bloom_; }
  uint32_t GetFeatureWord() const { return feature_word_; }
  size_t GetTargetPassCount() const { return target_passes_.size(); }

  PipelineFrameTargets& GetFrameTargets() { return frame_targets_; }
  // The output map handed to custom passes: 1003 -> depth-normal slot.
  const std::unordered_map<uint32_t, void*>& GetOutputMap() const { return output_map_; }

 private:
  friend class RenderPipeline;

  struct PassList {
    std::vector<SmartPtr<CustomPass>> passes;
    bool needs_sorting = false;
  };

  // Queues `pass` for the render thread to add (or remove) and returns the
  // list of its kind; null for a kind outside the three lists.
  PassList* QueuePassChange(CustomPass* pass, bool add);

  RenderPipeline* owner_;
  PassList passes_[3];
  std::vector<CustomPass*> enabled_kind2_;
  std::vector<CustomPass*> target_passes_;
  std::vector<PipelineStage*> enabled_;
  SmartPtr<PipelineStage> stages_[kPipelineStageCount];
  bool custom_bloom_sticky_ = false;
  bool custom_bloom_ = false;
  bool list2_previous_ = false;
  bool post_stage_enabled_ = false;
  PipelineStage* final_stage_ = nullptr;
  SmartPtr<StageNode> copy_node_;
  // The scene's depth handed to the view's target, kept while its frame
  // buffer and viewports stay (submitted every frame, never re-made).
  SmartPtr<CopyDepthRenderObj> depth_copy_;
  std::vector<SmartPtr<CustomPass>> pending_add_;
  std::vector<SmartPtr<CustomPass>> pending_remove_;
  bool pending_add_flag_ = false;
  bool pending_remove_flag_ = false;
  qtk::Mutex lock_;
  uint32_t feature_word_ = 0;
  PipelineFrameTargets frame_targets_;
  std::unordered_map<uint32_t, void*> output_map_;
  bool linked_once_ = false;
  // The settings' quad-clear and overlay clear flags the passes were last
  // linked with: a change links them again.
  uint8_t linked_clear_flags_[2] = {0, 0};
};

class RenderPipeline : public RenderPipelineBase {
 public:
  // `flag`: true when the framework runs logic and render on two threads.
  RenderPipeline(Framework* framework, bool flag);
  // The graph first (stages disabled and released), then the frame context.
  ~RenderPipeline() override;

  // Installs this class as the render views' pipeline factory.
  static void RegisterFactory();
  static RenderPipelineBase* CreateForFramework(Framework* framework, bool flag);

  void SetRenderSystem(RenderSystem* render_system) override;
  // Builds the graph (the render view calls it once after construction).
  void Setup() override { Build(); }
  void Build();
  void Layout(Camera* camera) override;
  void Prepare() override;
  void Render() override;
  // Stamps the calling thread's frame depth base into the renderer's depth
  // and queues it (with a reference) into renderer list 2 when that depth
  // exceeds the renderer-feature limit minus 1e-8, else into list 1.
  void AddRenderer(Renderer* renderer) override;
  void AddDefaultRenderer(Renderer* renderer) { AddRenderer(renderer); }
  // Queues a render object (with a reference) into the main scene for the
  // frame being laid out: the main scene pass draws it inside the scene's
  // target, after the renderers added before it and before those added
  // after it.
  void AddRenderObject(RenderObj* object) override;
  // Queues a render object into the stage node of `stage_id` for the frame
  // being laid out; false for an unknown id or a null object.
  bool SubmitToStage(int32_t stage_id, RenderObj* object);

  // Logic thread, between frames. False for null and for a pass already in
  // (respectively not in) its kind list.
  bool AddCustomPass(CustomPass* pass);
  bool RemoveCustomPass(CustomPass* pass);

  // Logic thread: queues a colour-grading table for the bake node.
  bool AddGradingTableRequest(GradingTableRequest* request) override;
  // The seed of the composite's dithering offsets and the clock (ms) of
  // the raindrop animation (null: the wall clock); tests fix both.
  void SetDitherSeed(uint32_t seed);
  void SetPostClock(int64_t (*clock_ms)());

  // The post-stage byte of the last Layout.
  bool IsPostProcessing() const { return graph_->IsPostStageEnabled(); }
  // Logic thread: the rows of the frame targets the pipeline holds
  // (PipelineFrameTargets::AddRows).
  void AddMemoryRows(MemoryTable* table) const { graph_->GetFrameTargets().AddRows(table); }

  // The pipeline's settings record (the frame context's), linked to the
  // stage records of this pipeline.
  PipelineSettings& GetSettings();
  LightStageSettings& GetLightStageSettings() { return GetSettings().light_stage; }
  PipelineStageSettings& GetStageSettings() { return stage_settings_; }
  PipelineContext* GetContext() const { return context_.Get(); }
  PipelineGraph* GetGraph() const { return graph_.get(); }
  StageRegistry* GetStageRegistry() const;
  RenderParameter* GetRenderParameter() const;
  RenderSystem* GetRenderSystem() const { return render_system_; }
  Framework* GetFramework() const { return framework_; }
  bool GetFlag() const { return flag_; }
  bool IsBuilt() const { return built_; }
  bool IsSetUp() const { return built_; }

 protected:
  // Makes the stage of table row `index` (id `id`). Target rows must return
  // a RenderToTargetStage. The default makes every stage of the table.
  virtual SmartPtr<PipelineStage> CreateStage(int32_t index, int32_t id);
  // Reads the frame context's values for the enabling.
  virtual void ReadFrameInputs(PipelineFrameInputs* inputs);

 private:
  void AddStage(int32_t index, SmartPtr<PipelineStage> stage, int32_t id, bool target);
  void GraphLayout(Camera* camera);
  bool Enable(const PipelineFrameInputs& inputs, bool post_supported, bool post_possible);
  void FillTargetInputs(Camera* camera, const PipelineFrameInputs& inputs, FrameTargetInputs* out);
  void ApplyLinks();
  void LinkPostStages();
  void ApplyPostLinks();
  void GraphPrepare();
  void RunPassList(int32_t kind);

  Framework* framework_;
  bool flag_;
  bool built_ = false;
  RenderSystem* render_system_ = nullptr;
  // The settings records of the stages, linked into the settings record.
  PipelineStageSettings stage_settings_;
  uint32_t dither_seed_ = 1;
  int64_t (*post_clock_)() = nullptr;
  const SmartPtr<PipelineContext> context_;
  // The light-stage settings the scene passes and lit custom passes read
  // (through the slot): the settings record's.
  const LightStageSettings* light_settings_slot_ = nullptr;
  // The level-2 fallback has been logged for this pipeline.
  bool level2_logged_ = false;
  std::unique_ptr<PipelineGraph> graph_;
};

}  // namespace vitrel
