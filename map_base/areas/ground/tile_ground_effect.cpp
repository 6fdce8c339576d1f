/*
 * Draws the flat ground under a map's tiles, as plain coloured quads or as quads covered by a
 * repeating image. Layout picks the path by the engine's texture id and the image already held;
 * each path makes a renderer, builds one quad per tile, fills the material state and hands over to
 * FinishGroundItem, which sets fade, matrix, flags and token and commits. Both paths share the
 * position, texcoord and index arrays, the quad count and the bounding box, so one layout
 * overwrites what the last one left. The lit variant differs in materials, draw orders and a light
 * step. A separate parameter block copies the area values and adds a frame counter and the far
 * fade.
 */
#include "map_base/areas/ground/tile_ground_effect.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/ground/tile_ground_constants.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/effect/render_style.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "render/base/state_machine.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace maco {

namespace {

// The largest finite float, held as a double: the starting bound of an empty box.
constexpr double kGroundBoxLimit = 3.4028234663852886e38;

// The dynamic_cast gives null when the framework's cull services are not a CoreUserParameter, so
// callers must test the result; a null framework gives null as well.
CoreUserParameter* GroundUserParameters(vitrel::Framework* framework) {
  return framework != nullptr ? dynamic_cast<CoreUserParameter*>(GetCullServices(framework)) : nullptr;
}

// The textured path's quad capacity: the fourth 32-bit element of engine
// value 23 (0 when the value is shorter).
uint32_t GroundCapacity(vitrel::Framework* framework) {
  vitrel::StateMachine* states = FrameworkStates(framework);
  if (states == nullptr) return 0;
  const vitrel::Value& value = states->GetValue(kGroundValueCapacity);
  // Elements 0 to 3 must be present: (3 + 1) * 4 = 16 bytes.
  const size_t needed = (kGroundCapacityElement + 1) * sizeof(int32_t);
  if (value.GetSize() < needed || value.Data() == nullptr) return 0;
  int32_t capacity = 0;
  // The value is raw bytes, so the element at byte 12 is copied out rather than read through a
  // cast pointer.
  memcpy(&capacity, static_cast<const uint8_t*>(value.Data()) + kGroundCapacityElement * sizeof(int32_t),
         sizeof capacity);
  // A negative number becomes 0 here; a plain cast would turn -1 into 4,294,967,295 and let any
  // number of keys through the capacity test.
  return capacity > 0 ? static_cast<uint32_t>(capacity) : 0;
}

// The layout parameter's camera wins, then the render view's. The framework's own camera is used
// only when there is no view at all: a view without a camera gives null.
vitrel::Camera* GroundCamera(vitrel::LayoutParameter* parameter, vitrel::Framework* framework) {
  if (parameter != nullptr && parameter->GetCamera() != nullptr) return parameter->GetCamera();
  if (framework == nullptr) return nullptr;
  vitrel::RenderView* view = framework->GetRenderView();
  return view != nullptr ? view->GetCamera() : framework->GetCamera();
}

// The camera's local origin (the map-core camera's target): its view matrix
// is relative to it, and so are the ground's corners.
void GroundOrigin(vitrel::Camera* camera, double eye[3]) {
  // Without a camera the origin stays zero, so the corners come out in plain world coordinates.
  eye[0] = eye[1] = eye[2] = 0.0;
  if (camera == nullptr) return;
  const vitrel::Vector3d local = camera->GetOrigin();
  eye[0] = local.x;
  eye[1] = local.y;
  eye[2] = local.z;
}

// Any camera that is not a MapCoreCamera, null included, counts as zoom 20. The textured path then
// gets a shift of 20 - 20 = 0, one world unit per texel.
float GroundZoom(vitrel::Camera* camera) {
  auto* core = dynamic_cast<MapCoreCamera*>(camera);
  return core != nullptr ? core->GetZoomLevel() : static_cast<float>(kGroundTexelLevel);
}

// The ground image's size, or false when the image is not a texture
// wrapper with a non-empty image (1/w and 1/h need both sides).
bool GroundImageSize(vitrel::RefCounted* image, uint32_t* width, uint32_t* height) {
  auto* resource = dynamic_cast<vitrel::TextureResource*>(image);
  const vitrel::ImageData* data = resource != nullptr ? resource->GetImage() : nullptr;
  // The outputs are written only on success, so a caller must not use them after false.
  if (data == nullptr || data->width == 0 || data->height == 0) return false;
  *width = data->width;
  *height = data->height;
  return true;
}

// `value` shifted right by `shift` bits, rounding toward minus infinity as
// an arithmetic shift does; a negative shift (zoom above the texel level)
// scales up instead of shifting by a negative count.
double GroundShift(int32_t value, int32_t shift) {
  // For a shift of -2 the value is multiplied by 4: 5 becomes 20.
  if (shift <= 0) return ldexp(static_cast<double>(value), -shift);
  // 31 bits or more move every value bit of an int32 out, which leaves only the sign: -1 for
  // negative values, 0 for the rest.
  if (shift >= 31) return value < 0 ? -1.0 : 0.0;
  // The floor matters below zero: -5 shifted by 1 is -2.5 and gives -3, where truncation would
  // give -2 and put a jump in the image at the world's zero line.
  return floor(ldexp(static_cast<double>(value), -shift));
}

// Appends 12 floats, the corners in the order (min, min), (max, min), (max, max), (min, max). The
// index patterns and the texture coordinates of both builders rely on this order. Sorting the
// sides first keeps it the same whichever way round the rectangle stores top and bottom.
void AppendQuadCorners(std::vector<float>* positions, const GridRect& rect, const double eye[3]) {
  const double min_x = std::min(rect.left, rect.right);
  const double max_x = std::max(rect.left, rect.right);
  const double min_y = std::min(rect.top, rect.bottom);
  const double max_y = std::max(rect.top, rect.bottom);
  const double xs[4] = {min_x, max_x, max_x, min_x};
  const double ys[4] = {min_y, min_y, max_y, max_y};
  for (int corner = 0; corner < 4; ++corner) {
    // The origin is subtracted in double, before narrowing. A float near 12,000,000 has steps of
    // one whole unit, so narrowing first would make the corners jump as the camera moves.
    positions->push_back(static_cast<float>(xs[corner] - eye[0]));
    positions->push_back(static_cast<float>(ys[corner] - eye[1]));
    // The ground lies at world height 0, so its relative height is 0 - eye[2].
    positions->push_back(static_cast<float>(-eye[2]));
  }
}

// Returns null for no render system or no bytes, and callers pass that on unchecked as the stream.
// AdoptRef lets the smart pointer take over the reference that creation hands back instead of
// adding another.
vitrel::SmartPtr<vitrel::VertexBuffer> GroundVertexBuffer(vitrel::RenderSystem* render_system, const void* data,
                                                          size_t bytes, int32_t trace_id) {
  if (render_system == nullptr || bytes == 0) return nullptr;
  return vitrel::SmartPtr<vitrel::VertexBuffer>(
      vitrel::CreateVertexBufferResource(render_system, data, static_cast<uint32_t>(bytes), kGroundBufferUsage,
                                         trace_id),
      vitrel::AdoptRef());
}

// Takes a count of indexes, not bytes: one quad's 6 indexes make a 12-byte buffer.
vitrel::SmartPtr<vitrel::IndexBuffer> GroundIndexBuffer(vitrel::RenderSystem* render_system, const uint16_t* data,
                                                        size_t count, int32_t trace_id) {
  if (render_system == nullptr || count == 0) return nullptr;
  return vitrel::SmartPtr<vitrel::IndexBuffer>(
      vitrel::CreateIndexBufferResource(render_system, data, static_cast<uint32_t>(count * sizeof(uint16_t)),
                                        kGroundBufferUsage, sizeof(uint16_t), trace_id),
      vitrel::AdoptRef());
}

}  // namespace

