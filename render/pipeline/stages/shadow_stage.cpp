#include "render/pipeline/stages/shadow_stage.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/renderer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/technique.h"

namespace vitrel {

const float kShadowAtlasTwo[2][4] = {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 1.0f, 1.0f}};
const float kShadowAtlasFour[4][4] = {
    {0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f}};

namespace {

constexpr float kShadowFactorEpsilon = 1e-8f;
constexpr float kUpEpsilon = 1e-8f;
// Cascades beyond the first grow their sphere by this much.
constexpr float kCascadeRadiusGrowth = 1.01f;
// Fit mode 2 keeps near and far at least this far apart (and near above it).
constexpr float kFitBoxMinimum = 0.1f;
// Shadow caster renderer flags: lit and casting.
constexpr uint32_t kCasterFlags = 0x2 | 0x100;
// Clear mask of the atlas: depth and stencil.
constexpr int32_t kAtlasClearMask = 6;
// Depth-stencil preset of a caster draw: depth test and write, less or
// equal. A renderer's own state may leave depth off (flat map content draws
// in order), and without depth writes a caster leaves the atlas cleared.
constexpr uint32_t kCasterDepthStencilPreset = 7;

Vector3d ToDouble(const Vector3f& v) { return Vector3d{v.x, v.y, v.z}; }

// Look-at (`left_handed`: forward = target - eye) in double precision:
// rows S, U, F and translation (-S.eye, -U.eye, -F.eye).
struct LightBasis {
  Vector3d s, u, f;
};

LightBasis MakeBasis(const Vector3d& forward_direction, const Vector3d& up, bool left_handed) {
  LightBasis b;
  b.f = left_handed ? forward_direction : forward_direction * -1.0;
  Vector3d::Normalize(b.f);
  b.s = Vector3d::Cross(up, b.f);
  Vector3d::Normalize(b.s);
  b.u = Vector3d::Cross(b.f, b.s);
  return b;
}

// Orthographic projection with depth mapped to [0, 1]; `left_handed`: the
// camera looks along +z of its view space, else along -z.
Matrix4x4f Orthographic(float l, float r, float b, float t, float n, float f, bool left_handed) {
  Matrix4x4f m = Matrix4x4f::Identity();
  m.m[0] = 2.0f / (r - l);
  m.m[5] = 2.0f / (t - b);
  m.m[10] = (left_handed ? 1.0f : -1.0f) / (f - n);
  m.m[12] = -(r + l) / (r - l);
  m.m[13] = -(t + b) / (t - b);
  m.m[14] = -n / (f - n);
  return m;
}

// The six planes of a view-projection (a, b, c, d with the inside where
// a x + b y + c z + d >= 0).
void FrustumPlanes(const Matrix4x4f& vp, double planes[6][4]) {
  auto row = [&vp](int r, int c) { return static_cast<double>(vp.m[c * 4 + r]); };
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 4; ++c) {
      planes[i * 2][c] = row(3, c) + row(i, c);
      planes[i * 2 + 1][c] = row(3, c) - row(i, c);
    }
  }
  for (int p = 0; p < 6; ++p) {
    const double len = sqrt(planes[p][0] * planes[p][0] + planes[p][1] * planes[p][1] + planes[p][2] * planes[p][2]);
    if (len > 0.0) {
      for (double& v : planes[p]) v /= len;
    }
  }
}

// True when the box lies wholly outside one of the planes (tested in
// order; the first plane it straddles ends the test).
bool BoxOutside(const double planes[6][4], const double mn[3], const double mx[3]) {
  for (int p = 0; p < 6; ++p) {
    const double* q = planes[p];
    // The corner farthest along the plane's normal.
    const double x = q[0] >= 0.0 ? mx[0] : mn[0];
    const double y = q[1] >= 0.0 ? mx[1] : mn[1];
    const double z = q[2] >= 0.0 ? mx[2] : mn[2];
    if (q[0] * x + q[1] * y + q[2] * z + q[3] < 0.0) return true;
    const double nx = q[0] >= 0.0 ? mn[0] : mx[0];
    const double ny = q[1] >= 0.0 ? mn[1] : mx[1];
    const double nz = q[2] >= 0.0 ? mn[2] : mx[2];
    if (q[0] * nx + q[1] * ny + q[2] * nz + q[3] < 0.0) return false;  // straddles
  }
  return false;
}

