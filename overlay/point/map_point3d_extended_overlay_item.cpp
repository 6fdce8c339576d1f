#include "overlay/point/map_point3d_extended_overlay_item.h"

#include <math.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_overlay_texture.h"

namespace veld {

namespace {

double MarkerWrapX(double x, double cx) {
  return x - floor((x - cx + kMarkerHalfWorld) / kMarkerWorldWidth) * kMarkerWorldWidth;
}

bool MarkerNearZero(double v) { return fabs(v) <= kMarkerEpsilon; }

// The owner's lock for a hit test's run of reads: nothing inside the
// owner's sole-writer scope on this thread (the frame's pass writes what
// it reads), the owner's lock scope on any other thread (a host's tap).
class HitTestLock {
 public:
  explicit HitTestLock(const MapBaseOverlay* owner) {
    if (!MapBaseOverlayItem::SoleWriterScope::Covers(owner)) m_scope.emplace(owner);
  }

 private:
  std::optional<MapBaseOverlayItem::OwnerLockScope> m_scope;
};

// The runs of markers this thread has started, for the followers' flags.
uint64_t& MarkerRunSerial() {
  thread_local uint64_t serial = 0;
  return serial;
}

// The quads of one run: one texture, one state and one order key. The
// buffers only grow, so a steady frame allocates nothing.
struct MarkerQuadRun {
  IconDrawParam first;  // texture, states, colour and key of the run
  int32_t quads = 0;
  std::vector<float> positions;
  std::vector<float> texcoords;

  bool sameRun(const IconDrawParam& d) const {
    return quads > 0 && first.texture == d.texture && first.preMulAlpha == d.preMulAlpha && first.flags == d.flags &&
           first.alpha == d.alpha && first.color == d.color && first.renderKey.key == d.renderKey.key;
  }
};

const std::vector<uint16_t>& MarkerQuadIndexes() {
  static const std::vector<uint16_t> indexes = [] {
    std::vector<uint16_t> out(static_cast<size_t>(kMarkerMaxQuadsPerDraw) * 6);
    for (int32_t q = 0; q < kMarkerMaxQuadsPerDraw; ++q) {
      const uint16_t v = static_cast<uint16_t>(q * 4);
      const uint16_t quad[6] = {v,
                                static_cast<uint16_t>(v + 1),
                                static_cast<uint16_t>(v + 2),
                                static_cast<uint16_t>(v + 2),
                                static_cast<uint16_t>(v + 1),
                                static_cast<uint16_t>(v + 3)};
      std::copy(quad, quad + 6, out.begin() + q * 6);
    }
    return out;
  }();
  return indexes;
}

}  // namespace

// The view's icon posture with what stays the same for one pass read once:
// the camera position, the map's angle and the pitch (every quad's corners
// ask for them).
class MarkerPassPosture : public IIconPosture {
 public:
  explicit MarkerPassPosture(const IIconPosture* base) : m_base(base) {
    base->getCameraPosition(m_camera[0], m_camera[1], m_camera[2]);
    m_mapAngle = base->getMapAngle();
    m_pitch = base->getCameraPitch();
  }
  float getMapAngle() const override { return m_mapAngle; }
  float getCameraPitch() const override { return m_pitch; }
  void getCameraPosition(double& x, double& y, double& z) const override {
    x = m_camera[0];
    y = m_camera[1];
    z = m_camera[2];
  }
  bool worldToScreen(double x, double y, double z, float& sx, float& sy) const override {
    return m_base->worldToScreen(x, y, z, sx, sy);
  }
  float pixelsToWorld(float pixels) const override { return m_base->pixelsToWorld(pixels); }
  float pixelsToWorldAt(float pixels, float screenY) const override { return m_base->pixelsToWorldAt(pixels, screenY); }
  void getViewProjectionMatrix(float out[16]) const override { m_base->getViewProjectionMatrix(out); }
  void getScreenSize(float& width, float& height) const override { m_base->getScreenSize(width, height); }
  bool getGlobeCamera(GlobeCamera& out) const override { return m_base->getGlobeCamera(out); }

