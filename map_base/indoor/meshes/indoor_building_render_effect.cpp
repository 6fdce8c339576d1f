/*
 * Turns one indoor building's render data into renderers handed to the committer with a sort
 * token. Control enters through LayoutFields, which either lays the parts of an overview model or
 * walks the floors of a floor mesh. The floor walk stores the index in current_floor_, and the
 * colour lookups, index ranges and area ranges read it from there, so it has to be set before a
 * Render method runs. Sides, roofs and outlines share LayFloorItem, driven by a plan row that
 * names the colour, renderer factory, geometry binder and states. The light effect keeps that flow
 * and swaps in its own materials, side streams and roof ordering.
 */
#include "map_base/indoor/meshes/indoor_building_render_effect.h"

#include <string.h>

#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/item/batch_layout.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/indoor_floor_data.h"
#include "map_base/indoor/meshes/indoor_building_render_style.h"
#include "map_base/indoor/meshes/indoor_floor_mesh.h"
#include "map_base/mesh/render_batch_set.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/handoff/command_system.h"
#include "render/scene/renderer.h"
#include "render/system/render_geometry.h"

namespace maco {

// How one per-floor item is laid out.
struct IndoorFloorItemPlan {
  // Picks the mesh total that decides whether the item exists: LayFloorItem returns before
  // creating a renderer when the chosen total is 0.
  enum class Total { kFill, kSecond, kLine };
  enum class Presets { kSide, kRoof, kOutline };
  Total total;
  // Entry looked up in the floor data for a colour of the floor's own; style_color below is the
  // fallback looked up in the style.
  int32_t color_entry;
  int32_t style_color;
  // Factory and binder are pointers to base-class members called on the current effect, so a
  // virtual member still resolves to the derived override. This is how one constant row serves
  // both the plain and the light effect.
  vitrel::SmartPtr<EffectRenderer> (IndoorBuildingRenderEffect::*factory)(vitrel::Framework*);
  bool (IndoorBuildingRenderEffect::*binder)(RenderBatchSet*, vitrel::Renderer*);
  Presets presets;
  // Order within the token before the adjustment; an adjusted key turns a base order of n into n +
  // 1.
  int32_t base_order;
  // Data type 6 keys: order + 1 and level + 100000.
  bool adjust;
  // Level + 100000 whatever the key.
  bool always_raise;
  // Shifted into the token flags without a mask, so it has to fit between kIndoorFlagItemShift and
  // the next field in use.
  int64_t kind;
};

namespace {

using FloorPlan = IndoorFloorItemPlan;
using FloorEffect = IndoorBuildingRenderEffect;
using FloorStyle = IndoorBuildingRenderStyle;

// The per-floor items. The roof's order and raise depend on the caller; its
// row holds the plain roof's.
// clang-format off
const FloorPlan kIndoorSidePlan{FloorPlan::Total::kSecond, kIndoorSideColorEntry, FloorStyle::kSide, &FloorEffect::CreateWallColorRenderer, &FloorEffect::BindSideGeometry, FloorPlan::Presets::kSide, kIndoorSideOrder, true, false, kIndoorItemSide};
const FloorPlan kIndoorRoofPlan{FloorPlan::Total::kFill, kIndoorRoofColorEntry, FloorStyle::kRoof, &FloorEffect::CreateColorRenderer, &FloorEffect::BindRoofGeometry, FloorPlan::Presets::kRoof, kIndoorRoofOrder, false, true, kIndoorItemRoof};
const FloorPlan kIndoorOutlinePlan{FloorPlan::Total::kLine, kIndoorOutlineColorEntry, FloorStyle::kOutline, &FloorEffect::CreateScaledColorRenderer, &FloorEffect::BindOutlineGeometry, FloorPlan::Presets::kOutline, kIndoorOutlineOrder, true, false, kIndoorItemOutline};
// clang-format on

const float kIndoorIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Decides the order and level adjustment for both the planned items and the floor areas, so a key
// is treated alike by the two paths.
bool IsAdjustedKey(uint64_t key) { return qtk::GridKeyDataType(key) == kIndoorAdjustedKeyType; }

// The renderer's geometry, or null before it was prepared.
vitrel::RenderGeometry* GeometryOf(vitrel::Renderer* renderer) {
  // Null at either step comes out as null, so callers test a single result.
  vitrel::RenderCommand* command = renderer != nullptr ? renderer->GetRenderCommand() : nullptr;
  return command != nullptr ? command->GetOrCreateRenderGeometry() : nullptr;
}

// The floor mesh's first vertex-stream record, or null before the upload.
const vitrel::VertexStream* FirstStreamOf(const IndoorFloorMesh& mesh) {
  // Callers take the base byte offset of the floor's vertices inside the shared vertex buffer from
  // this record, which is why none of them can bind before the upload.
  const vitrel::RenderGeometry* geometry = mesh.Geometry();
  if (geometry == nullptr || geometry->Streams().Count() == 0) return nullptr;
  return &geometry->Streams().Get(0);
}

// A slot the renderer's geometry does not have is skipped silently. That lets BindPartGeometry
// offer three streams to a renderer whose geometry declares fewer.
void SetStream(vitrel::Renderer* renderer, vitrel::VertexBuffer* buffer, uint32_t stride, uint32_t offset,
               uint8_t stream) {
  vitrel::RenderGeometry* geometry = GeometryOf(renderer);
  if (geometry != nullptr && stream < geometry->Streams().Count()) {
    geometry->Streams().SetStream(buffer, stride, offset, stream);
  }
}

// The token flags of the per-floor and floor-area items.
int64_t FloorItemFlags(const IndoorFloorMesh& mesh, const TileBatchRecord& record, int64_t kind, int32_t state2) {
  // LevelBucket goes through uint32_t first so that a negative value is not sign-extended over the
  // upper bits, and then to 64 bits so that the shift loses nothing early. The floor code is cut
  // to 8 bits and the floor kind and state to 3 each, so they cannot spill into a neighbour: a
  // floor kind of 9 is stored as 1.
  const uint64_t flags = (static_cast<uint64_t>(static_cast<uint32_t>(mesh.LevelBucket())) << kIndoorFlagLevelShift) |
                         (record.indoor.order_word & kIndoorOrderWordHighBits) |
                         (static_cast<uint64_t>(record.indoor.floor_code & 0xFFu) << kIndoorFlagFloorCodeShift) |
                         (static_cast<uint64_t>(mesh.FloorKind() & 7) << kIndoorFlagFloorKindShift) |
                         (static_cast<uint64_t>(kind) << kIndoorFlagItemShift) | static_cast<uint64_t>(state2 & 7);
  return static_cast<int64_t>(flags);
}

// Bounding box, parameter buffer, matrices when there is no buffer, the
// light style, the token and the commit (the committer takes its own
// reference).
void QueueIndoorItem(RenderEffectBase* effect, EffectRenderer* renderer, const EffectLayoutFields& fields,
                     const vitrel::AABBox3d& box, const vitrel::CommandToken& token) {
  // The renderer is fully set up before Commit, so everything that describes the item, the token
  // included, has to be set above that call.
  renderer->SetBoundingBox(box);
  renderer->SetParamBuffer(fields.param_buffer);
  MaterialParam* state = renderer->GetOrCreateRenderState();
  // With a parameter buffer the matrices are left alone here and the buffer is queued for update
  // below; without one this copy is where the item gets its world and combined matrices from the
  // record.
  if (fields.param_buffer == nullptr && state != nullptr) {
    memcpy(state->world_matrix, fields.record->model_matrix, sizeof(state->world_matrix));
    memcpy(state->mvp_matrix, fields.record->mvp_matrix, sizeof(state->mvp_matrix));
  }
  effect->ApplyLightStyle(renderer, fields.record->render_style);
  renderer->SetCommandToken(token);
  // Without a committer the item is configured but never queued, and it goes away when the caller
  // drops its reference. The parameter buffer is then not queued for update either.
  if (fields.committer != nullptr) {
    fields.committer->Commit(renderer);
    if (fields.param_buffer != nullptr) fields.committer->AddUpdate(fields.param_buffer);
  }
}

// The first three values form one corner and the last three the other.
vitrel::AABBox3d BoxOf(const double box[6]) {
  return vitrel::AABBox3d(vitrel::Vector3d(box[0], box[1], box[2]), vitrel::Vector3d(box[3], box[4], box[5]));
}

// The colour of an item: the floor's own entry, else the style's at 1.0.
RgbaColor ItemColor(const IndoorFloorData* data, int32_t entry, int32_t floor, const IndoorBuildingRenderStyle* style,
                    int32_t which) {
  // The array is uninitialised and may be read only after GetFloorColor returned true. The style
  // is dereferenced without a test in the fallback, so callers must reject a null style first, as
  // LayFloorItem and LayoutFloorAreas do.
  float own[4];
  if (data != nullptr && data->GetFloorColor(entry, floor, own)) return RgbaColor{own[0], own[1], own[2], own[3]};
  return style->Color(which).Evaluate(1.0f);
}

// The holder receives the material for the given id and the make function wraps it in a renderer.
// A holder must stay tied to one material id, which is why each id has its own member. Null means
// the material could not be acquired, and callers then skip the item.
vitrel::SmartPtr<EffectRenderer> MakeWith(vitrel::SmartPtr<MaterialData>* holder, vitrel::Framework* framework,
                                          int32_t id, vitrel::SmartPtr<EffectRenderer> (*make)(MaterialData*)) {
  if (!AcquireMaterialData(holder, framework, id, kIndoorMaterialCapacity)) return nullptr;
  return make(holder->Get());
}

// Converts to the base smart pointer so that every instantiation has the one function type
// MakeWith accepts, whatever the concrete renderer class is.
template <class T>
vitrel::SmartPtr<EffectRenderer> Make(MaterialData* material) {
  return vitrel::SmartPtr<EffectRenderer>(vitrel::MakeSmart<T>(material));
}

}  // namespace

// --- render data -------------------------------------------------------------------------

IndoorFloorRenderData::~IndoorFloorRenderData() = default;
IndoorOverviewRenderData::IndoorOverviewRenderData() = default;
IndoorOverviewRenderData::~IndoorOverviewRenderData() = default;
IndoorOverviewStyle::IndoorOverviewStyle() = default;
IndoorOverviewStyle::~IndoorOverviewStyle() = default;
IndoorNode::~IndoorNode() = default;

// --- IndoorBuildingRenderEffect ----------------------------------------------------------

IndoorBuildingRenderEffect::IndoorBuildingRenderEffect() = default;

IndoorBuildingRenderEffect::~IndoorBuildingRenderEffect() {
  wall_color_material_.Reset();
  color_material_.Reset();
  scaled_color_material_.Reset();
}

// The cast yields null both when no data is set and when the data is of another kind, such as an
// overview, so each user tests the result. The returned pointer carries no ownership.
IndoorFloorMesh* IndoorBuildingRenderEffect::GetFloorMesh() const {
  auto* data = dynamic_cast<IndoorFloorRenderData*>(render_data_);
  return data != nullptr ? data->mesh : nullptr;
}

// Selects count indexes starting at first; several floors share one index buffer and differ just
// in this range.
void IndoorBuildingRenderEffect::BindRange(vitrel::Renderer* renderer, vitrel::IndexBuffer* indexes, int32_t primitive,
                                           uint32_t first, uint32_t count) {
  vitrel::RenderGeometry* geometry = GeometryOf(renderer);
  if (geometry == nullptr) return;
  geometry->Indices().SetIndexBuffer(indexes);
  geometry->SetIndexRange(primitive, 0, first, count, 0);
}

// Fill triangles and outline lines index the same vertices, the first region of the mesh, so both
// use the record's own offset and FirstRegionStride. Only the index block and the primitive type
// differ.
bool IndoorBuildingRenderEffect::BindFirstRegion(RenderBatchSet* buffers, vitrel::Renderer* renderer, int32_t block,
                                                 int32_t primitive) {
  IndoorFloorMesh* mesh = GetFloorMesh();
  if (mesh == nullptr || buffers == nullptr || mesh->FloorData() == nullptr) return false;
  const vitrel::VertexStream* record = FirstStreamOf(*mesh);
  if (record == nullptr) return false;
  SetStream(renderer, buffers->GetVertexBuffer(), mesh->FirstRegionStride(), record->offset, 0);
  return BindFloorBlock(buffers, renderer, *mesh, block, primitive);
}

// Precondition: mesh.FloorData() is not null, since it is dereferenced at once; the binders check
// it beforehand. The vertex streams do not depend on the floor, only the index range does.
bool IndoorBuildingRenderEffect::BindFloorBlock(RenderBatchSet* buffers, vitrel::Renderer* renderer,
                                                const IndoorFloorMesh& mesh, int32_t block, int32_t primitive) {
  int32_t first = 0;
  int32_t count = 0;
  // A floor without indexes in this block returns false, which makes LayFloorItem drop the item.
  // The sign tests must precede the casts below: a first of -1 would otherwise become 4294967295.
  if (!mesh.FloorData()->GetRange(block, current_floor_, &first, &count) || first < 0 || count <= 0) return false;
  BindRange(renderer, buffers->GetIndexBuffer(), primitive, static_cast<uint32_t>(first), static_cast<uint32_t>(count));
  return true;
}

bool IndoorBuildingRenderEffect::BindRoofGeometry(RenderBatchSet* buffers, vitrel::Renderer* renderer) {
  return BindFirstRegion(buffers, renderer, kIndoorBlockFill, vitrel::kPrimitiveTriangles);
}

bool IndoorBuildingRenderEffect::BindOutlineGeometry(RenderBatchSet* buffers, vitrel::Renderer* renderer) {
  return BindFirstRegion(buffers, renderer, kIndoorBlockLine, vitrel::kPrimitiveLines);
}

// Material id, holder and renderer class belong together in each of these factories; changing one
// of the three means changing the others. The result is neither initialised nor bound to geometry,
// which LayFloorItem does afterwards.
vitrel::SmartPtr<EffectRenderer> IndoorBuildingRenderEffect::CreateWallColorRenderer(vitrel::Framework* framework) {
  return MakeWith(&wall_color_material_, framework, kMaterialIndoorWallColor, &Make<IndoorWallColorRenderer>);
}

vitrel::SmartPtr<EffectRenderer> IndoorBuildingRenderEffect::CreateColorRenderer(vitrel::Framework* framework) {
  return MakeWith(&color_material_, framework, kMaterialIndoorColor, &Make<IndoorColorRenderer>);
}

vitrel::SmartPtr<EffectRenderer> IndoorBuildingRenderEffect::CreateScaledColorRenderer(vitrel::Framework* framework) {
  return MakeWith(&scaled_color_material_, framework, kMaterialIndoorScaledColor, &Make<IndoorScaledColorRenderer>);
}

// --- IndoorBuildingRenderEffectGeneral ---------------------------------------------------

IndoorBuildingRenderEffectGeneral::IndoorBuildingRenderEffectGeneral() {
  // Floor areas hand out a pointer to this member instead of a copy, so it has to live as long as
  // the effect lays items.
  area_depth_stencil_.depth_test = 1;
  area_depth_stencil_.depth_write = 1;
  area_depth_stencil_.depth_compare = 2;
  // Taken by value after the three fields above are set, so a later change to one of the two
  // descriptions does not reach the other. This one serves the third part list of the overview.
  overview_depth_stencil_ = area_depth_stencil_;
  overview_blend_.enable = 1;
  overview_blend_.op = 0;
  overview_blend_.src = 4;
  overview_blend_.dst = 5;
}

IndoorBuildingRenderEffectGeneral::~IndoorBuildingRenderEffectGeneral() { part_material_.Reset(); }

void IndoorBuildingRenderEffectGeneral::Layout(vitrel::LayoutParameter* parameter) {
  LayoutFields(GetEffectLayoutFields(parameter));
}

// Requires a record and render data; anything unsuitable ends in laying nothing, without an error
// being reported.
void IndoorBuildingRenderEffectGeneral::LayoutFields(EffectLayoutFields* fields) {
  if (fields == nullptr || fields->record == nullptr || render_data_ == nullptr) return;
  const TileBatchRecord& record = *fields->record;
  // The record, not the type of the render data, picks the path. An overview record returns even
  // if its data is of the wrong type, empty or switched off, so it never falls through to the
  // floor path.
  if (record.indoor.overview != 0) {
    const auto* overview = dynamic_cast<const IndoorOverviewRenderData*>(render_data_);
    if (overview != nullptr && overview->overview_count >= 1 && overview->overview_flag != 0) {
      RenderOverview(*fields, *overview);
    }
    return;
  }
  IndoorFloorMesh* mesh = GetFloorMesh();
  const auto* style = dynamic_cast<const IndoorBuildingRenderStyle*>(record.render_style);
  // The successful style cast also proves record.render_style is not null, which the later sort
  // key reads in LayFloorItem and RenderFloorAreas rely on.
  if (mesh == nullptr || style == nullptr || mesh->FloorData() == nullptr) return;
  // The fill total gates the whole mesh: at 0 not even sides or outlines are laid, although they
  // have totals of their own.
  if (mesh->FillTotal() == 0 || !mesh->IsUploaded()) return;
  const int32_t floors = mesh->FloorData()->GetFloorCount();
  // Without a selection every floor gets the full set, floor areas included. A floor count of 0
  // simply leaves the loop unentered.
  if (record.indoor.selection == 0) {
    for (int32_t i = 0; i < floors; ++i) {
      // Must come before the Render calls, which take no floor argument and read this member
      // instead.
      current_floor_ = i;
      if (mesh->HasFloorArea()) RenderFloorAreas(*fields, style);
      RenderSides(*fields, style);
      RenderRoofs(*fields, style);
      RenderOutlines(*fields, style);
    }
    return;
  }
  const auto* node = dynamic_cast<const IndoorNode*>(fields->current_item);
  // With a selection the item has to be an indoor node with at least one floor, because its floor
  // number is compared below.
  if (node == nullptr || node->floor_count < 1) return;
  const bool p = FrameworkBoolState(fields->framework, kIndoorBoolStateOutlines);
  // Only the low 16 bits are compared, so an active_floor of 0xFFFF matches a floor_number of -1.
  // Both conditions are worked out once, so the outlines are on or off for all floors of the mesh
  // together.
  const bool q = record.indoor.building_match != 0 ||
                 static_cast<int16_t>(record.indoor.active_floor) == static_cast<int16_t>(node->floor_number);
  // Unlike the loop above, this one lays no floor areas, and outlines depend on the framework
  // switch or on this node being the matching building or active floor.
  for (int32_t i = 0; i < floors; ++i) {
    current_floor_ = i;
    RenderSides(*fields, style);
    RenderRoofs(*fields, style);
    if (p || q) RenderOutlines(*fields, style);
  }
}

// Runs one plan row for the current floor: check the total, pick the colour, create and initialise
// the renderer, bind the floor's range, fill material and states, then queue. Each early return
// leaves nothing queued, and the smart pointer frees a renderer already created.
void IndoorBuildingRenderEffectGeneral::LayFloorItem(const EffectLayoutFields& fields,
                                                     const IndoorBuildingRenderStyle* style,
                                                     const IndoorFloorItemPlan& plan) {
  IndoorFloorMesh* mesh = GetFloorMesh();
  if (mesh == nullptr || style == nullptr || fields.record == nullptr) return;
  uint32_t total = 0;
  // These totals belong to the whole mesh; a single floor lacking this kind of geometry is caught
  // later by the binder.
  switch (plan.total) {
    case IndoorFloorItemPlan::Total::kFill:
      total = mesh->FillTotal();
      break;
    case IndoorFloorItemPlan::Total::kSecond:
      total = mesh->SecondIndexTotal();
      break;
    case IndoorFloorItemPlan::Total::kLine:
      total = mesh->LineTotal();
      break;
  }
  if (total == 0) return;
  const TileBatchRecord& record = *fields.record;
  RgbaColor color = ItemColor(mesh->FloorData(), plan.color_entry, current_floor_, style, plan.style_color);
  // The record's scale multiplies the alpha alone: a colour alpha of 0.8 with a scale of 0.5 gives
  // 0.4, stored both in color[3] and in base_alpha.
  const float alpha = color.a * record.indoor.alpha_scale;

  vitrel::SmartPtr<EffectRenderer> renderer = (this->*plan.factory)(fields.framework);
  if (!renderer) return;
  // Has to precede the binder, because SetStream and BindRange quietly do nothing while the
  // renderer has no geometry.
  renderer->Initialize(fields.render_system);
  if (!(this->*plan.binder)(record.buffer_set, renderer.Get())) return;

  // A material state of another type skips this block, yet the item is still queued. Without a
  // transform the identity is written, so the local matrix is always defined here.
  if (auto* state = dynamic_cast<AreaColorMaterial*>(renderer->GetOrCreateRenderState())) {
    state->color[0] = color.r;
    state->color[1] = color.g;
    state->color[2] = color.b;
    state->color[3] = alpha;
    state->base_alpha = alpha;
    memcpy(state->local_transform, fields.transform != nullptr ? fields.transform : kIndoorIdentity,
           sizeof(state->local_transform));
  }
  vitrel::RenderStateDescr& descr = renderer->GetStateDescr();
  int32_t blend = 0;
  int32_t depth = 0;
  // Both outputs start at 0 and the sides and roofs use the answer; outlines ignore it and set
  // fixed presets.
  GetRenderStatePresets(fields.framework, &blend, &depth);
  uint32_t custom = 0;
  switch (plan.presets) {
    case IndoorFloorItemPlan::Presets::kSide:
      descr.SetDepthStencilPreset(depth);
      // The default blend preset is exchanged for the indoor one on sides, while any other value
      // passes through unchanged.
      descr.SetBlendPreset(blend == kIndoorPresetBlend ? kIndoorBlendPreset : blend);
      descr.SetRasterizerPreset(kIndoorRasterizerPreset);
      custom = kOverrideBlend | kOverrideRasterizer | kOverrideDepthStencil;
      break;
    case IndoorFloorItemPlan::Presets::kRoof:
      // Each preset is tested on its own, and a value above its limit is neither set nor flagged.
      // A depth within its limit with a blend above its own leaves just kOverrideDepthStencil in
      // custom.
      if (depth <= kIndoorRoofMaxDepthPreset) {
        descr.SetDepthStencilPreset(depth);
        custom |= kOverrideDepthStencil;
      }
      if (blend <= kIndoorRoofMaxBlendPreset) {
        descr.SetBlendPreset(blend);
        custom |= kOverrideBlend;
      }
      break;
    case IndoorFloorItemPlan::Presets::kOutline:
      descr.SetDepthStencilPreset(kIndoorDepthPreset);
      descr.SetBlendPreset(kIndoorBlendPreset);
      custom = kOverrideBlend | kOverrideDepthStencil;
      break;
  }
  // The flags must name the states set in the switch above; adding a preset there means adding its
  // flag too.
  renderer->SetOverrideFlags(custom);

  const RenderStyle* sort_style = record.render_style;
  // Both the plan and the key have to agree before the order moves.
  const bool adjusted = plan.adjust && IsAdjustedKey(record.grid_key);
  const int32_t order = plan.base_order + (adjusted ? 1 : 0);
  // The raise is added once even if both reasons hold: a sort key B of 12 becomes 100012, not
  // 200012. With neither reason it stays 12.
  const int32_t level = sort_style->GetSortKeyB() + ((adjusted || plan.always_raise) ? kIndoorLevelRaise : 0);
  const int64_t flags =
      FloorItemFlags(*mesh, record, plan.kind, FrameworkIntState(fields.framework, kIndoorIntStateTokenBits));
  // The box is that of the whole mesh, so the items of all floors share it.
  QueueIndoorItem(this, renderer.Get(), fields, mesh->Box(),
                  MakeTileItemToken(record.grid_key, sort_style->GetSortKeyA(), level, order, flags));
}

void IndoorBuildingRenderEffectGeneral::RenderSides(const EffectLayoutFields& fields,
                                                    const IndoorBuildingRenderStyle* style) {
  LayFloorItem(fields, style, kIndoorSidePlan);
}

// Works on a local copy because the plan row is a shared constant. The two modes exclude each
// other: with adjust_order false the order stays at base_order and the level is raised for any
// key; with true both change, but just for adjusted keys.
void IndoorBuildingRenderEffectGeneral::RenderRoofItems(const EffectLayoutFields& fields,
                                                        const IndoorBuildingRenderStyle* style, int32_t base_order,
                                                        bool adjust_order) {
  IndoorFloorItemPlan plan = kIndoorRoofPlan;
  plan.base_order = base_order;
  plan.adjust = adjust_order;
  plan.always_raise = !adjust_order;
  LayFloorItem(fields, style, plan);
}

void IndoorBuildingRenderEffectGeneral::RenderRoofs(const EffectLayoutFields& fields,
                                                    const IndoorBuildingRenderStyle* style) {
  RenderRoofItems(fields, style, kIndoorRoofOrder, false);
}

void IndoorBuildingRenderEffectGeneral::RenderOutlines(const EffectLayoutFields& fields,
                                                       const IndoorBuildingRenderStyle* style) {
  LayFloorItem(fields, style, kIndoorOutlinePlan);
}

// Sides live in the second vertex region, directly behind the first. With a record offset of 1000
// and 600 bytes in the first region, slot 0 starts at 1600 and slot 1 at 1600 +
// kIndoorSideSecondStream, both in the same buffer.
bool IndoorBuildingRenderEffectGeneral::BindSideGeometry(RenderBatchSet* buffers, vitrel::Renderer* renderer) {
  IndoorFloorMesh* mesh = GetFloorMesh();
  if (mesh == nullptr || buffers == nullptr || mesh->FloorData() == nullptr) return false;
  const vitrel::VertexStream* record = FirstStreamOf(*mesh);
  if (record == nullptr) return false;
  const uint32_t offset = record->offset + mesh->FirstRegionBytes();
  // The two slots take different strides here: the second region's for slot 0 and the uploaded
  // record's for slot 1.
  SetStream(renderer, buffers->GetVertexBuffer(), mesh->SecondRegionStride(), offset, 0);
  SetStream(renderer, buffers->GetVertexBuffer(), record->stride, offset + kIndoorSideSecondStream, 1);
  return BindFloorBlock(buffers, renderer, *mesh, kIndoorBlockSecond, vitrel::kPrimitiveTriangles);
}

// Either output may be null when the caller wants just the other one. LayFloorItem and the second
// overview list compare the blend with this default to decide whether to replace it.
void IndoorBuildingRenderEffectGeneral::GetRenderStatePresets(vitrel::Framework* framework, int32_t* blend,
                                                              int32_t* depth) {
  (void)framework;
  if (blend != nullptr) *blend = kIndoorPresetBlend;
  if (depth != nullptr) *depth = kIndoorPresetDepth;
}

// LayoutFloorAreas creates the renderers and this method queues them. The token is the same for
// all of them, so order, level and flags are computed once before the loop.
void IndoorBuildingRenderEffectGeneral::RenderFloorAreas(const EffectLayoutFields& fields,
                                                         const IndoorBuildingRenderStyle* style) {
  IndoorFloorMesh* mesh = GetFloorMesh();
  if (mesh == nullptr || fields.record == nullptr) return;
  const TileBatchRecord& record = *fields.record;
  std::vector<vitrel::SmartPtr<EffectRenderer>> items;
  LayoutFloorAreas(fields, &items, fields.render_system, style, record.indoor.alpha_scale);
  const RenderStyle* sort_style = record.render_style;
  const bool adjusted = IsAdjustedKey(record.grid_key);
  // Same adjustment rule as the side and outline items, so an adjusted key moves floor areas and
  // sides by the same amounts.
  const int32_t order = kIndoorFloorAreaOrder + (adjusted ? 1 : 0);
  const int32_t level = sort_style->GetSortKeyB() + (adjusted ? kIndoorLevelRaise : 0);
  const int64_t flags = FloorItemFlags(*mesh, record, kIndoorItemFloorArea,
                                       FrameworkIntState(fields.framework, kIndoorIntStateTokenBits));
  for (vitrel::SmartPtr<EffectRenderer>& item : items) {
    QueueIndoorItem(this, item.Get(), fields, mesh->Box(),
                    MakeTileItemToken(record.grid_key, sort_style->GetSortKeyA(), level, order, flags));
  }
}

// Appends the renderers for the current floor to out and queues nothing. When the group, the
// floor's range or the uploaded geometry is missing, out stays as it was.
void IndoorBuildingRenderEffectGeneral::LayoutFloorAreas(const EffectLayoutFields& fields,
                                                         std::vector<vitrel::SmartPtr<EffectRenderer>>* out,
                                                         vitrel::RenderSystem* render_system,
                                                         const IndoorBuildingRenderStyle* style, float alpha_scale) {
  IndoorFloorMesh* mesh = GetFloorMesh();
  if (mesh == nullptr || out == nullptr || style == nullptr || fields.record == nullptr) return;
  AreaLayoutParams params;
  params.table = IsLit() ? EffectTable::kLit : EffectTable::kUnlit;
  const RgbaColor color =
      ItemColor(mesh->FloorData(), kIndoorAreaColorEntry, current_floor_, style, IndoorBuildingRenderStyle::kArea);
  params.fill_color[0] = color.r;
  params.fill_color[1] = color.g;
  params.fill_color[2] = color.b;
  params.fill_color[3] = color.a * alpha_scale;
  // Without a transform the parameter keeps the value its own type initialises it with, instead of
  // being written here.
  if (fields.transform != nullptr) memcpy(params.local_transform, fields.transform, sizeof(params.local_transform));
  params.overrides.depth_stencil = &area_depth_stencil_;

  MergedPolygonBatchNode* group = mesh->AreaGroup();
  int32_t first = 0;
  int32_t count = 0;
  // The tests run left to right: GetAreaRange is reached only with floor data present, and first
  // and count are judged only after it filled them.
  if (group == nullptr || group->PartCount() < 1 || mesh->FloorData() == nullptr ||
      !mesh->FloorData()->GetAreaRange(current_floor_, &first, &count) || first < 0 || count <= 0) {
    return;
  }
  // Only part 0 is read, so the area ranges have to refer to that part's vertices.
  const vitrel::RenderGeometry* geometry = group->Part(0)->GetRenderGeometry();
  if (geometry == nullptr || geometry->Streams().Count() == 0) return;
  // The group's first part over the floor's range, as one batch.
  auto batch = vitrel::MakeSmart<RenderBatch>();
  batch->vertex_offset = geometry->Streams().Get(0).offset;
  batch->vertex_stride = geometry->Streams().Get(0).stride;
  // The range's count is in triangles while a draw range counts indexes, so 4 triangles become 12
  // indexes. The start is passed on as it is.
  batch->ranges.push_back(DrawRange{vitrel::kPrimitiveTriangles, static_cast<uint32_t>(first),
                                    static_cast<uint32_t>(count) * kIndexesPerTriangle});
  // The input points at this local object, so that pointer is good just for the Run call below.
  EffectRenderData data;
  data.batches.push_back(batch);
  BatchLayoutInput input;
  input.framework = fields.framework;
  input.buffer_set = fields.record->buffer_set;
  input.render_system = render_system;
  input.render_data = &data;
  PlainAreaBatchLayout layout;
  layout.Run(input, params, out);
}

// Fills three vertex slots from the part, reusing stream 0 where the part has fewer: a part with
// two streams binds 0, 1, 0. The test for empty streams is needed because stream 0 is read
// unconditionally.
void IndoorBuildingRenderEffectGeneral::BindPartGeometry(vitrel::Renderer* renderer, RenderBatchSet* buffers,
                                                         const IndoorModelPart& part, const DrawRange& range) {
  vitrel::RenderGeometry* geometry = GeometryOf(renderer);
  if (geometry == nullptr || buffers == nullptr || part.streams.empty()) return;
  vitrel::VertexBuffer* vertices = buffers->GetVertexBuffer();
  const IndoorStreamRecord& s0 = part.streams[0];
  const IndoorStreamRecord& s1 = part.streams.size() > 1 ? part.streams[1] : part.streams[0];
  const IndoorStreamRecord& s2 = part.streams.size() > 2 ? part.streams[2] : part.streams[0];
  SetStream(renderer, vertices, s0.stride, s0.offset, 0);
  SetStream(renderer, vertices, s1.stride, s1.offset, 1);
  geometry->Indices().SetIndexBuffer(buffers->GetIndexBuffer());
  SetStream(renderer, vertices, s2.stride, s2.offset, 2);
  // The part may hold several ranges; just the one passed in becomes the renderer's draw range.
  DrawRangeList::ApplyTo({range}, renderer);
}

// Returns a renderer that is initialised and bound, in that order, since binding needs the
// geometry to exist. Presets, material values and the token are left to RenderOverview.
vitrel::SmartPtr<EffectRenderer> IndoorBuildingRenderEffectGeneral::CreatePartRenderer(vitrel::Framework* framework,
                                                                                       RenderBatchSet* buffers,
                                                                                       const IndoorModelPart& part,
                                                                                       const DrawRange& range) {
  vitrel::SmartPtr<EffectRenderer> renderer =
      MakeWith(&part_material_, framework, kMaterialIndoorPart, &Make<IndoorIndexColorRenderer>);
  if (!renderer) return nullptr;
  renderer->Initialize(framework != nullptr ? framework->GetRenderSystem() : nullptr);
  BindPartGeometry(renderer.Get(), buffers, part, range);
  return renderer;
}

// Separate entry point for the second overview list. Here it equals CreatePartRenderer; the light
// effect gives it a different material.
vitrel::SmartPtr<EffectRenderer> IndoorBuildingRenderEffectGeneral::CreatePartRendererB(vitrel::Framework* framework,
                                                                                        RenderBatchSet* buffers,
                                                                                        const IndoorModelPart& part,
                                                                                        const DrawRange& range) {
  return CreatePartRenderer(framework, buffers, part, range);
}

// Unlike the two factories above, this leaves the renderer uninitialised and unbound, so the
// caller has to do both before queuing it.
vitrel::SmartPtr<EffectRenderer> IndoorBuildingRenderEffectGeneral::CreateBarePartRenderer(
    vitrel::Framework* framework) {
  return MakeWith(&part_material_, framework, kMaterialIndoorPart, &Make<IndoorIndexColorRenderer>);
}

// Lays the four part lists as passes 0 to 3. The pass number indexes both the style blocks and
// kIndoorOverviewOrders, so a new pass needs an entry in each.
void IndoorBuildingRenderEffectGeneral::RenderOverview(const EffectLayoutFields& fields,
                                                       const IndoorOverviewRenderData& data) {
  const TileBatchRecord& record = *fields.record;
  RenderBatchSet* buffers = record.buffer_set;
  const auto* overview_style = dynamic_cast<const IndoorOverviewStyle*>(record.render_style);
  // The style may be missing on this path, so both sort keys fall back to 0.
  const int32_t sort_a = record.render_style != nullptr ? record.render_style->GetSortKeyA() : 0;
  const int32_t sort_b = record.render_style != nullptr ? record.render_style->GetSortKeyB() : 0;

  // Common tail of the four passes: fills the material state, builds the token and queues the
  // item. It captures by reference, which is fine because it is called only within this method.
  auto queue = [&](vitrel::SmartPtr<EffectRenderer> renderer, int32_t pass) {
    if (!renderer) return;
    if (auto* state = dynamic_cast<IndoorIndexColorMaterial*>(renderer->GetOrCreateRenderState())) {
      memcpy(state->local_transform, fields.transform != nullptr ? fields.transform : kIndoorIdentity,
             sizeof(state->local_transform));
      state->alpha = record.indoor.alpha_scale;
      // Pass 3 alone turns the outline switch on and pass 2 alone sets the fade to 1; passes 0 and
      // 1 have both at 0.
      state->outline_switch = pass == 3 ? 1 : 0;
      state->fade = pass == 2 ? 1.0f : 0.0f;
      state->origin[0] = static_cast<float>(record.origin_x);
      state->origin[1] = static_cast<float>(record.origin_y);
      state->origin[2] = 0.0f;
      // With a style of another type the block is left untouched and the item is still drawn.
      if (overview_style != nullptr) {
        memcpy(state->style_block, overview_style->blocks[pass], sizeof(state->style_block));
      }
    }
    // Flags are 0 and the level is the plain sort key B: the floor bits and the raise of the
    // per-floor items do not apply here.
    vitrel::CommandToken token = MakeTileItemToken(record.grid_key, sort_a, sort_b, kIndoorOverviewOrders[pass], 0);
    QueueIndoorItem(this, renderer.Get(), fields, BoxOf(data.box), token);
  };
  // Must be checked before a part is used, because the loops read ranges[0] and the binder reads
  // streams[0]. Just the first range of each part is drawn.
  auto drawable = [](const IndoorModelPart& part) { return !part.ranges.empty() && !part.streams.empty(); };

  for (const IndoorModelPart& part : data.first) {
    if (!drawable(part)) continue;
    vitrel::SmartPtr<EffectRenderer> renderer = CreatePartRenderer(fields.framework, buffers, part, part.ranges[0]);
    if (!renderer) continue;
    renderer->GetStateDescr().SetDepthStencilPreset(kIndoorDepthPreset);
    renderer->GetStateDescr().SetBlendPreset(kIndoorBlendPreset);
    queue(renderer, 0);
  }
  for (const IndoorModelPart& part : data.second) {
    if (!drawable(part)) continue;
    vitrel::SmartPtr<EffectRenderer> renderer = CreatePartRendererB(fields.framework, buffers, part, part.ranges[0]);
    if (!renderer) continue;
    renderer->Initialize(fields.render_system);
    int32_t blend = 0;
    int32_t depth = 0;
    GetRenderStatePresets(fields.framework, &blend, &depth);
    renderer->GetStateDescr().SetDepthStencilPreset(depth);
    // Same exchange as for the floor sides: the default blend preset becomes the indoor one, other
    // values stay.
    renderer->GetStateDescr().SetBlendPreset(blend == kIndoorPresetBlend ? kIndoorBlendPreset : blend);
    renderer->GetStateDescr().SetRasterizerPreset(kIndoorRasterizerPreset);
    queue(renderer, 1);
  }
  for (const IndoorModelPart& part : data.third) {
    if (!drawable(part)) continue;
    vitrel::SmartPtr<EffectRenderer> renderer = CreatePartRenderer(fields.framework, buffers, part, part.ranges[0]);
    if (!renderer) continue;
    RenderStateOverrides overrides;
    overrides.blend = &overview_blend_;
    overrides.depth_stencil = &overview_depth_stencil_;
    // The overrides point at the effect's own descriptions, and the value returned by applying
    // them tells the renderer which states to take from its descriptor.
    renderer->SetOverrideFlags(ApplyRenderStateOverrides(&renderer->GetStateDescr(), overrides));
    queue(renderer, 2);
  }
  // The key of each entry is not used; the parts are laid in the container's order.
  for (const auto& entry : data.by_id) {
    const IndoorModelPart& part = entry.second;
    if (!drawable(part)) continue;
    vitrel::SmartPtr<EffectRenderer> renderer = CreateBarePartRenderer(fields.framework);
    if (!renderer) continue;
    // The bare factory did neither step, so the renderer is initialised and bound here, again in
    // that order.
    renderer->Initialize(fields.render_system);
    BindPartGeometry(renderer.Get(), buffers, part, part.ranges[0]);
    renderer->GetStateDescr().SetDepthStencilPreset(kIndoorBareDepthPreset);
    renderer->GetStateDescr().SetBlendPreset(kIndoorBlendPreset);
    queue(renderer, 3);
  }
}

// --- IndoorBuildingLightRenderEffectGeneral ----------------------------------------------

IndoorBuildingLightRenderEffectGeneral::IndoorBuildingLightRenderEffectGeneral() = default;

// Releases just the light materials; those of the base classes follow when their destructors run
// afterwards.
IndoorBuildingLightRenderEffectGeneral::~IndoorBuildingLightRenderEffectGeneral() {
  lit_wall_color_material_.Reset();
  lit_scaled_color_material_.Reset();
  lit_part_material_.Reset();
  lit_normal_part_material_.Reset();
}

// Passes true, so here an ordinary key leaves the roof's level alone, whereas the plain roof
// raises it for every key.
void IndoorBuildingLightRenderEffectGeneral::RenderRoofs(const EffectLayoutFields& fields,
                                                         const IndoorBuildingRenderStyle* style) {
  RenderRoofItems(fields, style, kIndoorLitRoofOrder, true);
}

// Differs from the plain version in how the second region is found and in slot 0's stride. The
// start is counted as FirstRegionTotal times kIndoorPositionBytes, so 50 entries move it by 50 *
// kIndoorPositionBytes, and both slots step by the record's stride.
bool IndoorBuildingLightRenderEffectGeneral::BindSideGeometry(RenderBatchSet* buffers, vitrel::Renderer* renderer) {
  IndoorFloorMesh* mesh = GetFloorMesh();
  if (mesh == nullptr || buffers == nullptr || mesh->FloorData() == nullptr) return false;
  const vitrel::VertexStream* record = FirstStreamOf(*mesh);
  if (record == nullptr) return false;
  const uint32_t offset = record->offset + kIndoorPositionBytes * mesh->FirstRegionTotal();
  SetStream(renderer, buffers->GetVertexBuffer(), record->stride, offset, 0);
  SetStream(renderer, buffers->GetVertexBuffer(), record->stride, offset + kIndoorSideSecondStream, 1);
  return BindFloorBlock(buffers, renderer, *mesh, kIndoorBlockSecond, vitrel::kPrimitiveTriangles);
}

vitrel::SmartPtr<EffectRenderer> IndoorBuildingLightRenderEffectGeneral::CreateWallColorRenderer(
    vitrel::Framework* framework) {
  return MakeWith(&lit_wall_color_material_, framework, kMaterialIndoorLitWallColor,
                  &Make<IndoorLitNormalColorRenderer>);
}

// The roof material is kept in the effect's general material slot, not in a lit_ member. The
// static cast is unchecked, so whatever is set as this effect's material has to be a MaterialData.
vitrel::SmartPtr<EffectRenderer> IndoorBuildingLightRenderEffectGeneral::CreateColorRenderer(
    vitrel::Framework* framework) {
  // The effect's own material reference holds material 24.
  vitrel::SmartPtr<MaterialData> held(static_cast<MaterialData*>(GetMaterial()));
  vitrel::SmartPtr<EffectRenderer> renderer =
      MakeWith(&held, framework, kMaterialIndoorRoof, &Make<IndoorRoofRenderer>);
  // Stores the material only on first use, when the slot was empty and acquiring succeeded. Later
  // calls start from the stored one, and a failed call leaves the slot empty so the next one tries
  // again.
  if (GetMaterial() == nullptr && held) SetMaterial(held.Get());
  return renderer;
}

vitrel::SmartPtr<EffectRenderer> IndoorBuildingLightRenderEffectGeneral::CreateScaledColorRenderer(
    vitrel::Framework* framework) {
  return MakeWith(&lit_scaled_color_material_, framework, kMaterialIndoorLitScaledColor, &Make<IndoorLitColorRenderer>);
}

// Keeps the base contract of returning an initialised, bound renderer, so RenderOverview needs no
// special case for lighting.
vitrel::SmartPtr<EffectRenderer> IndoorBuildingLightRenderEffectGeneral::CreatePartRenderer(
    vitrel::Framework* framework, RenderBatchSet* buffers, const IndoorModelPart& part, const DrawRange& range) {
  vitrel::SmartPtr<EffectRenderer> renderer =
      MakeWith(&lit_part_material_, framework, kMaterialIndoorLitPart, &Make<IndoorLitIndexColorRenderer>);
  if (!renderer) return nullptr;
  renderer->Initialize(framework != nullptr ? framework->GetRenderSystem() : nullptr);
  BindPartGeometry(renderer.Get(), buffers, part, range);
  return renderer;
}

// Uses a holder of its own because its material id differs from the one in CreatePartRenderer;
// sharing the holder would mix the two materials.
vitrel::SmartPtr<EffectRenderer> IndoorBuildingLightRenderEffectGeneral::CreatePartRendererB(
    vitrel::Framework* framework, RenderBatchSet* buffers, const IndoorModelPart& part, const DrawRange& range) {
  vitrel::SmartPtr<EffectRenderer> renderer = MakeWith(
      &lit_normal_part_material_, framework, kMaterialIndoorLitNormalPart, &Make<IndoorLitNormalIndexColorRenderer>);
  if (!renderer) return nullptr;
  renderer->Initialize(framework != nullptr ? framework->GetRenderSystem() : nullptr);
  BindPartGeometry(renderer.Get(), buffers, part, range);
  return renderer;
}

// Shares holder and material id with CreatePartRenderer, so both can use one material, but leaves
// initialising and binding to the caller.
vitrel::SmartPtr<EffectRenderer> IndoorBuildingLightRenderEffectGeneral::CreateBarePartRenderer(
    vitrel::Framework* framework) {
  return MakeWith(&lit_part_material_, framework, kMaterialIndoorLitPart, &Make<IndoorLitIndexColorRenderer>);
}

}  // namespace maco