Vector3f Lerp(const float a[3], const float b[3], float t) {
  return Vector3f{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

}  // namespace

// --- CascadeBlocks --------------------------------------------------------------------

CascadeBlocks::CascadeBlocks()
    : vp_(MakeVPMatrixBlockDesc()), depth_(MakeDepthMapBlockDesc()), viewport_(MakeViewportBlockDesc()) {}

CascadeBlocks::~CascadeBlocks() = default;

// --- CascadeParameters ------------------------------------------------------------------

CascadeParameters::CascadeParameters(CascadeBlocks* blocks, uint16_t width, uint16_t height, const Matrix4x4f& view,
                                     const Matrix4x4f& projection, float depth_bias, float normal_bias)
    : blocks_(blocks), width_(width), height_(height) {
  SetView(view);
  SetProjection(projection);
  depth_values_[0] = -depth_bias;
  depth_values_[1] = -normal_bias;
}

CascadeParameters::~CascadeParameters() = default;

void CascadeParameters::SetView(const Matrix4x4f& view) {
  view_ = view;
  inverse_view_ = Matrix4x4f::Inverse(view);
  matrices_dirty_ = 1;
}

void CascadeParameters::SetProjection(const Matrix4x4f& projection) {
  projection_ = projection;
  inverse_projection_ = Matrix4x4f::Inverse(projection);
  matrices_dirty_ = 1;
}

void CascadeParameters::Upload(RenderParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr || blocks_ == nullptr) return;
  if (matrices_dirty_ != 0) {
    VPMatrixBlockData data;
    memcpy(data.projection_matrix, projection_.m, sizeof data.projection_matrix);
    memcpy(data.inv_projection_matrix, inverse_projection_.m, sizeof data.inv_projection_matrix);
    memcpy(data.camera_inverse_matrix, view_.m, sizeof data.camera_inverse_matrix);
    memcpy(data.camera_matrix, inverse_view_.m, sizeof data.camera_matrix);
    BlockHolder& block = blocks_->VPMatrix();
    memcpy(block.GetData(), &data, std::min(sizeof data, block.GetDataSize()));
    block.Update(render_system);
    matrices_dirty_ = 0;
  }
  if (bias_dirty_ != 0) {
    BlockHolder& block = blocks_->DepthMap();
    memcpy(block.GetData(), depth_values_, std::min(sizeof depth_values_, block.GetDataSize()));
    block.Update(render_system);
    bias_dirty_ = 0;
  }
  if (viewport_dirty_ != 0) {
    ViewportBlockData data;
    data.viewport_size[0] = width_;
    data.viewport_size[1] = height_;
    data.screen_pixel_size[0] = width_ > 0 ? 1.0f / width_ : 0.0f;
    data.screen_pixel_size[1] = height_ > 0 ? 1.0f / height_ : 0.0f;
    // Seconds since the pipeline started, wrapped, as in the frame's own
    // viewport block.
    data.time = parameter->GetViewportData().time;
    data.opaque_prepass_threshold = 0.0f;
    BlockHolder& block = blocks_->Viewport();
    memcpy(block.GetData(), &data, std::min(sizeof data, block.GetDataSize()));
    block.Update(render_system);
    viewport_dirty_ = 0;
  }
}

// --- ShadowCasterRenderObj ----------------------------------------------------------------

ShadowCasterRenderObj::ShadowCasterRenderObj(Renderer* renderer, CascadeParameters* parameters, RenderParameter* frame,
                                             uint32_t pass_selector, int32_t stage_id)
    : renderer_(renderer), parameters_(parameters), frame_(frame), pass_selector_(pass_selector), stage_id_(stage_id) {
  if (renderer != nullptr) SetCommandToken(renderer->GetCommandToken());
}

ShadowCasterRenderObj::~ShadowCasterRenderObj() = default;

