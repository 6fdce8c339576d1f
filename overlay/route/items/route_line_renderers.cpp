/*
 * Each public draw function builds one renderer for a route pass and pushes it to the render
 * queue. It finds the texture and render system, chooses the technique from the streams the mesh
 * has, checks those streams, fills the material record and lets FinishRouteRenderer bind, set the
 * states and queue. Matrices take one of two ways: a pass with shared parameters has them copied
 * by ApplyRouteFrame, any other gets them from LineOwnMatrices before queuing. A false result
 * means that nothing was queued.
 */
#include "overlay/route/items/route_line_renderers.h"

#include <string.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/overlay_texture_types.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/math/math.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"

namespace veld {

namespace {

constexpr char kRouteRendererTag[] = "RouteLine";

// Geometry slots: the three line streams, then the technique's fourth and
// fifth inputs.
constexpr uint8_t kRouteSlotPositions = 0;
constexpr uint8_t kRouteSlotAttributes = 1;
constexpr uint8_t kRouteSlotTexCoords = 2;
// The fourth input changes with the technique: the distance with four streams, the status or the
// vertex colour with five, where the distance moves to the fifth.
constexpr uint8_t kRouteSlotFourth = 3;
constexpr uint8_t kRouteSlotFifth = 4;
constexpr uint16_t kRouteDrawPart = 0;
constexpr int32_t kRouteRasterNoCull = 0;
// Bytes one vertex of the distance and status streams holds.
constexpr uint32_t kRouteFloatBytes = 4;

// The pass's overlay texture wins when it yields a texture; otherwise the handle is used. Both may
// be empty, and the draw functions then return false.
vitrel::SmartPtr<vitrel::Texture> RoutePassTexture(const OverlayLinePass& pass) {
  if (pass.texture != nullptr) {
    vitrel::SmartPtr<vitrel::Texture> texture = pass.texture->GetTexture();
    if (texture) return texture;
  }
  return pass.textureHandle;
}

// The shared block's matrices and world units per pixel, when attached.
void CopySharedBlock(maco::EffectParamBufferBase* shared, RouteLineFrameValues* frame, float mvp[16]) {
  // Without a block the frame and mvp keep their earlier values, such as the identity model of a
  // new frame or the matrices from LineOwnMatrices.
  if (shared == nullptr) return;
  shared->Acquire();
  const RenderEffectParamBlock* block = shared->ReadBlock();
  if (block == nullptr) return;
  memcpy(frame->model, block->model.m, sizeof frame->model);
  memcpy(mvp, block->mvp.m, 16 * sizeof(float));
  frame->unitsPerPixel = block->width_scale;
}

// The pass's colour, passed colour, split and flow into a distance record.
void FillDistanceRecord(const OverlayLinePass& pass, float hdr, maco::DistanceLineMaterialParam* p) {
  LinePassColor(pass, p->color);
  LinePassSideColor(pass, p->passed_color);
  p->hdr_exponent = hdr;
  p->width_param[2] = RouteValue(pass, kRouteValueSplit);
  p->width_param[3] = kRoutePassedBeforeSplit;
  // Set (1) and advancing (2) both count as flowing. When off, 0 goes out instead of the offset,
  // since UpdateRouteFlow leaves the last offset in its record.
  const bool flowing = RouteValue(pass, kRouteValueFlowState) > 0.0f;
  p->texture_param[0] = flowing ? kRouteTextureShifted : 0.0f;
  p->texture_param[1] = flowing ? RouteValue(pass, kRouteValueFlowOffset) : 0.0f;
}

// Texture, render states and order token common to the route renderers.
template <class R>
bool FinishRouteRenderer(IMapView* view, vitrel::RenderSystem* rs, vitrel::RefQueueSet* queues, R* renderer,
                         const OverlayLineMesh& mesh, const OverlayLinePass& pass, vitrel::Texture* texture,
                         const LineStreamUse* uses, int32_t count, const vitrel::CommandToken& token) {
  if (!BindLineStreams(rs, renderer, mesh, uses, count)) return false;
  SetPartResource(renderer, texture, kRouteDrawPart);
  RouteLineFrameValues& frame = renderer->Frame();
  frame.widthRatio = pass.widthRatio;
  if (pass.renderParameters != nullptr) {
    // No matrix is written on this path; ApplyRouteFrame reads them from the shared block.
    renderer->AttachParameters(pass.renderParameters);
  } else {
    // Written in place: without a posture the matrix stays as it was.
    float* mvp = static_cast<maco::MaterialParam*>(renderer->GetOrCreateRenderState())->mvp_matrix;
    LineOwnMatrices(view, pass.origin, frame.model, mvp, &frame.unitsPerPixel);
  }
  vitrel::RenderStateDescr& state = renderer->GetStateDescr();
  state.SetBlendPreset(LinePassBlend(pass));
  state.SetRasterizerPreset(kRouteRasterNoCull);
  // The preset is switched off so that the description on the next line, made from the pass,
  // decides the depth and stencil state.
  state.SetDepthStencilPreset(vitrel::RenderStateDescr::kNoDepthStencilPreset);
  state.SetDepthStencilDesc(RouteLineDepthStencil(pass));
  renderer->SetCommandToken(token);
  queues->Push(renderer);
  return true;
}

}  // namespace

// Keeps the float's bit pattern, not its rounded value: 1.0f becomes 1065353216, where a cast
// would give 1. RouteValue reads it back the same way, so a split such as 2.5 survives in an
// integer field.
int32_t RouteValueBits(float value) {
  int32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

float RouteValue(const OverlayLinePass& pass, int32_t which) {
  // kRouteValueFlowState is the highest index read; others give 0 and never touch the array.
  if (which < 0 || which > kRouteValueFlowState) return 0.0f;
  float value;
  memcpy(&value, &pass.routeValues[which], sizeof value);
  return value;
}

RouteLineFrameValues::RouteLineFrameValues() {
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  memcpy(model, identity.m, sizeof model);
}

void ApplyRouteFrame(maco::EffectParamBufferBase* shared, RouteLineFrameValues* frame, float* mvp, float* world,
                     float* width) {
  // Must run before the copy to world, which takes the model from the frame: the block's when
  // there is one, otherwise the one stored at queuing.
  CopySharedBlock(shared, frame, mvp);
  memcpy(world, frame->model, sizeof frame->model);
  width[0] = frame->widthRatio;
}

// --- the functions ---------------------------------------------------------------------

namespace {

// The shared path for a mesh without a status or colour stream, and for an alternate-stencil pass.
// The distance goes in as the fourth input.
bool DrawFourStreamRoute(IMapView* view, vitrel::LayoutParameter* layout, vitrel::RefQueueSet* queues,
                         const OverlayLineMesh& mesh, const OverlayLinePass& pass, const vitrel::CommandToken& token,
                         vitrel::RenderSystem* rs, vitrel::Texture* texture) {
  const LineStreamUse uses[] = {{kLineMeshPositions, kRouteSlotPositions, kLinePositionBytes},
                                {kLineMeshAttributes, kRouteSlotAttributes, kLineAttributeBytes},
                                {kLineMeshTexCoords, kRouteSlotTexCoords, kLineTexCoordBytes},
                                {kLineMeshRouteStream, kRouteSlotFourth, kRouteFloatBytes}};
  if (!LineMeshHoldsStreams(mesh, uses, 4, kRouteRendererTag)) return false;
  vitrel::SmartPtr<OverlayLineRenderer> renderer = vitrel::MakeSmart<OverlayLineRenderer>();
  if (!renderer->Initialize(rs)) return false;
  FillDistanceRecord(pass, LayoutExposureGain(view, layout), renderer->GetDistanceParam());
  return FinishRouteRenderer(view, rs, queues, renderer.Get(), mesh, pass, texture, uses, 4, token);
}

}  // namespace

bool DrawRouteMesh(IMapView* view, vitrel::LayoutParameter* layout, vitrel::RefQueueSet* queues,
                   const OverlayLineMesh& mesh, const OverlayLinePass& pass, const vitrel::CommandToken& token,
                   const RouteLinePalette& palette) {
  if (queues == nullptr) return false;
  vitrel::SmartPtr<vitrel::Texture> texture = RoutePassTexture(pass);
  if (!texture) return false;
  vitrel::RenderSystem* rs = LayoutRenderSystem(layout);
  if (rs == nullptr) return false;
  // The status stream alone decides the technique. Without it the palette goes unused and the line
  // is drawn in the pass's own colours.
  if (!mesh.hasEntry(kLineMeshRouteStream2)) {
    return DrawFourStreamRoute(view, layout, queues, mesh, pass, token, rs, texture.Get());
  }
  // The status technique reads the status fourth and the distance fifth.
  const LineStreamUse uses[] = {{kLineMeshPositions, kRouteSlotPositions, kLinePositionBytes},
                                {kLineMeshAttributes, kRouteSlotAttributes, kLineAttributeBytes},
                                {kLineMeshTexCoords, kRouteSlotTexCoords, kLineTexCoordBytes},
                                {kLineMeshRouteStream2, kRouteSlotFourth, kRouteFloatBytes},
                                {kLineMeshRouteStream, kRouteSlotFifth, kRouteFloatBytes}};
  if (!LineMeshHoldsStreams(mesh, uses, 5, kRouteRendererTag)) return false;
  vitrel::SmartPtr<OverlayStatusRouteLineRenderer> renderer = vitrel::MakeSmart<OverlayStatusRouteLineRenderer>();
  if (!renderer->Initialize(rs)) return false;
  vitrel::DistanceStatusLineMaterialParam* p = renderer->GetStatusParam();
  LinePassColor(pass, p->color);
  LinePassSideColor(pass, p->passed_color);
  p->hdr_exponent = LayoutExposureGain(view, layout);
  // The split is set as in FillDistanceRecord, but the pass's flow values are not: this path
  // passes no texture shift.
  p->width_param[2] = RouteValue(pass, kRouteValueSplit);
  p->width_param[3] = kRoutePassedBeforeSplit;
  p->SetStatusColors(palette.colors, palette.count);
  return FinishRouteRenderer(view, rs, queues, renderer.Get(), mesh, pass, texture.Get(), uses, 5, token);
}

bool DrawRouteMeshAlternate(IMapView* view, vitrel::LayoutParameter* layout, vitrel::RefQueueSet* queues,
                            const OverlayLineMesh& mesh, const OverlayLinePass& pass, const vitrel::CommandToken& token,
                            bool second) {
  if (queues == nullptr) return false;
  vitrel::SmartPtr<vitrel::Texture> texture = RoutePassTexture(pass);
  if (!texture) return false;
  vitrel::RenderSystem* rs = LayoutRenderSystem(layout);
  if (rs == nullptr) return false;
  // Vertex colours are used only when the mesh has them and the pass does not ask for the
  // alternate stencil; that flag wins even over a mesh with colours.
  if (pass.alternateStencil || !mesh.hasEntry(kLineMeshExtraStream)) {
    return DrawFourStreamRoute(view, layout, queues, mesh, pass, token, rs, texture.Get());
  }
  // The colour technique reads the vertex colour fourth and the distance
  // fifth.
  const int32_t colorEntry = second ? kLineMeshExtraStreamAlt : kLineMeshExtraStream;
  const LineStreamUse uses[] = {{kLineMeshPositions, kRouteSlotPositions, kLinePositionBytes},
                                {kLineMeshAttributes, kRouteSlotAttributes, kLineAttributeBytes},
                                {kLineMeshTexCoords, kRouteSlotTexCoords, kLineTexCoordBytes},
                                {colorEntry, kRouteSlotFourth, kLineExtraStreamBytes},
                                {kLineMeshRouteStream, kRouteSlotFifth, kRouteFloatBytes}};
  // The test above looked at kLineMeshExtraStream only, so for a second pass this is where a
  // missing kLineMeshExtraStreamAlt ends the draw.
  if (!LineMeshHoldsStreams(mesh, uses, 5, kRouteRendererTag)) return false;
  vitrel::SmartPtr<OverlayColorRouteLineRenderer> renderer = vitrel::MakeSmart<OverlayColorRouteLineRenderer>();
  if (!renderer->Initialize(rs)) return false;
  maco::DistanceLineMaterialParam* p = renderer->GetDistanceParam();
  // Has to come before the writes below: it puts the flow offset into texture_param[1] of a
  // flowing pass, and that field must end as 0 here. texture_param[0] keeps the shifted mark.
  FillDistanceRecord(pass, LayoutExposureGain(view, layout), p);
  p->border_flag = second ? 1 : 0;
  // The colour technique's fourth width term is its texture repeat: none.
  p->texture_param[1] = 0.0f;
  return FinishRouteRenderer(view, rs, queues, renderer.Get(), mesh, pass, texture.Get(), uses, 5, token);
}

}  // namespace veld
