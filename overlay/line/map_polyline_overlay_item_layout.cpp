// The layout path of the polyline item: rebuild decisions, thinning,
// clipped building relative to the camera with the world's wrap-around, the
// two draw passes, render parameters, hit tests and label avoidance areas.
//
// Rebuilds happen in the logic frame: a mesh is built for the view grown by
// its own size on every side, so that panning within that region and small
// zoom changes draw the same mesh with new per-frame parameters.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_base/geometry/contour/polyline_routines.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/render/globe_screen.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace veld {

namespace {

IMapPosture* PostureOf(IMapView* view) { return view != nullptr ? view->getPosture() : nullptr; }

maco::BoundsD RegionRect(const PolylineWorldRegion& r) { return maco::BoundsD{r.minX, r.minY, r.maxX, r.maxY}; }

// The segment a-b, its x already wrapped, meets the rectangle.
bool SegmentMeets(const maco::BoundsD& rect, double ax, double ay, double bx, double by) {
  return maco::SegmentIntersectsRect(rect, maco::Point2d{ax, ay}, maco::Point2d{bx, by});
}

// The screen scale of the view's hit widths (1 without a camera).
float ScreenScaleOf(IMapPosture* posture) {
  const float scale = posture != nullptr ? posture->getScreenLogicalScale() : 0.0f;
  return scale > 0.0f ? scale : kPolylineDefaultScreenScale;
}

// The bounding box of the screen rectangle's corners in world coordinates.
bool ScreenRectToWorld(IMapPosture* posture, double left, double right, double top, double bottom, maco::BoundsD* out) {
  const double xs[4] = {left, right, right, left};
  const double ys[4] = {top, top, bottom, bottom};
  out->minX = out->minY = kPolylineBoundEmptyMin;
  out->maxX = out->maxY = kPolylineBoundEmptyMax;
  for (int i = 0; i < 4; ++i) {
    double x = 0.0;
    double y = 0.0;
    if (!posture->screenToP20(xs[i], ys[i], x, y)) return false;
    out->minX = std::min(out->minX, x);
    out->minY = std::min(out->minY, y);
    out->maxX = std::max(out->maxX, x);
    out->maxY = std::max(out->maxY, y);
  }
  return true;
}

// The screen bounding box of a world rectangle's corners.
bool WorldRectToScreen(IMapPosture* posture, const maco::BoundsD& world, Rect<double>* out) {
  const double xs[4] = {world.minX, world.maxX, world.maxX, world.minX};
  const double ys[4] = {world.minY, world.minY, world.maxY, world.maxY};
  out->left = out->top = kPolylineBoundEmptyMin;
  out->right = out->bottom = kPolylineBoundEmptyMax;
  for (int i = 0; i < 4; ++i) {
    float sx = 0.0f;
    float sy = 0.0f;
    if (!posture->p20ToScreen3D(xs[i], ys[i], 0.0, sx, sy)) return false;
    out->left = std::min(out->left, static_cast<double>(sx));
    out->top = std::min(out->top, static_cast<double>(sy));
    out->right = std::max(out->right, static_cast<double>(sx));
    out->bottom = std::max(out->bottom, static_cast<double>(sy));
  }
  return true;
}

bool RectsMeet(const maco::BoundsD& a, const maco::BoundsD& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

maco::BoundsD Grown(const PolylineWorldRegion& r, double by) {
  return maco::BoundsD{r.minX - by, r.minY - by, r.maxX + by, r.maxY + by};
}

// The draw-order token of a pass: the overlay line group in the key's top
// word, the pass's order value in its low bits, as every line item keys its
// passes, so plain and coloured lines sort within one group.
vitrel::CommandToken PassToken(bool second) {
  return TileCoordKey(kPolylineOrderGroup, 0, second ? kPolylineBorderOrder : kPolylineFillOrder);
}

// The size of the line texture: by id among the view's overlay textures,
// else by name; false while a named texture is not loaded. Without either
// the size is 0 x 0.
bool LineTextureSize(IMapView* view, const PolylineTexturePair& pair, int32_t& width, int32_t& height) {
  width = height = 0;
  if (pair.lineTextureId != kPolylineNoTexture) {
    vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(view);
    vitrel::SmartPtr<IOverlayTexture> texture =
        textures ? textures->findTexture(pair.lineTextureId) : vitrel::SmartPtr<IOverlayTexture>();
    if (texture) {
      texture->getSize(width, height);
      return true;
    }
  }
  if (pair.lineTextureName.empty()) return true;
  NamedLineTexture named;
  if (!LoadNamedLineTexture(view, pair.lineTextureName, kPolylineBuildTextureRequest, &named)) return false;
  width = named.width;
  height = named.height;
  return true;
}

// The hit width of the rectangle tests in pixels: the item's own, else
// its line width, at least the minimum at the view's screen scale.
double RectHitPixels(IMapPosture* posture, int32_t hitWidth, int32_t lineWidth) {
  return hitWidth >= 1 ? static_cast<double>(hitWidth)
                       : std::max(static_cast<double>(lineWidth),
                                  kPolylineMinHitPixels * static_cast<double>(ScreenScaleOf(posture)));
}

// A line's points on the screen of a globe view (x, y in pixels); `shown`
// marks the points that project (the far side of the globe does not).
struct GlobeScreenLine {
  std::vector<vitrel::Vector3d> points;
  std::vector<uint8_t> shown;
};

void ProjectLineOnGlobe(const GlobeScreenProjector& globe, const vitrel::Vector3d* points, int32_t count,
                        GlobeScreenLine* out) {
  out->points.assign(static_cast<size_t>(count), vitrel::Vector3d());
  out->shown.assign(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    float sx = 0.0f;
    float sy = 0.0f;
    if (!globe.toScreen(points[i].x, points[i].y, 0.0, sx, sy)) continue;
    out->points[i] = vitrel::Vector3d(sx, sy, 0.0);
    out->shown[i] = 1;
  }
}

// Whether a segment of the projected line, between two shown points,
// comes within `tolerance` pixels of the screen rectangle.
bool GlobeSegmentsNearRect(const GlobeScreenLine& line, const maco::BoundsD& rect, double tolerance) {
  const int32_t count = static_cast<int32_t>(line.points.size());
  int32_t first = 0;
  while (first < count) {
    while (first < count && line.shown[first] == 0) ++first;
    int32_t last = first;
    while (last + 1 < count && line.shown[last + 1] != 0) ++last;
    if (last > first && maco::SegmentsNearRect(line.points.data(), count, first, last, rect, tolerance)) return true;
    first = last + 1;
  }
  return false;
}

// What the rectangle tests share: the screen rectangle's world bound and
// the half hit width as tolerance (world units; on a globe view those of a
// pixel at the camera's target); false when the grown item bound misses it
// (or the test cannot run).
bool RectTestSetup(IMapView* view, const PolylineWorldRegion& bound, int32_t hitWidth, int32_t lineWidth, double left,
                   double right, double top, double bottom, int32_t count, maco::BoundsD* world, double* tolerance) {
  IMapPosture* posture = PostureOf(view);
  if (posture == nullptr || count < 2 || !(left < right) || !(top < bottom)) return false;
  if (!ScreenRectToWorld(posture, left, right, top, bottom, world)) return false;
  const double hitPixels = RectHitPixels(posture, hitWidth, lineWidth);
  *tolerance = hitPixels * static_cast<double>(LineWorldUnitsPerPixel(view)) / 2.0;
  return RectsMeet(Grown(bound, *tolerance), *world);
}

// Every mesh of the builder's last build through the line renderers: a
// build too long for 16-bit indexes comes as several meshes, drawn in turn.
// A colour stream `colorStream` (0: none) goes with the mesh's other streams.
void DrawBuilderMeshes(IMapView* view, vitrel::LayoutParameter* layout, vitrel::RefQueueSet* queues,
                       const OverlayLineBuilder& builder, const OverlayLinePass& pass,
                       const vitrel::CommandToken& token, int32_t colorStream = 0) {
  for (int32_t m = 0; m < builder.getMeshCount(); ++m) {
    const int32_t vertices = builder.getVertexCount(m);
    const int32_t indexes = builder.getIndexCount(m);
    if (vertices < 1 || indexes < 1) continue;
    OverlayLineMesh mesh;
    const int32_t entries[4] = {kLineMeshPositions, kLineMeshAttributes, kLineMeshTexCoords, kLineMeshExtraStream};
    const int32_t types[4] = {kLineStreamPosition, kLineStreamAttributes, kLineStreamTexcoord, colorStream};
    const int32_t streams = colorStream > 0 ? 4 : 3;
    bool complete = true;
    for (int32_t s = 0; s < streams; ++s) {
      int32_t bytes = 0;
      mesh.data[entries[s]] = builder.getStream(types[s], bytes, m);
      mesh.sizes[entries[s]] = bytes;
      mesh.strides[entries[s]] = builder.getStride();
      complete = complete && mesh.data[entries[s]] != nullptr;
    }
    int32_t indexBytes = 0;
    mesh.data[kLineMeshIndexes] = builder.getIndexes(indexBytes, m);
    mesh.sizes[kLineMeshIndexes] = indexBytes;
    mesh.vertexCount = vertices;
    mesh.indexCount = indexes;
    if (!complete || mesh.data[kLineMeshIndexes] == nullptr) continue;
    DrawLineMesh(view, layout, queues, mesh, pass, token);
  }
}

// The click test's segment filter: the item's acceptSegment.
// On a globe view only segments whose two ends project count.
class SegmentAcceptance : public maco::SegmentFilter {
 public:
  explicit SegmentAcceptance(const MapPolylineOverlayItem* item, const std::vector<uint8_t>* shown = nullptr)
      : m_item(item), m_shown(shown) {}
  bool accept(int32_t from, int32_t to) const override {
    if (m_shown != nullptr && (ShownAt(from) == 0 || ShownAt(to) == 0)) return false;
    return m_item->acceptSegment(from, to);
  }

 private:
  uint8_t ShownAt(int32_t i) const {
    return i >= 0 && static_cast<size_t>(i) < m_shown->size() ? (*m_shown)[static_cast<size_t>(i)] : 0;
  }
  const MapPolylineOverlayItem* m_item;
  const std::vector<uint8_t>* m_shown;
};

}  // namespace

// What the rectangle tests of an item share: the screen rectangle in world
// units and the tolerance of the hit width (RectTestSetup).
struct PolylineRectArea {
  maco::BoundsD world;
  double tolerance = 0.0;