// --- colour curves ----------------------------------------------------------------------

void EvaluateGroundColorPair(const float first[4], const float second[4], float x, float out[4]) {
  // Mixes two colours by x: 1 gives the first, 0 the second. When only one is set, its RGB is kept
  // and just its alpha is scaled, so the colour fades in or out instead of drifting through black.
  float first_sq = 0.0f;
  float second_sq = 0.0f;
  for (int i = 0; i < 4; ++i) {
    first_sq += first[i] * first[i];
    second_sq += second[i] * second[i];
  }
  // Alpha is part of the sum, so opaque black (0, 0, 0, 1) sums to 1 and counts as set; only a
  // colour near zero in all four components is unset.
  const bool first_unset = first_sq <= kGroundUnsetColor;
  const bool second_unset = second_sq <= kGroundUnsetColor;
  if (first_unset && second_unset) {
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  } else if (first_unset) {
    for (int i = 0; i < 3; ++i) out[i] = second[i];
    // The first colour is missing, so the second fades out as x grows: alpha 0.8 at x = 0.25 gives
    // 0.8 * 0.75 = 0.6.
    out[3] = second[3] * (1.0f - x);
  } else if (second_unset) {
    for (int i = 0; i < 3; ++i) out[i] = first[i];
    // The second colour is missing, so the first fades in: alpha 0.8 at x = 0.25 gives 0.2.
    out[3] = first[3] * x;
  } else {
    for (int i = 0; i < 4; ++i) out[i] = second[i] + (first[i] - second[i]) * x;
  }
}

