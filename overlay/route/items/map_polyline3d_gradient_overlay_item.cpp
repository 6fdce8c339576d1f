/*
 * Turns a route line with 2D points and optional 3D points into GPU buffers, and answers taps and
 * colour queries for it. recalculate drives a rebuild: it renews the build region, which also
 * picks 2D or 3D, releases the old buffers, walks the points through moveTo and lineTo into the
 * line builder, and uploads the finished arrays. constructLineBuilder chooses the builder kind;
 * the casts in addBuilderPoint and the vertex offsets in createMeshBuffers have to agree with that
 * choice. m_meshValid links the steps: changes of the region or the 3D points clear it, and
 * recalculate stops early while it is set.
 */
#include "overlay/route/items/map_polyline3d_gradient_overlay_item.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_base/geometry/contour/point_segment_distance.h"
#include "map_base/geometry/contour/polyline_routines.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/overlay_texture_types.h"
#include "overlay/line/point_polyline_builder.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/line/route_line_builders.h"
#include "overlay/line/route_line_constants.h"
#include "overlay/line/route_point_log.h"
#include "overlay/line/status_line_builder.h"
#include "overlay/route/items/route_line_item_rules.h"
#include "qtk/codec/data_block.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/resources/index_buffer_resource.h"
#include "render/resources/vertex_buffer_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

// The lock object lives to the end of the enclosing block, so the macro belongs at the top of a
// method, before the first access to shared state. Const getters take the read form.
#define GRADIENT_LOCKED() ItemLock gradientLock_(this, __LINE__)
#define GRADIENT_LOCKED_READ() ItemLock gradientLock_(this, __LINE__, ItemLock::kRead)

IMapPosture* GradientPosture(IMapView* view) { return view != nullptr ? view->getPosture() : nullptr; }

// The stream offsets of the three mesh layouts (-1: the stream stays zero).
constexpr int32_t kGradientNoStream = -1;
// Entry s is the byte offset of stream s inside one interleaved vertex. The order of the entries
// is therefore the stream numbering that createMeshBuffers loops over.
constexpr int32_t kGradientPlainLayout[kGradientStreamCount] = {
    kRouteOffsetPosition, kRouteOffsetAttributes, kRouteOffsetTexcoord, kGradientNoStream,
    kGradientNoStream,    kRouteLineOffsetValue,  kGradientNoStream,    kGradientNoStream,
    kGradientNoStream,    kGradientNoStream,      kGradientNoStream};
// Differs from the plain layout in two places: entry 5 points at the distance of a status vertex,
// and entry 7 adds the status itself.
constexpr int32_t kGradientStatusLayout[kGradientStreamCount] = {
    kRouteOffsetPosition, kRouteOffsetAttributes,    kRouteOffsetTexcoord, kGradientNoStream,
    kGradientNoStream,    kStatusLineOffsetDistance, kGradientNoStream,    kStatusLineOffsetStatus,
    kGradientNoStream,    kGradientNoStream,         kGradientNoStream};
// Entries 3 and 4 carry the two colours of a colour vertex, and entry 5 its value. The offsets fit
// the vertices of the colour builder only.
constexpr int32_t kGradientColorLayout[kGradientStreamCount] = {
    kRouteOffsetPosition,    kRouteOffsetAttributes, kRouteOffsetTexcoord, kColorRouteOffsetColorA,
    kColorRouteOffsetColorB, kColorRouteOffsetValue, kGradientNoStream,    kGradientNoStream,
    kGradientNoStream,       kGradientNoStream,      kGradientNoStream};

// The cast to unsigned comes before the shift so that a colour with its top bit set is not
// sign-extended. 0x80FFFFFF gives 128 / 255, about 0.5.
float GradientAlphaOf(int32_t argb) { return static_cast<float>((static_cast<uint32_t>(argb) >> 24) & 0xFFu) / 255.0f; }

// The larger of the two numbers: a count of 5 with a hint of 8 gives 8, a count of 10 with a hint
// of 8 gives 10. A hint of 0 leaves the count.
int32_t GradientCapacity(int32_t count, int32_t hint) { return hint >= count ? hint : count; }

// Answers the render system only when the resource queue exists as well, because an upload needs
// both. `queue` is left untouched when there is no framework, so callers initialise it to null.
vitrel::RenderSystem* GradientRenderSystemOf(IMapView* view, vitrel::ResourceQueue** queue) {
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  if (framework == nullptr) return nullptr;
  *queue = framework->GetResourceQueue();
  return *queue != nullptr ? framework->GetRenderSystem() : nullptr;
}

// Nothing is copied here, whatever the name suggests: the block borrows `bytes`, which must stay
// alive until the resource has taken its own copy in SetData. The const_cast is there because
// Attach wants a plain pointer.
vitrel::DataBlock GradientCopiedBlock(const void* bytes, uint32_t size) {
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.Attach(const_cast<void*>(bytes), size);
  return block;
}

// One buffer upload: a buffer from `create`, filled with a copy of `bytes`
// by a queued `Resource` (`fill`). Null when there is nothing to upload or
// no render system.
template <class Resource, class Create, class Fill>
auto GradientUpload(IMapView* view, const void* bytes, uint32_t size, Create create, Fill fill)
    -> decltype(create(static_cast<vitrel::RenderSystem*>(nullptr))) {
  if (bytes == nullptr || size == 0) return nullptr;
  vitrel::ResourceQueue* queue = nullptr;
  vitrel::RenderSystem* rs = GradientRenderSystemOf(view, &queue);
  if (rs == nullptr) return nullptr;
  // The buffer object is created right away, while its contents go through the resource committed
  // to the queue below. The caller thus gets a handle it can put into its tables at once.
  auto* buffer = create(rs);
  if (buffer == nullptr) return nullptr;
  vitrel::SmartPtr<Resource> resource = vitrel::MakeSmart<Resource>();
  resource->SetTraceId(kGradientBufferTraceId);
  // SetData copies the bytes: the builder's arrays may go at once.
  fill(resource.Get(), buffer, GradientCopiedBlock(bytes, size));
  queue->Commit(resource.Get(), true);
  return buffer;
}

}  // namespace