  // False when there are no points, the item is out of its zoom range or
  // its grown bound misses the rectangle.
  bool setUp(const MapPolylineOverlayItem& item, const vitrel::Vector3d* points, int32_t count, double left,
             double right, double top, double bottom) {
    return points != nullptr && item.ZoomState().isInZoomRange() &&
           RectTestSetup(item.ownerView(), item.m_itemBound, item.m_options->values().hitWidth, item.m_lineWidth, left,
                         right, top, bottom, count, &world, &tolerance);
  }
};

// --- rebuild decisions ----------------------------------------------------------

bool MapPolylineOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  return PolylineLineSteps::rebuildStale(
      *this, view, [&] { updateBuildRegion(view); },
      [&] {
        m_thinning->updateThinning(view);
        clipAndBuildLine(view, false);
      });
}

bool RenewPolylineBuildRegion(IMapView* view, float buildZoom, bool changed, PolylineWorldRegion* region) {
  IMapPosture* posture = PostureOf(view);
  if (posture == nullptr) return false;
  const float zoom = posture->getZoomLevel();
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  if (!posture->getMapBound(x, y, w, h, true)) return false;
  const maco::Recti visible{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + w),
                            static_cast<int32_t>(y + h)};
  const maco::Recti built{static_cast<int32_t>(region->minX), static_cast<int32_t>(region->minY),
                          static_cast<int32_t>(region->maxX), static_cast<int32_t>(region->maxY)};
  const bool renew = fabsf(buildZoom - zoom) > kPolylineRebuildZoomStep || changed ||
                     maco::RectiContainment(built, visible) != maco::kRectFirstContains;
  if (renew) region->surround(x, y, w, h);
  return renew;
}

