/*
 * Lays out a route line from the mesh its base class builds. recalculate lets the base rebuild and
 * then advances the arrow flow; a theme update replaces the passed colours and the palette and
 * marks the queues dirty. LayoutLine picks a variant from the 3D state, the colour data present
 * and the texturing, and either leaves the work to the base or fills one queue set through
 * layoutVariant and flushes it. Layout only reads the flow and theme state, so it shows what the
 * last recalculate and theme update left behind.
 */
#include "overlay/route/items/map_route_overlay_item.h"

#include <atomic>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_tools.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/line/polyline_textures.h"
#include "overlay/route/items/route_line_renderers.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace veld {

namespace {

// The diagnostic code logged last, shared by all route items.
std::atomic<int32_t> g_routeGreyCode{-1};

// A missing view or state machine counts as occlusion switched off.
bool RouteOcclusionStateOf(IMapView* view) {
  vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
  return states != nullptr && states->GetBool(kRouteOcclusionRenderState);
}

}  // namespace

MapRouteOverlayItem::MapRouteOverlayItem(int32_t code, bool useColorProperty, bool threadSafe)
    : MapPolyline3DGradientOverlayItem(code, useColorProperty, threadSafe) {
  addItemType(kItemTypeBitRouteLine);
  m_thinning3D = true;
}

MapRouteOverlayItem::~MapRouteOverlayItem() = default;

// Sets the default pair only. While m_themedColors is set, passedColor goes on returning the
// themed pair.
void MapRouteOverlayItem::setPassedColors(uint32_t first, uint32_t second) {
  m_defaultPassed[0] = first;
  m_defaultPassed[1] = second;
  markQueuesDirty();
}

uint32_t MapRouteOverlayItem::passedColor(bool second) const {
  const uint32_t* colors = m_themedColors ? m_themedPassed : m_defaultPassed;
  return colors[second ? 1 : 0];
}

void MapRouteOverlayItem::setArrowFlow(bool on) {
  // Other items ignore the call, so their flag keeps its value.
  if (isArrowItem()) m_arrowFlow = on;
}

void MapRouteOverlayItem::addOcclusionPass(std::vector<int32_t>& passes) const {
  IMapView* view = ownerView();
  // layoutVariant hands the same three conditions to PlanRouteOcclusion. Keep both places in step,
  // or the pass list and the draws will disagree.
  if (view == nullptr || !Options().values().flagB || _show3D || !RouteOcclusionStateOf(view)) return;
  passes.push_back(kRouteOcclusionPass);
}

bool MapRouteOverlayItem::recalculate(IMapView* view, bool is3D) {
  // The base goes first. The flow is then updated on every call, whether or not the mesh was
  // rebuilt, and the result reports the base's rebuild alone.
  const bool rebuilt = MapPolyline3DGradientOverlayItem::recalculate(view, is3D);
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture != nullptr) {
    UpdateRouteFlow(m_flow, isArrowItem() && m_arrowFlow, posture->getZoomLevel(), m_textureFlipped, m_textureLength,
                    posture->getPixelUnit());
  } else {
    // Without a posture there is no zoom or pixel unit to move the flow by, so it is turned off.
    m_flow.state = kRouteFlowOff;
  }
  return rebuilt;
}

// --- theme -----------------------------------------------------------------------------

void MapRouteOverlayItem::setThemeTokenKey(const std::string& key) {
  // An unchanged key returns early and does not read the theme again.
  if (key == getThemeTokenKey()) return;
  // The key must be stored before updateTheme runs, because that method fetches it back through
  // getThemeTokenKey. Without an owner or view the key is just kept for a later theme update.
  MapBaseOverlayItem::setThemeTokenKey(key);
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  if (view == nullptr) return;
  std::string theme;
  int32_t mode = 0;
  view->getCurrentTheme(&theme, &mode);
  updateTheme(theme, mode);
}