// --- uploads ---------------------------------------------------------------------------

vitrel::VertexBuffer* createVbo(IMapView* view, const uint8_t* bytes, uint32_t size) {
  // The helper is shared with createIbo; the two lambdas supply what differs, the kind of buffer
  // created and the arguments of SetData. The returned pointer carries a reference that
  // createMeshBuffers adopts.
  vitrel::VertexBuffer* buffer = GradientUpload<vitrel::VertexBufferResource>(
      view, bytes, size, [](vitrel::RenderSystem* rs) { return rs->CreateVertexBuffer(); },
      [](vitrel::VertexBufferResource* resource, vitrel::VertexBuffer* vbo, const vitrel::DataBlock& block) {
        resource->SetData(vbo, block, kGradientBufferUsage, kGradientBufferValue);
      });
  // A buffer is created only when the view gave a render system, so a non-null buffer also means
  // that `view` can be dereferenced for the log.
  if (buffer != nullptr)
    VELD_LOGI(kRouteLogTag, "routeoverlay.engineId=%d, pVbo=%p, pVertexBuffer=%p, vexBufferSize=%u ====>",
              view->getEngineId(), static_cast<const void*>(bytes), static_cast<void*>(buffer), size);
  return buffer;
}

// `size` is in bytes, not in indexes: 6 indexes of 16 bits are passed as 12.
vitrel::IndexBuffer* createIbo(IMapView* view, const uint16_t* indexes, uint32_t size) {
  vitrel::IndexBuffer* buffer = GradientUpload<vitrel::IndexBufferResource>(
      view, indexes, size, [](vitrel::RenderSystem* rs) { return rs->CreateIndexBuffer(); },
      [](vitrel::IndexBufferResource* resource, vitrel::IndexBuffer* ibo, const vitrel::DataBlock& block) {
        // Unlike the vertex upload, SetData here also needs the size of one index.
        resource->SetData(ibo, block, kGradientBufferUsage, kGradientIndexSize, kGradientBufferValue);
      });
  if (buffer != nullptr)
    VELD_LOGI(kRouteLogTag, "routeoverlay.engineId=%d, pIbo=%p, pIndexBuffer=%p, indexBufferSize=%u ====>",
              view->getEngineId(), static_cast<const void*>(indexes), static_cast<void*>(buffer), size);
  return buffer;
}

// --- construction ----------------------------------------------------------------------

MapPolyline3DGradientOverlayItem::MapPolyline3DGradientOverlayItem(int32_t code, bool useColorProperty, bool threadSafe)
    : MapPolyline3DDistanceOverlayItem(code, threadSafe),
      m_store(std::make_unique<MapPolyline3D>(this)),
      m_colors(*this, m_store.get(), useColorProperty) {
  // The type bit set here is read again in createMeshBuffers, where it selects the vertex layout.
  // It has to match the property that m_colors was created with two lines above.
  addItemType(useColorProperty ? kItemTypeBitColorProperty : kItemTypeBitStatusProperty);
}

// The order matters for the companions: m_colors was given the raw pointer of m_store, so it is
// released while the store still exists.
MapPolyline3DGradientOverlayItem::~MapPolyline3DGradientOverlayItem() {
  releaseMeshBuffers();
  // The builder may refer to nothing of the companions, but it goes first
  // all the same: the kinds are deleted as what they are.
  m_lineBuilder.reset();
  m_3DPointRanges.reset();
  m_colors.release();
  m_store.reset();
}

// --- builders --------------------------------------------------------------------------

void MapPolyline3DGradientOverlayItem::constructLineBuilder(IMapView* /*view*/) {
  // Tells a fresh builder from a reused one; the colour case below switches range handling on for
  // a fresh builder only.
  bool created = false;
  auto reuseOrCreate = [&](GradientBuilderKind kind) {
    // A builder of the right kind is emptied and kept, which saves an allocation per rebuild.
    // `created` then stays false.
    if (m_lineBuilder && m_builderKind == kind) {
      m_lineBuilder->reset();
      return;
    }
    // A held builder of another kind goes (as its own kind) and the named
    // kind replaces it.
    m_lineBuilder.reset();
    switch (kind) {
      case GradientBuilderKind::kStatus:
        m_lineBuilder = std::make_unique<StatusLineBuilder>();
        break;
      case GradientBuilderKind::kColor:
        m_lineBuilder = std::make_unique<ColorRouteLineBuilder>();
        break;
      case GradientBuilderKind::kPoint:
        m_lineBuilder = std::make_unique<CPointPolylineBuilder>();
        break;
      case GradientBuilderKind::kPlain:
      case GradientBuilderKind::kNone:
        // kNone is folded into kPlain, so m_builderKind names the class that was really built. The
        // static_casts elsewhere rely on this.
        kind = GradientBuilderKind::kPlain;
        m_lineBuilder = std::make_unique<RouteLineBuilder>();
        break;
    }
    m_builderKind = kind;
    created = true;
  };

  // The status or colour builder of the per-point property, set for the
  // 3D or the 2D line; false when the item has neither property.
  auto propertyBuilder = [&](bool line3D) {
    // The status property is asked first and the colour property second; addBuilderPoint and the
    // colour getters use the same order. With neither, the result is false and the caller falls
    // back to the plain builder.
    if (m_colors.statusProperty()) {
      reuseOrCreate(GradientBuilderKind::kStatus);
      static_cast<StatusLineBuilder*>(m_lineBuilder.get())->setModeSwitch(line3D);
      return true;
    }
    if (!m_colors.colorProperty()) return false;
    reuseOrCreate(GradientBuilderKind::kColor);
    auto* builder = static_cast<ColorRouteLineBuilder*>(m_lineBuilder.get());
    if (line3D) {
      if (created && m_3DPointRanges && !m_3DPointRanges->empty()) builder->setRangeHandlingOn();
      builder->setModeSwitch(true);
    } else {
      builder->setModeSwitch(false);
      // For the 2D line the mode switch follows the gradient wish of the colour property, while
      // the 3D branch above turns it on regardless.
      builder->setModeSwitch(m_colors.colorProperty()->needColorGradient);
    }
    return true;
  };

  bool colorBuilder = false;
  // The 3D choice comes first, so a textured item showing its 3D line does not get the point
  // builder. A 3D line without 3D colour data ends up with the plain builder, even if the 2D
  // points have colours.
  if (_show3D) {
    if (colors().has3DColorData()) colorBuilder = propertyBuilder(true);
  } else if (Textures().isTextured()) {
    colorBuilder = true;
    reuseOrCreate(GradientBuilderKind::kPoint);
  } else if (colors().has2DColorData()) {
    colorBuilder = propertyBuilder(false);
  }
  if (!colorBuilder) reuseOrCreate(GradientBuilderKind::kPlain);
  // addBuilderPoint and hitTest3D read this flag later, so it must be stored together with the
  // builder it describes. It is also true for the textured point builder.
  _isColorBuilder = colorBuilder;
  if (m_colors.statusProperty()) {
    VELD_LOGI(kRouteLogTag, "[this=%p]_show3D=%d, _status3D=%p, _status=%p, _isColorBuilder=%d",
              static_cast<void*>(this), _show3D ? 1 : 0,
              static_cast<const void*>(m_colors.statusProperty()->status3D().data()),
              static_cast<const void*>(m_colors.statusProperty()->status().data()), _isColorBuilder ? 1 : 0);
  }
}

