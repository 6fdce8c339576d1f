// The point item's frame: screen position and layer bounds, the draw pass
// with its sub-icons and card markers, and the click, overlap and grid
// tests.
#include <math.h>

#include <algorithm>
#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/overlay_placement_grid.h"
#include "overlay/core/render/globe_screen.h"
#include "overlay/core/render/layout_textures.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

// Turns an item's stored position into screen pixels, layer rectangles and icon draws, and answers
// taps and overlap tests from the results. In a frame recalculate comes first: it steps
// animations, projects the point and calls updateBounds, whose display sizes LayoutPoint then
// draws with. Taps read the rectangles that updateBounds published, while placeInGrid and overlaps
// read the working bounds directly and belong on the frame's thread. layoutSubIcons serves both
// passes, once for tap corners and once for drawing. On a globe view the globe camera replaces the
// plane projection in these steps.
constexpr double kFrameEps = 1e-8;
constexpr double kWorldWidth = 268435456.0;  // 2^28
constexpr double kHalfWorld = 134217728.0;   // 2^27
constexpr double kNoPositionMarker = -9999999.0;
constexpr double kFadedAlpha = 0.4;
constexpr uint32_t kIconKeyGroup = 2000000;
// Draw-order keys of the three layers: normal copy, faded copy.
constexpr uint32_t kLayerKeys[3][2] = {{23234, 24232}, {131212, 131213}, {3234, 12345}};

bool NearValue(double a, double b) { return fabs(a - b) <= kFrameEps; }

// Moves x by whole world widths into the half-open range from cx - 2^27 to cx + 2^27, so an item
// across the map's seam is drawn next to the centre. With cx = 268435450 and x = 10 the floor
// gives -1 and the result is 268435466, 16 units right of the centre.
double WrapX(double x, double cx) { return x - floor((x - cx + kHalfWorld) / kWorldWidth) * kWorldWidth; }

// Screen pixels of a world point of the item: on a globe view its point on
// the earth sphere through the globe camera, else the posture's projection.
bool ItemPointToScreen(IMapView* view, IMapPosture* posture, double x, double y, double z, float& sx, float& sy) {
  if (OverlayViewOnGlobe(view)) {
    GlobeScreenProjector globe;
    // False means that the globe camera could not be taken or does not show the point, and sx and
    // sy are then not to be used. recalculate and LayoutPoint drop the item in that case.
    return globe.take(posture) && globe.toScreen(x, y, z, sx, sy);
  }
  return posture->worldToScreen(x, y, z, sx, sy);
}

// The icon's points (level-20 world units, heights in world units) as a
// globe icon's: longitude and latitude in degrees on the earth sphere,
// heights in metres. DrawIcon and the globe corners then place it where
// the globe camera shows the point.
void PlaceIconOnGlobe(IconDrawParam* d) {
  // Converts in place and may run once per icon: a second run would read degrees as world units.
  // calcQuadCorners converts a copy of its own, so its callers hand it world units.
  for (double* at : {d->position, d->origin}) {
    double lon = 0.0, lat = 0.0;
    // WrapX may have moved x past the edge of the map, so it is folded back into 0 to 2^28 before
    // the conversion: 268435466 becomes 10 again.
    PixelToLonLat(20, at[0] - floor(at[0] / kWorldWidth) * kWorldWidth, at[1], lon, lat);
    at[0] = lon;
    at[1] = lat;
    at[2] *= kMetresPerP20Unit;
  }
  d->onGlobe = true;
  // The kept quads are plane quads; a globe icon is placed every frame.
  d->cache = nullptr;
}