void ShadowCasterRenderObj::Render(RenderDrawParameter* parameter) {
  Renderer* renderer = renderer_.Get();
  if (renderer == nullptr || parameter == nullptr || frame_ == nullptr) return;
  // A renderer without the variant casts nothing.
  SelectedPassVariant variant;
  if (!LitSelectPassVariant(renderer, parameter, pass_selector_, &variant)) return;
  RenderSystem* render_system = parameter->render_system;
  RenderManager* manager = variant.manager;
  RenderCommand* command = variant.command;
  const uint64_t key = variant.key;
  RenderStateDescr& descr = renderer->GetStateDescr();
  const bool updated = descr.Update(manager, command);
  if (!updated) {
    descr.SetTechniqueId(key);
    return;
  }
  ShaderParameterSet* set = command->GetShaderParameterSet();
  parameter->technique_set = 1;
  parameter->technique = set->technique;
  frame_->pass_kind = stage_id_ == kStageShadow || stage_id_ == kStageReflection
                          ? RenderParameter::kPassShadowOrReflection
                          : RenderParameter::kPassNormal;
  if (renderer->IsReady(parameter) && renderer->BindParameters(parameter)) {
    TechniquePass* pass = set->technique != nullptr ? set->technique->GetPass(0) : nullptr;
    ShaderProgram* program = pass != nullptr ? pass->GetProgram() : nullptr;
    if (program != nullptr && parameters_ != nullptr) {
      parameters_->Upload(frame_);
      CascadeBlocks* blocks = parameters_->GetBlocks();
      Matrix4x4f world = Matrix4x4f::Identity();
      if (maco::MaterialParam* record = renderer->GetOrCreateRenderState()) {
        memcpy(world.m, record->world_matrix, sizeof world.m);
      }
      PipelineTableWriter v(LitPipelineTable(program, kVertexStage));
      v.Block(blocks->VPMatrix().GetBuffer());
      v.Block(blocks->Viewport().GetBuffer());
      v.Block(blocks->DepthMap().GetBuffer());
      v.Mat4(world.m);
    }
    DepthStencilState* own_depth = set->depth_stencil;
    set->depth_stencil = manager->GetDepthStencilStateByIndex(kCasterDepthStencilPreset);
    const GPUOperateResult code = render_system->Render(command);
    set->depth_stencil = own_depth;
    if (code != 0) {
      const CommandToken& token = GetCommandToken();
      VITREL_LOGI(kLogTagCore, "ShadowCasterRenderObj render error code:%d id:%llu,tag:%llu,flag:%llu", code,
                  static_cast<unsigned long long>(token.key), static_cast<unsigned long long>(token.order),
                  static_cast<unsigned long long>(token.flags));
    }
  }
  frame_->pass_kind = RenderParameter::kPassNormal;
  // The renderer's own passes resolve their variant from its key again.
  if (variant.wanted != key) descr.SetTechniqueId(key);
}

// --- CascadedShadowStage ------------------------------------------------------------------

CascadedShadowStage::CascadedShadowStage() {
  for (SmartPtr<CascadeBlocks>& blocks : blocks_) blocks = MakeSmart<CascadeBlocks>();
}

CascadedShadowStage::~CascadedShadowStage() { casters_.Clear(); }

void CascadedShadowStage::OnDisable() {
  // The pool's storage goes back while no atlas is drawn.
  if (targets_ != nullptr) {
    targets_->StageStorage(kFrameTargetShadowAtlas, kLightShadowDepthFormat, 0, 0, kRenderTextureUsageDepth);
  }
  PipelineContext* context = GetContext();
  if (context == nullptr) return;
  context->GetDirectionalLights()->ForEach([](LightObj* light) {
    if (auto* directional = dynamic_cast<DirectionalLightObj*>(light)) directional->ReleaseShadowData();
  });
  result_count_ = 0;
}

