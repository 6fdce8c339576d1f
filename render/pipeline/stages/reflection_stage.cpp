/*
 * Draws selected renderers a second time, mirrored across a plane, into a texture held by the
 * frame context. On the logic thread, Run obtains that texture, opens a target and passes the
 * renderers of list 1 to ReflectRenderer, which filters them and submits light-pass wrappers
 * carrying the mirror matrix. With a blur mode set, the wrappers draw into an intermediate texture
 * and a second target pass blurs it into the published one. The submission order matters: begin,
 * viewport, clear, draws, end, then blur. Run queues nothing until a settings record is linked.
 */
#include "render/pipeline/stages/reflection_stage.h"

#include <math.h>
#include <string.h>

#include "render/framework/render_queue.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/screen_pass.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

// The reflection target clears colour, depth and stencil; the blur target
// colour only.
constexpr int32_t kReflectionClearMask = 7;
constexpr int32_t kReflectionBlurClearMask = 1;
const Vector4f kReflectionClearColor{0.0f, 0.0f, 0.0f, 0.0f};
constexpr uint32_t kIntermediateTextureUsage = 4;
// Strength is given in percent.
constexpr float kReflectionPercent = 0.01f;

// Distance from the camera's eye to the bounding sphere of `renderer`
// (negative inside it); 0 without a camera or with an empty box.
double ReflectionViewDistance(const Camera* camera, const Renderer* renderer) {
  // The early results are 0, which passes the caller's distance test for any positive limit, so a
  // renderer without usable bounds is kept rather than dropped.
  if (camera == nullptr) return 0.0;
  const AABBox3d& box = renderer->GetBoundingBox();
  if (box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z) return 0.0;
  const Vector3d origin = camera->GetOrigin();
  const Vector3f& eye = camera->GetEyePosition();
  // The eye position is relative to the camera's origin, so the two are added before comparing
  // with the box.
  const Vector3d eye_world(origin.x + eye.x, origin.y + eye.y, origin.z + eye.z);
  const Vector3d centre((box.minimum.x + box.maximum.x) * 0.5, (box.minimum.y + box.maximum.y) * 0.5,
                        (box.minimum.z + box.maximum.z) * 0.5);
  const Vector3d half((box.maximum.x - box.minimum.x) * 0.5, (box.maximum.y - box.minimum.y) * 0.5,
                      (box.maximum.z - box.minimum.z) * 0.5);
  const Vector3d d = centre - eye_world;
  // Half the box diagonal serves as the sphere's radius. A box from -1 to 1 on each axis has
  // radius 1.73, so an eye 10 units from its centre gives about 8.27.
  return sqrt(Vector3d::Dot(d, d)) - sqrt(Vector3d::Dot(half, half));
}

}  // namespace

// The normal must have unit length, or the result also scales. For the plane (0, 1, 0, -2), that
// is y = 2, the y factor is -1 and the y translation 4, so a point at y = 5 lands at -5 + 4 = -1,
// as far below the plane as it was above.
Matrix4x4f ReflectionMatrix(const float plane[4]) {
  const float x = plane[0];
  const float y = plane[1];
  const float z = plane[2];
  const float d = plane[3];
  Matrix4x4f m = Matrix4x4f::Identity();
  const float values[16] = {1.0f - 2.0f * x * x, -2.0f * x * y,       -2.0f * x * z,       0.0f,
                            -2.0f * x * y,       1.0f - 2.0f * y * y, -2.0f * y * z,       0.0f,
                            -2.0f * x * z,       -2.0f * y * z,       1.0f - 2.0f * z * z, 0.0f,
                            -2.0f * x * d,       -2.0f * y * d,       -2.0f * z * d,       1.0f};
  memcpy(m.m, values, sizeof values);
  return m;
}

// --- blur ---------------------------------------------------------------------------

ReflectionBlurRenderObj::ReflectionBlurRenderObj(RenderTexture* source, int32_t blur_mode, float radius,
                                                 const float fade[4])
    : source_(source), blur_mode_(blur_mode), radius_(radius) {
  // The values are copied because the object draws later, when the settings behind the pointer may
  // have changed.
  memcpy(fade_, fade, sizeof fade_);
}

ReflectionBlurRenderObj::~ReflectionBlurRenderObj() = default;