// Turns a zoom into a table index from 3 to 20, dropping the fraction: 16.9 gives 16.
int32_t GroundLevelIndex(float zoom) {
  // Written as a negated comparison so that NaN also ends here, since every comparison with NaN is
  // false. The range tests come before the cast because converting a NaN or a far too large float
  // to int is undefined.
  if (!(zoom >= static_cast<float>(kGroundMinLevel))) return kGroundMinLevel;
  if (zoom >= static_cast<float>(kGroundMaxLevel)) return kGroundMaxLevel;
  return std::clamp(static_cast<int32_t>(zoom), kGroundMinLevel, kGroundMaxLevel);
}

// --- effect -----------------------------------------------------------------------------

TileGroundRenderEffect::TileGroundRenderEffect() { ResetBox(); }

TileGroundRenderEffect::~TileGroundRenderEffect() {
  vertex_layout_.Reset();
  positions_.clear();
  texcoords_.clear();
  indexes_.clear();
  texture_material_.Reset();
  color_material_.Reset();
  SetMaterial(nullptr);
  source_image_.Reset();
}

// Leaves the box inside out, with minimum above maximum, so the first MergeBox takes over its
// rectangle's x and y whatever they are. It must run before each new set of quads, or the box
// would keep growing over tiles no longer drawn.
void TileGroundRenderEffect::ResetBox() {
  box_[0] = box_[1] = kGroundBoxLimit;
  box_[2] = 0.0;
  box_[3] = box_[4] = -kGroundBoxLimit;
  box_[5] = 0.0;
}

// Expects each minimum at or below its maximum; callers sort the sides first. The box stays in
// world coordinates, unlike the vertices, and its height always covers 0 to 1, so it is never
// flat.
void TileGroundRenderEffect::MergeBox(double min_x, double min_y, double max_x, double max_y) {
  box_[0] = std::min(box_[0], min_x);
  box_[1] = std::min(box_[1], min_y);
  box_[2] = std::min(box_[2], 0.0);
  box_[3] = std::max(box_[3], max_x);
  box_[4] = std::max(box_[4], max_y);
  box_[5] = std::max(box_[5], 1.0);
}

// Fetches the ground image for an id and keeps it only if it can be used. The id is stored
// together with the image, so after a failed attempt it still differs from the cached one and
// Layout asks again next time.
void TileGroundRenderEffect::AcquireGroundImage(vitrel::Framework* framework, int32_t id) {
  TextureManagerComponent* textures = GetTextureManagerComponent(framework);
  if (textures == nullptr) return;
  TextureRequest request;
  request.variant = id;
  vitrel::SmartPtr<vitrel::RefCounted> texture = textures->RequestTexture(kGroundTextureKind, request);
  uint32_t width = 0;
  uint32_t height = 0;
  // An image without data, or of zero size, cannot be repeated: the earlier
  // image (or the colour path) stays.
  if (!texture || !textures->HasSourceData(texture.Get()) || !GroundImageSize(texture.Get(), &width, &height)) return;
  source_image_ = texture;
  cached_texture_id_ = id;
}

// Chooses the path for this layout. An id below 1 selects plain colour but leaves the held image
// and its id alone, so returning to the same id needs no new request. While a new id is not yet
// usable, the previous image goes on being drawn.
void TileGroundRenderEffect::Layout(vitrel::LayoutParameter* parameter) {
  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  if (fields == nullptr) return;
  vitrel::Framework* framework = fields->framework != nullptr ? fields->framework : parameter->GetFramework();
  const int32_t id = FrameworkIntState(framework, kGroundIntTextureId);
  if (id >= 1 && id != cached_texture_id_) AcquireGroundImage(framework, id);
  if (id >= 1 && source_image_) {
    LayoutTextured(parameter, *fields);
  } else {
    LayoutColor(parameter, *fields);
  }
}