namespace {

// The light's direction in world space (a view-space light turned back by
// the camera's view).
Vector3f ShadowLightDirection(DirectionalLightObj* directional, Camera* camera) {
  const float* d = directional->GetDirection();
  Vector3f l{d[0], d[1], d[2]};
  if (directional->GetViewSpace() == 1) {
    const Matrix4x4f inverse_view = Matrix4x4f::Inverse(camera->GetViewMatrix());
    Vector4f in{l.x, l.y, l.z, 0.0f};
    Vector4f out;
    Matrix4x4f::MultiplyVector4f(out, inverse_view, in);
    l = Vector3f{out.x, out.y, out.z};
  }
  return l;
}

// 1. The corners of the cascade slice [start, end] (camera-relative; 0, 2
// near and 4, 6 far span its diagonals) for the fit mode; returns the
// slice's split distance.
float ShadowSliceCorners(const ShadowSettings& s, Camera* camera, int32_t fit, float start, float end,
                         Vector3f corners[8]) {
  float z = 0.0f;
  if (fit == kShadowFitQuad) {
    corners[0] = Lerp(s.points[2], s.points[3], start);
    corners[2] = Lerp(s.points[0], s.points[1], start);
    corners[4] = Lerp(s.points[2], s.points[3], end);
    corners[6] = Lerp(s.points[0], s.points[1], end);
    const Vector3f p = Lerp(s.points[2], s.points[3], end);
    z = s.radius_margin + Vector3f::Dot(p - camera->GetEyePosition(), camera->GetDirection());
  } else {
    float near_distance = camera->GetFar() * s.near_factor;
    float far_distance = camera->GetFar() * s.far_factor;
    if (fit == kShadowFitBox) {
      near_distance = FLT_MAX;
      far_distance = -FLT_MAX;
      for (int c = 0; c < 8; ++c) {
        const Vector3f corner{static_cast<float>((c & 1) ? s.fit_box[3] : s.fit_box[0]),
                              static_cast<float>((c & 2) ? s.fit_box[4] : s.fit_box[1]),
                              static_cast<float>((c & 4) ? s.fit_box[5] : s.fit_box[2])};
        const float depth_along = Vector3f::Dot(corner - camera->GetEyePosition(), camera->GetDirection());
        near_distance = std::min(near_distance, depth_along);
        far_distance = std::max(far_distance, depth_along);
      }
      near_distance = std::max(near_distance, kFitBoxMinimum);
      far_distance = std::max(far_distance, near_distance + kFitBoxMinimum);
    }
    z = (1.0f - end) * near_distance + end * far_distance;
    camera->GetFrustumCorners(corners, (1.0f - start) * near_distance + start * far_distance, z);
    // Corners 0, 2 (near) and 4, 6 (far) span the slice's diagonals.
  }
  return z;
}

// 6. The viewport of an atlas rectangle in a w x h atlas.
Viewport AtlasViewport(const float rect[4], float w, float h) {
  Viewport viewport;
  viewport.x = static_cast<int16_t>(rect[0] * w);
  viewport.y = static_cast<int16_t>(rect[1] * h);
  viewport.width = static_cast<int16_t>((rect[2] - rect[0]) * w);
  viewport.height = static_cast<int16_t>((rect[3] - rect[1]) * h);
  viewport.min_depth = 0.0f;
  viewport.max_depth = 1.0f;
  return viewport;
}

}  // namespace

void CascadedShadowStage::Run() {
  PipelineContext* context = GetContext();
  Camera* camera = context != nullptr ? context->GetCamera() : nullptr;
  result_count_ = 0;
  if (camera == nullptr || settings_ == nullptr) return;
  RenderParameter* frame = context->GetRenderParameter();
  RefQueue<Renderer>* list = context->GetRendererList(1);
  // A pooled storage holds one atlas a frame: the first casting light's.
  bool first = true;
  context->GetDirectionalLights()->ForEach([&](LightObj* light) {
    auto* directional = dynamic_cast<DirectionalLightObj*>(light);
    if (directional == nullptr) return;
    if (directional->IsVisible() == 0 || fabsf(1.0f - directional->GetShadowFactor()) > kShadowFactorEpsilon) {
      directional->ReleaseShadowData();
      return;
    }
    RenderLightCascades(directional, camera, frame, list, first);
    first = false;
  });
  if (first && targets_ != nullptr) {
    targets_->StageStorage(kFrameTargetShadowAtlas, kLightShadowDepthFormat, 0, 0, kRenderTextureUsageDepth);
  }
}

