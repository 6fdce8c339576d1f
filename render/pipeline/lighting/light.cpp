/*
 * Keeps the lights of a scene, turns their current values into view-space records for the render
 * thread, and finds the lights near a view through a hashed grid of square world cells. LightList
 * owns the lights and files each one in its grid, if it has one, under the cell of its position.
 * After ResetVisible, LightGrid::Query refreshes and collects the active lights in the cells below
 * a view quad; PublishRecord and AcquireRecord then carry the records across threads. The main
 * directional light also uploads its light and shadow blocks on acquisition. A filed light must
 * move through SetWorldPosition, or its cell no longer matches its position.
 */
#include "render/pipeline/lighting/light.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>

#include "render/base/log.h"
#include "render/math/camera.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/renderer.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"

namespace vitrel {

namespace {

constexpr float kLightPi = 3.14159274f;
constexpr double kLightDegToRad = 0.017453292519943;

// Truncates a world coordinate to a cell index. Out-of-range and NaN values
// are clamped instead of converted (the conversion would be undefined).
int32_t LightCellIndex(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647 / LightGrid::kCellSize;
  if (v <= -2147483648.0) return -2147483647 / LightGrid::kCellSize;
  return static_cast<int32_t>(v) / LightGrid::kCellSize;
}

// Divides before truncating, while LightCellIndex truncates first; for the same in-range
// coordinate both give the same cell. With a cell size of 10, say, 25.7 gives 2 either way. Both
// round toward zero, so -3 and 3 share cell 0.
int32_t LightRangeIndex(float v) {
  double d = static_cast<double>(v) / static_cast<double>(LightGrid::kCellSize);
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(d);
}

// The column takes the low 32 bits and the row the high 32. Going through uint32_t stops a
// negative column from sign-extending into the row: column -1, row 2 gives 0x00000002FFFFFFFF.
uint64_t LightMakeKey(int32_t column, int32_t row) {
  return static_cast<uint64_t>(static_cast<uint32_t>(column)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32);
}

// Point transform by a column-major matrix without the division by w.
void LightTransformPoint(const Matrix4x4f& m, const float in[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m.m[r] * in[0] + m.m[4 + r] * in[1] + m.m[8 + r] * in[2] + m.m[12 + r];
}

// Leaves out the translation in elements 12 to 14. The result is not normalised again, so it keeps
// unit length only under a matrix without scale.
void LightTransformDirection(const Matrix4x4f& m, const float in[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m.m[r] * in[0] + m.m[4 + r] * in[1] + m.m[8 + r] * in[2];
}

// The shadow block layout is registered by the built-in library.
ParameterBlockDesc LightShadowBlockDesc() {
  return MakeDirectLightShadowBlockDesc(builtin::PIPELINE_DIRECT_LIGHT_SHADOW);
}

std::atomic<int32_t> g_light_next_id{1};

}  // namespace

// --- ShadowData -----------------------------------------------------------------

ShadowData::ShadowData() {
  for (Matrix4x4f& m : matrices_) m = Matrix4x4f::Identity();
}

ShadowData::~ShadowData() = default;

// Builds the matrix that takes a position to its place in the shadow atlas for cascade i. Call
// SetCascadeCount first, because the count decides which unused splits are filled below.
void ShadowData::SetCascade(int32_t i, const Matrix4x4f& m1, const Matrix4x4f& m2, const Matrix4x4f& m3,
                            const float rect[4], float z) {
  if (i < 0 || i > 3) VITREL_FATAL(kLogTagCore, "ShadowData cascade index %d", i);
  // Clip x, y (-1..1) to texture coordinates (0..1). Depth is left as the
  // cascade projection gives it: that projection already maps depth to
  // 0..1, and the casters store exactly that value (they write 2z - w, which
  // the depth range turns back into z), so halving it here would put every
  // reference depth behind the stored one and shadow the whole map.
  Matrix4x4f bias = Matrix4x4f::Identity();
  bias.m[0] = bias.m[5] = 0.5f;
  bias.m[12] = bias.m[13] = 0.5f;
  // Scales 0..1 into the cascade's part of the atlas, with rect as minimum x, minimum y, maximum
  // x, maximum y. For rect 0, 0.5, 0.5, 1 the clip corner (-1, -1) becomes (0, 0) and then (0,
  // 0.5), and (1, 1) becomes (0.5, 1).
  Matrix4x4f to_rect = Matrix4x4f::Identity();
  to_rect.m[0] = rect[2] - rect[0];
  to_rect.m[5] = rect[3] - rect[1];
  to_rect.m[12] = rect[0];
  to_rect.m[13] = rect[1];
  // Applied in argument order: m1 first, the atlas rectangle last.
  Matrix4x4f t;
  Matrix4x4f::Multiply(t, m1, m2);
  // From here t is both input and result, so Multiply has to tolerate that overlap.
  Matrix4x4f::Multiply(t, t, m3);
  Matrix4x4f::Multiply(t, t, bias);
  Matrix4x4f::Multiply(matrices_[i], t, to_rect);
  splits_[i] = z;
  // The last cascade's distance is repeated into the unused entries, so all four splits are
  // defined. Two cascades with distances 20 and 60 give 20, 60, 60, 60.
  if (i == 0 && cascade_count_ == 1) splits_[1] = splits_[2] = splits_[3] = z;
  if (i == 1 && cascade_count_ == 2) splits_[2] = splits_[3] = z;
}

double* ShadowData::CascadeRecord(int32_t i) {
  if (i < 0 || i > 3) VITREL_FATAL(kLogTagCore, "ShadowData cascade record %d", i);
  return cascades_[i];
}

// A refused count, such as 3, leaves the previous one in force.
bool ShadowData::SetCascadeCount(int32_t count) {
  if (count != 1 && count != 2 && count != 4) {
    VITREL_LOGW(kLogTagCore, "ShadowData cascade count %d refused", count);
    return false;
  }
  cascade_count_ = count;
  return true;
}

void ShadowData::SetDepthTexture(RenderTexture* texture) { depth_texture_ = texture; }
void ShadowData::SetShadowTexture(RenderTexture* texture) { shadow_texture_ = texture; }
void ShadowData::SetFrameBuffer(RenderFrameBuffer* frame_buffer) { frame_buffer_ = frame_buffer; }
void ShadowData::SetShadowColor(const float color[4]) { memcpy(shadow_color_, color, sizeof shadow_color_); }

// --- LightObj ----------------------------------------------------------------------

LightObj::LightObj(int32_t kind) : kind_(kind), records_(kFrameBuffersLocked) {}

LightObj::~LightObj() = default;

void LightObj::UpdateRecord(const Camera* camera) { UpdateRecordWithCamera(camera); }

// Fills the write-side record in view space; the render thread sees it only after PublishRecord.
// Lights with view_space_ set already hold view-space values, which are copied without a
// transform.
void LightObj::UpdateRecordWithCamera(const Camera* camera) {
  LightRecord& r = records_.Write();
  const Matrix4x4f view = camera != nullptr ? camera->GetViewMatrix() : Matrix4x4f::Identity();
  if (kind_ == kLightPoint || kind_ == kLightSpot) {
    if (view_space_ != 0) {
      for (int i = 0; i < 3; ++i) r.position[i] = static_cast<float>(position_[i]);
    } else {
      const Vector3d origin = camera != nullptr ? camera->GetOrigin() : Vector3d();
      // The origin is subtracted in double precision before the cast, because the view matrix is
      // applied to positions relative to it. Near 12,000,000 a float has steps of 1, so
      // 12,000,000.25 would lose its fraction, while the difference from an origin at 12,000,000
      // is exactly 0.25.
      const float local[3] = {static_cast<float>(position_[0] - origin.x), static_cast<float>(position_[1] - origin.y),
                              static_cast<float>(position_[2] - origin.z)};
      LightTransformPoint(view, local, r.position);
    }
    r.inv_range = inv_range_;
  }
  if (view_space_ != 0) {
    memcpy(r.direction, direction_, sizeof r.direction);
  } else {
    LightTransformDirection(view, direction_, r.direction);
  }
  r.attenuation = attenuation_;
  // A light with enabled_ at 0 stays in the record with a black colour. Colour 0.5 at intensity 4
  // is stored as 2 when enabled_ is 1.
  const float s = intensity_ * static_cast<float>(enabled_);
  for (int i = 0; i < 3; ++i) r.color[i] = color_[i] * s;
  r.constant = kLightPi;
  r.angle_attenuation = angle_attenuation_;
  r.cone_cosine = cone_cosine_;
  r.specular = specular_;
  r.shadow_factor = shadow_factor_;
  r.layer_mask = layer_mask_;
  r.kind = kind_;
  r.state = state_;
  // LightGrid::QueryCell reads the dirty bits just before this update; once they are cleared here,
  // the change can no longer be seen.
  dirty_ = 0;
}

// Refreshes the world box and the camera distance of point and spot lights. Directional lights
// return at once and keep the fixed box from their constructor.
void LightObj::UpdateBounds(const Camera* camera) {
  if (kind_ != kLightPoint && kind_ != kLightSpot) return;
  // The box of a view-space light moves with the camera, so it is rebuilt on each call even when
  // the light itself has not changed.
  if (bounds_dirty_ != 0 || view_space_ == 1) {
    Vector3d centre(position_[0], position_[1], position_[2]);
    if (view_space_ == 1 && camera != nullptr) {
      const float p[3] = {static_cast<float>(position_[0]), static_cast<float>(position_[1]),
                          static_cast<float>(position_[2])};
      float w[3];
      LightTransformPoint(camera->GetWorldMatrix(), p, w);
      const Vector3d origin = camera->GetOrigin();
      centre = Vector3d(w[0] + origin.x, w[1] + origin.y, w[2] + origin.z);
    }
    bounds_dirty_ = 0;
    // Undoes the reciprocal taken in SetRange. An inverse range of 0.25 gives 4, so a light at x =
    // 100 gets a box from 96 to 104 on that axis.
    const double range = 1.0 / static_cast<double>(inv_range_);
    bounds_.minimum = Vector3d(centre.x - range, centre.y - range, centre.z - range);
    bounds_.maximum = Vector3d(centre.x + range, centre.y + range, centre.z + range);
  }
  Vector3d reference;
  if (camera != nullptr) {
    if (camera->GetAttachment() != nullptr) {
      reference = camera->GetOrigin();
    } else {
      reference = Vector3d::FromFloat(camera->GetEyePosition());
    }
  }
  const double dx = position_[0] - reference.x;
  const double dy = position_[1] - reference.y;
  const double dz = position_[2] - reference.z;
  // This is the squared distance: an offset of (3, 4, 0) gives 25. Compare it only with other
  // squared lengths.
  camera_distance_ = dx * dx + dy * dy + dz * dz;
}

void LightObj::PublishRecord() { records_.Publish(); }

void LightObj::AcquireRecord(RenderDrawParameter* parameter) {
  (void)parameter;
  records_.Acquire();
}

void LightObj::SetWorldPosition(double x, double y, double z) {
  LightGrid* grid = grid_;
  if (grid != nullptr) {
    // The old key must be computed before position_ is overwritten, since it is the only way to
    // find the cell that holds the light now. Only x and y matter; a change of height never
    // refiles the light.
    const uint64_t old_key = LightGrid::CellKey(position_[0], position_[1]);
    const uint64_t new_key = LightGrid::CellKey(x, y);
    if (old_key != new_key) {
      // Inserting before erasing keeps a grid reference to the light throughout. In the other
      // order, a light held only by the grid would be destroyed in the middle of this method.
      grid->Insert(new_key, this);
      grid->Erase(old_key, this);
    }
  }
  position_[0] = x;
  position_[1] = y;
  position_[2] = z;
  bounds_dirty_ = 1;
  dirty_ |= kLightDirtyPosition;
}

void LightObj::SetRange(float range) {
  // Kept as a reciprocal, the form the record carries: a range of 4 is stored as 0.25.
  inv_range_ = 1.0f / range;
  bounds_dirty_ = 1;
  dirty_ |= kLightDirtyRange;
}

void LightObj::SetDirection(float x, float y, float z) {
  const float sq = x * x + y * y + z * z;
  // Vectors of length 0.0001 or less are stored as given, which avoids dividing by a length near
  // zero. Longer ones are normalised: (0, 3, 4) becomes (0, 0.6, 0.8).
  if (sq > 1e-8f) {
    const float len = sqrtf(sq);
    x /= len;
    y /= len;
    z /= len;
  }
  direction_[0] = x;
  direction_[1] = y;
  direction_[2] = z;
  dirty_ |= kLightDirtyDirection;
}

void LightObj::SetColor(float r, float g, float b) {
  color_[0] = r;
  color_[1] = g;
  color_[2] = b;
  dirty_ |= kLightDirtyColor;
}

void LightObj::SetIntensity(float intensity) {
  intensity_ = intensity;
  // Shares the colour bit, because the record holds only the product of colour and intensity.
  dirty_ |= kLightDirtyColor;
}

// Takes degrees and stores the cosine, so 60 gives 0.5.
void LightObj::SetConeAngle(float angle) {
  cone_cosine_ = static_cast<float>(cos(static_cast<double>(angle) * kLightDegToRad));
}

// --- DirectionalLightObj -------------------------------------------------------------

DirectionalLightObj::DirectionalLightObj(bool main)
    : LightObj(kLightDirectional),
      shadow_blocks_(kFrameBuffersLocked),
      main_(main ? 1 : 0),
      direct_block_(MakeDirectLightBlockDesc()),
      shadow_block_(LightShadowBlockDesc()) {
  bounds_.minimum = Vector3d(-kLightBoxLimit, -kLightBoxLimit, -kLightBoxLimit);
  bounds_.maximum = Vector3d(kLightBoxLimit, kLightBoxLimit, kLightBoxLimit);
}

DirectionalLightObj::~DirectionalLightObj() = default;

void DirectionalLightObj::SetShadowColor(float r, float g, float b) {
  shadow_color_[0] = r;
  shadow_color_[1] = g;
  shadow_color_[2] = b;
}

// Runs on the publishing side and copies what the render thread needs out of ShadowData. Later
// changes to the shadow data therefore reach the render thread with the next publication.
void DirectionalLightObj::FillShadowBlock() {
  DirectLightShadowBlock& b = shadow_blocks_.Write();
  ShadowData* data = shadow_data_.Get();
  if (data == nullptr) {
    memset(b.shadow_split_offsets, 0, sizeof b.shadow_split_offsets);
    return;
  }
  // The cascade matrices map onto the whole atlas, so all of it is valid;
  // left at zero the resolve would read every sample as outside the map
  // (lit) and nothing would be shadowed.
  memcpy(b.light_clamp, kLightShadowValidArea, sizeof b.light_clamp);
  memcpy(b.shadow_color_contact, shadow_color_, sizeof b.shadow_color_contact);
  memcpy(b.shadow_split_offsets, data->GetSplits(), sizeof b.shadow_split_offsets);
  // The size of one texel in texture coordinates: a map 2048 wide gives 1/2048, about 0.000488.
  b.directional_shadow_pixel_size[0] = 1.0f / data->GetMapSize()[0];
  b.directional_shadow_pixel_size[1] = 1.0f / data->GetMapSize()[1];
  b.pcss_param[0] = shadow_type_ == 1 ? 1.0f : 0.0f;
  const int32_t count = data->GetCascadeCount();
  b.pssm_count = count;
  b.use_pssm_blend = 1;
  // Only the first count matrices are written; the entries after them keep what this slot held
  // before, so readers must go by pssm_count.
  for (int32_t i = 0; i < count && i < 4; ++i) memcpy(b.shadow_matrix[i], data->GetMatrix(i).m, sizeof(float) * 16);
}

void DirectionalLightObj::PublishRecord() {
  FillShadowBlock();
  records_.Publish();
  shadow_blocks_.Publish();
}

void DirectionalLightObj::AcquireRecord(RenderDrawParameter* parameter) {
  // Both hand-offs are acquired before the early returns, so lights that are not main also get
  // their newest record. Each result is kept apart, so a block with a buffer is uploaded only when
  // its own data is new.
  const bool fresh_record = records_.Acquire();
  const bool fresh_shadow = shadow_blocks_.Acquire();
  if (main_ == 0) return;
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr) return;
  if (fresh_record || direct_block_.GetBuffer() == nullptr) {
    // The record is copied as raw bytes, so the field order and padding of LightRecord must match
    // the block layout.
    memcpy(direct_block_.GetData(), &records_.Render(),
           std::min<size_t>(kDirectLightBlockSize, direct_block_.GetDataSize()));
    direct_block_.Update(render_system);
  }
  if (fresh_shadow || shadow_block_.GetBuffer() == nullptr) {
    memcpy(shadow_block_.GetData(), &shadow_blocks_.Render(),
           std::min<size_t>(kDirectLightShadowBlockSize, shadow_block_.GetDataSize()));
    shadow_block_.Update(render_system);
  }
}

namespace {

// The atlas texture: on `storage` when given, else of its own.
SmartPtr<RenderTexture> LightShadowAtlas(uint16_t edge, RenderTextureStorage* storage) {
  const SamplerDesc sampler;
  if (storage != nullptr) return MakeSmart<RenderTexture>(storage, sampler);
  return SmartPtr<RenderTexture>(
      new RenderTexture(false, kLightShadowDepthFormat, edge, edge, sampler, false, kRenderTextureUsageDepth),
      AdoptRef());
}

}  // namespace

// Returns the shadow data, creating it on first use; the light keeps ownership, so the pointer is
// good only until ReleaseShadowData or the light's end. When the held texture already uses the
// given storage, a different size changes nothing.
ShadowData* DirectionalLightObj::GetOrCreateShadowData(int32_t size, RenderTextureStorage* storage) {
  // The atlas edge is passed as a 16-bit value: 70000 would wrap to 4464. With a size outside
  // 1..65535, new shadow data gets neither a depth texture nor a frame buffer.
  const bool sized = size > 0 && size <= 65535;
  if (shadow_data_) {
    RenderTexture* held = shadow_data_->GetDepthTexture();
    // The frame buffer takes the new depth attachment at its next bind.
    if (sized && held != nullptr && held->GetStorage() != storage) {
      shadow_data_->SetDepthTexture(LightShadowAtlas(static_cast<uint16_t>(size), storage).Get());
    }
    return shadow_data_.Get();
  }
  ShadowData* data = new ShadowData();
  if (sized) {
    // The temporary pointer dies at the end of this statement, so SetDepthTexture has to take its
    // own reference.
    data->SetDepthTexture(LightShadowAtlas(static_cast<uint16_t>(size), storage).Get());
    SmartPtr<RenderFrameBuffer> frame_buffer(new RenderFrameBuffer(false, kDepthStencilNone, 2, 10), AdoptRef());
    data->SetFrameBuffer(frame_buffer.Get());
  }
  shadow_data_ = SmartPtr<ShadowData>(data, AdoptRef());
  return data;
}

void DirectionalLightObj::ReleaseShadowData() { shadow_data_.Reset(); }

// Reads the write-side record, so the direction is the view-space one from the last update. Call
// it after UpdateRecord and before PublishRecord hands that record on. For a light that is not
// main, out stays untouched.
bool DirectionalLightObj::GetMainDirection(float out[4]) {
  if (main_ == 0) return false;
  const LightRecord& r = records_.Write();
  out[0] = r.direction[0];
  out[1] = r.direction[1];
  out[2] = r.direction[2];
  out[3] = r.attenuation;
  return true;
}

// --- LightList ----------------------------------------------------------------------

LightList::LightList(bool with_lock, LightGrid* grid)
    : lock_(with_lock ? std::make_unique<qtk::Mutex>() : nullptr), grid_(grid) {}

LightList::~LightList() { Clear(); }

// Refuses null and any light whose id is already listed. The list lock is held while the grid
// takes its own, so grid code must not call back into a list under the grid lock.
bool LightList::Add(LightObj* light) {
  if (light == nullptr) return false;
  Lock();
  for (const SmartPtr<LightObj>& held : lights_) {
    if (held->GetId() == light->GetId()) {
      Unlock();
      return false;
    }
  }
  if (grid_ != nullptr) {
    // With the grid set, later moves through SetWorldPosition refile the light by themselves.
    light->SetGrid(grid_);
    grid_->Insert(LightGrid::CellKey(light->GetWorldPosition()[0], light->GetWorldPosition()[1]), light);
  }
  lights_.emplace_back(light);
  Unlock();
  return true;
}

bool LightList::Remove(LightObj* light) {
  if (light == nullptr) return false;
  Lock();
  auto it = std::find_if(lights_.begin(), lights_.end(),
                         [light](const SmartPtr<LightObj>& held) { return held.Get() == light; });
  if (it == lights_.end()) {
    Unlock();
    return false;
  }
  // Released after the lock is dropped.
  const SmartPtr<LightObj> removed = std::move(*it);
  if (grid_ != nullptr) {
    // Works only because the light is filed under its current position; Erase with the key of
    // another cell would find nothing and leave the grid's reference behind.
    grid_->Erase(LightGrid::CellKey(light->GetWorldPosition()[0], light->GetWorldPosition()[1]), light);
    // A removed light must not file itself again when it moves.
    if (light->GetGrid() == grid_) light->SetGrid(nullptr);
  }
  lights_.erase(it);
  // The list and the grid may have held the last references, so it is the local one that keeps the
  // light valid here. The new state makes queries skip the light if another grid still files it.
  light->SetState(kLightRemoved);
  Unlock();
  return true;
}

// The result carries no reference and the lock is already released on return, so the caller must
// make sure that the light stays alive.
LightObj* LightList::FindById(int32_t id) {
  LightObj* found = nullptr;
  Lock();
  for (const SmartPtr<LightObj>& light : lights_) {
    if (light->GetId() == id) {
      found = light.Get();
      break;
    }
  }
  Unlock();
  return found;
}

void LightList::Clear() {
  // Released after the lock is dropped.
  std::vector<SmartPtr<LightObj>> old;
  Lock();
  old.swap(lights_);
  for (const SmartPtr<LightObj>& light : old) {
    if (grid_ != nullptr) {
      grid_->Erase(LightGrid::CellKey(light->GetWorldPosition()[0], light->GetWorldPosition()[1]), light.Get());
      // A light added to another list since then points to that list's grid, and that link must
      // survive.
      if (light->GetGrid() == grid_) light->SetGrid(nullptr);
    }
  }
  Unlock();
}

bool LightList::GetMainDirection(float out[4]) {
  bool found = false;
  Lock();
  for (const SmartPtr<LightObj>& light : lights_) {
    if (light->GetKind() != kLightDirectional) continue;
    // The cast relies on the kind alone, so a light of kind kLightDirectional must be a
    // DirectionalLightObj. The first main one in list order wins.
    if (static_cast<DirectionalLightObj*>(light.Get())->GetMainDirection(out)) {
      found = true;
      break;
    }
  }
  Unlock();
  return found;
}

size_t LightList::Size() {
  Lock();
  size_t n = lights_.size();
  Unlock();
  return n;
}

int32_t NextLightId() { return g_light_next_id.fetch_add(1); }

// --- LightGrid ------------------------------------------------------------------------

LightGrid::LightGrid() { cells_.max_load_factor(1.0f); }

LightGrid::~LightGrid() {
  ResetVisible();
  cells_.clear();
}

uint64_t LightGrid::CellKey(double x, double y) { return LightMakeKey(LightCellIndex(x), LightCellIndex(y)); }

// Does not look for duplicates: a light inserted twice under one key is filed twice, and each
// Erase takes out one entry.
void LightGrid::Insert(uint64_t key, LightObj* light) {
  if (light == nullptr) return;
  SmartPtr<LightObj> held(light);
  qtk::AutoLock lock(lock_);
  cells_[key].push_back(std::move(held));
}

void LightGrid::Erase(uint64_t key, LightObj* light) {
  // Released after the lock is dropped.
  SmartPtr<LightObj> released;
  {
    qtk::AutoLock lock(lock_);
    auto cell = cells_.find(key);
    if (cell == cells_.end()) return;
    std::vector<SmartPtr<LightObj>>& lights = cell->second;
    auto it = std::find_if(lights.begin(), lights.end(),
                           [light](const SmartPtr<LightObj>& held) { return held.Get() == light; });
    if (it == lights.end()) return;
    released = std::move(*it);
    lights.erase(it);
    // Empty cells are dropped so that the size of cells_ counts only cells with lights, which
    // Query uses to choose its way of searching.
    if (lights.empty()) cells_.erase(cell);
  }
}

// Starts a new collection and must come before the queries of a frame, since they only append. The
// last cell range is kept, so the next Query can tell whether the view has moved to other cells.
void LightGrid::ResetVisible() {
  qtk::AutoLock lock(lock_);
  changed_ = 0;
  collected_.clear();
}

// The caller must hold lock_. Bit 64 of the flags admits point lights and bit 128 all other kinds.
void LightGrid::QueryCell(uint64_t key, const Camera* camera, uint32_t frame_flags) {
  auto cell = cells_.find(key);
  if (cell == cells_.end()) return;
  for (const SmartPtr<LightObj>& light : cell->second) {
    if (light->GetState() != kLightActive) continue;
    const uint32_t wanted = light->GetKind() == kLightPoint ? 64u : 128u;
    if ((frame_flags & wanted) == 0) continue;
    // Has to come before UpdateRecord, which clears the dirty bits.
    if (light->GetDirty() != 0) changed_ = 1;
    light->UpdateRecord(camera);
    light->SetVisible(1);
    collected_.push_back(light);
  }
}

// Collects lights from the cells under the rectangle that encloses the quad in x and y; height is
// ignored. A light is found by the cell of its centre, so its range does not widen the search.
void LightGrid::Query(const float quad[4][3], const Camera* camera, uint32_t frame_flags) {
  float min_x = quad[0][0], max_x = quad[0][0], min_y = quad[0][1], max_y = quad[0][1];
  for (int i = 1; i < 4; ++i) {
    min_x = std::min(min_x, quad[i][0]);
    max_x = std::max(max_x, quad[i][0]);
    min_y = std::min(min_y, quad[i][1]);
    max_y = std::max(max_y, quad[i][1]);
  }
  const int32_t range[4] = {LightRangeIndex(min_x), LightRangeIndex(max_x), LightRangeIndex(min_y),
                            LightRangeIndex(max_y)};
  qtk::AutoLock lock(lock_);
  if (memcmp(range, range_, sizeof range) != 0) changed_ = 1;
  memcpy(range_, range, sizeof range_);
  if (range[1] < range[0] || range[3] < range[2]) return;
  // Computed in 64 bits because a range over all int32_t values has 2^32 columns, which 32 bits
  // cannot hold.
  const uint64_t columns = static_cast<uint64_t>(static_cast<int64_t>(range[1]) - range[0] + 1);
  const uint64_t rows = static_cast<uint64_t>(static_cast<int64_t>(range[3]) - range[2] + 1);
  const uint64_t dense_limit = cells_.size() * 4 + 16;
  // Dividing instead of multiplying keeps the cell count from overflowing, and columns is at least
  // 1 here. With 6 filed cells the limit is 40: a range of 8 by 5 is walked cell by cell, while 7
  // by 6 makes 42 and takes the other path.
  if (columns <= dense_limit && rows <= dense_limit / columns) {
    // The counters are 64-bit so that a range ending at the largest int32_t can still step past
    // its end and stop.
    for (int64_t row = range[2]; row <= range[3]; ++row) {
      for (int64_t column = range[0]; column <= range[1]; ++column) {
        QueryCell(LightMakeKey(static_cast<int32_t>(column), static_cast<int32_t>(row)), camera, frame_flags);
      }
    }
    return;
  }
  // A range with more cells than the grid has filed: visit the filed cells
  // inside it instead, in the same row-major order.
  keys_.clear();
  for (auto& cell : cells_) {
    const int32_t column = static_cast<int32_t>(static_cast<uint32_t>(cell.first));
    const int32_t row = static_cast<int32_t>(static_cast<uint32_t>(cell.first >> 32));
    if (column >= range[0] && column <= range[1] && row >= range[2] && row <= range[3]) keys_.push_back(cell.first);
  }
  // Compares the halves as signed numbers. Sorted as plain 64-bit values, row -1 would come after
  // all rows from 0 up, and the order would differ from the loops above.
  std::sort(keys_.begin(), keys_.end(), [](uint64_t a, uint64_t b) {
    const int32_t ra = static_cast<int32_t>(static_cast<uint32_t>(a >> 32));
    const int32_t rb = static_cast<int32_t>(static_cast<uint32_t>(b >> 32));
    if (ra != rb) return ra < rb;
    return static_cast<int32_t>(static_cast<uint32_t>(a)) < static_cast<int32_t>(static_cast<uint32_t>(b));
  });
  for (uint64_t key : keys_) QueryCell(key, camera, frame_flags);
}

size_t LightGrid::CountAt(uint64_t key) {
  qtk::AutoLock lock(lock_);
  // Uses find because indexing with a missing key would add an empty cell and raise the count
  // Query relies on.
  auto cell = cells_.find(key);
  return cell == cells_.end() ? 0 : cell->second.size();
}

}  // namespace vitrel