float Density(IMapPosture* posture) {
  const float d = posture != nullptr ? posture->getScreenLogicalScale() : 1.0f;
  // A missing posture, a zero or negative scale and a NaN all end up as 1, so sizes multiplied by
  // the density do not collapse or flip.
  return d > 0.0f ? d : 1.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Textures

vitrel::SmartPtr<IOverlayTexture> MapPointOverlayItem::findTexture(IMapView* view, int32_t textureId) const {
  if (view == nullptr || textureId == -1) return vitrel::SmartPtr<IOverlayTexture>();
  vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(view);
  return handler ? handler->findTexture(textureId) : vitrel::SmartPtr<IOverlayTexture>();
}

namespace {

// The textures of one pass: inside the overlay's layout walk the walk's
// (each texture found once per walk), else looked up through the view's
// facet once per pass. A texture found stays alive while this lives.
class PassTextures {
 public:
  explicit PassTextures(IMapView* view) : m_walk(LayoutTextures::Current(view)) {
    if (m_walk == nullptr && view != nullptr) m_handler = GetMapBusinessMessageFacet(view);
  }
  IOverlayTexture* find(int32_t textureId) const {
    if (m_walk != nullptr) return m_walk->find(textureId);
    if (!m_handler || textureId == -1) return nullptr;
    vitrel::SmartPtr<IOverlayTexture> texture = m_handler->findTexture(textureId);
    IOverlayTexture* found = texture.Get();
    // find returns a bare pointer, so the reference is kept here. The pointer may be used until
    // this object goes out of scope, and no longer.
    if (found != nullptr) m_held.push_back(std::move(texture));
    return found;
  }

 private:
  LayoutTextures* m_walk;
  vitrel::SmartPtr<OverlayTextureHandler> m_handler;
  mutable std::vector<vitrel::SmartPtr<IOverlayTexture>> m_held;
};

}  // namespace

bool MapPointOverlayItem::getTextureSize(int32_t& width, int32_t& height, int32_t textureId) const {
  // Zeroed before the lookup, because getScreenSize ignores the return value and judges by the
  // sizes alone.
  width = height = 0;
  vitrel::SmartPtr<IOverlayTexture> texture = findTexture(ownerView(), textureId);
  if (!texture) return false;
  texture->getSize(width, height);
  return width != 0 && height != 0;
}

// Despite the pixel input, the result is in level-20 world units: the ground that the texture's
// pixels cover in a flat, unturned view. At 2 units per pixel a 64 by 32 texture gives 128 by 64.
// The outputs are left alone when it returns false.
bool MapPointOverlayItem::getScreenSize(float& width, float& height, int32_t textureId) const {
  int32_t w = 0, h = 0;
  getTextureSize(w, h, textureId);
  if (w < 1 || h < 1) return false;
  IMapView* view = ownerView();
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  // The angles are cleared on a clone so that the view's live posture is not disturbed. A roll
  // left in place would mix the two axes, since just the difference of two opposite corners is
  // measured; at 90 degrees width and height would swap.
  vitrel::SmartPtr<IMapPosture> flat = vitrel::SmartPtr<IMapPosture>::Adopt(posture->clone());
  if (!flat) return false;
  flat->setPitchAngle(0.0f);
  flat->setRollAngle(0.0f);
  flat->updatePosture();
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  flat->screenToP20(0.0, 0.0, x0, y0);
  flat->screenToP20(w, h, x1, y1);
  width = static_cast<float>(fabs(x1 - x0));
  height = static_cast<float>(fabs(y1 - y0));
  return true;
}

// ---------------------------------------------------------------------------
// Screen position and bounds

void StepItemAnimations(MapBaseOverlayItem& item) {
  if (OverlayAnimationWrap animation = item.getAnimation()) {
    animation->stepItem(0, item.getProxy());
    bool allEnded = true, anyRunning = false;
    for (OverlayAnimationWrap a = animation; a; a = a->getNextOverlay()) {
      allEnded = allEnded && a->hasEnded();
      anyRunning = anyRunning || a->isRunning();
    }
    // A chain of ended, ended, running stays. A chain of ended and not yet running has nothing in
    // progress and is dropped just like one that ended completely.
    if (allEnded || !anyRunning) {
      for (OverlayAnimationWrap a = animation; a; a = a->getNextOverlay()) a->stop(false);
      // The step may have led to a new animation being set on the item. It must not be thrown away
      // with the old chain, so the item is cleared only while it still holds the chain stepped
      // here.
      if (item.getAnimation() == animation) item.setAnimationForce(OverlayAnimationWrap());
    }
  }
}

bool MapPointOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  if (view == nullptr || !isItemVisible()) return false;
  // Runs before the position is loaded, so what an animation changes in this step already counts
  // in this frame's bounds.
  StepItemAnimations(*this);
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return false;
  const Coord3D<double> p = effectivePosition();
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  const double height = NearValue(static_cast<float>(p.z), 0.0) ? 0.0 : p.z;
  float sx = 0.0f, sy = 0.0f;
  if (!ItemPointToScreen(view, posture, WrapX(p.x, cx), p.y, height, sx, sy)) {
    // Shown nowhere: nothing of the last place stays to hit.
    m_bounds.forget();
    m_subIcons.clearTaps();
    return false;
  }
  // updateBounds reads the screen position back from the item instead of taking it as an argument,
  // so it has to be stored first.
  setScreenPosition(sx, sy);
  updateBounds(view);
  return true;
}

// These are cache hints and change no result. The quads are missing until the first draw, and of
// the six just the plain copy of layer 0 is fetched.
void MapPointOverlayItem::prefetchFrameData() const {
  // The layer rectangles the pass writes, fetched for writing (the walk's
  // plain fetch of the item's lines does not), and the kept quads apart.
  constexpr size_t kLine = 64;
  const char* bounds = reinterpret_cast<const char*>(&m_bounds);
  for (size_t offset = 0; offset < sizeof(PointLayerBounds); offset += kLine) __builtin_prefetch(bounds + offset, 1);
  if (!m_layerQuads) return;
  // What finding the kept quad compares: its serials, texture and icon.
  const char* quad = reinterpret_cast<const char*>(&m_layerQuads->quads[0][0]);
  for (size_t offset = 0; offset < sizeof(IconQuadCache); offset += kLine) __builtin_prefetch(quad + offset);
}