void TileGroundRenderEffect::LayoutColor(vitrel::LayoutParameter* parameter, const EffectLayoutFields& fields) {
  vitrel::Framework* framework = fields.framework != nullptr ? fields.framework : parameter->GetFramework();
  // The unlit ground is left out when render effects are off, except when boolean 149 is set and
  // 77 is clear. The lit effect passes this test in any case.
  if (!IsLit() && FrameworkIntState(framework, kGroundIntEffectWord) == kGroundEffectsOff &&
      !(FrameworkBoolState(framework, kGroundBoolReadyTilesOnly) &&
        !FrameworkBoolState(framework, kGroundBoolForceUnlit))) {
    return;
  }
  vitrel::SmartPtr<EffectRenderer> renderer = CreateColorRenderer(framework);
  // Nothing has been committed yet, so returning here simply drops the renderer.
  if (!renderer || !BuildTileQuads(parameter, fields, renderer.Get())) return;

  // The zoom for the colours comes from engine float 57, not from the camera as in the textured
  // path.
  const int32_t level = GroundLevelIndex(FrameworkFloatState(framework, kGroundFloatZoom));
  const float x = FrameworkFloatState(framework, kGroundFloatProgress);
  float main_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float far_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t far_enable = 0;
  if (CoreUserParameter* user = GroundUserParameters(framework)) {
    const ZoomColorTables& tables = user->GetZoomColorStore().GetZoomColors();
    EvaluateGroundColorPair(tables.first[level].current, tables.first[level].previous, x, main_color);
    const LevelBlendRecord& blend = user->GetZoomColorStore().GetLevelBlend();
    // Blends toward the next zoom level's colour; the last condition keeps level + 1 inside the
    // table.
    if (blend.enabled != 0 && blend.mode == LevelBlendRecord::kModeBlend && level + 1 < ZoomColorTables::kEntries) {
      float next[4];
      EvaluateGroundColorPair(tables.first[level + 1].current, tables.first[level + 1].previous, x, next);
      // With factor 0.25, a component of 0.4 here and 0.8 at the next level gives 0.3 + 0.2 = 0.5.
      // Only the main colour is blended; the far colour stays that of the level itself.
      for (int i = 0; i < 4; ++i) main_color[i] = main_color[i] * (1.0f - blend.factor) + next[i] * blend.factor;
    }
    EvaluateGroundColorPair(tables.second[level].current, tables.second[level].previous, x, far_color);
    // The flags start at kFirstLevel, while the colour tables are indexed by the level itself,
    // hence the subtraction.
    far_enable = tables.flags[level - ZoomColorTables::kFirstLevel];
  }
  MaterialParam* state = renderer->GetOrCreateRenderState();
  if (auto* color = dynamic_cast<ColorMaterialParam*>(state)) memcpy(color->color, main_color, sizeof main_color);
  memcpy(state->far_fade_color, far_color, sizeof far_color);
  state->far_fade_flag = far_enable;
  // Runs before FinishGroundItem, which reads the flag word back and changes only its own bits, so
  // what the light step sets or clears there survives.
  ApplyGroundLight(renderer.Get(), fields);
  FinishGroundItem(parameter, fields, renderer.Get(), ColorOrder());
}

// Draws the image path. Unlike LayoutColor it has no test for switched-off effects, and it handles
// light inline rather than through ApplyGroundLight.
void TileGroundRenderEffect::LayoutTextured(vitrel::LayoutParameter* parameter, const EffectLayoutFields& fields) {
  vitrel::Framework* framework = fields.framework != nullptr ? fields.framework : parameter->GetFramework();
  vitrel::SmartPtr<EffectRenderer> renderer = CreateTextureRenderer(framework);
  if (!renderer || !BuildTexturedTileQuads(parameter, fields, renderer.Get())) return;
  // The texture's colour multiplies the texel: white shows the image as it
  // is (the colour path's colours are not used here).
  MaterialParam* state = renderer->GetOrCreateRenderState();
  if (auto* color = dynamic_cast<ColorMaterialParam*>(state)) {
    for (float& component : color->color) component = 1.0f;
  }
  if (IsLit()) {
    // The light-shadow style without the hook.
    const RenderStyle* style = fields.record != nullptr ? fields.record->render_style : nullptr;
    if (style != nullptr) {
      ApplyLightStyle(renderer.Get(), style);
      renderer->SetFlagWord(renderer->GetFlagWord() & ~kGroundFlagShadowCast);
    }
  }
  FinishGroundItem(parameter, fields, renderer.Get(), TextureOrder());
}

// The common last step of both paths. It expects a renderer whose geometry and colours are already
// set, since it ends by committing it.
void TileGroundRenderEffect::FinishGroundItem(vitrel::LayoutParameter* parameter, const EffectLayoutFields& fields,
                                              EffectRenderer* renderer, int32_t order) {
  vitrel::Framework* framework = fields.framework != nullptr ? fields.framework : parameter->GetFramework();
  MaterialParam* state = renderer->GetOrCreateRenderState();
  // Far fade of record 3; without it the state keeps its defaults (zero
  // ramps would clamp every alpha to 0).
  if (CoreUserParameter* user = GroundUserParameters(framework)) {
    RegionFade record;
    if (user->GetRegionFades().GetRegionFade(kGroundFarFadeRecord, &record)) {
      FarFadeBlock block;
      FillFarFadeBlock(record, &block);
      memcpy(state->far_fade_anchor, block.anchor, sizeof block.anchor);
      memcpy(state->far_fade_vec, block.vec, sizeof block.vec);
      memcpy(state->far_fade_param, block.param, sizeof block.param);
      memcpy(state->far_fade_color_param, block.color_param, sizeof block.color_param);
    }
  }
  // The quads are camera-relative already: matrix B is the view-projection.
  if (vitrel::Camera* camera = GroundCamera(parameter, framework)) {
    // The matrices are refreshed first so that the copied view-projection belongs to the camera's
    // present position, the one the corners were made relative to.
    camera->UpdateMatrices();
    memcpy(state->mvp_matrix, camera->GetViewProjMatrix().m, sizeof state->mvp_matrix);
  }
  // The default word's bit goes (lit kinds keep their lit bit); the items
  // join the pre-pass, and the light pass with boolean 165.
  uint32_t flags = (renderer->GetFlagWord() & ~kGroundFlagDefaultWord) | kGroundFlagPrePass;
  // A flag word of 0x1 becomes 0x10, or 0x10010 when boolean 165 is set.
  if (FrameworkBoolState(framework, kGroundBoolLightFlag)) flags |= kGroundFlagLight;
  renderer->SetFlagWord(flags);
  renderer->GetStateDescr().SetBlendPreset(kGroundBlendPreset);
  // The order number is the only part of the token that differs between the four kinds, from
  // 119002 for lit colour to 119005 for unlit texture.
  renderer->SetCommandToken(MakeTileItemToken(kGroundTokenKey, 0, kGroundTokenLevel, order, 0));
  if (fields.committer != nullptr) fields.committer->Commit(renderer);
}