void MapPolylineOverlayItem::updateBuildRegion(IMapView* view) {
  if (RenewPolylineBuildRegion(view, m_buildZoom, false, &m_buildRegion)) m_meshValid.store(false);
}

void MapPolylineOverlayItem::markSkippedPoints(IMapView* view) {
  if (m_thinning3D) {
    m_thinning->markSkippedPoints3D(view);
    return;
  }
  IMapPosture* posture = PostureOf(view);
  if (posture == nullptr || !m_pointStore->skip() || !m_pointStore->array() || m_pointStore->count() < 2) return;
  const float zoom = posture->getZoomLevel();
  const int32_t last = m_pointStore->count() - 1;
  uint8_t* skip = m_pointStore->skip().get();
  skip[0] = 0;
  skip[last] = 0;
  const double d = static_cast<double>(m_thinning->distance());
  int32_t anchor = 0;
  for (int32_t i = 1; i < last; ++i) {
    if (m_pointStore->flags() && i < m_pointStore->flagCount()) {
      const uint8_t flags = m_pointStore->flags()[i];
      if ((flags & kPolylinePointFlagKeep) != 0) {
        skip[i] = 0;
        anchor = i;
        continue;
      }
      if (zoom <= kPolylineLowZoomDrop && (flags & (kPolylinePointFlagKeep | kPolylinePointFlagLowZoom)) == 0) {
        skip[i] = kPolylinePointSkipped;
        continue;
      }
    }
    const vitrel::Vector3d& a = m_pointStore->array()[anchor];
    const vitrel::Vector3d& p = m_pointStore->array()[i];
    if (fabs(p.x - a.x) < d && fabs(p.y - a.y) < d) {
      skip[i] = kPolylinePointSkipped;
    } else {
      skip[i] = 0;
      anchor = i;
    }
  }
}

// --- building -------------------------------------------------------------------------