 private:
  const IIconPosture* m_base;
  double m_camera[3] = {0.0, 0.0, 0.0};
  float m_mapAngle = 0.0f;
  float m_pitch = 0.0f;
};

// Collects the quads of consecutive markers and hands each run over as one
// mesh.
class MarkerQuadBatch {
 public:
  MarkerQuadBatch(MapPoint3DExtendedOverlayItem* leader, const IIconPosture* posture, IMapPosture* mapPosture,
                  vitrel::LayoutParameter* layout)
      : m_leader(leader), m_posture(posture), m_layout(layout) {
    double cz = 0.0;
    m_posture.getCameraPosition(m_cx, m_cy, cz);
    m_cz = cz;
    mapPosture->getMapCenter(m_mapCx, m_mapCy);
    m_skyHeight = mapPosture->getSkyHeight();
    Scratch().quads = 0;
  }

  // The map centre x the markers' x is wrapped around.
  double mapCentreX() const { return m_mapCx; }
  // The posture's horizon of this pass.
  double skyHeight() const { return m_skyHeight; }
  // The view's render scale of this pass, asked once.
  float renderScale(IMapView* view) {
    if (!m_renderScaleKnown) {
      m_renderScale = view->getRenderScale();
      m_renderScaleKnown = true;
    }
    return m_renderScale;
  }

  // What the quads need of a layer texture, looked up once per run for
  // each of the last few texture ids the run met (a marker's layers name
  // several, a layer without an icon one that is not found).
  struct TextureInfo {
    vitrel::SmartPtr<IOverlayTexture> texture;
    int32_t anchorType = 0;
    float anchorRatio[2] = {0.0f, 0.0f};
    bool preMulAlpha = true;
  };
  // The texture `id` ready for the view, or null.
  const TextureInfo* texture(const MapPoint3DExtendedOverlayItem* item, IMapView* view, int32_t id) {
    for (int32_t i = 0; i < m_texturesKnown; ++i) {
      const KnownTexture& known = m_textures[i];
      if (known.id == id) return known.info.texture ? &known.info : nullptr;
    }
    KnownTexture& slot = m_textures[m_nextTexture];
    m_nextTexture = (m_nextTexture + 1) % kMarkerKnownTextures;
    m_texturesKnown = std::min(m_texturesKnown + 1, kMarkerKnownTextures);
    slot.id = id;
    slot.info = TextureInfo();
    vitrel::SmartPtr<IOverlayTexture> found = item->findTexture(view, id);
    if (!found || !found->uploadTexture(view)) return nullptr;
    slot.info.texture = found;
    slot.info.anchorType = found->getAnchorType();
    found->getAnchorRatio(slot.info.anchorRatio[0], slot.info.anchorRatio[1]);
    slot.info.preMulAlpha = found->isPreMulAlpha();
    return &slot.info;
  }

  // One icon of a marker; false when it could not be placed.
  bool add(IconDrawParam& d) {
    MarkerQuadRun& run = Scratch();
    if (run.quads > 0 && (!run.sameRun(d) || run.quads >= kMarkerMaxQuadsPerDraw)) flush();
    if ((d.flags & kIconFlagSizeAtZoom) != 0) {
      for (int i = 0; i < 2; ++i) {
        d.size[i] = m_posture.pixelsToWorld(d.size[i]);
        d.extent[i] = m_posture.pixelsToWorld(static_cast<float>(d.extent[i]));
      }
    } else {
      float sx = 0.0f, sy = 0.0f;
      if (!m_posture.worldToScreen(d.position[0], d.position[1], d.position[2], sx, sy)) return false;
      const float factor = m_posture.pixelsToWorldAt(1.0f, sy);
      for (int i = 0; i < 2; ++i) {
        d.size[i] *= factor;
        d.extent[i] *= factor;
      }
    }
    double corners[12];
    float uv[8];
    if (!CalcIconCorners(&m_posture, &d, corners, uv)) return false;
    if (run.quads == 0) run.first = d;
    const size_t base = static_cast<size_t>(run.quads);
    if (run.positions.size() < (base + 1) * 12) run.positions.resize((base + 1) * 12);
    if (run.texcoords.size() < (base + 1) * 8) run.texcoords.resize((base + 1) * 8);
    // Vertices top-left, top-right, bottom-left, bottom-right; positions
    // relative to (camera x, camera y, 0), the origin of the mesh.
    static const int kOrder[4] = {0, 1, 3, 2};
    for (int v = 0; v < 4; ++v) {
      const int c = kOrder[v];
      float* p = &run.positions[(base * 4 + v) * 3];
      p[0] = static_cast<float>(corners[c * 3]);
      p[1] = static_cast<float>(corners[c * 3 + 1]);
      p[2] = static_cast<float>(corners[c * 3 + 2] + m_cz);
      run.texcoords[(base * 4 + v) * 2] = uv[c * 2];
      run.texcoords[(base * 4 + v) * 2 + 1] = uv[c * 2 + 1];
    }
    ++run.quads;
    return true;
  }