// Fills the shared arrays from the visible tiles and gives the renderer one triangle list. Returns
// false when no tile qualifies, and the caller then commits nothing.
bool TileGroundRenderEffect::BuildTileQuads(vitrel::LayoutParameter* parameter, const EffectLayoutFields& fields,
                                            EffectRenderer* renderer) {
  vitrel::Framework* framework = fields.framework != nullptr ? fields.framework : parameter->GetFramework();
  double eye[3];
  GroundOrigin(GroundCamera(parameter, framework), eye);
  // Everything is cleared before the first possible return, so a failed build leaves no quads from
  // the layout before.
  ResetBox();
  positions_.clear();
  texcoords_.clear();
  indexes_.clear();
  quad_count_ = 0;
  TileGroup* group = fields.visible_tiles;
  if (group == nullptr) return false;
  const bool ready_only = FrameworkBoolState(framework, kGroundBoolReadyTilesOnly);
  const int32_t zoom_level = FrameworkIntState(framework, kGroundIntZoomLevel);
  int32_t trace_id = 0;
  bool first = true;
  const size_t count = group->Count();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    if (!grid) continue;
    if (first) {
      // The buffers carry the trace id of the first tile that is not null, even if that tile is
      // skipped further down.
      trace_id = grid->GetSource() != nullptr ? static_cast<int32_t>(grid->GetSource()->GetTraceId()) : 0;
      first = false;
    }
    if (ready_only) {
      vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
      if (!resource || resource->GetState() < kGroundReadyState) continue;
    }
    const GridKey key = grid->GetGuid();
    // Keeps only tiles of the level that belongs to the current zoom, so tiles of other levels in
    // the group do not lay a second ground over the same area. A negative zoom is raised to 0
    // because the cast to unsigned would make it huge.
    if (GetDataLevel(GridKeyDataType(key), static_cast<uint32_t>(std::max(zoom_level, 0))) != GridKeyLevel(key)) {
      continue;
    }
    GridRect rect{};
    if (!GetGridKeyBounds(rect, key, false)) continue;
    // 16-bit indexes: quads past the last vertex they reach are left out.
    if (quad_count_ >= kGroundMaxQuads) break;
    const uint16_t base = static_cast<uint16_t>(quad_count_ * kGroundQuadVertices);
    AppendQuadCorners(&positions_, rect, eye);
    // Two triangles share the diagonal from corner 0 to corner 2. The second quad has base 4 and
    // gets 4, 5, 6, 4, 6, 7.
    for (uint16_t index : {0, 1, 2, 0, 2, 3}) indexes_.push_back(static_cast<uint16_t>(base + index));
    MergeBox(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
             std::max(rect.top, rect.bottom));
    ++quad_count_;
  }
  if (quad_count_ == 0) return false;

  vitrel::RenderSystem* render_system =
      fields.render_system != nullptr ? fields.render_system : parameter->GetRenderSystem();
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices =
      GroundVertexBuffer(render_system, positions_.data(), positions_.size() * sizeof(float), trace_id);
  vitrel::SmartPtr<vitrel::IndexBuffer> indexes =
      GroundIndexBuffer(render_system, indexes_.data(), indexes_.size(), trace_id);
  renderer->Initialize(render_system);
  renderer->SetBoundingBox(
      vitrel::AABBox3d(vitrel::Vector3d(box_[0], box_[1], box_[2]), vitrel::Vector3d(box_[3], box_[4], box_[5])));
  if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
    vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
    geometry->SetPartCount(1);
    if (geometry->Streams().Count() >= 1) geometry->Streams().SetStream(vertices.Get(), kGroundPositionStride, 0, 0);
    geometry->Indices().SetIndexBuffer(indexes.Get());
    // The range is counted in triangles: three quads have 18 indexes and make 6.
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, static_cast<uint32_t>(indexes_.size() / 3), 0);
  }
  return true;
}

