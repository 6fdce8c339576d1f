/*
 * Draws the screen-space fog texture from the scene depth, the frame's fog block, the main light
 * and the camera. Run queues the target, viewport, clear, draw and end in that order, and
 * FogRenderObj::Render later does the drawing on the render thread. The clear stands on its own,
 * so a draw that gives up early leaves a bound fog texture at the no-fog value. Without a context
 * or a depth texture Run queues nothing.
 */
#include "render/pipeline/stages/fog_stage.h"

#include <string.h>

#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/technique.h"

namespace vitrel {

namespace {

// Fog clears to no fog: black, fully transmitting.
const Vector4f kNoFog{0.0f, 0.0f, 0.0f, 1.0f};
constexpr int32_t kColorClearMask = 1;

}  // namespace

FogRenderObj::FogRenderObj(RenderTexture* scene_depth, FogParameters* fog, const float light[4])
    : scene_depth_(scene_depth), fog_(fog) {
  // The light is copied now because Run passes a local array. The fog parameters are held by
  // reference instead, and their buffer is fetched only when the object draws.
  memcpy(light_, light, sizeof light_);
}

FogRenderObj::~FogRenderObj() = default;

void FogRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr || scene_depth_ == nullptr || fog_ == nullptr) return;
  // The depth texture may not have a GPU side yet, so it is created before GetTexture is asked for
  // it.
  if (!scene_depth_->EnsureCreated(render_system)) return;
  Texture* depth = scene_depth_->GetTexture();
  RenderManager* manager = render_system->GetRenderManager();
  if (depth == nullptr || manager == nullptr) return;
  Technique* technique = manager->FindTechnique(builtin::TECH_PRE_FOG);
  TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  ShaderProgram* program = pass != nullptr ? pass->GetProgram() : nullptr;
  // A missing technique, pass or program ends up as a null program, so this one test covers the
  // whole chain.
  if (program == nullptr) return;
  const SmartPtr<RenderCommand> command = SmartPtr<RenderCommand>::Adopt(render_system->CreateRenderObject());
  if (command == nullptr) return;
  ShaderParameterSet* set = command->GetShaderParameterSet();
  set->technique = technique;
  set->blend = manager->GetBlendStateByIndex(0);
  set->depth_stencil = manager->GetDepthStencilStateByIndex(0);
  set->rasterizer = manager->GetRasterizerStateByIndex(0);
  command->SetMode(RenderCommand::kModeTechnique);

  // Both matrices stay the identity when the parameter has no camera.
  Matrix4x4f inverse_projection = Matrix4x4f::Identity();
  Matrix4x4f camera_matrix = Matrix4x4f::Identity();
  Camera* camera = static_cast<RenderParameter*>(parameter)->camera;
  if (camera != nullptr) {
    camera->UpdateMatrices();
    inverse_projection = camera->GetInvProjectionMatrix();
    // The view matrix takes world space to camera space, so its inverse takes a position rebuilt
    // with the inverse projection on into world space.
    camera_matrix = Matrix4x4f::Inverse(camera->GetViewMatrix());
  }
  // The technique's own pixel-stage block.
  PipelineTableWriter s(pass->GetStageParameter(kPixelStage));
  // The writer fills the block in sequence, so the order of fog block, light, inverse projection
  // and camera matrix has to match the shader.
  s.Block(fog_->GetBuffer());
  s.Vec4(light_);
  s.Mat4(inverse_projection.m);
  s.Mat4(camera_matrix.m);

  RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  geometry->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
  geometry->SetPartTextures(&depth, 1, 0);
  render_system->Render(command.Get());
}

FogStage::FogStage() = default;

FogStage::~FogStage() = default;

void FogStage::Run() {
  PipelineContext* context = GetContext();
  RenderTexture* depth = scene_depth_ != nullptr ? scene_depth_->Get() : nullptr;
  if (context == nullptr || depth == nullptr) return;
  // Without a target record the frame buffer is null, the attachment set stays empty and a default
  // viewport is queued.
  RenderFrameBuffer* frame_buffer = targets_ != nullptr ? targets_->GetFrameBuffer() : nullptr;
  RenderTexture* fog = targets_ != nullptr ? targets_->GetColor(0) : nullptr;
  AttachmentSet set;
  if (fog != nullptr) set.Set(0, fog, 0);
  SubmitBeginTarget(frame_buffer, set, kFogPassTag, 0);
  SubmitPooled(viewports_, targets_ != nullptr ? targets_->GetViewport() : Viewport());
  SubmitPooled(clears_, kColorClearMask, kNoFog, 0, 0, 1.0f);
  // Starts at zero so that the vector is defined even if no direction gets written.
  float light[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  context->GetDirectionalLights()->GetMainDirection(light);
  SubmitPooled(fogs_, depth, context->GetFogParameters(), light);
  SubmitPooled(end_targets_, frame_buffer, kFogPassTag);
}

}  // namespace vitrel