// The kind goes back to kNone along with the builder, so that no later kind check passes for a
// builder that is gone.
void MapPolyline3DGradientOverlayItem::destroyLineBuilder() {
  m_lineBuilder.reset();
  m_builderKind = GradientBuilderKind::kNone;
}

// The index is that of the stored point, not of the point within a run. Clipping may leave points
// out, and each remaining one still finds its own distance.
float MapPolyline3DGradientOverlayItem::pointDistance(int32_t index) const {
  return _show3D ? distance3DAt(index) : distance2DAt(index);
}

void MapPolyline3DGradientOverlayItem::moveTo(double x, double y, double z, bool first, int32_t i) {
  addBuilderPoint(x, y, z, true, first, i);
}

void MapPolyline3DGradientOverlayItem::lineTo(double x, double y, double z, int32_t i) {
  addBuilderPoint(x, y, z, false, false, i);
}

// Common end of moveTo and lineTo. It looks up the data of point i that the current builder wants
// and casts the builder to its class. Each cast is guarded by m_builderKind; if the kind and the
// item's data disagree, the point is dropped instead of being sent to the wrong class.
void MapPolyline3DGradientOverlayItem::addBuilderPoint(double x, double y, double z, bool move, bool first, int32_t i) {
  OverlayLineBuilder* builder = m_lineBuilder.get();
  if (builder == nullptr) return;
  const float d = pointDistance(i);
  if (!_isColorBuilder) {
    if (m_builderKind != GradientBuilderKind::kPlain) return;
    auto* plain = static_cast<RouteLineBuilder*>(builder);
    if (move) {
      plain->moveTo(first, x, y, z, d);
    } else {
      plain->lineTo(x, y, z, d);
    }
    return;
  }
  if (Textures().isTextured() && m_builderKind == GradientBuilderKind::kPoint) {
    if (_show3D) {
      VELD_ROUTE_POINT_LOG(kRouteThemeLogTag, "[this=%p]PointOverlayItem Current mode is not supported",
                           static_cast<void*>(this));
      return;
    }
    auto* points = static_cast<CPointPolylineBuilder*>(builder);
    if (move) {
      // The point builder gets neither colour nor distance, just zeros in their places; `d` is not
      // used on this path.
      points->moveTo(x, y, z, first, 0u, 0.0f);
    } else {
      points->lineTo(x, y, z, 0u, 0.0f);
    }
    return;
  }
  if (m_colors.statusProperty() && m_builderKind == GradientBuilderKind::kStatus) {
    // The 2D status depends on the zoom kept in m_statusZoom by recalculate, the 3D status on the
    // index alone. The whole 2D walk thus uses one zoom, even if the camera moves meanwhile.
    const int32_t status =
        _show3D ? m_colors.statusProperty()->status3DAt(i) : m_colors.statusProperty()->statusAt(i, m_statusZoom);
    auto* statuses = static_cast<StatusLineBuilder*>(builder);
    if (move) {
      statuses->moveTo(first, status, d, x, y, z);
    } else {
      statuses->lineTo(status, d, x, y, z);
    }
    return;
  }
  if (m_colors.colorProperty() && m_builderKind == GradientBuilderKind::kColor) {
    // Fill and side colour must come from the same line as the coordinates, so both lookups switch
    // on _show3D just as pointDistance does.
    const auto fill =
        static_cast<uint32_t>(_show3D ? m_colors.colorProperty()->color3DAt(i) : m_colors.colorProperty()->colorAt(i));
    const auto side = static_cast<uint32_t>(_show3D ? m_colors.colorProperty()->sideColor3DAt(i)
                                                    : m_colors.colorProperty()->sideColorAt(i));
    auto* colors = static_cast<ColorRouteLineBuilder*>(builder);
    if (move) {
      colors->moveTo(first, fill, side, x, y, z, d);
    } else {
      colors->lineTo(fill, side, x, y, z, d);
    }
  }
}

// --- rebuilds --------------------------------------------------------------------------