// Builds quads from the key list of the ground key service, not from the visible tiles, so the
// ready-state and level tests of BuildTileQuads do not apply. It returns false without a service,
// without keys, with too many keys or without a usable image size.
bool TileGroundRenderEffect::BuildTexturedTileQuads(vitrel::LayoutParameter* parameter,
                                                    const EffectLayoutFields& fields, EffectRenderer* renderer) {
  vitrel::Framework* framework = fields.framework != nullptr ? fields.framework : parameter->GetFramework();
  quad_count_ = 0;
  vitrel::SmartPtr<GroundKeySource> found = vitrel::ServiceTable(framework).Find(kGroundKeySourceService);
  GroundKeySource* source = found.Get();
  const KeyGroup* keys = source != nullptr ? source->GetGroundKeys() : nullptr;
  if (keys == nullptr || keys->empty()) return false;
  // A capacity of 0, meaning missing or not positive, turns this path off, because the key list is
  // not empty at this point.
  const uint32_t capacity = GroundCapacity(framework);
  // More keys than the capacity, or than 16-bit indexes reach: nothing this
  // frame.
  if (keys->size() > capacity || keys->size() > kGroundMaxQuads) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  if (!GroundImageSize(source_image_.Get(), &width, &height)) return false;

  // The buffers are sized once for the capacity (capped at what 16-bit
  // indexes reach); a larger capacity later makes them anew.
  const uint32_t sized = std::min(capacity, kGroundMaxQuads);
  if (textured_capacity_ < sized || positions_.size() < static_cast<size_t>(sized) * 12) {
    textured_capacity_ = sized;
    // Per quad this is 12 position floats, 8 texcoord floats and 6 indexes: a capacity of 100
    // gives 1,200, 800 and 600 elements.
    positions_.assign(static_cast<size_t>(sized) * kGroundQuadVertices * 3, 0.0f);
    texcoords_.assign(static_cast<size_t>(sized) * kGroundQuadVertices * 2, 0.0f);
    indexes_.assign(static_cast<size_t>(sized) * kGroundQuadIndexes, 0);
  }

  vitrel::Camera* camera = GroundCamera(parameter, framework);
  double eye[3];
  GroundOrigin(camera, eye);
  const bool exact = FrameworkBoolState(framework, kGroundBoolExactTexture);
  // The fraction of the zoom is dropped, so the image scale changes in steps of two: zoom 18.7
  // gives shift 2, four world units per texel. Exact mode stays at one unit per texel at every
  // zoom.
  const int32_t shift = exact ? 0 : kGroundTexelLevel - static_cast<int32_t>(GroundZoom(camera));
  const double r[2] = {1.0 / static_cast<double>(width), 1.0 / static_cast<double>(height)};
  // Whole repeats across 256 texels: an image 64 wide gives 4, one 100 wide gives 2.
  const double fixed_repeats[2] = {floor(kGroundRepeatSpan * r[0]), floor(kGroundRepeatSpan * r[1])};
  ResetBox();
  std::vector<float> corners;
  for (size_t i = 0; i < keys->size(); ++i) {
    GridRect rect{};
    GetGridKeyBounds(rect, (*keys)[i], false);
    corners.clear();
    AppendQuadCorners(&corners, rect, eye);
    memcpy(&positions_[i * 12], corners.data(), 12 * sizeof(float));
    const int32_t m[2] = {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom)};
    const int32_t big[2] = {std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    double a[2];
    double b[2];
    for (int axis = 0; axis < 2; ++axis) {
      const double scaled = r[axis] * GroundShift(m[axis], shift);
      // Only the fraction is kept, so the image stays fixed to the world while the coordinates
      // stay small enough for a float. With width 64, shift 2 and left edge 1000: 250 / 64 =
      // 3.90625, so a is 0.90625. For -1000 the floor gives 0.09375, still between 0 and 1.
      a[axis] = scaled - floor(scaled);
      // Exact mode counts the repeats from the tile's real size: 1000 units over a 64-texel image
      // give 15. The subtraction is done in double so that it cannot overflow an int32.
      const double repeats = exact ? floor(r[axis] * (static_cast<double>(big[axis]) - static_cast<double>(m[axis])))
                                   : fixed_repeats[axis];
      // Continuing the example, 4 fixed repeats run from 0.90625 to 4.90625.
      b[axis] = a[axis] + repeats;
    }
    // Four coordinate pairs in the corner order of AppendQuadCorners; changing one order without
    // the other would twist the image.
    const float uv[8] = {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(b[0]),
                         static_cast<float>(a[1]), static_cast<float>(b[0]), static_cast<float>(b[1]),
                         static_cast<float>(a[0]), static_cast<float>(b[1])};
    memcpy(&texcoords_[i * 8], uv, sizeof uv);
    const uint16_t base = static_cast<uint16_t>(i * kGroundQuadVertices);
    // The same two triangles as in the colour path, the second merely starting at another corner,
    // so the winding is equal.
    const uint16_t quad[6] = {base,
                              static_cast<uint16_t>(base + 1),
                              static_cast<uint16_t>(base + 2),
                              static_cast<uint16_t>(base + 2),
                              static_cast<uint16_t>(base + 3),
                              base};
    memcpy(&indexes_[i * kGroundQuadIndexes], quad, sizeof quad);
    MergeBox(m[0], m[1], big[0], big[1]);
  }
  quad_count_ = static_cast<uint32_t>(keys->size());

  vitrel::RenderSystem* render_system =
      fields.render_system != nullptr ? fields.render_system : parameter->GetRenderSystem();
  // The layout is looked up or made once and then kept. A layout already registered under the name
  // is reused, so several ground effects can share one.
  if (!vertex_layout_ && render_system != nullptr && render_system->GetRenderManager() != nullptr) {
    vitrel::RenderManager* manager = render_system->GetRenderManager();
    vitrel::VertexLayout* known = manager->FindVertexLayoutByName(kGroundVertexLayoutName);
    if (known != nullptr) {
      vertex_layout_ = known;
    } else {
      vitrel::VertexInputElement elements[2];
      elements[0].name = "position";
      elements[0].format = kGroundPositionFormat;
      // Positions are stream 0 and texcoords stream 1; the SetStream calls below must use the same
      // numbers.
      elements[0].stream = 0;
      elements[1].name = "texcoord";
      elements[1].semantic = 1;
      elements[1].format = kGroundTexcoordFormat;
      elements[1].stream = 1;
      vitrel::SmartPtr<vitrel::VertexLayout> made(render_system->CreateVertexLayout(elements, 2), vitrel::AdoptRef());
      // The extra reference is taken only when registration succeeds; otherwise this effect's
      // pointers are the only holders here.
      if (made && manager->RegisterVertexLayout(kGroundVertexLayoutName, made.Get())) made->AddRef();
      vertex_layout_ = made;
    }
  }
  const size_t quads = keys->size();
  // Uploads just the quads in use, not the whole capacity the arrays are sized for.
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices =
      GroundVertexBuffer(render_system, positions_.data(), quads * 12 * sizeof(float), kGroundTexturedTraceId);
  vitrel::SmartPtr<vitrel::VertexBuffer> coords =
      GroundVertexBuffer(render_system, texcoords_.data(), quads * 8 * sizeof(float), kGroundTexturedTraceId);
  vitrel::SmartPtr<vitrel::IndexBuffer> indexes =
      GroundIndexBuffer(render_system, indexes_.data(), quads * kGroundQuadIndexes, kGroundTexturedTraceId);
  renderer->Initialize(render_system);
  renderer->SetBoundingBox(
      vitrel::AABBox3d(vitrel::Vector3d(box_[0], box_[1], box_[2]), vitrel::Vector3d(box_[3], box_[4], box_[5])));
  if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
    vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
    geometry->SetPartCount(1);
    if (vertex_layout_) geometry->SetVertexLayout(vertex_layout_.Get());
    if (geometry->Streams().Count() >= 1) geometry->Streams().SetStream(vertices.Get(), kGroundPositionStride, 0, 0);
    if (geometry->Streams().Count() >= 2) geometry->Streams().SetStream(coords.Get(), kGroundTexcoordStride, 0, 1);
    geometry->Indices().SetIndexBuffer(indexes.Get());
    // Two triangles per quad. The array's size cannot be used as in the colour path, because it
    // includes the unused tail.
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, static_cast<uint32_t>(2 * quads), 0);
  }
  // The kept image is the texture of draw part 0.
  auto* resource = dynamic_cast<vitrel::TextureResource*>(source_image_.Get());
  vitrel::SmartPtr<vitrel::Texture> texture = resource != nullptr ? resource->GetTexture() : nullptr;
  if (texture) {
    vitrel::Texture* textures[1] = {texture.Get()};
    renderer->SetTextures(textures, 1);
  }
  return true;
}