// Needs a view and a stored screen position. For each layer it writes a rectangle, used by the
// tap, sky and placement tests, and a display size, which LayoutPoint passes to the icon draw. A
// layer without a texture is reset, so its old rectangle is not hit any more.
void MapPointOverlayItem::updateBounds(IMapView* view) {
  IMapPosture* posture = view->getPosture();
  const float density = Density(posture);
  const PointIconParam& param = m_iconLayers.currentParam();
  const PassTextures textures(view);
  const qtk::FloatPair screen = m_screenPosition.load();
  const float sx = screen.first, sy = screen.second;
  const PointLook look = m_look.load();
  const double* scale = look.scale;
  for (int32_t i = 0; i < 3; ++i) {
    const PointIconLayer& entry = param.layers[i];
    PointLayerBounds::Layer& out = m_bounds.layers[i];
    // A hidden layer, or one without an icon, looks up no texture.
    const bool visible = m_iconLayers.isLayerVisible(i);
    IOverlayTexture* texture = visible && entry.textureId != -1 ? textures.find(entry.textureId) : nullptr;
    // Images named by the resource name come from the view's texture
    // manager, which this build's point items do not reach: such a layer
    // stays empty.
    if (!visible || !texture) {
      out = PointLayerBounds::Layer();
    } else {
      OverlayTextureRect rect;
      // Both sizes must be zero for the texture's own size to apply. A 64 by 32 texture with
      // layerScale 0.5 and the other factors at 1 then displays as 32 by 16. With a size given,
      // layerScale plays no part and the density does: 20 by 10 at density 3 becomes 60 by 30.
      const bool ownSize = NearValue(entry.displayWidth, 0.0) && NearValue(entry.displayHeight, 0.0);
      if (ownSize) {
        const float s = static_cast<float>(entry.layerScale * scale[0] * m_layerSizeFactor);
        rect = texture->getRect(sx, sy, s);
        int32_t tw = 0, th = 0;
        texture->getTextureSize(tw, th);
        out.displayWidth = tw * entry.layerScale * m_layerSizeFactor;
        out.displayHeight = th * entry.layerScale * m_layerSizeFactor;
      } else {
        // The rectangle is built from whole pixels while the display size keeps the fraction: 15
        // at density 1.5 gives 22 here and 22.5 for displayWidth.
        const int32_t w = static_cast<int32_t>(density * entry.displayWidth);
        const int32_t h = static_cast<int32_t>(density * entry.displayHeight);
        rect = texture->calcRect(w, h, sx, sy, static_cast<float>(scale[0] * m_layerSizeFactor));
        out.displayWidth = density * entry.displayWidth * m_layerSizeFactor;
        out.displayHeight = density * entry.displayHeight * m_layerSizeFactor;
      }
      // The display size takes one scale per axis, and a negative scale on either axis leaves both
      // sides unscaled. The rectangles above take scale[0] for both sides.
      if (scale[0] >= 0.0 && scale[1] >= 0.0) {
        out.displayWidth *= scale[0];
        out.displayHeight *= scale[1];
      }
      out.left = rect.left;
      out.right = rect.right;
      out.top = rect.top;
      out.bottom = rect.bottom;
    }
  }
  m_bounds.publishForTaps();
  // Set after the publication and with release order, so a thread that sees the bounds as valid
  // also finds the rectangles published before them.
  m_boundsValid.store(true, std::memory_order_release);
  // The call without drawing refreshes the tap corners of the sub-icons for the same frame as the
  // layer rectangles.
  layoutSubIcons(view, nullptr, nullptr, nullptr, false);
}

namespace {

// The sky test of a tap over the published rectangles: with `hides` no
// layer whose top lies above the horizon.
bool TapPassesSky(bool hides, IMapPosture* posture, const PointTapBounds& bounds) {
  if (!hides || posture == nullptr) return true;
  const double sky = posture->getSkyHeight();
  if (!(sky > 0.0)) return true;
  for (const auto& rect : bounds.layers) {
    // One layer above the horizon rules out the whole item. With a sky height of 120, a top of 80
    // fails and a top of 130 passes. A top of 0 is passed over, because reset layers have it.
    if (!NearValue(rect[1], 0.0) && rect[1] < sky) return false;
  }
  return true;
}

}  // namespace

// Applies the rule of TapPassesSky to the pass's working bounds. The two have to stay alike, or an
// icon hidden by the horizon could still be tapped.
bool MapPointOverlayItem::passesSkyTest(IMapPosture* posture) const {
  if (!m_iconLayers.hidesAboveHorizon() || posture == nullptr) return true;
  const double sky = posture->getSkyHeight();
  if (!(sky > 0.0)) return true;
  for (const PointLayerBounds::Layer& layer : m_bounds.layers) {
    if (!NearValue(layer.top, 0.0) && layer.top < sky) return false;
  }
  return true;
}

// A limit of -1 hands the custom value through as it is. With any other limit the result is not
// above zero: for value 30 and limit 40, a pitch of 60 gives min(30, 40 - 60) = -20 and a pitch of
// 20 gives -30. In the ghost state the sign is flipped first, so 30 enters as -30 and stays so at
// pitch 20.
double MapPointOverlayItem::tiltValue(IMapView* view, IMapPosture* posture) const {
  double value = HostValues().getCustomValue();
  const double limit = HostValues().getCustomLimit();
  if (NearValue(static_cast<float>(limit), -1.0)) return value;
  if (view != nullptr && view->isGhostDrawState()) value = -value;
  const double pitch = posture != nullptr ? static_cast<double>(posture->getPitchAngle()) : 0.0;
  if (limit < pitch) {
    value = std::min(value, limit - pitch);
  } else if (value > 0.0) {
    value = NearValue(value, 0.0) ? -1.0 - value : -value;
  }
  return value;
}

// ---------------------------------------------------------------------------
// Drawing

