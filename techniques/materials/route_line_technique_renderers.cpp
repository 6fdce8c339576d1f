/*
 * Fills the shader inputs of four distance-driven route line techniques from parameter records.
 * Each renderer's constructor hands its base a stream count and a technique id; BindMaterial then
 * casts the record to its own type, packs loose floats into vectors and writes them by block and
 * member index. Three of the kinds share BindPassedColours for the pixel stage, while the grow
 * kind has a pixel layout of its own. The record is read anew at each bind, so a changed field
 * shows at the next one.
 */
#include "techniques/materials/route_line_technique_renderers.h"

#include <algorithm>
#include <limits>

#include "techniques/renderer_technique_library.h"

namespace vitrel {

namespace {

constexpr uint32_t kRouteVertexBlock = 0;
constexpr uint32_t kRoutePixelBlock = 1;

// Vertex stage members: the matrix, the width vector, then the kind's own.
constexpr uint32_t kRouteMemberMvp = 0;
constexpr uint32_t kRouteMemberWidth = 1;
// The third and fourth vertex slots have no fixed meaning: the third takes the texture parameters,
// the move speed or a colour table depending on the kind, and only the array-colour kind writes
// the fourth.
constexpr uint32_t kRouteMemberThird = 2;
constexpr uint32_t kRouteMemberFourth = 3;
// Pixel stage members of every kind here.
constexpr uint32_t kRouteMemberColor = 0;
constexpr uint32_t kRouteMemberPassed = 1;
constexpr uint32_t kRouteMemberHdr = 2;

// Pixel stage members of the grow-line kind.
constexpr uint32_t kGrowMemberColor = 0;
// Slots 1 and 2 hold gradients here, where the other kinds have the passed colour and the hdr
// exponent, so the grow kind must not go through BindPassedColours.
constexpr uint32_t kGrowMemberGradient1 = 1;
constexpr uint32_t kGrowMemberGradient2 = 2;
constexpr uint32_t kGrowMemberDistance = 3;
constexpr uint32_t kGrowMemberStatus = 4;

constexpr uint8_t kRouteDistanceStreams = 4;
constexpr uint8_t kRouteArrayStreams = 5;

// Shared by the BindMaterial bodies whose pixel stages agree on slots 0 to 2; a kind with another
// pixel layout has to write its members itself.
void BindPassedColours(TechniquePass* pass, const float color[4], const float passed[4], const float* hdr) {
  MaterialSetVector(pass, kRoutePixelBlock, kRouteMemberColor, color);
  MaterialSetVector(pass, kRoutePixelBlock, kRouteMemberPassed, passed);
  MaterialSetFloat(pass, kRoutePixelBlock, kRouteMemberHdr, hdr);
}

}  // namespace

// --- TECH_BROADLINE_3D_DISTANCE ----------------------------------------------------------

BroadLine3DDistanceMaterialRenderer::BroadLine3DDistanceMaterialRenderer()
    : ParamMaterialRenderer(StreamKind(kRouteDistanceStreams, &renderer_tech::TECH_BROADLINE_3D_DISTANCE), nullptr) {}

BroadLine3DDistanceMaterialRenderer::BroadLine3DDistanceMaterialRenderer(uint8_t stream_count,
                                                                         const uint64_t* technique_id)
    : ParamMaterialRenderer(StreamKind(stream_count, technique_id), nullptr) {}

BroadLine3DDistanceMaterialRenderer::~BroadLine3DDistanceMaterialRenderer() {}

void BroadLine3DDistanceMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  auto* line = static_cast<maco::DistanceLineMaterialParam*>(param);
  const float width[4] = {line->width_param[0] * line->factor, line->width_param[2], line->width_param[3], 0.0f};
  MaterialSetMatrix4(pass, kRouteVertexBlock, kRouteMemberMvp, line->mvp_matrix);
  MaterialSetVector(pass, kRouteVertexBlock, kRouteMemberWidth, width);
  MaterialSetVector2(pass, kRouteVertexBlock, kRouteMemberThird, line->texture_param);
  BindPassedColours(pass, line->color, line->passed_color, &line->hdr_exponent);
}

// --- TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR ----------------------------------------------

BroadLine3DDistanceArrayColorMaterialRenderer::BroadLine3DDistanceArrayColorMaterialRenderer()
    : BroadLine3DDistanceMaterialRenderer(kRouteArrayStreams, &renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR) {}

BroadLine3DDistanceArrayColorMaterialRenderer::~BroadLine3DDistanceArrayColorMaterialRenderer() {}

void BroadLine3DDistanceArrayColorMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  auto* line = static_cast<maco::DistanceLineMaterialParam*>(param);
  // This kind binds no texture vector, so the second texture parameter travels in the fourth
  // component. With width 3, factor 2 and that parameter at 0.5, the first component is 6 and the
  // last 0.5.
  const float width[4] = {line->width_param[0] * line->factor, line->width_param[2], line->width_param[3],
                          line->texture_param[1]};
  // Reduces the flag to exactly 0 or 1, so a flag of 2 still gives 1.0. The value needs a named
  // local because MaterialSetFloat takes an address.
  const float border = line->border_flag != 0 ? 1.0f : 0.0f;
  MaterialSetMatrix4(pass, kRouteVertexBlock, kRouteMemberMvp, line->mvp_matrix);
  MaterialSetVector(pass, kRouteVertexBlock, kRouteMemberWidth, width);
  MaterialSetFloat(pass, kRouteVertexBlock, kRouteMemberThird, &line->move_speed);
  MaterialSetFloat(pass, kRouteVertexBlock, kRouteMemberFourth, &border);
  BindPassedColours(pass, line->color, line->passed_color, &line->hdr_exponent);
}