bool MapPolyline3DGradientOverlayItem::recalculate(IMapView* view, bool is3D) {
  ZoomState().updateInZoomRange(view);
  if (view == nullptr || !ZoomState().isInZoomRange() || !isItemVisible()) return false;
  // Has to run before m_meshValid is tested, since it may clear that flag, and before the point
  // checks, since it sets _show3D.
  updateBuildRegion(view, is3D);
  if (PolylineCoordModeStale(*this, view)) m_meshValid.store(false);
  if (m_meshValid.load()) return false;
  if (!_show3D && (!m_pointStore->array() || m_pointStore->count() < 2)) return false;
  if (_show3D && m_pointStore->total3DNum() < 2) return false;
  VELD_LOGI(kRouteLogTag, "[this=%p]routeoverlay.engineId=%d, is3D=%d", static_cast<void*>(this), view->getEngineId(),
            is3D ? 1 : 0);
  // The old buffers go before the new build. If the build or the upload then fails, the table
  // stays empty instead of showing the former mesh.
  releaseMeshBuffers();
  if (_show3D) {
    clipAndBuildLine3D(view, is3D);
  } else {
    Thinning().updateThinning(view);
    IMapPosture* posture = GradientPosture(view);
    // Set before clipAndBuildLine, because the walk reads it for the status of 2D points. The 3D
    // branch has no use for it.
    if (posture != nullptr) m_statusZoom = posture->getZoomLevel();
    clipAndBuildLine(view, is3D);
  }
  createMeshBuffers(view);
  markQueuesDirty();
  return true;
}

// Without the caller's permission the 3D line is chosen only when m_3DColorRoute is set.
void MapPolyline3DGradientOverlayItem::updateBuildRegion(IMapView* view) { updateBuildRegion(view, false); }

void MapPolyline3DGradientOverlayItem::updateBuildRegion(IMapView* view, bool is3D) {
  if (GradientPosture(view) == nullptr) return;
  // Two conditions must hold: there are 3D points, and either the item is a 3D colour route or the
  // caller allows 3D. With points but neither permission the 2D line is shown.
  const bool show3D =
      m_store && m_store->points3D() != nullptr && m_store->points3DCount() != 0 && (m_3DColorRoute || is3D);
  // The change is worked out before _show3D is overwritten and handed on, so that switching
  // between 2D and 3D can renew the region even if the map did not move.
  const bool changed = show3D != _show3D;
  _show3D = show3D;
  if (RenewPolylineBuildRegion(view, m_buildZoom, changed, &m_buildRegion)) m_meshValid.store(false);
}

// Builds the 3D mesh in four steps: prepare the builder, set width and textures, pick the origin,
// then walk the points and emit those whose segments touch the build region. An early return
// leaves m_meshValid unset.
void MapPolyline3DGradientOverlayItem::clipAndBuildLine3D(IMapView* view, bool /*is3D*/) {
  IMapPosture* posture = GradientPosture(view);
  if (posture == nullptr || !m_store) return;
  const vitrel::Vector3d* p = m_store->points3D();
  const int32_t n = m_store->points3DCount();
  if (p == nullptr || n < 2) return;
  // The builder and its kind are read only after this call; the casts below depend on
  // m_builderKind as it stands now.
  OverlayLineBuilder* builder = PolylineLineSteps::startBuild(*this, view, posture);
  if (builder == nullptr) return;
  builder->setVertexMode(kPolylineBuilderVertexMode);
  // The width is turned from pixels into map units here. In the global width mode hitTest3D uses
  // the same global zoom scale, so the drawn line and its touch width stay in proportion.
  const float scale =
      Options().values().hitWidthMode == kPolylineHitWidthModeGlobal ? posture->getGlobalZoomScale() : m_worldScale;
  builder->setWidth(scale * static_cast<float>(m_lineWidth) * m_widthScale);
  if (m_builderKind == GradientBuilderKind::kColor) {
    static_cast<ColorRouteLineBuilder*>(builder)->setEndOption(!m_3DColorRoute);
  }

  // The 3D store's own texture, if it has an id of 0 or more, brings its own layout. Otherwise the
  // item's texture and layout serve both lines, and the border below follows the same choice.
  const bool ownTextures = m_store->getTextures().lineTextureId >= 0;
  const PolylineTextureLayout layout = ownTextures ? m_store->getTextureLayout() : Textures().layout();
  m_textureLength = layout.repeatLength;
  m_textureFlipped = layout.vB < layout.vA;
  // A layout of four zeros is logged but does not stop the build.
  if (fabs(layout.uA) <= kGradientEpsilon && fabs(layout.vA) <= kGradientEpsilon &&
      fabs(layout.uB) <= kGradientEpsilon && fabs(layout.vB) <= kGradientEpsilon) {
    VELD_LOGI(kRouteLogTag, "[this=%p]TextureInfo error", static_cast<void*>(this));
  }
  builder->setTextureLayout(layout.uA, layout.vA, layout.uB, layout.vB, layout.repeatLength * m_worldScale);
  // Remembered for hitTest3D, which narrows the touch width of a coloured line when the texture
  // rectangle has no height.
  m_3DTextureHasHeight = fabs(layout.vB - layout.vA) > kGradientEpsilon;
  if (Textures().borderEnabled()) {
    float border[4];
    if (ownTextures) {
      m_store->getBorderTextureLayout(border);
    } else {
      memcpy(border, Textures().borderLayout(), sizeof border);
    }
    builder->setBorderTextureLayout(border[0], border[1], border[2], border[3]);
    builder->enableBorderTexture(kPolylineEndCapsOn);
  }
  // Ranges are passed on only if the builder really is the colour builder and distances exist to
  // translate them.
  if (m_3DPointRanges && !m_3DPointRanges->empty() && points3DDistance() != nullptr && m_colors.colorProperty() &&
      _show3D && m_builderKind == GradientBuilderKind::kColor) {
    std::vector<std::pair<int32_t, int32_t>> ranges;
    ranges.reserve(m_3DPointRanges->size());
    for (const auto& r : *m_3DPointRanges) {
      // Index pairs become distance pairs, cut to whole numbers: with distances 0, 40.6, 95.2 and
      // 150, the range (1, 2) turns into (40, 95). An index outside the valid entries reads as 0.
      ranges.emplace_back(static_cast<int32_t>(distance3DAt(r.first)), static_cast<int32_t>(distance3DAt(r.second)));
    }
    static_cast<ColorRouteLineBuilder*>(builder)->setRanges(ranges);
  }

  double ox = 0.0;
  double oy = 0.0;
  double w = 0.0;
  double h = 0.0;
  // The map bound supplies the origin that is subtracted from every emitted x and y. The same
  // values are stored as m_buildOrigin at the end, and the mesh is only meaningful together with
  // them.
  posture->getMapBound(ox, oy, w, h, true);
  if (!PolylineApplyCoordMode(*this, view, ox, oy)) return;
  const maco::BoundsD region{m_buildRegion.minX, m_buildRegion.minY, m_buildRegion.maxX, m_buildRegion.maxY};
  auto meets = [&](int32_t a, int32_t b) {
    return maco::SegmentIntersectsRect(region, maco::Point2d{p[a].x, p[a].y}, maco::Point2d{p[b].x, p[b].y});
  };
  int32_t run = 0;
  // Opens a new run at point i, and the count starts again at 1.
  auto start = [&](int32_t i) {
    moveTo(p[i].x - ox, p[i].y - oy, p[i].z, false, i);
    run = 1;
  };
  // `split` is false for the last point of the line, where a new run would have nothing to follow
  // it. When a run is full, the same point ends it and opens the next, so no gap appears in
  // between.
  auto extend = [&](int32_t i, bool split) {
    lineTo(p[i].x - ox, p[i].y - oy, p[i].z, i);
    ++run;
    // Runs hold at most 2000 points: the next run starts at this one.
    if (split && run % kPolylineStripMaxPoints == 0) start(i);
  };

  enum class Emitted { kNone, kJoined, kStarted, kSkipped };
  // `pending` means that no run reaches the previous point, so the next kept point must open one.
  // `known` means that the next point is taken without testing the segment before it, either
  // because that test was already made or because a new run is to start there.
  bool pending = true;
  bool known = true;
  Emitted last = Emitted::kNone;
  if (meets(0, 1)) {
    start(0);
    pending = false;
    last = Emitted::kJoined;
  }
  // Works on inner points; the last one is handled after the loop. With 5 points of which only
  // segment 2-3 meets the region, the calls are moveTo 1, moveTo 2, lineTo 3 and lineTo 4. Point 1
  // stays a run of its own.
  for (int32_t i = 1; i <= n - 2; ++i) {
    if (known || meets(i - 1, i)) {
      if (pending) {
        start(i);
      } else {
        extend(i, true);
      }
      pending = false;
      known = false;
      last = Emitted::kJoined;
    } else if (meets(i, i + 1)) {
      // The segment behind point i is outside but the one ahead is inside, so a new run starts
      // here. The test ahead is remembered in `known` and not repeated for the next point.
      start(i);
      pending = false;
      known = true;
      last = Emitted::kStarted;
    } else {
      // Neither neighbouring segment meets the region, so the point is left out and the run is
      // broken. The next inner point then opens a new run.
      pending = true;
      known = true;
      last = Emitted::kSkipped;
    }
  }
  // The last point joins if the point before it was emitted. After kJoined the final segment has
  // not been tested and may lie outside the region; after kSkipped or kNone it is known to be
  // outside. With 2 points the loop does not run and the first test alone decides.
  if (last == Emitted::kJoined || last == Emitted::kStarted) extend(n - 1, false);

  builder->finish();
  // Set after finish, once the builder holds the complete line. The avoidance areas below get the
  // same origin as the mesh.
  m_meshValid.store(true);
  m_buildOrigin = vitrel::Vector3d{ox, oy, 0.0};
  Avoidance().updateAvoidanceAreas(view, p, n, ox, oy);
}