OverlayLineBuilder* PolylineLineSteps::startBuild(MapPolylineOverlayItem& item, IMapView* view, IMapPosture* posture) {
  item.removeAvoidanceAreas();
  item.m_buildZoom = posture->getZoomLevel();
  item.m_worldScale = LineBuildUnitsPerPixel(view);
  item.m_cameraValue = posture->getPitchAngle();
  item.constructLineBuilder(view);
  return item.m_lineBuilder.get();
}

void PolylineLineSteps::setBuilderWidths(MapPolylineOverlayItem& item, OverlayLineBuilder* builder, double widthScale) {
  item.m_lineWidthWorld = static_cast<double>(item.m_worldScale) * item.m_lineWidth * widthScale;
  builder->setVertexMode(kPolylineBuilderVertexMode);
  builder->setWidth(static_cast<float>(item.m_lineWidthWorld));
  builder->setBorderRatio(2.0f * static_cast<float>(item.m_borderWidth) / static_cast<float>(item.m_lineWidth));
}

void MapPolylineOverlayItem::clipAndBuildLine(IMapView* view, bool /*flag*/) {
  IMapPosture* posture = PostureOf(view);
  if (posture == nullptr || !m_pointStore->array() || m_pointStore->count() < 2) return;
  // The border and width ratios divide by the line width.
  if (!hasLineWidth()) return;
  OverlayLineBuilder* builder = PolylineLineSteps::startBuild(*this, view, posture);
  if (builder == nullptr) return;
  double cx = 0.0;
  double cy = 0.0;
  posture->getMapCenter(cx, cy);
  if (!PolylineApplyCoordMode(*this, view, cx, cy)) return;
  PolylineLineSteps::setBuilderWidths(*this, builder, 1.0);

  m_textureLength = m_textures->layout().repeatLength;
  m_textureFlipped = m_textures->layout().vB < m_textures->layout().vA;
  builder->setTextureLayout(m_textures->layout().uA, m_textures->layout().vA, m_textures->layout().uB,
                            m_textures->layout().vB, m_textures->layout().repeatLength * m_worldScale);
  if (m_textures->borderEnabled()) {
    builder->setBorderTextureLayout(m_textures->borderLayout()[0], m_textures->borderLayout()[1],
                                    m_textures->borderLayout()[2], m_textures->borderLayout()[3]);
    builder->enableBorderTexture(kPolylineEndCapsOn);
  }

  bool valid = true;
  if (m_textures->isTextured()) {
    builder->setPatternStep(
        static_cast<int32_t>(static_cast<float>(m_options->values().patternSpacing) * m_worldScale));
    int32_t w = 0;
    int32_t h = 0;
    if (!LineTextureSize(view, m_textures->lines(), w, h)) return;  // not loaded yet: the next frame retries
    // The texture's width spans the line and its height repeats along it;
    // the line builders here take neither value. A texture without size
    // builds the line and keeps the mesh invalid.
    valid = w > 0 && h > 0;
  }

  // The part of the line shown while it is drawn over time: the points up
  // to the shown length, the last one cut to it.
  const vitrel::Vector3d* shown = nullptr;
  const int32_t shownCount = m_pointStore->shownPoints(&shown);

  if (shownCount >= 2) {
    // Strips relative to the build origin (the camera centre).
    const vitrel::Vector3d* p = shown;
    const uint8_t* skip = m_pointStore->skip().get();
    const int32_t count = shownCount;
    const int32_t last = count - 1;
    const maco::BoundsD region = RegionRect(m_buildRegion);
    auto kept = [&](int32_t i) { return skip == nullptr || skip[i] != kPolylinePointSkipped; };
    auto nextKept = [&](int32_t i) {
      int32_t j = i + 1;
      while (j < last && !kept(j)) ++j;
      return j;
    };
    // The x of both ends of segment (a, b): the end nearer the camera keeps
    // its copy of the world, the other is moved to within half a world of it.
    auto wrapSegment = [&](int32_t a, int32_t b, double* ax, double* bx) {
      const double wa = WrapWorldXNear(p[a].x, cx);
      const double wb = WrapWorldXNear(p[b].x, cx);
      if (fabs(wa - cx) <= fabs(wb - cx)) {
        *ax = wa;
        *bx = WrapWorldXNear(p[b].x, wa);
      } else {
        *bx = wb;
        *ax = WrapWorldXNear(p[a].x, wb);
      }
    };

    int32_t stripPoints = 0;
    // x at which each emitted point last went to the builder (the previous
    // kept point's only).
    double prevEmittedX = 0.0;
    bool prevEmitted = false;
    auto startStrip = [&](int32_t i, double x) {
      moveTo(x - cx, p[i].y - cy, 0.0, false, i);
      stripPoints = 1;
      prevEmittedX = x;
      prevEmitted = true;
    };
    auto continueStrip = [&](int32_t i, double x) {
      lineTo(x - cx, p[i].y - cy, 0.0, i);
      prevEmittedX = x;
      prevEmitted = true;
      if (++stripPoints >= kPolylineStripMaxPoints) startStrip(i, x);
    };

    int32_t prev = 0;
    {
      const int32_t first = nextKept(0);
      double x0 = 0.0;
      double x1 = 0.0;
      wrapSegment(0, first, &x0, &x1);
      if (SegmentMeets(region, x0, p[0].y, x1, p[first].y)) startStrip(0, x0);
    }
    bool known = true;
    bool pending = !prevEmitted;
    for (int32_t i = 1; i < last; ++i) {
      if (!kept(i)) continue;
      double px = 0.0;
      double ix = 0.0;
      wrapSegment(prev, i, &px, &ix);
      const bool prevWasEmitted = prevEmitted;
      if (prevWasEmitted && fabs(px - prevEmittedX) > kPolylineWrapJump) startStrip(prev, px);
      prevEmitted = false;
      if (known || SegmentMeets(region, px, p[prev].y, ix, p[i].y)) {
        if (pending) {
          startStrip(i, ix);
        } else {
          continueStrip(i, ix);
        }
        pending = false;
        known = false;
      } else {
        const int32_t j = nextKept(i);
        double ax = 0.0;
        double bx = 0.0;
        wrapSegment(i, j, &ax, &bx);
        if (SegmentMeets(region, ax, p[i].y, bx, p[j].y)) {
          startStrip(i, ax);
          pending = false;
          known = true;
        } else {
          pending = true;
          known = true;
        }
      }
      prev = i;
    }
    double px = 0.0;
    double lx = 0.0;
    wrapSegment(prev, last, &px, &lx);
    if (prevEmitted && fabs(px - prevEmittedX) > kPolylineWrapJump) startStrip(prev, px);
    if ((prevEmitted && !pending) || SegmentMeets(region, px, p[prev].y, lx, p[last].y)) {
      if (!prevEmitted) startStrip(prev, px);
      continueStrip(last, lx);
    }
  }
  builder->finish();
  m_meshValid.store(valid);
  m_buildOrigin = vitrel::Vector3d{cx, cy, 0.0};
  m_avoidance->updateAvoidanceAreas(view, shown, shownCount, cx, cy);
}