  void flush() {
    MarkerQuadRun& run = Scratch();
    if (run.quads == 0) return;
    m_leader->drawQuadRun(&m_posture, m_layout, &run.first, run.quads, run.positions.data(),
                          static_cast<uint32_t>(run.quads) * 48u, run.texcoords.data(),
                          static_cast<uint32_t>(run.quads) * 32u, MarkerQuadIndexes().data(), m_cx, m_cy);
    run.quads = 0;
  }

  ~MarkerQuadBatch() { flush(); }

 private:
  // One run at a time per thread: the layout pass of a view runs on its
  // logic thread and the batch lives within one marker's layout.
  static MarkerQuadRun& Scratch() {
    thread_local MarkerQuadRun run;
    return run;
  }

  MapPoint3DExtendedOverlayItem* m_leader;
  MarkerPassPosture m_posture;
  vitrel::LayoutParameter* m_layout;
  double m_skyHeight = 0.0;
  float m_renderScale = 1.0f;
  bool m_renderScaleKnown = false;
  double m_cx = 0.0;
  double m_cy = 0.0;
  double m_cz = 0.0;
  double m_mapCx = 0.0;
  double m_mapCy = 0.0;
  struct KnownTexture {
    int32_t id = 0;
    TextureInfo info;
  };
  // Filled in turn; the oldest gives way once all are used.
  KnownTexture m_textures[kMarkerKnownTextures];
  int32_t m_texturesKnown = 0;
  int32_t m_nextTexture = 0;
};

MapPoint3DExtendedOverlayItem::MapPoint3DExtendedOverlayItem(int32_t itemCode, bool threadSafe)
    : MapPoint3DOverlayItem(itemCode, threadSafe) {
  addItemType(kMapOverlayItemTypePoint3DExtended);
}

MapPoint3DExtendedOverlayItem::~MapPoint3DExtendedOverlayItem() = default;

void MapPoint3DExtendedOverlayItem::Layout(vitrel::LayoutParameter* layout) { LayoutPoint(layout, nullptr, nullptr); }

bool MapPoint3DExtendedOverlayItem::passesSkyBand(double skyHeight) const {
  if (!(skyHeight > 0.0)) return true;
  for (const PointLayerBounds::Layer& layer : getLayerBounds().layers) {
    if (!MarkerNearZero(layer.bottom) && layer.bottom < skyHeight) return false;
  }
  return true;
}

bool MapPoint3DExtendedOverlayItem::PassesSkyBand(const PointTapBounds& rects, double skyHeight) {
  if (!(skyHeight > 0.0)) return true;
  for (const auto& rect : rects.layers) {
    if (!MarkerNearZero(rect[3]) && rect[3] < skyHeight) return false;
  }
  return true;
}

bool MapPoint3DExtendedOverlayItem::drawable(IMapView* view) const {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  return posture != nullptr && drawableUnder(posture->getSkyHeight());
}

bool MapPoint3DExtendedOverlayItem::drawableUnder(double skyHeight) const {
  if (!isItemDisplay() || !isItemVisible()) return false;
  if (!iconLayers().anyLayerVisible()) {
    bool anyShown = false;
    for (size_t i = 0; i < cardMarkers().getCardMarkerCount(0); ++i) {
      anyShown = anyShown || const_cast<MapPoint3DExtendedOverlayItem*>(this)->cardMarkers().isCardMarkerShown(
                                 static_cast<int32_t>(i), 0);
    }
    if (!anyShown) return false;
  }
  return passesSkyBand(skyHeight);
}

Coord3D<double> MapPoint3DExtendedOverlayItem::drawPosition(Coord3D<double>* handedOffset) const {
  return DrawPositionOf(placement3D(), handedOffset);
}

Coord3D<double> MapPoint3DExtendedOverlayItem::DrawPositionOf(const Placement3D& at, Coord3D<double>* handedOffset) {
  // The 3D point item keeps position and offset apart and answers their
  // sum as stored; the stored position is that sum less the offset.
  const Coord3D<double> sum = at.withOffset();
  if (at.offsetType == kOverlayCoordScreen) {
    if (handedOffset != nullptr) *handedOffset = at.offset;
    return Coord3D<double>{sum.x - at.offset.x, sum.y - at.offset.y, sum.z - at.offset.z};
  }
  if (handedOffset != nullptr) *handedOffset = Coord3D<double>{0.0, 0.0, 0.0};
  return sum;
}

int32_t MapPoint3DExtendedOverlayItem::addLayerQuads(IMapView* view, MarkerQuadBatch& batch,
                                                     const Coord3D<double>& drawAt) {
  Coord3D<double> point = drawAt;
  point.x = MarkerWrapX(point.x, batch.mapCentreX());
  const PointIconParam& param = iconLayers().currentParam();
  const double alpha = getAlpha();
  // The turn and the billboard type of one publication of the look.
  const PointLook turned = look();
  const double rotate = turned.rotateAngle;
  const int32_t billboard = turned.billboardType;
  const float renderScale = batch.renderScale(view);
  int32_t added = 0;
  for (int32_t layer : kMarkerDrawOrder) {
    if (iconLayers().isLayerSuppressed(layer) || !iconLayers().isLayerVisible(layer)) continue;
    const PointIconLayer& entry = param.layers[layer];
    // A layer without an icon names no texture: nothing to look up.
    if (entry.textureId == -1) continue;
    const MarkerQuadBatch::TextureInfo* info = batch.texture(this, view, entry.textureId);
    if (info == nullptr) continue;
    const PointLayerBounds::Layer& bounds = getLayerBounds().layers[layer];
    IconDrawParam d;
    d.kind = 1;
    for (int k = 0; k < 3; ++k) d.position[k] = d.origin[k] = (&point.x)[k];
    d.rotateAngle = static_cast<float>(rotate);
    d.billboardType = billboard;
    d.anchorType = info->anchorType;
    d.anchorRatio[0] = info->anchorRatio[0];
    d.anchorRatio[1] = info->anchorRatio[1];
    d.texture = info->texture.Get();
    // Layer 2 (index 1) takes its first size for both sides.
    const bool square = layer == 1;
    d.size[0] = static_cast<float>(bounds.displayWidth) * m_passScale;
    d.size[1] = static_cast<float>(square ? bounds.displayWidth : bounds.displayHeight) * m_passScale;
    d.color = -1;
    d.alpha = static_cast<float>(alpha);
    d.renderScale = renderScale;
    d.flags = (billboard != 0 && iconLayers().getKeepFlag()) ? kIconFlagSizeAtZoom : 0;
    ApplyIconLayerWindow(entry, d);
    d.preMulAlpha = info->preMulAlpha;
    d.renderKey = TileCoordKey(kMarkerKeyGroup, 0, kMarkerLayerKeys[layer]);
    if (batch.add(d)) ++added;
  }
  return added;
}

void MapPoint3DExtendedOverlayItem::finishFrame(vitrel::LayoutParameter* layout, IMapView* view) {
  // Most markers have neither sub-icons nor card markers: nothing to do.
  // A step of the frame's pass, the lists' one writer: read as they are.
  if (view == nullptr) return;
  const bool anySubIcon = !subIcons().entries().empty();
  const bool cards = !cardMarkers().list(0).empty() || !cardMarkers().list(1).empty();
  if (!anySubIcon && !cards) return;
  Coord3D<double> offset;
  const Coord3D<double> point = drawPosition(&offset);
  const OverlayCoordType type = getPosition3DType();
  if (anySubIcon && type != kOverlayCoordScreen) drawSubIcons(layout, point, nullptr);
  if (!cards) return;
  Coord3D<double> off;
  OverlayCoordType offType = kOverlayCoordWorld20;
  getPosition3DOffset(off, offType);
  // -1 leaves the cards unscaled.
  const float factor = m_foreshortening.enabled && type != kOverlayCoordScreen ? m_passScale : -1.0f;
  layoutCardMarkers(layout, nullptr, point, type, offset, offType, factor, false);
}

void MapPoint3DExtendedOverlayItem::setForeshortening(const MarkerForeshortening& f) {
  ItemLock lock(this, __LINE__);
  m_foreshortening = f;
  if (!f.enabled) m_lastCoef.store(1.0f, std::memory_order_relaxed);
}

MarkerForeshortening MapPoint3DExtendedOverlayItem::getForeshortening() const {
  ItemLock lock(this, __LINE__);
  return m_foreshortening;
}

float MapPoint3DExtendedOverlayItem::getLastForeshorteningCoef() const {
  return m_lastCoef.load(std::memory_order_relaxed);
}

float MapPoint3DExtendedOverlayItem::drawScale(IMapViewPosture* posture, const Coord3D<double>& point,
                                               OverlayCoordType type) {
  if (type == kOverlayCoordScreen || !m_foreshortening.enabled || posture == nullptr) return 1.0f;
  const float at[3] = {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)};
  const float coef = posture->GetForeshorteningCoef(
      at, m_foreshortening.farCoef, m_foreshortening.nearCoef, static_cast<float>(m_foreshortening.farDistance),
      static_cast<float>(m_foreshortening.nearDistance), kMarkerForeshorteningAdjust);
  // A posture answer that is not a usable size keeps the marker unscaled.
  const float used = std::isfinite(coef) && coef > 0.0f ? coef : 1.0f;
  m_lastCoef.store(used, std::memory_order_relaxed);
  return used;
}