// The lit effect gets material 35 with capacity 4, the unlit one material 34 with capacity 16.
vitrel::SmartPtr<EffectRenderer> TileGroundRenderEffect::CreateColorRenderer(vitrel::Framework* framework) {
  if (IsLit()) return MakeColorRenderer<kGroundMaterialLitColor, LitColorRenderer>(framework, kGroundCapacityLitColor);
  return MakeColorRenderer<kGroundMaterialLowColor, LowColorRenderer>(framework, kGroundCapacityLowColor);
}

// Works like CreateColorRenderer, with materials 43 and 42, but also passes texture_material_, the
// member this effect holds for its textured items.
vitrel::SmartPtr<EffectRenderer> TileGroundRenderEffect::CreateTextureRenderer(vitrel::Framework* framework) {
  if (IsLit()) {
    return MakeGroundRenderer<kGroundMaterialLitTexture, LitTextureRenderer>(&texture_material_, framework,
                                                                             kGroundCapacityLitTexture);
  }
  return MakeGroundRenderer<kGroundMaterialLowTexture, LowTextureRenderer>(&texture_material_, framework,
                                                                           kGroundCapacityLowTexture);
}

// The plain ground has no light to apply; the lit effect supplies its own version, which
// LayoutColor calls.
void TileGroundRenderEffect::ApplyGroundLight(EffectRenderer* renderer, const EffectLayoutFields& fields) {
  (void)renderer;
  (void)fields;
}