// --- drawing ----------------------------------------------------------------------

void MapPolylineOverlayItem::LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) {
  OverlayLinePass pass;
  if (!PolylineLineSteps::beginPass(*this, view, layout, second, m_textures->lines().lineTextureId,
                                    m_textures->lines().lineTextureName, &pass)) {
    return;
  }
  adjustLinePass(view, second, pass);
  PolylineLineSteps::queuePass(*this, view, layout, second, pass, linePassToken(second), 0);
}

bool PolylineLineSteps::resolveTexture(MapPolylineOverlayItem& item, IMapView* view, OverlayTextureHandler& textures,
                                       bool second, int32_t textureId, const std::string& textureName,
                                       NamedLineTexture* named) {
  PolylineTextures& kept = *item.m_textures;
  vitrel::SmartPtr<IOverlayTexture>& cached = second ? kept.cachedBorder() : kept.cachedLine();
  if (!cached && textureId != kPolylineNoTexture) {
    vitrel::SmartPtr<IOverlayTexture> found = textures.findTexture(textureId);
    if (found && found->uploadTexture(view)) cached = found;
  }
  return cached || LoadNamedLineTexture(view, textureName, kPolylineLayoutTextureRequest, named);
}

bool PolylineLineSteps::beginPass(MapPolylineOverlayItem& item, IMapView* view, vitrel::LayoutParameter* layout,
                                  bool second, int32_t textureId, const std::string& textureName,
                                  OverlayLinePass* pass) {
  if (view == nullptr || layout == nullptr || !item.ZoomState().isInZoomRange() || !item.isItemVisible() ||
      !item.m_meshValid.load())
    return false;
  if (!item.hasLineWidth() || item.m_worldScale <= 0.0f) return false;
  vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(view);
  if (!textures) return false;
  PolylineLineQueues& queues = *item.m_lineQueues;
  vitrel::RefQueueSet* set = queues.getQueues(second);
  if (set == nullptr) return false;
  PolylineTextures& kept = *item.m_textures;
  kept.keepUploaded(view);
  if (!queues.queuesNeedFill(second)) {
    set->FlushTo(layout);
    return false;
  }

  const int32_t id = second ? kept.lines().borderTextureId : textureId;
  const std::string& name = second ? kept.lines().borderTextureName : textureName;
  NamedLineTexture named;
  if (!resolveTexture(item, view, *textures, second, id, name, &named)) return false;
  OverlayLineBuilder* builder = item.m_lineBuilder.get();
  if (builder == nullptr || builder->getMeshCount() < 1) return false;

  const vitrel::SmartPtr<IOverlayTexture>& cached = second ? kept.cachedBorder() : kept.cachedLine();
  pass->texture = cached.Get();
  pass->textureHandle = named.texture;
  pass->origin[0] = item.m_buildOrigin.x;
  pass->origin[1] = item.m_buildOrigin.y;
  pass->origin[2] = item.m_buildOrigin.z;
  const float ratio = second ? static_cast<float>(item.m_borderWidth) / static_cast<float>(item.m_lineWidth) : 1.0f;
  pass->widthRatio = ratio / item.m_worldScale;
  pass->color = second ? item.m_borderColor : item.m_lineColor;
  pass->premultiplied = cached ? cached->isPreMulAlpha() : named.premultiplied;
  pass->colorFlag = second ? true : item.m_options->values().fillColorFlag;
  pass->renderParameters = queues.getRenderParameters(second);
  pass->opacity = static_cast<float>(item.getAlpha());
  return true;
}