int32_t MapPoint3DExtendedOverlayItem::addScaledLayerQuads(IMapView* view, MarkerQuadBatch& batch,
                                                           const Placement3D& at) {
  const Coord3D<double> point = DrawPositionOf(at, nullptr);
  m_passScale = drawScale(view->getPosture(), point, at.positionType);
  return addLayerQuads(view, batch, point);
}

void MapPoint3DExtendedOverlayItem::LayoutPoint(vitrel::LayoutParameter* layout, void* /*canvas*/, void* /*extra*/) {
  // Drawn by the run of the marker before this one: only the finishing
  // step is left, and only when the run leader saw something to finish.
  // The flags are written and read on the layout thread alone; a flag of
  // an older run (this marker was not laid out after it) does not count.
  const bool batched = m_batched && m_batchedRun == MarkerRunSerial();
  m_batched = false;
  if (batched) {
    prefetchFollowers(false);
    if (!m_batchedFinish) return;
    SoleWriterScope pass(getOwnerUnlocked());
    finishFrame(layout, ownerView());
    return;
  }
  // The frame's pass is the one writer of the markers it reads (a host's
  // changes are commands of the view): no lock for the run's reads.
  SoleWriterScope pass(getOwnerUnlocked());
  IMapView* view = ownerView();
  if (!drawable(view)) return;
  applyPropertyChanges();
  // The placement is loaded once for the marker's whole pass.
  const Placement3D at = placement3D();
  if (at.positionType == kOverlayCoordScreen) {
    m_passScale = 1.0f;
    finishFrame(layout, view);
    return;
  }
  IMapPosture* posture = view->getPosture();
  MapViewIconPosture iconPosture(posture);
  if (layout != nullptr) {
    MarkerQuadBatch batch(this, &iconPosture, posture, layout);
    const uint64_t run = ++MarkerRunSerial();
    addScaledLayerQuads(view, batch, at);
    // The markers that follow in the owner's list join the run, up to the
    // first one of another kind, the focused one or one that is not drawn.
    MapBaseOverlay* owner = getOwnerUnlocked();
    const int32_t self = owner != nullptr ? listIndex(*owner) : -1;
    if (self >= 0) {
      const std::vector<MapOverlayItemWrap>& list = owner->getItemsHeld();
      const MapOverlayItemWrap focus = owner->getFocusItem();
      for (size_t i = static_cast<size_t>(self) + 1; i < list.size(); ++i) {
        prefetchAhead(list, i, true);
        const MapOverlayItemWrap& wrap = list[i];
        // The kind's type bit, which only its constructor sets, stands for
        // the kind (no cast search per marker).
        MapBaseOverlayItem* impl = wrap ? wrap->getImpl() : nullptr;
        if (impl == nullptr || (impl->getItemType() & kMapOverlayItemTypePoint3DExtended) == 0 || wrap == focus) break;
        auto* next = static_cast<MapPoint3DExtendedOverlayItem*>(impl);
        // Applying the property changes writes the alpha alone: the
        // placement loaded before still holds.
        const Placement3D nextAt = next->placement3D();
        if (nextAt.positionType == kOverlayCoordScreen || !next->drawableUnder(batch.skyHeight())) break;
        next->m_listIndexHint = static_cast<int32_t>(i);
        next->applyPropertyChanges();
        next->addScaledLayerQuads(view, batch, nextAt);
        next->m_batched = true;
        next->m_batchedRun = run;
        next->m_batchedFinish = next->hasFinishWork();
      }
    }
  }
  finishFrame(layout, view);
}