int32_t TileGroundRenderEffect::ColorOrder() const { return IsLit() ? kGroundOrderLitColor : kGroundOrderUnlitColor; }
int32_t TileGroundRenderEffect::TextureOrder() const {
  return IsLit() ? kGroundOrderLitTexture : kGroundOrderUnlitTexture;
}

// --- lit effect ---------------------------------------------------------------------------

LitTileGroundRenderEffect::LitTileGroundRenderEffect() = default;
LitTileGroundRenderEffect::~LitTileGroundRenderEffect() = default;

// Returns the renderer unchanged and ignores both values. The pointer may be null and refers to a
// local of the caller, so it must not be kept after the call.
EffectRenderer* LitTileGroundRenderEffect::LightHook(EffectRenderer* renderer, const float* material_value,
                                                     float factor) {
  (void)material_value;
  (void)factor;
  return renderer;
}

// Applies the record's light style to a colour item, takes it out of shadow casting and then calls
// the hook. Without a record or style the renderer stays as it was, and the hook is not called.
void LitTileGroundRenderEffect::ApplyGroundLight(EffectRenderer* renderer, const EffectLayoutFields& fields) {
  const RenderStyle* style = fields.record != nullptr ? fields.record->render_style : nullptr;
  if (style == nullptr) return;
  LightStyle* light = ApplyLightStyle(renderer, style);
  renderer->SetFlagWord(renderer->GetFlagWord() & ~kGroundFlagShadowCast);
  const float* second_value = nullptr;
  float value = 0.0f;
  // The second light material value is read only when a style was applied; otherwise the hook gets
  // null.
  if (light != nullptr) {
    value = renderer->GetOrCreateRenderState()->light_material[1];
    second_value = &value;
  }
  LightHook(renderer, second_value, 1.0f);
}

// --- parameter block ----------------------------------------------------------------------

TileGroundParamBlock::TileGroundParamBlock() = default;
TileGroundParamBlock::~TileGroundParamBlock() = default;

// Drops the result, so a caller that needs to know whether a far fade was found must use
// UpdateBlock.
void TileGroundParamBlock::Update(const EffectUpdaterParam* param) { UpdateBlock(param); }

// Returns true only when far-fade record 3 was found. False for a null parameter means nothing
// changed; false for a missing record still leaves the area values, the counter and the default
// fade written.
bool TileGroundParamBlock::UpdateBlock(const EffectUpdaterParam* param) {
  if (param == nullptr) return false;
  // The area block's values, then the ground's counter and far fade.
  AreaParamBlock area;
  area.UpdateBlock(param);
  model = area.model;
  mvp = area.mvp;
  width_scale = area.width_scale;
  progress = area.progress;
  state_number = area.state_number;
  counter =
      param->framework != nullptr ? static_cast<uint64_t>(param->framework->GetFrameRecord().logic_frame_count) : 0;
  const veld::RenderEffectParamBlock defaults;
  // The defaults go in first, so that a block used again does not keep the fade of an earlier
  // update when the record is gone.
  memcpy(far_fade_anchor, defaults.far_fade_anchor, sizeof far_fade_anchor);
  memcpy(far_fade_vec, defaults.far_fade_vec, sizeof far_fade_vec);
  memcpy(far_fade_param, defaults.far_fade_param, sizeof far_fade_param);
  memcpy(far_fade_color_param, defaults.far_fade_color_param, sizeof far_fade_color_param);
  CoreUserParameter* user = GroundUserParameters(param->framework);
  RegionFade record;
  if (user == nullptr || !user->GetRegionFades().GetRegionFade(kGroundFarFadeRecord, &record)) return false;
  FarFadeBlock block;
  FillFarFadeBlock(record, &block);
  CopyFarFade(block, this);
  return true;
}

// This and the two factories below return a raw pointer from new, so the caller takes over the
// object.
RenderEffectBase* CreateTileGroundRenderEffect() { return new TileGroundRenderEffect(); }
RenderEffectBase* CreateLitTileGroundRenderEffect() { return new LitTileGroundRenderEffect(); }
EffectParamBufferBase* CreateTileGroundParamBuffer() { return new TileGroundParamBuffer(); }

}  // namespace maco