void CascadedShadowStage::RenderLightCascades(DirectionalLightObj* directional, Camera* camera, RenderParameter* frame,
                                              RefQueue<Renderer>* list, bool first) {
  const ShadowSettings& s = *settings_;
  const Vector3d origin = camera->GetOrigin();
  const int32_t count = std::clamp(s.cascade_count, 1, kMaxShadowCascades);
  const int32_t fit = count == 1 ? s.fit_mode : kShadowFitRange;
  const bool left_handed = camera->GetMode() == 0;
  RenderTextureStorage* storage = first && targets_ != nullptr && s.map_size > 0 && s.map_size <= 65535
                                      ? targets_->StageStorage(kFrameTargetShadowAtlas, kLightShadowDepthFormat,
                                                               s.map_size, s.map_size, kRenderTextureUsageDepth)
                                      : nullptr;
  ShadowData* data = directional->GetOrCreateShadowData(s.map_size, storage);
  RenderTexture* depth = data->GetDepthTexture();
  if (depth == nullptr || !data->SetCascadeCount(count)) return;
  const float w = depth->GetWidth();
  const float h = depth->GetHeight();
  const int32_t atlas_count = data->GetCascadeCount();
  if (atlas_count == 2) {
    data->SetMapSize(w / 2.0f, h);
  } else if (atlas_count == 4) {
    data->SetMapSize(w / 2.0f, h / 2.0f);
  } else {
    data->SetMapSize(w, h);
  }
  const float tile_width = data->GetMapSize()[0];

  AttachmentSet set;
  // The atlas is the target's depth attachment (there is no colour).
  set.Set(static_cast<int32_t>(kAttachDepth), depth, -1);
  SubmitBeginTarget(data->GetFrameBuffer(), set, kShadowPassTag, 1);
  SubmitPooled(clears_, kAtlasClearMask, Vector4f{1.0f, 1.0f, 1.0f, 1.0f}, 0, 0, 1.0f);

  // Light direction (world) and the up vector of the light cameras.
  const Vector3f l = ShadowLightDirection(directional, camera);
  Vector3f up{0.0f, 0.0f, 1.0f};
  const float length = sqrtf(Vector3f::Dot(l, l));
  if (fabsf(length - fabsf(Vector3f::Dot(up, l))) <= kUpEpsilon) up = Vector3f{0.0f, -1.0f, 0.0f};
  const Vector3f n = Vector3f::Cross(l, Vector3f::Cross(up, l));
  const LightBasis basis = MakeBasis(ToDouble(l), ToDouble(n), left_handed);

  float start = 0.0f;
  for (int32_t k = 0; k < atlas_count; ++k) {
    const float end = s.cascade_ends[k];
    const float* rect = atlas_count == 2 ? kShadowAtlasTwo[k] : (atlas_count == 4 ? kShadowAtlasFour[k] : nullptr);
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (rect == nullptr) rect = kWhole;
    // 1. The slice's corners (camera-relative) and its split distance.
    Vector3f corners[8];
    const float z = ShadowSliceCorners(s, camera, fit, start, end, corners);
    // 2. The bounding sphere of corners 0, 2, 4 and 6.
    const Vector3f centre = (corners[0] + corners[2] + corners[4] + corners[6]) * 0.25f;
    float r = 0.0f;
    for (int c = 0; c < 8; c += 2) {
      const Vector3f e = corners[c] - centre;
      r = std::max(r, sqrtf(Vector3f::Dot(e, e)));
    }
    if (atlas_count > 1) r = kCascadeRadiusGrowth * r + s.radius_margin;
    if (!(r > 0.0f)) r = 1.0f;
    // 3. Snap the light-space centre to whole texels.
    const Vector3d world_centre = ToDouble(centre) + origin;
    const double light_space[3] = {Vector3d::Dot(basis.s, world_centre), Vector3d::Dot(basis.u, world_centre),
                                   Vector3d::Dot(basis.f, world_centre)};
    const double texel = 2.0 * r / tile_width;
    double* record = data->CascadeRecord(k);
    for (int a = 0; a < 3; ++a) record[a] = record[a] + floor((light_space[a] - record[a]) / texel) * texel;
    // 4. Back to world space, camera-relative.
    const Vector3d snapped = basis.s * record[0] + basis.u * record[1] + basis.f * record[2];
    const Vector3f c{static_cast<float>(snapped.x - origin.x), static_cast<float>(snapped.y - origin.y),
                     static_cast<float>(snapped.z - origin.z)};
    Vector3f ln = l;
    Vector3f::Normalize(ln);
    const Vector3f eye = c - ln * s.light_distance;
    Matrix4x4f view;
    if (left_handed) {
      Matrix4x4f::LookAtLH(view, eye, c + ln, n);
    } else {
      Matrix4x4f::LookAtRH(view, eye, c + ln, n);
    }
    const Matrix4x4f projection = Orthographic(-r, r, -r, r, -r, s.light_distance + r, left_handed);
    if (k == atlas_count - 1) {
      // The depth range runs from r before the eye to light distance + r
      // beyond it.
      ShadowLightCamera light_camera;
      const Vector3f start_point = eye - ln * r;
      light_camera.origin_offset[0] = start_point.x;
      light_camera.origin_offset[1] = start_point.y;
      light_camera.origin_offset[2] = start_point.z;
      light_camera.direction[0] = ln.x;
      light_camera.direction[1] = ln.y;
      light_camera.direction[2] = ln.z;
      light_camera.depth_range = static_cast<double>(s.light_distance) + 2.0 * static_cast<double>(r);
      light_camera.valid = true;
      GetContext()->SetShadowLightCamera(light_camera);
    }
    // 5. The cascade in the shadow data (view space to the atlas).
    data->SetCascade(k, Matrix4x4f::Inverse(camera->GetViewMatrix()), view, projection, rect, z);
    // 6. Its viewport in the atlas.
    const Viewport viewport = AtlasViewport(rect, w, h);
    SubmitPooled(viewports_, viewport);
    // 7. The cascade's parameters and culling planes.
    SmartPtr<CascadeParameters> parameters =
        cascade_parameters_.Make(blocks_[k].Get(), static_cast<uint16_t>(w), static_cast<uint16_t>(h), view, projection,
                                 s.depth_bias, s.normal_bias);
    Matrix4x4f vp;
    Matrix4x4f::Multiply(vp, view, projection);
    double planes[6][4];
    FrustumPlanes(vp, planes);
    // 8. One caster per casting renderer inside the cascade.
    const int32_t casters = SubmitCasters(list, planes, origin, parameters.Get(), frame);
    ShadowCascadeResult& result = results_[k];
    memcpy(result.atlas, rect, sizeof result.atlas);
    result.viewport[0] = viewport.x;
    result.viewport[1] = viewport.y;
    result.viewport[2] = viewport.width;
    result.viewport[3] = viewport.height;
    for (int a = 0; a < 3; ++a) result.snapped_centre[a] = record[a];
    result.radius = r;
    result.split = z;
    result.casters = casters;
    start = end;
  }
  result_count_ = atlas_count;
  SubmitPooled(end_targets_, data->GetFrameBuffer(), kShadowPassTag);
}