bool MapPoint3DExtendedOverlayItem::hasFinishWork() const {
  // Asked by the run's leader inside the frame's pass: the lists as they are.
  return !subIcons().entries().empty() || !cardMarkers().list(0).empty() || !cardMarkers().list(1).empty();
}

void MapPoint3DExtendedOverlayItem::prefetchAhead(const std::vector<MapOverlayItemWrap>& list, size_t index,
                                                  bool whole) const {
  constexpr size_t kLine = 64;
  // The lines of a marker the passes read: the base item's and the point
  // item's first ones (state, look, bounds, layers), the 3D placement and
  // this kind's own fields at the end.
  constexpr size_t kLeadingBytes = 1280;
  if (index + 4 < list.size()) __builtin_prefetch(list[index + 4].Get());
  if (index + 2 >= list.size() || !list[index + 2]) return;
  // Only addresses are worked out, at this marker's offsets of the fields:
  // the lines are not read before they are fetched (the kind is not asked
  // here; fetching lines of another kind is harmless).
  const char* at = reinterpret_cast<const char*>(list[index + 2]->getImpl());
  if (at == nullptr) return;
  const char* self = reinterpret_cast<const char*>(static_cast<const MapBaseOverlayItem*>(this));
  const ptrdiff_t placement = static_cast<const char*>(placementStorage()) - self;
  // The placement's storage (a sequence word, then the value) is not
  // aligned to a line: its last byte may lie on a third one.
  const ptrdiff_t placementEnd = placement + static_cast<ptrdiff_t>(sizeof(uint64_t) + sizeof(Placement3D) - 1);
  const ptrdiff_t tail = reinterpret_cast<const char*>(&m_listIndexHint) - self;
  // The kind's own fields start with the foreshortening the scale of every
  // pass reads: it may lie on the line before the tail's.
  const ptrdiff_t own = reinterpret_cast<const char*>(&m_foreshortening) - self;
  if (!whole) {
    __builtin_prefetch(at);
    __builtin_prefetch(at + tail, 1);
    return;
  }
  for (size_t offset = 0; offset < kLeadingBytes; offset += kLine) __builtin_prefetch(at + offset);
  __builtin_prefetch(at + placement);
  __builtin_prefetch(at + placement + kLine);
  __builtin_prefetch(at + placementEnd);
  __builtin_prefetch(at + own);
  __builtin_prefetch(at + tail, 1);
}