void MapPointOverlayItem::Layout(vitrel::LayoutParameter* layout) { LayoutPoint(layout, nullptr, nullptr); }

// Layers, faded copies and sub-icons all reach the view through this method, so an override sees
// each of those draws.
bool MapPointOverlayItem::drawIcon(IMapView* view, vitrel::LayoutParameter* layout, IconDrawParam* param,
                                   void* canvas) {
  return DrawIcon(view, layout, param, canvas);
}

// Depends on recalculate having run for this frame: the sky test and the icon sizes come from the
// layer bounds it left. The early returns below skip the card markers together with the icons.
void MapPointOverlayItem::LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra) {
  IMapView* view = ownerView();
  if (view == nullptr || !isItemVisible()) return;
  // An item whose layers are all hidden still has work to do when a card marker is enabled.
  // Without one the pass ends, and the sub-icons are not drawn either.
  if (!m_iconLayers.anyLayerVisible()) {
    bool anyEnabled = false;
    for (const PointCardMarkerWrap& m : m_cardMarkers.list(0)) anyEnabled = anyEnabled || (m && m->isEnabled());
    if (!anyEnabled) return;
  }
  // The layers' quads are read at the end of the pass: fetched now.
  if (m_layerQuads) __builtin_prefetch(m_layerQuads.get());
  // Comes before the placement and look are loaded, so whatever it changes in them is drawn in
  // this frame.
  applyPropertyChanges();
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  const float density = Density(posture);
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  // Loaded once, so the three layers share one position and look even if a setter runs on another
  // thread during the pass.
  const PointPlacement at = m_placement.load();
  const PointLook look = m_look.load();
  const Coord3D<double> effective = at.effective();
  Coord3D<double> world = effective;
  world.x = WrapX(effective.x, cx);
  Coord3D<double> origin = at.origin;
  origin.x = WrapX(at.origin.x, cx);

  // On a globe view the icons are placed through the globe camera (a
  // canvas draws plane quads only): a point beyond the horizon shows
  // nothing, the plane camera's map bound says nothing of what the globe
  // shows.
  const bool onGlobe = canvas == nullptr && OverlayViewOnGlobe(view);
  if (onGlobe) {
    float sx = 0.0f, sy = 0.0f;
    if (at.positionType != kOverlayCoordScreen &&
        !ItemPointToScreen(view, posture, world.x, world.y, world.z, sx, sy)) {
      return;
    }
  } else {
    double bx = 0.0, by = 0.0, bw = 0.0, bh = 0.0;
    if (!posture->getMapBound(bx, by, bw, bh, true)) return;
    // getMapBound answers corner and size, the test wants two corners. Items in screen coordinates
    // skip it, as their position is no point on the map.
    const double viewRect[4] = {bx, by, bx + bw, by + bh};
    if (at.positionType != kOverlayCoordScreen && !IsPointInRectWithTolerance(viewRect, world.x, world.y, 1e-7)) {
      return;
    }
  }

  const bool ghostDraw = view->isGhostDrawState();
  setGhostDrawState(ghostDraw);
  if (!passesSkyTest(posture)) return;
  const bool ghostOnly = m_iconLayers.ghostOnlySet();
  const bool faded = ghostDraw && m_iconLayers.ghostDrawSet();
  // faded needs the view's ghost state and the item's own switch. Without ghostOnly the solid icon
  // is drawn, joined by a faint copy when faded; with ghostOnly the faint copy stands alone, and
  // outside the faded state nothing is drawn.
  if (!faded && ghostOnly) return;
  const double tilt = tiltValue(view, posture);
  // Longitude and latitude both at this marker stand for an item without a position. It is checked
  // on the stored position, before offset and wrapping could shift it.
  if (at.positionType == kOverlayCoordLonLat && NearValue(at.position.x, kNoPositionMarker) &&
      NearValue(at.position.y, kNoPositionMarker)) {
    return;
  }

  // An item in screen coordinates draws no layers and no sub-icons here, just its card markers
  // below.
  if (at.positionType != kOverlayCoordScreen) {
    const PointIconParam& param = m_iconLayers.currentParam();
    const PassTextures textures(view);
    const double alpha = getAlpha();
    const double customValue = HostValues().getCustomValue();
    const float renderScale = view->getRenderScale();
    static constexpr int32_t kOrder[3] = {1, 0, 2};
    if (!m_layerQuads) m_layerQuads = std::make_unique<LayerQuads>();
    for (int32_t layer : kOrder) {
      const PointIconLayer& entry = param.layers[layer];
      IOverlayTexture* texture = textures.find(entry.textureId);
      // The upload is tried before the visibility test, so a hidden layer whose texture is found
      // gets it uploaded too. A layer that is suppressed or whose part is hidden does not get that
      // far.
      if (!texture || m_iconLayers.isLayerSuppressed(layer) || m_partStates.isPartHidden(layer) ||
          !texture->uploadTexture(view) || !m_iconLayers.isLayerVisible(layer))
        continue;
      // Used for the vertical extent in the faded state only. The texture's height is held at 0 or
      // above because a negative value would turn into a huge unsigned one.
      uint32_t pixelHeight = 0;
      if (NearValue(entry.displayWidth, 0.0) && NearValue(entry.displayHeight, 0.0)) {
        int32_t w = 0, h = 0;
        texture->getSize(w, h);
        pixelHeight = static_cast<uint32_t>(std::max(h, 0));
      } else {
        pixelHeight = static_cast<uint32_t>(density * entry.displayHeight);
      }
      const PointLayerBounds::Layer& bounds = m_bounds.layers[layer];
      IconDrawParam d;
      d.kind = 1;
      d.position[0] = world.x;
      d.position[1] = world.y;
      d.position[2] = world.z;
      d.origin[0] = origin.x;
      d.origin[1] = origin.y;
      d.origin[2] = origin.z;
      d.extent[0] = 0.0;
      d.extent[1] = faded ? static_cast<double>(pixelHeight) : 0.0;
      d.rotateAngle = static_cast<float>(look.rotateAngle);
      d.rotateAngle2 = 0.0f;
      // Layer 2 takes the custom value raw, while layers 0 and 1 use the value that tiltValue
      // adapted to pitch and ghost state.
      d.tiltAngle = static_cast<float>(layer == 2 ? customValue : tilt);
      d.tiltAngle2 = 0.0f;
      d.billboardType = look.billboardType;
      SetIconTexture(&d, texture);
      d.size[0] = static_cast<float>(bounds.displayWidth);
      d.size[1] = static_cast<float>(bounds.displayHeight);
      d.color = -1;
      d.alpha = static_cast<float>(alpha);
      d.renderScale = renderScale;
      d.flags = faded ? (kIconFlagSizeAtZoom | kIconFlagDepthWrite) : kIconFlagSizeAtZoom;
      ApplyIconLayerWindow(entry, d);
      d.preMulAlpha = texture->isPreMulAlpha();
      d.altTexture = nullptr;
      d.onGlobe = false;
      d.renderKey = TileCoordKey(kIconKeyGroup, 0, kLayerKeys[layer][0]);
      d.cache = &m_layerQuads->quads[layer][0];
      // Has to follow the assignments of onGlobe and cache, since it overrides both. Set
      // afterwards, the cache would offer a plane quad to a globe icon.
      if (onGlobe) PlaceIconOnGlobe(&d);
      if (!ghostOnly) drawIcon(view, layout, &d, canvas);
      if (faded) {
        // Copied after the globe conversion, so the points are not converted twice. The copy has
        // its own key and its own quad slot, drops the depth write and multiplies the alpha: an
        // item at 0.5 gets a copy at 0.2.
        IconDrawParam copy = d;
        copy.alpha = static_cast<float>(alpha * kFadedAlpha);
        copy.flags = d.flags & ~kIconFlagDepthWrite;
        if (ghostOnly) copy.flags |= kIconFlagStencilMark;
        copy.renderKey = TileCoordKey(kIconKeyGroup, 0, kLayerKeys[layer][1]);
        copy.cache = onGlobe ? nullptr : &m_layerQuads->quads[layer][1];
        drawIcon(view, layout, &copy, canvas);
      }
    }
    drawSubIcons(layout, world, canvas);
  }
  // The zero point and the factor -1 leave each card at the item's place and at its own scale.
  layoutCardMarkers(layout, extra, world, at.positionType, Coord3D<double>(), at.offsetType, -1.0f, false);
}