// 8. One caster per casting renderer inside the cascade's planes; returns
// how many were queued.
int32_t CascadedShadowStage::SubmitCasters(RefQueue<Renderer>* list, const double planes[6][4], const Vector3d& origin,
                                           CascadeParameters* parameters, RenderParameter* frame) {
  int32_t casters = 0;
  if (list != nullptr) {
    list->Lock();
    for (const SmartPtr<Renderer>& held : list->Items()) {
      Renderer* renderer = held.Get();
      if ((renderer->GetFlagWord() & kCasterFlags) != kCasterFlags) continue;
      RendererPipelineState* state = PipelineStateOf(renderer);
      const bool enabled = state != nullptr && state->enabled != 0;
      if (enabled && state->culled != 0) continue;
      if ((renderer->GetStateDescr().GetTechniqueId() & kLightingFake) != 0) continue;
      const AABBox3d& box = renderer->GetBoundingBox();
      if (enabled && box.minimum.x <= box.maximum.x) {
        const double mn[3] = {box.minimum.x - origin.x, box.minimum.y - origin.y, box.minimum.z - origin.z};
        const double mx[3] = {box.maximum.x - origin.x, box.maximum.y - origin.y, box.maximum.z - origin.z};
        if (BoxOutside(planes, mn, mx)) continue;
      }
      SubmitPooled(casters_, renderer, parameters, frame, kPassShadow, kStageShadow);
      ++casters;
    }
    list->Unlock();
  }
  return casters;
}

}  // namespace vitrel