void MapPolyline3DGradientOverlayItem::releaseMeshBuffers() {
  // Dropping the references hands the GPU buffers to their pools, which
  // free the GL names on the render thread.
  m_meshBuffers = GradientMeshBuffers();
}

void MapPolyline3DGradientOverlayItem::createMeshBuffers(IMapView* view) {
  OverlayLineBuilder* builder = m_lineBuilder.get();
  if (builder == nullptr) return;
  const int32_t vertexCount = builder->getVertexCount();
  const int32_t indexCount = builder->getIndexCount();
  if (vertexCount < 1 || indexCount < 1) return;
  const int32_t stride = builder->getStride();
  // Returns before builder->reset(), because in this case drawing still reads the builder's
  // arrays. `present` stays false, so the table does not claim a mesh of its own.
  if (!_show3D && Textures().isTextured()) {
    // The point builder's quads are drawn by the polyline item's own
    // textured layout from the builder's arrays.
    m_meshBuffers.present = false;
    return;
  }
  int32_t vertexBytes = 0;
  const uint8_t* vertices = builder->getStream(kRouteStreamPosition, vertexBytes);
  int32_t indexBytes = 0;
  const uint16_t* indexes = builder->getIndexes(indexBytes);
  // The arrays must hold what the counts say; anything else is not drawn.
  const int64_t needVertices = static_cast<int64_t>(vertexCount) * stride;
  const int64_t needIndexes = static_cast<int64_t>(indexCount) * kGradientIndexSize;
  // The indexes have 16 bits, which is why the number of vertices is limited too. A refused mesh
  // empties the builder and leaves the buffer table as recalculate cleared it.
  if (vertices == nullptr || indexes == nullptr || stride <= 0 || vertexBytes < needVertices ||
      indexBytes < needIndexes || vertexCount > kRouteMeshMaxVertices) {
    VELD_LOGW(kRouteLogTag, "[this=%p]mesh of %d vertices (%d bytes, stride %d), %d indexes (%d bytes) not uploaded",
              static_cast<void*>(this), vertexCount, vertexBytes, stride, indexCount, indexBytes);
    builder->reset();
    return;
  }
  vitrel::SmartPtr<vitrel::VertexBuffer> vertexBuffer =
      vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(createVbo(view, vertices, static_cast<uint32_t>(needVertices)));
  vitrel::SmartPtr<vitrel::IndexBuffer> indexBuffer =
      vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(createIbo(view, indexes, static_cast<uint32_t>(needIndexes)));
  // The builder can be emptied here because the uploads have copied its arrays. It must not happen
  // earlier, since `vertices` and `indexes` point into them.
  builder->reset();
  // Both buffers are needed. If one is missing, the other is dropped with its smart pointer and
  // the table stays empty.
  if (!vertexBuffer || !indexBuffer) return;

  GradientMeshBuffers& table = m_meshBuffers;
  table = GradientMeshBuffers();
  table.present = true;
  table.strides[kGradientIndexStream] = kGradientIndexSize;
  table.offsets[kGradientIndexStream] = 0;
  table.indexBuffer = indexBuffer;
  table.vertexCount = vertexCount;
  table.indexCount = indexCount;
  // Mirrors the choice in constructLineBuilder: without colour data for the line being shown the
  // vertices are plain, whatever the item type says. A new builder kind needs its layout added
  // here as well.
  const bool colorData = _show3D ? colors().has3DColorData() : colors().has2DColorData();
  const int32_t* layout = kGradientPlainLayout;
  if (colorData && (getItemType() & kItemTypeBitStatusProperty) != 0) {
    layout = kGradientStatusLayout;
  } else if (colorData && (getItemType() & kItemTypeBitColorProperty) != 0) {
    layout = kGradientColorLayout;
  }
  // The streams share one vertex buffer and one stride and differ by offset alone. The index slot
  // is skipped because it was filled above with its own buffer and size; slots without an offset
  // keep their defaults.
  for (int32_t s = 0; s < kGradientStreamCount; ++s) {
    if (s == kGradientIndexStream || layout[s] == kGradientNoStream) continue;
    table.strides[s] = stride;
    table.offsets[s] = layout[s];
    table.buffers[s] = vertexBuffer;
  }
}