void MapPointOverlayItem::drawSubIcons(vitrel::LayoutParameter* layout, const Coord3D<double>& world, void* canvas) {
  layoutSubIcons(ownerView(), layout, &world, canvas, true);
}

// Works in two modes. updateBounds calls it with draw off to fill the tap corners, and
// drawSubIcons with draw on to submit the icons. Both run the same placement, so a change to the
// offsets or sizes moves picture and tap area together.
void MapPointOverlayItem::layoutSubIcons(IMapView* view, vitrel::LayoutParameter* layout, const Coord3D<double>* world,
                                         void* canvas, bool draw) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  std::vector<PointSubIcon>& subIcons = m_subIcons.entries();
  if (posture == nullptr || subIcons.empty()) return;
  const float density = Density(posture);
  const Coord3D<double> effective = effectivePosition();
  const PointLook look = m_look.load();
  // Drawing places the icons beside the wrapped point of the pass; bounds
  // use the stored position.
  const Coord3D<double> base = world != nullptr ? *world : effective;
  const double alpha = getAlpha();
  const double customValue = HostValues().getCustomValue();
  const PassTextures textures(view);
  const double mapAngle = posture->getRollAngle();
  // On a globe view the pixel offsets take the ground size of a pixel at
  // the globe camera's target (the globe camera's own pixel unit is not a
  // size on the map).
  GlobeScreenProjector globe;
  const bool onGlobe = globe.takeOnGlobe(view);
  for (PointSubIcon& s : subIcons) {
    if (!s.visible) continue;
    IOverlayTexture* texture = textures.find(s.textureId);
    if (!texture || !texture->uploadTexture(view)) continue;
    double ox = 0.0, oy = 0.0;
    if (onGlobe) {
      const double unitsPerPixel = globe.worldUnitsPerPixel(effective.y);
      // Offsets are cut to whole pixels before the conversion: 12.7 pixels at 4 units per pixel
      // move the icon by 48 units, not 50.8.
      ox = static_cast<double>(static_cast<int32_t>(s.offsetX)) * unitsPerPixel;
      oy = static_cast<double>(static_cast<int32_t>(s.offsetY)) * unitsPerPixel;
    } else if (look.billboardType == kIconBillboardTilted || look.billboardType == kIconBillboardTurnedTilted) {
      float px = 0.0f, py = 0.0f;
      // For the tilted billboard types the ground length of a pixel is asked for at a screen row,
      // so the item's point is projected first and its row py used. The other types take one
      // length for the whole view.
      if (!posture->worldToScreen(effective.x, effective.y, effective.z, px, py)) continue;
      ox = posture->getPixelUnitLengthAtRow(static_cast<float>(s.offsetX), py);
      oy = posture->getPixelUnitLengthAtRow(static_cast<float>(s.offsetY), py);
    } else {
      ox = posture->getPixelUnitLength(static_cast<float>(s.offsetX));
      oy = posture->getPixelUnitLength(static_cast<float>(s.offsetY));
    }
    const double x = base.x + ox, y = base.y + oy;
    // Off the world: the pass stops (what it placed so far is published).
    if (x < 0.0 || y < 0.0 || x > 4294967295.0 || y > 4294967295.0) break;
    float sx = 0.0f, sy = 0.0f;
    if (onGlobe ? !globe.toScreen(x, y, 0.0, sx, sy) : !posture->worldToScreen(x, y, 0.0, sx, sy)) continue;
    OverlayTextureRect rect;
    if (NearValue(s.displayWidth, 0.0) && NearValue(s.displayHeight, 0.0)) {
      // Here the icon's own scale counts. With a display size given, the density takes its place,
      // and the item's scale applies in both cases.
      rect = texture->getRect(sx, sy, static_cast<float>(s.scale * look.scale[0] * m_layerSizeFactor));
    } else {
      rect = texture->calcRect(static_cast<int32_t>(density * s.displayWidth),
                               static_cast<int32_t>(static_cast<uint32_t>(density * s.displayHeight)), sx, sy,
                               static_cast<float>(look.scale[0] * m_layerSizeFactor));
    }
    IconDrawParam d;
    d.kind = 1;
    d.position[0] = x;
    d.position[1] = y;
    d.position[2] = 0.0;
    d.origin[0] = effective.x;
    d.origin[1] = effective.y;
    d.origin[2] = effective.z;
    d.size[0] = static_cast<float>(rect.right - rect.left);
    d.size[1] = static_cast<float>(rect.bottom - rect.top);
    d.anchorType = texture->getAnchorType();
    texture->getAnchorRatio(d.anchorRatio[0], d.anchorRatio[1]);
    d.billboardType = s.useItemStyle ? look.billboardType : s.billboardType;
    const double angle = s.useItemStyle ? look.rotateAngle : s.rotateAngle;
    d.rotateAngle = static_cast<float>(angle);
    // Without this flag calcQuadCorners converts the pixel size at the icon's own screen row
    // instead of with the one factor for the view.
    if (d.billboardType == kIconBillboardFacing) d.flags &= ~kIconFlagSizeAtZoom;
    // With the item's style the two item angles cancel and the map's angle remains. With its own
    // style, an icon at 50 degrees on an item at 30 and a map at 10 gets 50 + 10 - 30 = 30.
    d.rotateAngle2 = static_cast<float>(angle + mapAngle - look.rotateAngle);
    d.tiltAngle = static_cast<float>(customValue);
    d.texture = texture;
    d.preMulAlpha = texture->isPreMulAlpha();
    if (draw) {
      d.alpha = static_cast<float>(s.alpha * alpha);
      // Needed in the draw branch only, since calcQuadCorners does the globe conversion itself. A
      // canvas takes plane quads, so there the world units stay.
      if (onGlobe && canvas == nullptr) PlaceIconOnGlobe(&d);
      drawIcon(view, layout, &d, canvas);
    } else {
      calcQuadCorners(view, &d, s.corners, 4);
    }
  }
  // The recalculation publishes what a tap tests of the corners it wrote.
  if (!draw) m_subIcons.publishForTaps();
}