void PolylineLineSteps::queuePass(MapPolylineOverlayItem& item, IMapView* view, vitrel::LayoutParameter* layout,
                                  bool second, const OverlayLinePass& pass, const vitrel::CommandToken& token,
                                  int32_t colorStream) {
  PolylineLineQueues& queues = *item.m_lineQueues;
  vitrel::RefQueueSet* set = queues.getQueues(second);
  queues.clearQueues(second);
  DrawBuilderMeshes(view, layout, set, *item.m_lineBuilder, pass, token, colorStream);
  if (pass.renderParameters != nullptr) queues.setQueuesDirty(second, false);
  set->FlushTo(layout);
}

vitrel::CommandToken MapPolylineOverlayItem::linePassToken(bool second) const { return PassToken(second); }

void MapPolylineOverlayItem::drawTexturedLine(IMapView* view, vitrel::LayoutParameter* layout, bool skip) {
  if (skip || view == nullptr || layout == nullptr || !hasLineWidth() || m_worldScale <= 0.0f) return;
  vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(view);
  if (!textures) return;
  m_textures->keepUploaded(view);
  NamedLineTexture named;
  if (!PolylineLineSteps::resolveTexture(*this, view, *textures, false, m_textures->lines().lineTextureId,
                                         m_textures->lines().lineTextureName, &named)) {
    return;
  }
  OverlayLineBuilder* builder = m_lineBuilder.get();
  vitrel::RefQueueSet* queues = m_lineQueues->getQueues(false);
  if (builder == nullptr || queues == nullptr || builder->getMeshCount() < 1) return;
  // The texture over the line at its width, white at the item's opacity.
  OverlayLinePass pass;
  pass.texture = m_textures->cachedLine().Get();
  pass.textureHandle = named.texture;
  pass.origin[0] = m_buildOrigin.x;
  pass.origin[1] = m_buildOrigin.y;
  pass.origin[2] = m_buildOrigin.z;
  pass.widthRatio = 1.0f / m_worldScale;
  pass.premultiplied = m_textures->cachedLine() ? m_textures->cachedLine()->isPreMulAlpha() : named.premultiplied;
  pass.renderParameters = m_lineQueues->getRenderParameters(false);
  pass.opacity = static_cast<float>(getAlpha());
  m_lineQueues->clearQueues(false);
  DrawBuilderMeshes(view, layout, queues, *builder, pass, PassToken(false));
  queues->FlushTo(layout);
}

bool PolylineApplyCoordMode(MapPolylineOverlayItem& item, IMapView* view, double originX, double originY) {
  const bool globe = LineViewOnGlobe(view);
  const bool switched = globe != item.LineQueues().builtOnGlobe();
  item.LineQueues().setBuiltOnGlobe(globe);
  OverlayLineBuilder* builder = item.lineBuilder();
  if (builder == nullptr) return false;
  if (builder->setGlobeMode(globe, originX, originY)) return true;
  // A plane mesh drawn with the globe's camera would lie anywhere: the
  // line is left out on the globe, and said so, not silently.
  if (switched) {
    VELD_LOGW(kPolylineLogTag,
              "[this=%p]line item of code %d: its line builder has no globe mode, not drawn on the globe",
              static_cast<void*>(&item), item.getItemCode());
  }
  builder->reset();
  item.setMeshValid(true);
  return false;
}