// Expects the destination to be open already, and sizes the viewport from the source, so both
// textures must have the same dimensions.
void ReflectionBlurRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr || source_ == nullptr || !source_->EnsureCreated(render_system)) return;
  Texture* const textures[1] = {source_->GetTexture()};
  if (textures[0] == nullptr) return;
  const float width = source_->GetWidth();
  const float height = source_->GetHeight();
  Viewport viewport;
  viewport.width = static_cast<int16_t>(width);
  viewport.height = static_cast<int16_t>(height);
  render_system->SetViewport(viewport);
  // Rendered on the spot, not queued, so the clear comes before the quad. If Begin then fails, the
  // target is left cleared.
  ClearRenderObj clear(kReflectionBlurClearMask, kReflectionClearColor, 0, 0, 1.0f);
  clear.Render(parameter);
  const bool gauss = blur_mode_ == kReflectionBlurGauss;
  ScreenPass pass;
  if (!pass.Begin(render_system, gauss ? builtin::TECH_BLUR_GAUSS : builtin::TECH_BLUR_HIGH_FADING)) return;
  PipelineTableWriter s(pass.PixelTable());
  // The radius is in texels and becomes a texture-coordinate step: 2 texels in a 1024 wide source
  // give about 0.00195. The fading technique takes one more vector, and the write order has to
  // match the shader's table.
  const float step[4] = {radius_ / width, radius_ / height, 0.0f, 0.0f};
  s.Vec4(step);
  if (!gauss) s.Vec4(fade_);
  pass.Draw(textures, 1);
}

// --- stage --------------------------------------------------------------------------

ReflectionStage::ReflectionStage() : LightPassStage(kStageReflection) {}

ReflectionStage::~ReflectionStage() = default;

// Empties the record in the shared frame context too, so the lit passes are not left with a
// reflection that is no longer drawn.
void ReflectionStage::OnDisable() {
  if (PipelineContext* context = GetFrameContext()) context->GetReflectionRecord().Clear();
  intermediate_.Reset();
}

void ReflectionStage::Run() {
  PipelineContext* context = GetFrameContext();
  if (context == nullptr || settings_ == nullptr) return;
  const ReflectionSettings& s = *settings_;
  const Viewport v = viewport_ != nullptr ? *viewport_ : Viewport();
  const uint16_t width = static_cast<uint16_t>(v.width);
  const uint16_t height = static_cast<uint16_t>(v.height);

  // 1, 2. The reflection texture, and the intermediate one when blurring.
  ReflectionRecord& record = context->GetReflectionRecord();
  SmartPtr<RenderTexture>* slot = record.Publish(s.plane);
  RenderTexture* held = slot->Get();
  // A missing texture or a size change clears the whole record, not just this plane's entry. The
  // slot is then taken again from Create, as the earlier pointer predates the Clear.
  if (held == nullptr || held->GetWidth() != width || held->GetHeight() != height) {
    record.Clear();
    slot = record.Create(s.plane, width, height);
  }
  RenderTexture* reflection = slot->Get();
  RenderTexture* target = reflection;
  if (s.blur_mode != kReflectionBlurNone) {
    // Kept between frames and remade on a size change. Blur objects already queued hold their own
    // reference, so replacing or resetting it here does not pull the texture from under them.
    if (intermediate_ == nullptr || intermediate_->GetWidth() != width || intermediate_->GetHeight() != height) {
      intermediate_ = MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, width, height, SamplerDesc(), false,
                                               kIntermediateTextureUsage);
    }
    target = intermediate_.Get();
  } else {
    intermediate_.Reset();
  }

  // 3. Target, viewport and clear.
  RenderFrameBuffer* frame_buffer = frame_buffer_ != nullptr ? frame_buffer_->Get() : nullptr;
  AttachmentSet set;
  set.Set(0, target, 0);
  SubmitBeginTarget(frame_buffer, set, kReflectionPassTag, 1);
  SubmitPooled(viewports_, v);
  SubmitPooled(clears_, kReflectionClearMask, kReflectionClearColor, 0, 0, 1.0f);

  // 4-9. The mirrored renderers.
  const Matrix4x4f matrix = ReflectionMatrix(s.plane);
  if (RefQueue<Renderer>* list = context->GetRendererList(1)) {
    // The list stays locked for the whole walk, so nothing in the loop may return early and skip
    // the Unlock.
    list->Lock();
    for (const SmartPtr<Renderer>& renderer : list->Items()) ReflectRenderer(renderer.Get(), s, matrix);
    list->Unlock();
  }
  // The intermediate target has to be closed here, before the blur samples it.
  SubmitPooled(end_targets_, frame_buffer, kReflectionPassTag);

  // 11. Blur into the reflection texture.
  if (s.blur_mode != kReflectionBlurNone) {
    AttachmentSet blur_set;
    blur_set.Set(0, reflection, 0);
    SubmitBeginTarget(frame_buffer, blur_set, kReflectionPassTag, 1);
    SubmitCreated(
        MakeSmart<ReflectionBlurRenderObj>(intermediate_.Get(), s.blur_mode, s.blur_radius, s.fade_parameters));
    SubmitPooled(end_targets_, frame_buffer, kReflectionPassTag);
  }
}