// --- appends ---------------------------------------------------------------------------

void MapPolyline3DGradientOverlayItem::addPoints(const Coord3D<double>* points, int32_t numPoint,
                                                 OverlayCoordType coordType) {
  GRADIENT_LOCKED();
  markQueuesDirty();
  if (points == nullptr || numPoint <= 0) return;
  // The sum is formed in 64 bits and refused if it does not fit the count's type, before anything
  // is changed.
  const int32_t old = m_pointStore->count();
  const int64_t wide = static_cast<int64_t>(old) + numPoint;
  if (wide > INT32_MAX) return;
  const int32_t count = static_cast<int32_t>(wide);
  // The arrays grow whenever they hold fewer entries than the new count,
  // also when the capacity hint was raised after they were made.
  if (m_pointStore->totalNum() == 0 || m_pointStore->totalNum() < count || m_pointStore->capacity() < count ||
      !m_pointStore->array() || !m_pointStore->skip()) {
    if (m_pointStore->totalNum() != 0 && m_pointStore->totalNum() < count) {
      VELD_LOGI(kRouteLogTag, "[this=%p]routepoint:_points _pointsCount = %d, totalNumPoint = %d",
                static_cast<void*>(this), count, m_pointStore->totalNum());
    }
    // Grows to exactly the new count. With a hint and a capacity of 100, going from 40 to 70
    // points reuses the arrays; with a hint of 0 every append allocates and copies again.
    const int32_t capacity = count;
    auto grown = std::make_unique<vitrel::Vector3d[]>(static_cast<size_t>(capacity));
    // make_unique zeroes the array, so the new points start without drop marks while the old marks
    // are copied over.
    auto skip = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
    if (m_pointStore->array() && old > 0)
      std::copy(m_pointStore->array().get(), m_pointStore->array().get() + old, grown.get());
    if (m_pointStore->skip() && old > 0) memcpy(skip.get(), m_pointStore->skip().get(), static_cast<size_t>(old));
    m_pointStore->array() = std::move(grown);
    m_pointStore->skip() = std::move(skip);
    m_pointStore->capacity() = capacity;
  }
  m_pointStore->count() = count;
  // Passes the old count as the place where the new points begin. The arrays must already have
  // room for `count` entries at this point.
  updatePointsAndItemBound(points, numPoint, coordType, m_pointStore->array().get(), old, count);
}

void MapPolyline3DGradientOverlayItem::setPointFlags(const uint8_t* flags, int32_t num) {
  MapPolyline3DDistanceOverlayItem::setPointFlags(flags, num);
  // addPointFlags writes in place up to this capacity, so the number must not exceed what the base
  // class allocated. Without a flag array it is 0, which forces an allocation on the next append.
  m_pointFlagCapacity = m_pointStore->flags() ? GradientCapacity(num, m_pointStore->totalNum()) : 0;
}

void MapPolyline3DGradientOverlayItem::addPointFlags(const uint8_t* flags, int32_t num) {
  GRADIENT_LOCKED();
  if (flags == nullptr || num <= 0) return;
  // A flag count without an array counts as 0, so that nothing is copied from a null pointer.
  const int32_t old = m_pointStore->flags() ? m_pointStore->flagCount() : 0;
  const int64_t wide = static_cast<int64_t>(old) + num;
  if (wide > INT32_MAX) return;
  const int32_t count = static_cast<int32_t>(wide);
  if (m_pointStore->totalNum() == 0 || m_pointStore->totalNum() < count || m_pointFlagCapacity < count ||
      !m_pointStore->flags()) {
    if (m_pointStore->totalNum() != 0 && m_pointStore->totalNum() < count) {
      VELD_LOGI(kRouteLogTag, "[this=%p]routepoint:_pointsFlag _pointsFlagCount = %d, totalNumFlag = %d",
                static_cast<void*>(this), count, m_pointStore->totalNum());
    }
    auto grown = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
    if (m_pointStore->flags() && old > 0) memcpy(grown.get(), m_pointStore->flags().get(), static_cast<size_t>(old));
    m_pointStore->flags() = std::move(grown);
    m_pointFlagCapacity = count;
  }
  // The new flags go directly behind the old ones: 3 held and 2 added fill entries 3 and 4, for a
  // count of 5. The mesh is then marked for a rebuild.
  memcpy(m_pointStore->flags().get() + old, flags, static_cast<size_t>(num));
  m_pointStore->flagCount() = count;
  m_meshValid.store(false);
}

