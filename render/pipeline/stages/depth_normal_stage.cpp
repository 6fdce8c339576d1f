/*
 * Queues a pre-pass that writes depth, and normals when there is a target for them, and draws each
 * chosen renderer with its pre-pass shader variant. Run submits a fixed sequence: begin the
 * target, viewport, clear, before marker, renderer draws, after marker, end the target. Each draw
 * object later selects the variant, binds the renderer's parameters, writes the blocks its kind
 * needs and issues the command. The markers run the stage node's callbacks between the clear and
 * the end of the target.
 */
#include "render/pipeline/stages/depth_normal_stage.h"

#include <string.h>

#include <utility>

#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/technique.h"

namespace vitrel {

namespace {

constexpr float kFlagDepthValue = 128.0f;
constexpr float kFlagOcclusionValue = 64.0f;
constexpr float kByteScale = 255.0f;
// Clear mask of the pre-pass: colour, depth and stencil.
constexpr int32_t kPrepassClearMask = 7;
// The packed depth of the far plane.
const float kFarDepth[4] = {0.0f, 0.0f, 1.0f, 0.0f};

// The stage's node: its own before and after callbacks run from marker
// objects inside the pre-pass target instead of around the node.
class DepthNormalNode : public StageNode {
 public:
  // Left empty so that the callbacks do not also run around the node, outside the target.
  void RunBefore(RenderParameter*) override {}
  void RunAfter(RenderParameter*) override {}
  void InvokeList(int32_t list, RenderParameter* parameter) {
    if (list == 0) {
      // The qualified call reaches the base version; a plain RunBefore would land in the empty
      // override and do nothing.
      StageNode::RunBefore(parameter);
    } else {
      StageNode::RunAfter(parameter);
    }
  }
};

}  // namespace

class DepthNormalMarkerRenderObj : public PooledRenderObj {
 public:
  DepthNormalMarkerRenderObj(DepthNormalNode* node, int32_t list) : node_(node), list_(list) {}
  void Render(RenderDrawParameter* parameter) override {
    // The cast is unchecked: the parameter handed to a marker must really be a RenderParameter.
    if (node_ != nullptr) node_->InvokeList(list_, static_cast<RenderParameter*>(parameter));
  }

 protected:
  // Releases the node so that a marker no longer keeps it alive.
  void DropHeld() override { node_.Reset(); }