// Applies the cheap flag tests first, then state, technique and distance. Run has already checked
// the context for null, so it is used here without a test.
void ReflectionStage::ReflectRenderer(Renderer* renderer, const ReflectionSettings& s, const Matrix4x4f& matrix) {
  if (renderer == nullptr) return;
  const uint32_t flags = renderer->GetFlagWord();
  if ((flags & kRendererInReflection) == 0 || (flags & kRendererLit) == 0) return;
  if ((flags & kRendererDepthNormalInputs) != 0) return;
  // Stands in for a renderer without a pipeline state. It is declared at this scope because the
  // reference below may refer to it until the end of the method.
  RendererPipelineState defaults;
  const RendererPipelineState* held = PipelineStateOf(renderer);
  const RendererPipelineState& state = held != nullptr ? *held : defaults;
  if (state.enabled != 0 && state.culled != 0) return;
  const uint64_t key = renderer->GetStateDescr().GetTechniqueId();
  if ((key & kLightingFake) != 0) return;
  PipelineContext* context = GetFrameContext();
  // A state that is not enabled skips both the cull test above and this distance limit.
  if (state.enabled != 0 && fabs(ReflectionViewDistance(context->GetCamera(), renderer)) >= s.distance) return;

  const bool phong = (key & kLightingPhong) != 0;
  SmartPtr<LitWrapperBase> made;
  // The technique key picks the pool, and the casts further down rely on the same phong flag.
  // Changing one choice without the other would cast to the wrong wrapper type.
  if (phong) {
    made = phong_pool_.Make(allocators_[kLightPassPhong]->MarkUsed());
  } else {
    made = full_pool_.Make(allocators_[kLightPassFull]->MarkUsed());
  }
  LitWrapperBase* w = made.Get();
  BeginWrapper(w, renderer, state, context);
  LightPassReflection& r = w->Reflection();
  r.mode = kReflectionModeGenerate;
  // A negative per-renderer height selects the stage's range. Zero counts as a real value and
  // overrides it.
  r.height_range = state.reflection_height >= 0.0f ? state.reflection_height : s.height_range;
  r.fade = s.strength * kReflectionPercent;
  r.plane_height = s.plane[3];
  if (phong) r.exponent = s.exponent;
  w->reflection_matrix = matrix;
  w->SetFadeIndex(-1);

  // Unlit takes precedence: it selects its own pass, ignores the per-vertex choice and gathers no
  // lights.
  const bool unlit = (flags & kRendererUnlitPass) != 0;
  const bool per_vertex = s.per_vertex != 0 || (state.lighting & kRendererForcesPerVertex) != 0;
  if (unlit) {
    w->SetPassSelector(kPassLightUnlit);
  } else {
    if (per_vertex) w->SetPassSelector(kPassLightVS);
    // The mirrored image is lit by the directional lights alone.
    if (phong) {
      GatherLights(context->GetFrameDirectionalLights(), static_cast<PhongLightPassRenderObj*>(w), renderer, true,
                   false);
    } else {
      GatherLights(context->GetFrameDirectionalLights(), static_cast<LightPassRenderObj*>(w), renderer, true, false);
    }
  }
  // The mirror reverses the winding; the reflection is drawn opaque.
  w->override_rasterizer = 1;
  w->override_blend = 1;
  // Ownership moves to the queue here, so every field must be set through the raw pointer before
  // this call.
  SubmitCreated(std::move(made));
}

}  // namespace vitrel