void MapPolylineOverlayItem::updateRenderParameters(IMapView* view) {
  ItemLock lock(this, __LINE__);
  RenderEffectParamBuffer* fill = nullptr;
  RenderEffectParamBuffer* border = nullptr;
  m_lineQueues->ensureRenderParameters(fill, border);
  IMapPosture* posture = PostureOf(view);
  if (posture == nullptr) return;
  if (m_lineQueues->builtOnGlobe()) {
    // An earth-centred mesh: the globe camera, and ground metres per pixel
    // for the widths. Without a globe camera the last block stays.
    LineGlobeCamera camera;
    if (!LineGlobeCameraOf(view, &camera)) return;
    for (RenderEffectParamBuffer* buffer : {fill, border}) {
      RenderEffectParamBlock* block = buffer->WriteBlock();
      LineGlobeModelMatrices(camera, block->model.m, block->mvp.m);
      block->width_scale = camera.metresPerPixel;
      buffer->Publish();
    }
    return;
  }
  float projectionView[16];
  posture->getViewProjectionMatrix(projectionView);
  double camera[3] = {0.0, 0.0, 0.0};
  posture->getMapCenter(camera[0], camera[1], camera[2]);
  const double origin[3] = {m_buildOrigin.x, m_buildOrigin.y, m_buildOrigin.z};
  const float unitsPerPixel = posture->getPixelUnit();
  for (RenderEffectParamBuffer* buffer : {fill, border}) {
    RenderEffectParamBlock* block = buffer->WriteBlock();
    LineModelMatrices(origin, camera, projectionView, block->model.m, block->mvp.m);
    block->width_scale = unitsPerPixel;
    // The renderers take the newest published block when they bind.
    buffer->Publish();
  }
}

void MapPolylineOverlayItem::updateAnimation(IMapView* /*view*/) {
  OverlayAnimationWrap animation = getAnimation();
  if (animation && animation->isRunning()) {
    const bool changed = animation->stepItem(0, getProxy());
    if (!changed || animation->hasEnded()) {
      for (OverlayAnimationWrap next = animation->getNextOverlay(); next; next = next->getNextOverlay()) {
        next->stop(true);
      }
      setAnimationForce(OverlayAnimationWrap());
    }
  }
  const float alpha = static_cast<float>(getAlpha());
  if (fabsf(alpha - m_opacitySeen) > kPolylineOpacityEpsilon) {
    m_lineQueues->setQueuesDirty(false, true);
    m_lineQueues->setQueuesDirty(true, true);
    m_opacitySeen = alpha;
  }
}

// --- hit tests --------------------------------------------------------------------

bool MapPolylineOverlayItem::hitTestPoints(int32_t extraTolerance, const vitrel::Vector3d* points, int32_t count,
                                           double x, double y) const {
  if (points == nullptr || count < 2 || extraTolerance < 0) return false;
  IMapView* view = ownerView();
  IMapPosture* posture = PostureOf(view);
  if (posture == nullptr || !ZoomState().isInZoomRange() || !isClickable()) return false;
  const double hitPixels =
      std::max(static_cast<double>(m_lineWidth), kPolylineMinHitPixels * static_cast<double>(ScreenScaleOf(posture)));
  GlobeScreenProjector globe;
  if (globe.takeOnGlobe(view)) {
    // On the globe the line lies on the sphere: its projected points, and
    // the distance in screen pixels.
    GlobeScreenLine line;
    ProjectLineOnGlobe(globe, points, count, &line);
    const SegmentAcceptance filter(this, &line.shown);
    const double tolerance = hitPixels / 2.0 + static_cast<double>(extraTolerance);
    return maco::FirstSegmentNearPoint(line.points.data(), count, maco::Point2d{x, y}, tolerance, &filter) >= 0;
  }
  const double unitsPerPixel = posture->getPixelUnit();
  const double hit = hitPixels * unitsPerPixel;
  const double extra = static_cast<double>(extraTolerance) * unitsPerPixel;
  double wx = 0.0;
  double wy = 0.0;
  if (!posture->screenToP20(x, y, wx, wy)) return false;
  const double grow = hit + extra + kPolylineBoundTolerance;
  if (wx < m_itemBound.minX - grow || wx > m_itemBound.maxX + grow || wy < m_itemBound.minY - grow ||
      wy > m_itemBound.maxY + grow) {
    return false;
  }
  const SegmentAcceptance filter(this);
  return maco::FirstSegmentNearPoint(points, count, maco::Point2d{wx, wy}, hit / 2.0 + extra, &filter) >= 0;
}