 private:
  SmartPtr<DepthNormalNode> node_;
  int32_t list_;
};

// Each mark adds its own bit: 128 for the pre-pass flag, 64 for the occlusion flag. Both together
// give 192 / 255, about 0.753, which an 8-bit normalised channel stores as 192, so the two can
// still be told apart. Neither flag gives 0.
float DepthNormalFlagValue(uint32_t flags) {
  float value = 0.0f;
  if ((flags & kRendererPrePass) != 0) value += kFlagDepthValue;
  if ((flags & kRendererOcclusionA) != 0) value += kFlagOcclusionValue;
  return value / kByteScale;
}

// --- DepthPrepassRenderObj ---------------------------------------------------------------

DepthPrepassRenderObj::DepthPrepassRenderObj(Kind kind, Renderer* renderer, CascadeParameters* parameters,
                                             RenderParameter* frame, float flag_value, int32_t fade_index)
    : kind_(kind),
      renderer_(renderer),
      parameters_(parameters),
      frame_(frame),
      flag_value_(flag_value),
      fade_index_(fade_index) {
  // Render reports the key, order and flags of this token when the draw fails.
  if (renderer != nullptr) SetCommandToken(renderer->GetCommandToken());
}

DepthPrepassRenderObj::~DepthPrepassRenderObj() = default;

// The context is optional. Without it, draws use a default fade record, no environment buffer and
// no default colour adjustment.
void DepthPrepassRenderObj::SetFrameContext(PipelineContext* context) { context_ = context; }

// Draws one renderer into the pre-pass target. The technique is put into the parameter first,
// because IsReady and BindParameters work from it; the pipeline blocks follow, and the command
// goes out last. If the renderer is not ready or cannot bind, it is left out of this pass.
void DepthPrepassRenderObj::Render(RenderDrawParameter* parameter) {
  Renderer* renderer = renderer_.Get();
  if (renderer == nullptr || parameter == nullptr || frame_ == nullptr) return;
  // Without a pre-pass variant the renderer leaves no depth.
  SelectedPassVariant variant;
  if (!LitSelectPassVariant(renderer, parameter, kPassPreZ, &variant)) return;
  RenderSystem* render_system = parameter->render_system;
  RenderManager* manager = variant.manager;
  RenderCommand* command = variant.command;
  const uint64_t key = variant.key;
  RenderStateDescr& descr = renderer->GetStateDescr();
  if (descr.Update(manager, command)) {
    ShaderParameterSet* set = command->GetShaderParameterSet();
    parameter->technique_set = 1;
    parameter->technique = set->technique;
    frame_->pass_kind = RenderParameter::kPassNormal;
    if (renderer->IsReady(parameter) && renderer->BindParameters(parameter)) {
      // Without a technique or pass the program stays null and the blocks below are skipped, but
      // the command is still issued.
      TechniquePass* pass = set->technique != nullptr ? set->technique->GetPass(0) : nullptr;
      ShaderProgram* program = pass != nullptr ? pass->GetProgram() : nullptr;
      // Identity stands in when the renderer has no render state record.
      Matrix4x4f world = Matrix4x4f::Identity();
      if (maco::MaterialParam* record = renderer->GetOrCreateRenderState()) {
        memcpy(world.m, record->world_matrix, sizeof world.m);
      }
      if (program != nullptr && kind_ == kFakeLit) {
        const ViewportBlockData& viewport = frame_->GetViewportData();
        // The camera members as the fake-lit stages declare them (and the
        // light pass binds them): projection, inverse projection, view and
        // camera-to-world, from the frame's view-projection block. A program
        // with the distance fade reads the renderer's entry after the camera
        // members (the vertex stage its three vectors, the pixel stage its
        // flag and fourth vector); the flag value follows.
        const VPMatrixBlockData& vp = frame_->GetVPMatrixData();
        // The program's own feature mask decides, not the renderer's settings. Values are written
        // one after another, so fade data for a program that does not declare it would shift the
        // values after it.
        const bool fade = (program->GetPipelineFeatureMask() & kLitFeatureFadeAway) != 0;
        const DistanceFadeRecord default_fade;
        const DistanceFadeRecord& entry =
            context_ != nullptr ? context_->GetDistanceFadeList()->Get(fade_index_) : default_fade;
        // Each stage has its own table and starts a new writer. The flag value belongs to the
        // pixel stage alone and comes last there.
        for (int32_t stage = kVertexStage; stage <= kPixelStage; ++stage) {
          PipelineTableWriter w(LitPipelineTable(program, stage));
          LitWriteFakeLitCamera(&w, vp, viewport, world.m);
          if (fade && stage == kVertexStage) LitWriteFadeVertex(&w, entry);
          if (fade && stage == kPixelStage) LitWriteFadePixel(&w, entry);
          if (stage == kPixelStage) w.Float(flag_value_);
        }
      } else if (program != nullptr && kind_ == kFull && parameters_ != nullptr) {
        // Upload goes before the block buffers are bound, so that the draw reads this pass's
        // camera values.
        parameters_->Upload(frame_);
        CascadeBlocks* blocks = parameters_->GetBlocks();
        const bool fade = (program->GetPipelineFeatureMask() & kLitFeatureFadeAway) != 0;
        const DistanceFadeRecord default_fade;
        const DistanceFadeRecord& entry =
            context_ != nullptr ? context_->GetDistanceFadeList()->Get(fade_index_) : default_fade;
        // The vertex order is view-projection, viewport, depth map, world matrix, then the
        // optional fade vectors. It has no environment block, unlike the pixel stage below.
        PipelineTableWriter v(LitPipelineTable(program, kVertexStage));
        v.Block(blocks->VPMatrix().GetBuffer());
        v.Block(blocks->Viewport().GetBuffer());
        v.Block(blocks->DepthMap().GetBuffer());
        v.Mat4(world.m);
        if (fade) LitWriteFadeVertex(&v, entry);
        // The pixel stage reads the environment block after the camera
        // blocks; the Phong-lit group has neither the colour adjustment nor
        // the material values after its world matrix.
        const bool phong = (key & kLightingPhong) != 0;
        PipelineTableWriter s(LitPipelineTable(program, kPixelStage));
        s.Block(blocks->VPMatrix().GetBuffer());
        s.Block(blocks->Viewport().GetBuffer());
        s.Block(context_ != nullptr ? LitEnvironmentBuffer(renderer, context_.Get()) : nullptr);
        if (!phong) {
          // The cast gives null both for a missing object and for one of another type; the
          // context's default is then used in either case.
          ColorAdjustmentParam* adjustment = dynamic_cast<ColorAdjustmentParam*>(renderer->GetColorAdjustmentObject());
          if (adjustment == nullptr && context_ != nullptr) adjustment = context_->GetDefaultColorAdjustment();
          s.Block(adjustment != nullptr ? adjustment->GetBuffer() : nullptr);
        }
        s.Mat4(world.m);
        if (!phong) {
          maco::MaterialParam* record = renderer->GetOrCreateRenderState();
          // Zeros keep the place of the material vector, so the fade and flag values after it do
          // not move.
          const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
          s.Vec4(record != nullptr ? record->light_material : none);
        }
        if (fade) LitWriteFadePixel(&s, entry);
        s.Float(flag_value_);
      }
      // Reached by all three kinds; a plain draw gets here with only what BindParameters set. An
      // error is logged and the frame goes on.
      const GPUOperateResult code = render_system->Render(command);
      if (code != 0) {
        const CommandToken& token = GetCommandToken();
        VITREL_LOGI(kLogTagCore, "DepthPrepassRenderObj render error code:%d id:%llu,tag:%llu,flag:%llu", code,
                    static_cast<unsigned long long>(token.key), static_cast<unsigned long long>(token.order),
                    static_cast<unsigned long long>(token.flags));
      }
    }
  }
  // Also runs when the update, the readiness check or the binding failed, so the renderer does not
  // keep another technique id. Run reads this id to tell fake-lit renderers from fully lit ones.
  if (variant.wanted != key) descr.SetTechniqueId(key);
}

// --- DepthNormalStage ------------------------------------------------------------------------

DepthNormalStage::DepthNormalStage() : blocks_(MakeSmart<CascadeBlocks>()) { SetNode(MakeSmart<DepthNormalNode>()); }

DepthNormalStage::~DepthNormalStage() = default;

// Queues the whole pre-pass for one frame. Without a camera it submits nothing, not even the
// clear. Without a depth target it begins and ends no target of its own but still submits the
// viewport, clear, markers and draws.
void DepthNormalStage::Run() {
  PipelineContext* context = GetContext();
  Camera* camera = context != nullptr ? context->GetCamera() : nullptr;
  if (camera == nullptr) return;
  RenderFrameBuffer* frame_buffer = targets_ != nullptr ? targets_->GetFrameBuffer() : nullptr;
  RenderTexture* depth = targets_ != nullptr ? targets_->GetColor(0) : nullptr;
  RenderTexture* normal = targets_ != nullptr ? targets_->GetColor(1) : nullptr;
  const Viewport viewport = targets_ != nullptr ? targets_->GetViewport() : Viewport();
  if (depth != nullptr) {
    AttachmentSet set;
    set.Set(0, depth, 0);
    if (normal != nullptr) set.Set(1, normal, 0);
    // Depth and stencil come from the same target record as the colour textures; the normal
    // texture is attached only if present.
    set.Set(kAttachDepth, targets_->GetColor(kAttachDepth), 0);
    set.Set(kAttachStencil, targets_->GetColor(kAttachStencil), 0);
    SubmitBeginTarget(frame_buffer, set, kDepthNormalPassTag, 1);
  }
  SubmitPooled(viewports_, viewport);
  // Set only when no target was begun above and clear_flag_ asks for it.
  const uint8_t quad = depth == nullptr && clear_flag_ != 0 ? 1 : 0;
  if (normal != nullptr) {
    // Empty pixels carry the map plane's normal (view space).
    camera->UpdateMatrices();
    Vector4f up;
    // The zero w leaves the camera's translation out, so only the direction is turned into view
    // space. The clear entry then maps -1..1 to 0..1: with an identity view (0, 0, 1) becomes
    // (0.5, 0.5, 1).
    Matrix4x4f::MultiplyVector4f(up, camera->GetViewMatrix(), Vector4f{0.0f, 0.0f, 1.0f, 0.0f});
    const ClearEntry entries[2] = {
        {0, {kFarDepth[0], kFarDepth[1], kFarDepth[2], kFarDepth[3]}},
        {1, {up.x * 0.5f + 0.5f, up.y * 0.5f + 0.5f, up.z * 0.5f + 0.5f, 1.0f}},
    };
    SubmitPooled(clears_, kPrepassClearMask, entries, 2, 0, quad, 1.0f);
  } else {
    SubmitPooled(clears_, kPrepassClearMask, Vector4f{kFarDepth[0], kFarDepth[1], kFarDepth[2], kFarDepth[3]}, 0, quad,
                 1.0f);
  }
  // The cast relies on the constructor having installed a DepthNormalNode; a node of another type
  // must not replace it.
  auto* node = static_cast<DepthNormalNode*>(GetStageNode());
  // Comes after the clear, so that what the before callbacks draw is not wiped.
  SubmitPooled(markers_, node, 0);
  // Needed here as well, because the update above runs only when there is a normal target.
  camera->UpdateMatrices();
  // One parameter object, sized to the viewport, serves all draws of this pass.
  SmartPtr<CascadeParameters> parameters =
      parameters_.Make(blocks_.Get(), static_cast<uint16_t>(viewport.width), static_cast<uint16_t>(viewport.height),
                       camera->GetViewMatrix(), camera->GetProjectionMatrix(), -0.0f, -0.0f);
  RenderParameter* frame = context->GetRenderParameter();
  // A renderer's occlusion switch marks its depth for the occlusion stage
  // only in frames that run that stage; in others it stays as without it.
  const bool occlusion = (*context->GetFeatureWord() & kPipelineFeatureOcclusion) != 0;
  if (RefQueue<Renderer>* list = context->GetRendererList(1)) {
    // The list stays locked until every item has been visited, so the loop must not return early
    // without unlocking.
    list->Lock();
    for (const SmartPtr<Renderer>& held : list->Items()) {
      Renderer* renderer = held.Get();
      // The bit is masked before the tests below. A renderer whose only reason to be here is
      // occlusion is therefore skipped in frames without that stage, and others do not get the 64
      // mark.
      const uint32_t flags = occlusion ? renderer->GetFlagWord() : renderer->GetFlagWord() & ~kRendererOcclusionA;
      // This flag wins over every reason to draw listed in the next test.
      if ((flags & kRendererNoPrePass) != 0) continue;
      if ((flags & (kRendererPrePass | kRendererReceivesShadow | kRendererOcclusionA)) == 0) continue;
      RendererPipelineState* state = PipelineStateOf(renderer);
      // Culling counts only while the pipeline state is enabled; a renderer without a state is
      // drawn.
      if (state != nullptr && state->enabled != 0 && state->culled != 0) continue;
      DepthPrepassRenderObj::Kind kind = DepthPrepassRenderObj::kPlain;
      if ((flags & kRendererLit) != 0) {
        // Lit renderers split by the fake-lighting bit of their current technique id, because the
        // two groups expect different block layouts. Unlit ones stay plain and get no pipeline
        // blocks.
        kind = (renderer->GetStateDescr().GetTechniqueId() & kLightingFake) != 0 ? DepthPrepassRenderObj::kFakeLit
                                                                                 : DepthPrepassRenderObj::kFull;
      }
      // This index selects the renderer's entry in the context's distance fade list; without a
      // state it is entry 0.
      const int32_t fade = state != nullptr ? state->fog_index : 0;
      SmartPtr<DepthPrepassRenderObj> draw =
          prepasses_.Make(kind, renderer, parameters.Get(), frame, DepthNormalFlagValue(flags), fade);
      // The context has to be set before the draw is handed over, since the pointer is moved away
      // on the next line.
      draw->SetFrameContext(context);
      SubmitCreated(std::move(draw));
    }
    list->Unlock();
  }
  // Goes before the end of the target, so that the after callbacks still draw into it.
  SubmitPooled(markers_, node, 1);
  // Uses the same condition and pass tag as the begin above, so that the two stay paired.
  if (depth != nullptr) SubmitPooled(end_targets_, frame_buffer, kDepthNormalPassTag);
}

}  // namespace vitrel