void MapPolyline3DGradientOverlayItem::setPoints3D(const Coord3D<double>* points, int32_t numPoint,
                                                   OverlayCoordType coordType) {
  GRADIENT_LOCKED();
  markQueuesDirty();
  if (m_store) m_store->setPoints3D(points, numPoint, m_itemBound, coordType);
  // Cleared after the points were replaced, still under the lock, so the next recalculate builds
  // from the new points.
  setMeshValid(false);
}

void MapPolyline3DGradientOverlayItem::addPoints3D(const Coord3D<double>* points, int32_t numPoint,
                                                   OverlayCoordType coordType) {
  GRADIENT_LOCKED();
  markQueuesDirty();
  if (m_store) m_store->addPoints3D(points, numPoint, coordType);
  setMeshValid(false);
}

void MapPolyline3DGradientOverlayItem::set3DTextures(const PolylineTexturePair& textures) {
  GRADIENT_LOCKED();
  if (m_store) m_store->setTextures(textures);
}

void MapPolyline3DGradientOverlayItem::get3DTextures(PolylineTexturePair& textures) const {
  GRADIENT_LOCKED_READ();
  if (m_store) textures = m_store->getTextures();
}

// clipAndBuildLine3D reads the layout while building, so a new layout reaches the mesh with the
// next rebuild.
void MapPolyline3DGradientOverlayItem::set3DTextureLayout(const PolylineTextureLayout& layout) {
  GRADIENT_LOCKED();
  if (m_store) m_store->setTextureLayout(layout);
}

void MapPolyline3DGradientOverlayItem::set3DBorderTextureLayout(const float layout[4]) {
  GRADIENT_LOCKED();
  if (m_store && layout != nullptr) m_store->setBorderTextureLayout(layout);
}

void MapPolyline3DGradientOverlayItem::set3DPointRanges(const std::vector<std::pair<int32_t, int32_t>>& ranges) {
  // An empty list is ignored and does not clear earlier ranges. A non-empty one replaces them as a
  // whole.
  if (ranges.empty()) return;
  if (!m_3DPointRanges) m_3DPointRanges = std::make_unique<std::vector<std::pair<int32_t, int32_t>>>();
  *m_3DPointRanges = ranges;
}

// --- colour data and palettes ------------------------------------------------------------

int32_t MapPolyline3DGradientOverlayItem::getSideColor() const {
  // A status item answers with one of two colours, depending on whether the avoidance state has it
  // on top. A colour item falls back to the item's plain border colour, and an item with neither
  // property answers 0.
  if (m_colors.statusProperty()) {
    return static_cast<int32_t>(Avoidance().onTop() ? m_colors.statusProperty()->sideColor()
                                                    : m_colors.statusProperty()->unselectedSideColor());
  }
  if (m_colors.colorProperty()) return m_borderColor;
  return 0;
}

int32_t MapPolyline3DGradientOverlayItem::getFillColor() const {
  if (m_colors.statusProperty()) {
    return static_cast<int32_t>(Avoidance().onTop() ? m_colors.statusProperty()->fillColor()
                                                    : m_colors.statusProperty()->unselectedFillColor());
  }
  if (m_colors.colorProperty()) return m_lineColor;
  return 0;
}

// Null without a status property, so callers must check before reading. The themed flag picks the
// palette set, and being on top picks the normal or the unselected palette within it.
const float* MapPolyline3DGradientOverlayItem::getSidePalette() const {
  if (!m_colors.statusProperty()) return nullptr;
  const bool themed = m_colors.statusProperty()->useThemedPalette;
  return Avoidance().onTop() ? m_colors.statusProperty()->paletteSide(themed)
                             : m_colors.statusProperty()->paletteUnselectedSide(themed);
}

const float* MapPolyline3DGradientOverlayItem::getFillPalette() const {
  if (!m_colors.statusProperty()) return nullptr;
  const bool themed = m_colors.statusProperty()->useThemedPalette;
  return Avoidance().onTop() ? m_colors.statusProperty()->paletteFill(themed)
                             : m_colors.statusProperty()->paletteUnselectedFill(themed);
}

// `count` is written in both cases; on failure it is 0 and the answer is false.
bool MapPolyline3DGradientOverlayItem::getColorCount(int32_t& count) const {
  if (m_colors.statusProperty()) {
    count = m_colors.statusProperty()->paletteSize();
    return true;
  }
  count = 0;
  VELD_LOGW(kRouteLogTag, "[this=%p][Warning]:status property address is NULL", static_cast<const void*>(this));
  return false;
}

void MapPolyline3DGradientOverlayItem::getLineTexture(int32_t& id, vitrel::SmartPtr<IOverlayTexture>& texture) const {
  // The 3D store's handle is never set in this engine: with a 3D texture id
  // the texture is looked up by that id.
  if (_show3D && m_store && m_store->getTextures().lineTextureId > 0) {
    id = m_store->getTextures().lineTextureId;
    // The handle is cleared on purpose, so that a caller does not combine the 3D id with a texture
    // held from the 2D line.
    texture = vitrel::SmartPtr<IOverlayTexture>();
    return;
  }
  id = Textures().lines().lineTextureId;
  texture = Textures().cachedLine();
}

// Answers the item's own border texture for the 2D and the 3D line alike, unlike getLineTexture.
void MapPolyline3DGradientOverlayItem::getBorderTexture(int32_t& id, vitrel::SmartPtr<IOverlayTexture>& texture) const {
  id = Textures().lines().borderTextureId;
  texture = Textures().cachedBorder();
}

// --- hit tests -------------------------------------------------------------------------

bool MapPolyline3DGradientOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  // hitTest3D takes the radius first, in another order than this method.
  if (_show3D && m_store) return hitTest3D(radius, x, y);
  return MapPolyline3DDistanceOverlayItem::isIntersectCircle(x, y, radius);
}