// There are three outcomes. A failed read leaves the colours and queues as they are; an empty
// value returns to the default colours; any other value is parsed and applied. The last two mark
// the queues dirty.
void MapRouteOverlayItem::updateTheme(const std::string& theme, int32_t mode) {
  const std::string key = getThemeTokenKey();
  std::string value;
  if (!ReadItemThemeToken(*this, key, theme, mode, kRouteThemeLogTag, &value)) return;
  if (value.empty()) {
    VELD_LOGI(kRouteThemeLogTag, "[this=%p]GetValue: empty, key:%s", static_cast<void*>(this), key.c_str());
    m_themedColors = false;
    colors().setUseThemedPalette(false);
  } else {
    VELD_LOGI(kRouteThemeLogTag, "[this=%p]key:%s TokenValue:%s", static_cast<void*>(this), key.c_str(), value.c_str());
    applyThemeValue(value);
  }
  markQueuesDirty();
}

void MapRouteOverlayItem::applyThemeValue(const std::string& value) {
  int32_t paletteSize = 0;
  if (m_colors.statusProperty()) paletteSize = m_colors.statusProperty()->paletteSize();
  // The default pair is passed in along with the palette size, which stays 0 for an item without a
  // status property.
  const RouteThemeValue themed = ReadRouteThemeValue(value, isArrowItem(), m_defaultPassed, paletteSize);
  m_themedPassed[0] = themed.passed[0];
  m_themedPassed[1] = themed.passed[1];
  m_themedColors = themed.themedColors;
  // A value can theme the passed colours without bringing a palette. The fill and side colours
  // then come from the unthemed one.
  if (!themed.hasPalette) {
    colors().setUseThemedPalette(false);
    return;
  }
  // Cleared first, so that an index the new value does not mention cannot keep a colour of the
  // previous theme.
  colors().resetThemedPalette();
  for (const RouteThemedColor& c : themed.colors) {
    colors().setThemedColor(c.index, c.fill, c.side, c.unselectedFill, c.unselectedSide);
  }
  if (themed.useThemedPalette()) colors().setUseThemedPalette(true);
}

// --- layout ----------------------------------------------------------------------------

void MapRouteOverlayItem::LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) {
  if (view == nullptr || layout == nullptr || !ZoomState().isInZoomRange() || !isItemVisible()) return;
  vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(view);
  if (!textures || !m_meshValid.load()) return;
  if (!isArrowItem() && Avoidance().onTop()) {
    const float split = m_split3DPosition > 0.0f ? m_split3DPosition : m_split2DPosition;
    if (split > 0.0f) {
      // Each decimal digit is one fact: units for missing 2D colour data, tens for missing 3D
      // colour data, hundreds for the 3D state. A 3D route with 3D data but no 2D data gives 101.
      const int32_t code =
          (colors().has2DColorData() ? 0 : 1) + 10 * (colors().has3DColorData() ? 0 : 1) + 100 * (_show3D ? 1 : 0);
      // Layout runs often, so the line is logged only when the code differs from the last one. The
      // start value -1 equals no code, which makes the first one count as a change.
      const int32_t old = g_routeGreyCode.exchange(code);
      if (old != code) {
        VELD_LOGI(
            kRouteLogTag, "[this=%p]置灰: (%d,%p,%p)%d,%d", static_cast<void*>(this), _show3D ? 1 : 0,
            m_colors.statusProperty() ? static_cast<const void*>(m_colors.statusProperty()->status3D().data())
                                      : nullptr,
            m_colors.statusProperty() ? static_cast<const void*>(m_colors.statusProperty()->status().data()) : nullptr,
            old, code);
      }
    }
  }
  const RouteLayoutVariant variant =
      ChooseRouteLayoutVariant(_show3D, colors().has3DColorData(), colors().has2DColorData(), Textures().isTextured());
  // The base does the whole layout for this variant, so it is called before the queues are touched
  // here.
  if (variant == RouteLayoutVariant::kTexturedLine) {
    MapPolyline3DGradientOverlayItem::LayoutLine(view, layout, second);
    return;
  }
  vitrel::RefQueueSet* queues = LineQueues().getQueues(second);
  if (queues == nullptr) return;
  Textures().keepUploaded(view);
  // Emptied before filling, since draws left from the previous layout would otherwise be flushed
  // again. If layoutVariant gives up early, the pass therefore shows nothing.
  LineQueues().clearQueues(second);
  switch (variant) {
    case RouteLayoutVariant::kLineColor3D:
      LayoutLineColor3D(view, layout, second);
      break;
    case RouteLayoutVariant::kPlainLine3D:
      LayoutPlainLine3D(view, layout, second);
      break;
    case RouteLayoutVariant::kPlainLine2D:
      LayoutPlainLine2D(view, layout, second);
      break;
    case RouteLayoutVariant::kColorLine:
    // This label only completes the switch; a textured line has already returned above.
    case RouteLayoutVariant::kTexturedLine:
      LayoutColorLine(view, layout, second);
      break;
  }
  queues->FlushTo(layout);
}