void MapPointOverlayItem::layoutCardMarkers(vitrel::LayoutParameter* layout, void* extra, const Coord3D<double>& world,
                                            OverlayCoordType positionType, const Coord3D<double>& point,
                                            OverlayCoordType offsetType, float factor, bool publish) {
  PointCardMarkerPlacement placement;
  placement.world = world;
  placement.positionType = positionType;
  placement.point = point;
  placement.offsetType = offsetType;
  placement.factor = factor;
  placement.publish = publish;
  // Alpha, turn and horizon switch come from the item itself, so the cards fade and turn with the
  // icons; the rest of the placement is the caller's.
  placement.alpha = static_cast<float>(getAlpha());
  placement.rotateAngle = m_look.load().rotateAngle;
  placement.hideAboveHorizon = m_iconLayers.hidesAboveHorizon();
  m_cardMarkers.layoutCurrent(layout, extra, placement);
}

// Follows the geometry of the icon draw to find where its corners land on the screen. param is
// left unchanged, and corners must hold 2 * count doubles, of which at most eight are written.
bool MapPointOverlayItem::calcQuadCorners(IMapView* view, IconDrawParam* param, double* corners, int32_t count) const {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || param == nullptr || corners == nullptr || count < 1) return false;
  MapViewIconPosture icon(posture);
  IconDrawParam d = *param;
  if (OverlayViewOnGlobe(view)) {
    // On the globe the quad is the globe icon's, the one DrawIcon draws.
    PlaceIconOnGlobe(&d);
    double quad[8];
    if (!CalcGlobeIconScreenCorners(&icon, &d, quad)) return false;
    const int32_t n = std::min(count, 4);
    for (int32_t i = 0; i < 2 * n; ++i) corners[i] = quad[i];
    return true;
  }
  // Sizes arrive in pixels and the corner calculation works in world units. Without the flag the
  // factor is taken at the icon's row: with k = 2 there, 40 pixels become 80 units. With it, one
  // factor holds for the view.
  if ((d.flags & kIconFlagSizeAtZoom) == 0) {
    float sx = 0.0f, sy = 0.0f;
    if (!icon.worldToScreen(d.position[0], d.position[1], d.position[2], sx, sy)) return false;
    const double k = icon.pixelsToWorldAt(1.0f, sy);
    d.size[0] = static_cast<float>(d.size[0] * k);
    d.size[1] = static_cast<float>(d.size[1] * k);
    d.extent[0] *= k;
    d.extent[1] *= k;
  } else {
    d.size[0] = icon.pixelsToWorld(d.size[0]);
    d.size[1] = icon.pixelsToWorld(d.size[1]);
    d.extent[0] = icon.pixelsToWorld(static_cast<float>(d.extent[0]));
    d.extent[1] = icon.pixelsToWorld(static_cast<float>(d.extent[1]));
  }
  double world[12];
  float uv[8];
  if (!CalcIconCorners(&icon, &d, world, uv)) return false;
  double camera[3] = {0.0, 0.0, 0.0};
  // For a kind other than 0 the corners come back relative to the camera, so its position is added
  // again before the projection. The tap test and the sub-icons use kind 1 and depend on this.
  if (d.kind != 0) icon.getCameraPosition(camera[0], camera[1], camera[2]);
  const int32_t n = std::min(count, 4);
  for (int32_t i = 0; i < n; ++i) {
    float sx = 0.0f, sy = 0.0f;
    icon.worldToScreen(world[3 * i] + camera[0], world[3 * i + 1] + camera[1], world[3 * i + 2] + camera[2], sx, sy);
    corners[2 * i] = sx;
    corners[2 * i + 1] = sy;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Taps

bool MapPointOverlayItem::clickExcluded(IOverlayTexture* texture, IMapPosture* posture, double x, double y) const {
  if (texture == nullptr) return false;
  const std::vector<OverlayTextureExcludedArea>& excluded = texture->getClickExcludedAreas();
  if (excluded.empty()) return false;
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  const Coord3D<double> p = effectivePosition();
  float sx = 0.0f, sy = 0.0f;
  if (!ItemPointToScreen(ownerView(), posture, WrapX(p.x, cx), p.y, p.z, sx, sy)) return false;
  // The icon's top-left corner at its unscaled size.
  const OverlayTextureRect rect = texture->getRect(sx, sy, 1.0f);
  for (const OverlayTextureExcludedArea& a : excluded) {
    // The areas are measured from the icon's corner in unscaled pixels. With the corner at (100,
    // 50), an area at (10, 5) of 20 by 10 excludes x from 110 to 130 and y from 55 to 65, edges
    // included.
    const double left = rect.left + a.x, top = rect.top + a.y;
    if (x >= left && x <= left + a.width && y >= top && y <= top + a.height) return true;
  }
  return false;
}

// Rebuilds each published layer as a turned and tilted quad, grown by the radius, and tests the
// point against it. The published rectangles give the size of the quad; its place comes from the
// current position.
bool MapPointOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  IMapView* view = ownerView();
  if (view == nullptr || !isItemVisible()) return false;
  if (!m_iconLayers.anyLayerVisible()) return false;
  if (m_iconLayers.isAllLayersSuppressed()) return false;
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return false;
  // The frame's pass, the bounds' one writer, makes bounds it has not made
  // yet; a tap of another thread tests what the pass published (nothing
  // before its first recalculation: no hit) and never writes them.
  if (!areBoundsValid() && SoleWriterScope::Covers(getOwnerUnlocked())) {
    const_cast<MapPointOverlayItem*>(this)->recalculate(view, view->isGhostDrawState());
  }
  const PointTapBounds bounds = m_bounds.forTaps();
  if (!TapPassesSky(m_iconLayers.hidesAboveHorizon(), posture, bounds)) return false;
  // The view's textures are looked up once for the test, and the first
  // layer's texture once for the excluded areas and the first layer.
  const PassTextures textures(view);
  const PointIconParam& param = m_iconLayers.currentParam();
  IOverlayTexture* firstTexture = textures.find(param.layers[0].textureId);
  // An excluded area in the first layer's texture rejects the tap for the whole item, the other
  // layers and the content rectangle included.
  if (clickExcluded(firstTexture, posture, x, y)) return false;
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  const Coord3D<double> p = effectivePosition();
  const PointLook look = m_look.load();
  for (int32_t i = 0; i < 3; ++i) {
    const double(&layer)[4] = bounds.layers[i];
    if (PointTapBounds::IsEmpty(layer)) continue;
    IOverlayTexture* texture = i == 0 ? firstTexture : textures.find(param.layers[i].textureId);
    IconDrawParam d;
    d.kind = 1;
    d.position[0] = WrapX(p.x, cx);
    d.position[1] = p.y;
    d.position[2] = p.z;
    d.origin[0] = d.position[0];
    d.origin[1] = d.position[1];
    d.origin[2] = d.position[2];
    // The radius widens both sides, so the tolerance is a larger quad and not a true circle: a 60
    // by 30 layer with radius 10 is tested as 80 by 50.
    d.size[0] = static_cast<float>(layer[2] - layer[0] + 2.0 * radius);
    d.size[1] = static_cast<float>(layer[3] - layer[1] + 2.0 * radius);
    if (texture) {
      d.anchorType = texture->getAnchorType();
      texture->getAnchorRatio(d.anchorRatio[0], d.anchorRatio[1]);
    }
    d.tiltAngle = static_cast<float>(HostValues().getCustomValue());
    d.rotateAngle = static_cast<float>(look.rotateAngle);
    d.billboardType = look.billboardType;
    // Replaces the default flags and so decides which pixel conversion calcQuadCorners uses: one
    // factor for the view with the flag, the one at the icon's row without it.
    d.flags = (look.billboardType != 0 && m_iconLayers.getKeepFlag()) ? kIconFlagSizeAtZoom : 0;
    double quad[8];
    if (calcQuadCorners(view, &d, quad, 4) && IsPointInPolygon(quad, 4, x, y)) return true;
  }
  const float* c = bounds.content;
  // Content that was not written has its minimum at 2^31 and its maximum at -2^31, so it fails
  // this test and hits nothing.
  if (c[0] < c[2] && c[1] < c[3]) {
    const double poly[8] = {c[0], c[1], c[2], c[1], c[2], c[3], c[0], c[3]};
    return IsPointInPolygon(poly, 4, x, y);
  }
  return false;
}