bool MapPolyline3DGradientOverlayItem::isIntersectRect(double left, double top, double right, double bottom) const {
  if (_show3D && m_store) {
    // The helper wants left, right, top, bottom, while this method receives left, top, right,
    // bottom. Mixing them up would still compile, as they are all doubles.
    return hitTestRectPoints(left, right, top, bottom, m_store->points3D(), m_store->points3DCount());
  }
  return hitTestRectPoints(left, right, top, bottom, m_pointStore->array().get(), m_pointStore->count());
}

bool MapPolyline3DGradientOverlayItem::intersectRectKeptPoints(double left, double right, double top, double bottom,
                                                               std::vector<Rect<double>>* out) const {
  if (_show3D && m_store) {
    return intersectRectPoints(left, right, top, bottom, m_store->points3D(), m_store->points3DCount(), out);
  }
  return intersectRectPoints(left, right, top, bottom, m_pointStore->array().get(), m_pointStore->count(), out);
}

// Keeps invisible parts of a coloured 3D line from catching taps: both ends need an alpha above
// the epsilon, so a segment from an opaque to a fully transparent point is refused. Lines without
// 3D colours accept every segment.
bool MapPolyline3DGradientOverlayItem::acceptSegment(int32_t from, int32_t to) const {
  if (_show3D && m_store && m_colors.colorProperty() && m_colors.colorProperty()->colors3D().data() != nullptr) {
    if (to >= m_store->points3DCount() || from < 0) return false;
    return GradientAlphaOf(m_colors.colorProperty()->color3DAt(from)) > kGradientEpsilon &&
           GradientAlphaOf(m_colors.colorProperty()->color3DAt(to)) > kGradientEpsilon;
  }
  return true;
}

// Compares the per-point data, statuses first and colours second; without either property no pair
// is special.
bool MapPolyline3DGradientOverlayItem::isSpecialPair(int32_t first, int32_t second) const {
  if (m_colors.statusProperty()) return m_colors.statusProperty()->statusDiffers(first, second);
  if (m_colors.colorProperty()) return m_colors.colorProperty()->colorDiffers(first, second);
  return false;
}

// Projects the 3D points to the screen and measures the tap's distance to each segment in pixels.
// The first segment that is near enough and accepted ends the search.
bool MapPolyline3DGradientOverlayItem::hitTest3D(int32_t tolerance, double x, double y) const {
  if (!m_store || tolerance < 0) return false;
  IMapView* view = ownerView();
  IMapPosture* posture = GradientPosture(view);
  const vitrel::Vector3d* p = m_store->points3D();
  const int32_t n = m_store->points3DCount();
  if (posture == nullptr || p == nullptr || n < 2) return false;
  if (!isItemVisible() || !ZoomState().isInZoomRange() || !isClickable()) return false;
  const double r = posture->getPixelUnit();
  // Written as a negation so that a NaN is refused along with 0 and negative values; r is a
  // divisor below.
  if (!(r > 0.0)) return false;
  const double density = posture->getScreenLogicalScale();
  float width = 0.0f;
  float height = 0.0f;
  posture->getScreenSize(width, height);
  // A coloured 3D line whose texture rectangle has no height is given a narrower touch width,
  // unless the item is a 3D colour route.
  const double f = (!m_3DColorRoute && !m_3DTextureHasHeight && _isColorBuilder && _show3D) ? kLineNarrowFactor : 1.0;
  const double unit =
      Options().values().hitWidthMode == kPolylineHitWidthModeGlobal ? posture->getGlobalZoomScale() : r;
  const double lineWidth = static_cast<double>(m_lineWidth) * m_widthScale * unit;
  const double hit = std::max(f * lineWidth, kPolylineMinHitPixels * density * r) / r;
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  // Tap and segment ends are both taken relative to the screen centre; the shift cancels out in
  // the distance.
  const double tx = x - cx;
  const double ty = y - cy;
  const double threshold = hit / 2.0 + tolerance;
  auto onScreen = [&](float sx, float sy) {
    return sx >= -kGradientScreenTolerance && sy >= -kGradientScreenTolerance &&
           sx <= width + kGradientScreenTolerance && sy <= height + kGradientScreenTolerance;
  };
  for (int32_t i = 0; i + 1 < n; ++i) {
    float ax = 0.0f;
    float ay = 0.0f;
    float bx = 0.0f;
    float by = 0.0f;
    const bool a = posture->p20ToScreen3D(p[i].x, p[i].y, p[i].z, ax, ay);
    const bool b = posture->p20ToScreen3D(p[i + 1].x, p[i + 1].y, p[i + 1].z, bx, by);
    // Both ends must project, and at least one must lie on the screen or within the tolerance
    // around it, before the distance is measured.
    if (!a || !b) continue;
    if (!onScreen(ax, ay) && !onScreen(bx, by)) continue;
    const double rax = ax - cx;
    const double ray = ay - cy;
    const double rbx = bx - cx;
    const double rby = by - cy;
    if (maco::PointSegmentDistance(tx, ty, rax, ray, rbx, rby) >= threshold) continue;
    if (_show3D && m_3DColorRoute) {
      // Behind the start: the tap lies back from the segment's first point.
      const double ux = rbx - rax;
      const double uy = rby - ray;
      const double vx = tx - rax;
      const double vy = ty - ray;
      const double tapLength = sqrt(vx * vx + vy * vy);
      // The sign of the dot product tells the side: for a segment from (0, 0) to (10, 0) a tap at
      // (-3, 1) gives -30 and is passed over. A tap practically on the first point has no usable
      // direction and still counts.
      if (tapLength > kGradientEpsilon && ux * vx + uy * vy < 0.0) continue;
    }
    // A refused segment does not end the search, since a later one may lie under the same tap and
    // be visible.
    if (!acceptSegment(i, i + 1)) continue;
    return true;
  }
  return false;
}

}  // namespace veld