// --- TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS ---------------------------------------------

DistanceStatusLineMaterialParam::DistanceStatusLineMaterialParam() {}

DistanceStatusLineMaterialParam::~DistanceStatusLineMaterialParam() {}

// Clears first, so a rejected call leaves an empty table rather than the previous colours. rgba
// must hold four floats for each entry kept: a count of 2 copies 8 floats, and a count of 50 is
// cut to 42 and copies 168.
void DistanceStatusLineMaterialParam::SetStatusColors(const float* rgba, int32_t count) {
  status_colors_.clear();
  if (rgba == nullptr || count < 1) return;
  const int32_t kept = std::min(count, kRouteStatusColorCapacity);
  status_colors_.assign(rgba, rgba + static_cast<size_t>(kept) * kRouteStatusColorFloats);
}

// The vector counts floats, not colours, hence the factor: two colours are 8 floats and give 32
// bytes. A capacity raised to 4096 colours would reach 65536 bytes, which the cast would turn into
// 0.
uint16_t DistanceStatusLineMaterialParam::StatusColorBytes() const {
  // At most 42 entries of 16 bytes: well inside 16 bits.
  return static_cast<uint16_t>(status_colors_.size() * sizeof(float));
}

BroadLine3DDistanceArrayStatusMaterialRenderer::BroadLine3DDistanceArrayStatusMaterialRenderer()
    : ParamMaterialRenderer(StreamKind(kRouteArrayStreams, &renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS),
                            nullptr) {}

BroadLine3DDistanceArrayStatusMaterialRenderer::~BroadLine3DDistanceArrayStatusMaterialRenderer() {}

void BroadLine3DDistanceArrayStatusMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  auto* line = static_cast<DistanceStatusLineMaterialParam*>(param);
  // This record has no factor field; the second width parameter is the scale, so width 3 and scale
  // 2 give 6.
  const float width[4] = {line->width_param[0] * line->width_param[1], line->width_param[2], line->width_param[3],
                          line->value};
  MaterialSetMatrix4(pass, kRouteVertexBlock, kRouteMemberMvp, line->mvp_matrix);
  MaterialSetVector(pass, kRouteVertexBlock, kRouteMemberWidth, width);
  // An empty vector may return a null data pointer and has no bytes to bind, so the table slot is
  // not written until colours are set.
  if (!line->StatusColors().empty()) {
    MaterialSetArray(pass, kRouteVertexBlock, kRouteMemberThird, line->StatusColors().data(), line->StatusColorBytes());
  }
  BindPassedColours(pass, line->color, line->passed_color, &line->hdr_exponent);
}

// --- TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX ---------------------------------------------

GrowLineMaterialParam::GrowLineMaterialParam() {}

GrowLineMaterialParam::~GrowLineMaterialParam() {}

BroadLine3DDistanceGrowAddTexMaterialRenderer::BroadLine3DDistanceGrowAddTexMaterialRenderer()
    : ParamMaterialRenderer(StreamKind(kRouteArrayStreams, &renderer_tech::TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX),
                            nullptr) {}

BroadLine3DDistanceGrowAddTexMaterialRenderer::~BroadLine3DDistanceGrowAddTexMaterialRenderer() {}

void BroadLine3DDistanceGrowAddTexMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  auto* line = static_cast<GrowLineMaterialParam*>(param);
  const float width[4] = {line->width_param[0] * line->width_param[1], line->grow[3], line->extra[0], line->extra[1]};
  // The middle two grow values swap places: grow (1, 2, 3, 4) with extra[2] at 7 gives (1, 3, 2,
  // 7), and the 4 goes into the width vector above instead.
  const float dist[4] = {line->grow[0], line->grow[2], line->grow[1], line->extra[2]};
  MaterialSetMatrix4(pass, kRouteVertexBlock, kRouteMemberMvp, line->mvp_matrix);
  MaterialSetVector(pass, kRouteVertexBlock, kRouteMemberWidth, width);
  // The field is a true array, so sizeof covers the whole table, and it is bound even if no colour
  // was set. As a pointer field it would give only the pointer's size.
  MaterialSetArray(pass, kRouteVertexBlock, kRouteMemberThird, line->status_colors, sizeof line->status_colors);
  MaterialSetVector(pass, kRoutePixelBlock, kGrowMemberColor, line->color);
  MaterialSetVector(pass, kRoutePixelBlock, kGrowMemberGradient1, line->grad_color_1);
  MaterialSetVector(pass, kRoutePixelBlock, kGrowMemberGradient2, line->grad_color_2);
  MaterialSetVector(pass, kRoutePixelBlock, kGrowMemberDistance, dist);
  MaterialSetFloat(pass, kRoutePixelBlock, kGrowMemberStatus, &line->extra[3]);
}

}  // namespace vitrel