// The small parts are asked first, since they may lie over the icon. Sub-icon 3 answers (0, 3),
// card 1 answers (1, 1) and the icon itself (0, -1). The last pair is written before the icon
// test, so it is set even when the tap misses. The radius helps the icon test alone.
bool MapPointOverlayItem::hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const {
  if (!isItemVisible() || !isClickable()) return false;
  const int32_t sub = m_subIcons.hitTestSubIcons(x, y);
  if (sub != -1) {
    result.resultA = 0;
    result.resultB = sub;
    return true;
  }
  const int32_t card = m_cardMarkers.hitTest(x, y);
  if (card != -1) {
    result.resultA = 1;
    result.resultB = card;
    return true;
  }
  result.resultA = 0;
  result.resultB = -1;
  return isIntersectCircle(x, y, radius);
}

bool MapPointOverlayItem::hitTestCardMarkers(const double rect[4]) {
  for (const PointCardMarkerWrap& m : m_cardMarkers.current()) {
    if (!m || !m->isEnabled()) continue;
    if (!m->hasOwner() && getOwnerUnlocked() != nullptr) {
      ItemLock lock(this, __LINE__);
      m->setOwner(getOwnerUnlocked());
    }
    const PointPlacement at = m_placement.load();
    m->setPosition(at.effective(), at.positionType);
    // Reorders left, right, top, bottom into left, top, right, bottom: {10, 200, 20, 100} becomes
    // {10, 20, 200, 100}.
    const float onScreen[4] = {static_cast<float>(rect[0]), static_cast<float>(rect[2]), static_cast<float>(rect[1]),
                               static_cast<float>(rect[3])};
    // The first enabled marker decides for the item, and the markers after it are not asked. Its
    // position was set just above, so the answer does not wait for the next layout.
    return m->isCardOnScreen(onScreen);
  }
  return false;
}