bool MapPolylineOverlayItem::hitTestRectPoints(double left, double right, double top, double bottom,
                                               const vitrel::Vector3d* points, int32_t count) const {
  if (points == nullptr) return false;
  GlobeScreenProjector globe;
  if (count >= 2 && left < right && top < bottom && ZoomState().isInZoomRange() && globe.takeOnGlobe(ownerView())) {
    // On the globe: the projected points against the screen rectangle,
    // half the hit width in pixels as tolerance.
    GlobeScreenLine line;
    ProjectLineOnGlobe(globe, points, count, &line);
    const double hitPixels = RectHitPixels(PostureOf(ownerView()), m_options->values().hitWidth, m_lineWidth);
    return GlobeSegmentsNearRect(line, maco::BoundsD{left, top, right, bottom}, hitPixels / 2.0);
  }
  PolylineRectArea test;
  if (!test.setUp(*this, points, count, left, right, top, bottom)) return false;
  return maco::SegmentsNearRect(points, count, 0, count - 1, test.world, test.tolerance);
}

bool MapPolylineOverlayItem::intersectRectPoints(double left, double right, double top, double bottom,
                                                 const vitrel::Vector3d* points, int32_t count,
                                                 std::vector<Rect<double>>* out) const {
  PolylineRectArea test;
  if (!test.setUp(*this, points, count, left, right, top, bottom)) return false;
  if (!maco::SegmentsNearRect(points, count, 0, count - 1, test.world, test.tolerance)) return false;
  IMapPosture* posture = PostureOf(ownerView());
  if (out != nullptr && posture != nullptr) {
    const maco::BoundsD area = Grown(m_itemBound, test.tolerance);
    const maco::BoundsD overlap{std::max(area.minX, test.world.minX), std::max(area.minY, test.world.minY),
                                std::min(area.maxX, test.world.maxX), std::min(area.maxY, test.world.maxY)};
    Rect<double> screen;
    if (WorldRectToScreen(posture, overlap, &screen)) out->push_back(screen);
  }
  return true;
}

bool MapPolylineOverlayItem::intersectRectPieces(double left, double right, double top, double bottom,
                                                 const vitrel::Vector3d* points, int32_t count,
                                                 std::vector<Rect<double>>* out) const {
  PolylineRectArea test;
  if (!test.setUp(*this, points, count, left, right, top, bottom)) return false;
  IMapPosture* posture = PostureOf(ownerView());
  if (posture == nullptr) return false;
  double w = 2.0 * test.tolerance;
  if (m_options->values().hitWidthMode == kPolylineHitWidthModeGlobal) {
    w = static_cast<double>(m_lineWidth) * posture->getGlobalZoomScale();
  }
  if (!RectsMeet(Grown(m_itemBound, w / 2.0), test.world)) return false;
  std::vector<vitrel::Vector3f> floats(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    floats[i] = vitrel::Vector3f{static_cast<float>(points[i].x), static_cast<float>(points[i].y),
                                 static_cast<float>(points[i].z)};
  }
  maco::ClipRectF clip;
  clip.left = static_cast<float>(test.world.minX);
  clip.right = static_cast<float>(test.world.maxX);
  clip.bottom = static_cast<float>(test.world.minY);
  clip.top = static_cast<float>(test.world.maxY);
  std::vector<std::vector<vitrel::Vector3f>> pieces;
  maco::ClipPolyline(floats.data(), count, clip, &pieces);
  bool any = false;
  for (const std::vector<vitrel::Vector3f>& piece : pieces) {
    if (piece.empty()) continue;
    const vitrel::Vector3f& a = piece.front();
    const vitrel::Vector3f& b = piece.back();
    const double length = hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
    const maco::BoundsD rect{a.x, a.y, a.x + w, a.y + length};
    Rect<double> screen;
    if (WorldRectToScreen(posture, rect, &screen)) {
      if (out != nullptr) out->push_back(screen);
      any = true;
    }
  }
  return any;
}

bool MapPolylineOverlayItem::worldRectsToScreen(IMapView* view, const std::vector<LineWorldBound>& rects,
                                                const Rect<double>& clip, std::vector<Rect<double>>* out) const {
  IMapPosture* posture = PostureOf(view);
  if (posture == nullptr || out == nullptr) return false;
  for (const LineWorldBound& r : rects) {
    if (r.isEmpty()) continue;
    Rect<double> screen;
    if (!WorldRectToScreen(posture, maco::BoundsD{r.minX, r.minY, r.maxX, r.maxY}, &screen)) continue;
    Rect<double> cut;
    cut.left = std::max(screen.left, clip.left);
    cut.right = std::min(screen.right, clip.right);
    cut.top = std::max(screen.top, clip.top);
    cut.bottom = std::min(screen.bottom, clip.bottom);
    if (cut.isValid()) out->push_back(cut);
  }
  return !out->empty();
}

// --- label avoidance areas ----------------------------------------------------------

void MapPolylineOverlayItem::removeAvoidanceAreas() { m_avoidance->withdrawAreas(); }

}  // namespace veld