void MapRouteOverlayItem::LayoutPlainLine3D(IMapView* view, vitrel::LayoutParameter* layout, bool second) {
  layoutVariant(view, layout, second, RouteLayoutVariant::kPlainLine3D);
}

void MapRouteOverlayItem::LayoutLineColor3D(IMapView* view, vitrel::LayoutParameter* layout, bool second) {
  layoutVariant(view, layout, second, RouteLayoutVariant::kLineColor3D);
}

void MapRouteOverlayItem::LayoutColorLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) {
  layoutVariant(view, layout, second, RouteLayoutVariant::kColorLine);
}

void MapRouteOverlayItem::LayoutPlainLine2D(IMapView* view, vitrel::LayoutParameter* layout, bool second) {
  layoutVariant(view, layout, second, RouteLayoutVariant::kPlainLine2D);
}

// Builds the draws of one pass, the border when second is true and the line otherwise. Each
// missing requirement ends the method before anything is queued.
void MapRouteOverlayItem::layoutVariant(IMapView* view, vitrel::LayoutParameter* layout, bool second,
                                        RouteLayoutVariant variant) {
  vitrel::RefQueueSet* queues = LineQueues().getQueues(second);
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (queues == nullptr || posture == nullptr) return;
  const bool is3D = variant == RouteLayoutVariant::kPlainLine3D || variant == RouteLayoutVariant::kLineColor3D;

  // 1. The texture of the pass.
  int32_t textureId = kPolylineNoTexture;
  vitrel::SmartPtr<IOverlayTexture> texture;
  // 3D variants ask the item's getters for the texture, 2D variants take the id and the cached
  // object from Textures().
  if (is3D) {
    if (second) {
      getBorderTexture(textureId, texture);
    } else {
      getLineTexture(textureId, texture);
    }
  } else {
    textureId = second ? Textures().lines().borderTextureId : Textures().lines().lineTextureId;
    texture = second ? Textures().cachedBorder() : Textures().cachedLine();
  }
  const std::string& name = second ? Textures().lines().borderTextureName : Textures().lines().lineTextureName;
  // An id without an object is looked up in the handler, and the result counts only if its upload
  // succeeds.
  if (!texture && textureId != kPolylineNoTexture) {
    vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(view);
    vitrel::SmartPtr<IOverlayTexture> found = textures ? textures->findTexture(textureId) : nullptr;
    if (found && found->uploadTexture(view)) texture = found;
  }
  NamedLineTexture named;
  // The last resort is the texture's name. Past this line either texture or named is filled, which
  // is why the pass below takes its premultiplied flag from whichever one is present.
  if (!texture && !LoadNamedLineTexture(view, name, kPolylineLayoutTextureRequest, &named)) return;

  // 2. Only a mesh with vertices and indexes is drawn.
  const GradientMeshBuffers& table = meshBuffers();
  if (!table.present || table.vertexCount == 0 || table.indexCount == 0) return;
  if (variant == RouteLayoutVariant::kLineColor3D && lineBuilder() == nullptr) return;
  // Also keeps an item without a width from reaching the division by m_lineWidth below.
  if (!hasLineWidth()) return;

  // 3. The pass record.
  OverlayLinePass pass;
  pass.texture = texture.Get();
  pass.textureHandle = named.texture;
  pass.premultiplied = texture ? texture->isPreMulAlpha() : named.premultiplied;
  pass.color = second ? getSideColor() : getFillColor();
  pass.stateFlags = kLinePassDepthTest;
  pass.colorFlag = Options().values().fillColorFlag;
  const float split = _show3D ? m_split3DPosition : m_split2DPosition;
  // The route values are stored as the bits of their floats, so a reader must convert them back
  // the same way.
  pass.routeValues[kRouteValueSplit] = RouteValueBits(split);
  pass.routeValues[kRouteValueFlowOffset] = RouteValueBits(m_flow.offset);
  pass.routeValues[kRouteValueFlowState] = RouteValueBits(m_flow.state);
  // This slot carries the colour of the passed part, not the side colour, which goes into
  // pass.color for the border pass.
  pass.sideColor = static_cast<int32_t>(passedColor(second));
  const float ratio = second ? static_cast<float>(m_borderWidth) / static_cast<float>(m_lineWidth) : 1.0f;
  const float scale =
      (variant == RouteLayoutVariant::kLineColor3D && m_3DColorRoute) ? posture->getPixelUnit() : m_worldScale;
  // Written as a negation so that NaN is refused along with zero and negative values. A border of
  // 12 on a line of 8 with scale 2 gives 1.5 / 2 = 0.75.
  if (!(scale > 0.0f)) return;
  pass.widthRatio = ratio / scale;
  pass.origin[0] = m_buildOrigin.x;
  pass.origin[1] = m_buildOrigin.y;
  pass.origin[2] = m_buildOrigin.z;
  pass.colorMode = m_renderMode;
  pass.renderParameters = LineQueues().getRenderParameters(second);
  pass.opacity = static_cast<float>(getAlpha());

  // 4. The renderer by the item's property: the status routes' palette.
  const bool colorProperty = (getItemType() & kItemTypeBitColorProperty) != 0;
  const bool statusProperty = (getItemType() & kItemTypeBitStatusProperty) != 0;
  if (!colorProperty && !statusProperty) return;
  RouteLinePalette palette;
  if (statusProperty) {
    int32_t count = 0;
    const bool known = getColorCount(count);
    const float* colors = second ? getSidePalette() : getFillPalette();
    // The two coloured variants cannot be drawn without a palette. The plain ones go on with an
    // empty one.
    if (variant == RouteLayoutVariant::kColorLine || variant == RouteLayoutVariant::kLineColor3D) {
      if (!known || colors == nullptr) {
        VELD_LOGW(kRouteLogTag, "[this=%p]prepare Layout3DDistance param failure! iColorCount=%d, pColor=[%p]",
                  static_cast<void*>(this), count, static_cast<const void*>(colors));
        return;
      }
    }
    palette.colors = colors;
    // The count is forced to 0 without colours, so it never promises entries behind a null
    // pointer.
    palette.count = colors != nullptr ? count : 0;
  }

  OverlayLineMesh mesh;
  // Bounded by both array sizes, as the table and the mesh record may hold different numbers of
  // streams. The pointers are borrowed; the table's smart pointers keep ownership.
  for (int32_t s = 0; s < kGradientStreamCount && s < kLineMeshEntryCount; ++s) {
    mesh.strides[s] = table.strides[s];
    mesh.layouts[s] = table.offsets[s];
    mesh.vertexBuffers[s] = table.buffers[s].Get();
  }
  mesh.indexBuffer = table.indexBuffer.Get();
  mesh.vertexCount = table.vertexCount;
  mesh.indexCount = table.indexCount;
  mesh.buffersReady = true;

  // 5. One draw, or two with the occlusion pass.
  RouteOcclusionDraw draws[2];
  const int32_t count = PlanRouteOcclusion(Options().values().flagB, _show3D, RouteOcclusionStateOf(view),
                                           vitrel::LayoutParameter::GetFrameDepthBase(), pass.stateFlags, draws);
  for (int32_t i = 0; i < count; ++i) {
    // Each draw works on its own copy of the pass, so the flags and translucency of the first do
    // not carry over to the second. The order key is also made per draw.
    OverlayLinePass drawn = pass;
    drawn.stateFlags = draws[i].stateFlags;
    drawn.fixedTranslucency = draws[i].fixedTranslucency;
    const vitrel::CommandToken token = RouteDrawOrderKey(variant, colorProperty, draws[i].t);
    // Colour routes draw with their vertex colours, status routes with
    // their palette.
    if (colorProperty) {
      DrawRouteMeshAlternate(view, layout, queues, mesh, drawn, token, second);
    } else {
      DrawRouteMesh(view, layout, queues, mesh, drawn, token, palette);
    }
  }
}

}  // namespace veld