void MapPoint3DExtendedOverlayItem::prefetchFollowers(bool whole) const {
  const MapBaseOverlay* owner = getOwnerUnlocked();
  if (owner == nullptr || m_listIndexHint < 0) return;
  const std::vector<MapOverlayItemWrap>& list = owner->getItemsHeld();
  const size_t hint = static_cast<size_t>(m_listIndexHint);
  if (hint >= list.size() || !list[hint] || list[hint]->getImpl() != this) return;
  prefetchAhead(list, hint, whole);
}

int32_t MapPoint3DExtendedOverlayItem::listIndex(const MapBaseOverlay& owner) {
  const std::vector<MapOverlayItemWrap>& list = owner.getItemsHeld();
  const size_t hint = static_cast<size_t>(m_listIndexHint);
  if (m_listIndexHint >= 0 && hint < list.size() && list[hint] && list[hint]->getImpl() == this) return m_listIndexHint;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] && list[i]->getImpl() == this) {
      m_listIndexHint = static_cast<int32_t>(i);
      return m_listIndexHint;
    }
  }
  m_listIndexHint = -1;
  return -1;
}

bool MapPoint3DExtendedOverlayItem::drawQuadRun(const IIconPosture* posture, vitrel::LayoutParameter* layout,
                                                IconDrawParam* run, int32_t quads, const float* positions,
                                                uint32_t positionBytes, const float* texcoords, uint32_t texcoordBytes,
                                                const uint16_t* indexes, double originX, double originY) {
  return DrawTexturedMesh(posture, layout, run, quads, positions, positionBytes, texcoords, texcoordBytes, indexes,
                          originX, originY);
}