bool MapPointOverlayItem::placeInGrid(OverlayPlacementGrid* grid) {
  // An item with markers in this list counts as placed without asking the grid, and takes up no
  // room in it.
  if (!m_cardMarkers.list(0).empty()) return true;
  if (grid == nullptr || ownerView() == nullptr || !isItemVisible()) return false;
  if (!m_iconLayers.anyLayerVisible()) return false;
  for (const PointLayerBounds::Layer& layer : m_bounds.layers) {
    if (layer.isEmpty()) continue;
    // The first layer that finds room settles it, and the layers after it are not offered to the
    // grid. The rectangles are those of the last recalculate.
    if (grid->place(layer.left, layer.top, layer.right, layer.bottom, true) == OverlayPlacementGrid::kPlaced) {
      return true;
    }
  }
  return false;
}

// The bounds are the frame pass's own: read on its thread, without a lock.
bool MapPointOverlayItem::overlaps(const MapPointOverlayItem& other) const {
  // Compares up to nine pairs of layers, and one touching pair is enough. Both items should have
  // been recalculated in the same frame, or places of different moments are compared.
  for (const PointLayerBounds::Layer& a : m_bounds.layers) {
    for (const PointLayerBounds::Layer& b : other.m_bounds.layers) {
      double quadA[8], quadB[8];
      a.quad(quadA);
      b.quad(quadB);
      if (PolygonsIntersect(quadA, 4, quadB, 4)) return true;
    }
  }
  return false;
}

}  // namespace veld