bool MapPoint3DExtendedOverlayItem::HitLayers(const PointTapBounds& rects, double x, double y) {
  for (const auto& rect : rects.layers) {
    PointLayerBounds::Layer bounds;
    bounds.left = rect[0];
    bounds.top = rect[1];
    bounds.right = rect[2];
    bounds.bottom = rect[3];
    if (bounds.isEmpty()) continue;
    double quad[8];
    bounds.quad(quad);
    if (IsPointInPolygon(quad, 4, x, y)) return true;
  }
  return false;
}

bool MapPoint3DExtendedOverlayItem::isIntersectCircle(double x, double y, int32_t /*radius*/) const {
  HitTestLock locked(getOwnerUnlocked());
  if (getPosition3DType() == kOverlayCoordScreen || !isItemVisible()) return false;
  if (!iconLayers().anyLayerVisible()) return false;
  if (iconLayers().isAllLayersSuppressed()) return false;
  // The rectangles of one recalculation, whole.
  const PointTapBounds rects = getLayerBounds().forTaps();
  IMapView* view = ownerView();
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture != nullptr && !PassesSkyBand(rects, posture->getSkyHeight())) return false;
  return HitLayers(rects, x, y);
}

bool MapPoint3DExtendedOverlayItem::hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const {
  if (!isItemVisible() || !isClickable()) return false;
  const int32_t area = subIcons().hitTestSubIcons(x, y);
  result.resultA = 0;
  result.resultB = area;
  if (area == kMarkerNoArea && isIntersectCircle(x, y, radius)) return true;
  if (area != kMarkerNoArea) return true;
  // The card markers of the list the item shows, placed at the click
  // position; an offset in screen pixels moves the tap back into the frame
  // of the stored position instead.
  HitTestLock locked(getOwnerUnlocked());
  Coord3D<double> handed;
  const Coord3D<double> at = drawPosition(&handed);
  const double tapX = x - handed.x;
  const double tapY = y - handed.y;
  const std::vector<PointCardMarkerWrap>& list = cardMarkers().current();
  for (size_t i = 0; i < list.size(); ++i) {
    const PointCardMarkerWrap& card = list[i];
    if (!card || !card->isEnabled()) continue;
    card->setPosition(at, getPosition3DType());
    if (card->hitTestWithClickInfo(tapX, tapY)) {
      result.resultA = 1;
      result.resultB = static_cast<int32_t>(i);
      return true;
    }
  }
  return false;
}

bool MapPoint3DExtendedOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  // A step of the frame's pass, the markers' one writer: its reads take no
  // lock; what a host's tap reads it publishes whole.
  SoleWriterScope pass(getOwnerUnlocked());
  prefetchFollowers(true);
  if (view == nullptr || !isItemVisible()) return true;
  if (OverlayAnimationWrap animation = getAnimation()) {
    animation->stepItem(0, getProxy());
    bool allEnded = true;
    for (OverlayAnimationWrap a = animation; a; a = a->getNextOverlay()) allEnded = allEnded && a->hasEnded();
    if (allEnded) {
      for (OverlayAnimationWrap a = animation; a; a = a->getNextOverlay()) a->stop(false);
      if (getAnimation() == animation) setAnimationForce(OverlayAnimationWrap());
    }
  }
  const Placement3D at = placement3D();
  if (at.positionType == kOverlayCoordScreen) return true;
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return false;
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  const Coord3D<double> p = DrawPositionOf(at, nullptr);
  float sx = 0.0f, sy = 0.0f;
  if (!posture->p20ToScreen3D(MarkerWrapX(p.x, cx), p.y, p.z, sx, sy)) return false;
  setScreenPosition(sx, sy);
  updatePartBounds(posture);
  return true;
}

Coord3D<double> MapPoint3DExtendedOverlayItem::getPosition3DWithOffsetWorld() const { return drawPosition(nullptr); }

void MapPoint3DExtendedOverlayItem::updatePartBounds(IMapPosture* /*posture*/) { updateBounds(ownerView()); }

}  // namespace veld
