/*
 * Builds and draws a polyline whose points carry their own line and side colours. The item keeps
 * two colour arrays beside the point store; a rebuild thins the points, clips the line and feeds
 * each vertex with its colours through moveTo and lineTo into the colour builder. Which builder
 * exists decides the drawing path: m_colorBuilderInUse is set together with m_lineBuilder, and the
 * vertex calls and the layout both follow it. Colours therefore have to be present before the
 * builder is constructed, or the line takes the plain path of the base class.
 */
#include "overlay/line/map_polyline_color_overlay_item.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/color_polyline_constants.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/line/polyline_textures.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace veld {

// ---------------------------------------------------------------------------
// ColorLineBuilder

ColorLineBuilder::ColorLineBuilder()
    : SingleMeshLineBuilder(kColorLineLogTag, "coloured line", kRouteMeshMaxVertices) {}
ColorLineBuilder::~ColorLineBuilder() = default;

void ColorLineBuilder::setVertexMode(int32_t /*mode*/) {
  // Every vertex has the one 64-byte layout (see ColorLineMesh).
}

const uint8_t* ColorLineBuilder::getStream(int32_t type, int32_t& bytes, int32_t mesh) const {
  // Each stream number is paired with the byte offset of its field in the shared vertex, so the
  // streams interleave and successive entries lie one stride apart.
  static constexpr StreamOffset kStreams[] = {{kRouteStreamPosition, kColorBuilderOffsetPosition},
                                              {kRouteStreamAttributes, kColorBuilderOffsetAttributes},
                                              {kRouteStreamTexcoord, kColorBuilderOffsetTexcoord},
                                              {kRouteStreamColorA, kColorBuilderOffsetColor},
                                              {kRouteStreamColorB, kColorBuilderOffsetSideColor}};
  if (mesh != 0) return nullptr;
  // Without the stream, no bytes.
  const uint8_t* stream = layoutStream(kStreams, kColorBuilderStride, type, bytes, mesh);
  if (stream == nullptr) bytes = 0;
  return stream;
}

const uint16_t* ColorLineBuilder::getIndexes(int32_t& bytes, int32_t mesh) const {
  if (mesh != 0) {
    bytes = 0;
    return nullptr;
  }
  return SingleMeshLineBuilder::getIndexes(bytes, mesh);
}

int32_t ColorLineBuilder::getStride() const { return kColorBuilderStride; }
void ColorLineBuilder::moveTo(bool startCap, float x, float y, float z) { mesh()->MoveTo(startCap, 0u, 0u, x, y, z); }
void ColorLineBuilder::lineTo(float x, float y, float z) { mesh()->LineTo(0u, 0u, x, y, z); }
void ColorLineBuilder::setColorGradient(bool on) { mesh()->SetBlend(on); }
void ColorLineBuilder::moveTo(bool isFirst, uint32_t color, uint32_t sideColor, float x, float y, float z) {
  mesh()->MoveTo(isFirst, color, sideColor, x, y, z);
}
void ColorLineBuilder::lineTo(uint32_t color, uint32_t sideColor, float x, float y, float z) {
  mesh()->LineTo(color, sideColor, x, y, z);
}

// ---------------------------------------------------------------------------
// LineColorArray

int32_t LineColorArray::at(int32_t index) const {
  // The test has to come first: with no entries, count - 1 below would be -1. With 3 entries,
  // index 7 reads entry 2 and index -2 reads entry 0.
  if (empty()) return 0;
  const int32_t i = index < 0 ? 0 : (index >= count ? count - 1 : index);
  return values[static_cast<size_t>(i)];
}

bool LineColorArray::assign(const int32_t* src, int32_t n, int32_t total) {
  const bool exceeded = total != 0 && total < n;
  // With 5 values and a total of 8 the array gets 8 entries, the last 3 of them zero; with a total
  // of 3 it gets 5 and the call returns true.
  const int32_t size = total > n ? total : n;
  values = std::make_unique<int32_t[]>(static_cast<size_t>(size));
  memcpy(values.get(), src, sizeof(int32_t) * static_cast<size_t>(n));
  count = size;
  return exceeded;
}

bool LineColorArray::append(const int32_t* src, int32_t n, int32_t points, int32_t total) {
  // The new values are the tail of the line, so `points` counts them too and must not be below
  // `n`.
  const int32_t start = points - n;
  bool exceeded = false;
  // An array that was sized for the declared total earlier already has room, so later appends only
  // overwrite its zero entries. With 4 entries, 3 new values, 7 points and total 0 it grows to 7,
  // keeps 4 and writes positions 4 to 6.
  if (!values || count < points) {
    exceeded = total != 0 && total < points;
    const int32_t size = total >= points ? total : points;
    std::unique_ptr<int32_t[]> grown = std::make_unique<int32_t[]>(static_cast<size_t>(size));
    // Entries from `start` on are about to be overwritten, so they are not copied. If the old
    // array ends before `start`, the gap stays zero.
    const int32_t keep = std::min(values ? count : 0, start);
    if (keep > 0) memcpy(grown.get(), values.get(), sizeof(int32_t) * static_cast<size_t>(keep));
    values = std::move(grown);
    count = size;
  }
  memcpy(values.get() + start, src, sizeof(int32_t) * static_cast<size_t>(n));
  return exceeded;
}

// ---------------------------------------------------------------------------
// MapPolylineColorOverlayItem

#define ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)
// Both macros declare a guard that holds to the end of the enclosing scope, so they stand before
// the first access to item state.
#define ITEM_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

MapPolylineColorOverlayItem::MapPolylineColorOverlayItem(int32_t code, bool threadSafe)
    : MapPolylineOverlayItem(code, threadSafe) {
  addItemType(kMapOverlayItemTypePolyline3DColor);
}

// Inside a destructor the call resolves to this class's own version, which also clears the flag
// that goes with the builder.
MapPolylineColorOverlayItem::~MapPolylineColorOverlayItem() { destroyLineBuilder(); }

void MapPolylineColorOverlayItem::setColors(const int32_t* colors, const int32_t* sideColors, int32_t count) {
  ITEM_LOCKED();
  if (colors == nullptr || count < 1) return;
  // The point store's declared total sizes the array, so a line delivered in pieces has room for
  // the colours of its later points.
  if (_colors.assign(colors, count, m_pointStore->totalNum()))
    VELD_LOGI(kColorLineLogTag, "[this=%p][routepoint]:numPoint > _pointsTotalNum", static_cast<void*>(this));
  if (sideColors != nullptr) {
    if (_sideColors.assign(sideColors, count, m_pointStore->totalNum()))
      VELD_LOGI(kColorLineLogTag, "[this=%p][routepoint]:_sideColors numPoint > _pointsTotalNum",
                static_cast<void*>(this));
  } else if (_sideColors.count != _colors.count) {
    // Side colours of another line length would colour the wrong points.
    _sideColors.clear();
  }
}

void MapPolylineColorOverlayItem::setColorGradientEnabled(bool enabled) {
  ITEM_LOCKED();
  // The switch reaches the vertices only while a line is built, so a real change has to make the
  // mesh stale; setting the same value again costs no rebuild.
  if (enabled != m_colorGradient) m_meshValid.store(false);
  m_colorGradient = enabled;
}

bool MapPolylineColorOverlayItem::isColorGradientEnabled() const {
  ITEM_LOCKED_READ();
  return m_colorGradient;
}

std::vector<int32_t> MapPolylineColorOverlayItem::getColorValues() const {
  ITEM_LOCKED_READ();
  if (_colors.empty()) return {};
  // The copy is made under the lock and includes the zero entries that pad the array up to the
  // declared total.
  return std::vector<int32_t>(_colors.values.get(), _colors.values.get() + _colors.count);
}

std::vector<int32_t> MapPolylineColorOverlayItem::getSideColorValues() const {
  ITEM_LOCKED_READ();
  if (_sideColors.empty()) return {};
  return std::vector<int32_t>(_sideColors.values.get(), _sideColors.values.get() + _sideColors.count);
}

int32_t MapPolylineColorOverlayItem::getColorCount() const {
  ITEM_LOCKED_READ();
  return _colors.count;
}

bool MapPolylineColorOverlayItem::isColorChanged(int32_t a, int32_t b) const {
  // Indexes are clamped, so two points past the end of the array both read the last colour and
  // count as unchanged.
  return !_colors.empty() && _colors.at(a) != _colors.at(b);
}

int32_t MapPolylineColorOverlayItem::getMinColorRunLength(IMapView* view, int32_t factor) const {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return 0;
  const float zoom = posture->getZoomLevel();
  // Both limits are exclusive, so a zoom exactly on one of them uses the scaled length. With 2.5
  // world units per pixel and a factor of 10 that is 25. A result of 0, also given without a
  // posture, turns run dropping off in markSkippedPoints.
  if (zoom > kColorRunNoneAboveZoom) return 0;
  if (zoom < kColorRunFixedBelowZoom) return kColorRunFixedLength;
  return static_cast<int32_t>(static_cast<double>(posture->getPixelUnit()) * factor);
}

bool MapPolylineColorOverlayItem::recalculate(IMapView* view, bool /*allow3D*/) {
  return PolylineLineSteps::rebuildStale(
      *this, view, [&] { updateBuildRegion(view); },
      [&] {
        // Colours may have changed since the last thinning: thin on every build.
        Thinning().updateThinningDistance(view);
        // The marking uses the distance refreshed just above as its tolerance, and the build comes
        // last because it works from the marks.
        markSkippedPoints(view);
        clipAndBuildLine(view, false);
      });
}

void MapPolylineColorOverlayItem::markSkippedPoints(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || !m_pointStore->skip() || !m_pointStore->array() || m_pointStore->count() < 2) return;
  // Coloured lines with 3D thinning leave the marking entirely to the thinning helper; the loop
  // below handles the rest.
  if (!_colors.empty() && m_thinning3D) {
    Thinning().markSkippedPoints3D(view);
    return;
  }
  const float zoom = posture->getZoomLevel();
  const int32_t last = m_pointStore->count() - 1;
  uint8_t* skip = m_pointStore->skip().get();
  skip[0] = 0;
  // The last point stays kept, because the loops below write only to smaller indexes.
  skip[last] = 0;
  const bool colored = !_colors.empty();
  const int32_t minRun = colored ? getMinColorRunLength(view, kColorRunPixelFactor) : 0;
  // Without colours each point reports 0, so no colour change is ever seen and only flags, zoom
  // and distance decide.
  auto colorOf = [&](int32_t i) { return colored ? _colors.at(i) : 0; };
  const double tolerance = static_cast<double>(Thinning().distance());
  // Distances are measured from the last kept point, not from the previous one, so many tiny steps
  // add up until a point is kept.
  int32_t reference = 0;
  // lastColor is the colour of the point before the current one, prevColor that of the point
  // before it; runPoints counts the points of the current run and starts at 1 for point 0.
  int32_t lastColor = colorOf(0);
  int32_t prevColor = lastColor;
  int32_t runPoints = 1;
  int32_t protectedPoints = 0;
  uint32_t runLength = 0;
  bool firstRun = true;
  for (int32_t i = 1; i < last; ++i) {
    const int32_t cur = colorOf(i);
    if (cur == lastColor) ++runPoints;
    bool kept = true;
    bool decided = false;
    if (m_pointStore->flags() && i < m_pointStore->flagCount()) {
      const uint8_t low = m_pointStore->flags()[i] & kColorPointFlagMask;
      // A protected point is kept whatever its distance, and it also saves its whole run from
      // being dropped further down.
      if (low == kColorPointFlagProtectA || low == kColorPointFlagProtectB) {
        ++protectedPoints;
        decided = true;
      } else if (zoom <= kColorLowZoomDrop && low == 0 && cur == lastColor && cur == prevColor) {
        // At low zoom an unflagged point inside a run goes without a distance test. Asking for two
        // equal colours before it spares the points right at a colour change.
        kept = false;
        decided = true;
      }
    }
    const double dx = fabs(m_pointStore->array()[i].x - m_pointStore->array()[reference].x);
    const double dy = fabs(m_pointStore->array()[i].y - m_pointStore->array()[reference].y);
    // The tolerance is a box, not a circle: with tolerance 10, offsets of 9 and 9 drop the point,
    // offsets of 11 and 0 keep it. A point that changes the colour is kept at any distance.
    if (!decided && dx < tolerance && dy < tolerance && cur == lastColor) kept = false;
    skip[i] = kept ? 0 : kPolylinePointSkipped;
    if (kept) {
      reference = i;
      if (minRun >= 1) {
        // The length sums the steps between kept points, each cut to whole units, and includes the
        // step onto the first point of the next colour.
        runLength += static_cast<uint32_t>(sqrt(dx * dx + dy * dy));
        // With a minimum of 20, kept steps of 6, 5 and 7 make 18, so the run goes; exactly 20 goes
        // too. A protected point at the colour change counts here as well, since it was added
        // before this test.
        if (cur != lastColor && runLength <= static_cast<uint32_t>(minRun) && protectedPoints == 0) {
          // The run before this point is too short to see: drop it.
          for (int32_t k = std::max(0, i - runPoints); k < i; ++k) skip[k] = kPolylinePointSkipped;
          runLength = 0;
          protectedPoints = 0;
          runPoints = 1;
          // Taking over the new colour at once makes the tests below see no change; the counters
          // they would reset are already reset.
          if (firstRun) lastColor = cur;
          firstRun = false;
        }
      }
      if (firstRun && cur != lastColor) firstRun = false;
    }
    // The current point opens the new run, so runPoints restarts at 1 while length and protection
    // restart at 0.
    if (cur != lastColor) {
      protectedPoints = 0;
      runLength = 0;
      runPoints = 1;
    }
    prevColor = lastColor;
    lastColor = cur;
  }
}

ColorLineBuilder* MapPolylineColorOverlayItem::colorBuilder() const {
  // The cast is unchecked and relies on the flag, which is why both must change together.
  return m_colorBuilderInUse ? static_cast<ColorLineBuilder*>(m_lineBuilder.get()) : nullptr;
}

void MapPolylineColorOverlayItem::moveTo(double x, double y, double z, bool isFirst, int32_t index) {
  ColorLineBuilder* builder = colorBuilder();
  if (builder == nullptr) {
    MapPolylineOverlayItem::moveTo(x, y, z, isFirst, index);
    return;
  }
  // Without side colours the array answers 0 for each index, so the builder still gets a value per
  // vertex.
  builder->moveTo(isFirst, static_cast<uint32_t>(_colors.at(index)), static_cast<uint32_t>(_sideColors.at(index)),
                  static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void MapPolylineColorOverlayItem::lineTo(double x, double y, double z, int32_t index) {
  ColorLineBuilder* builder = colorBuilder();
  if (builder == nullptr) {
    MapPolylineOverlayItem::lineTo(x, y, z, index);
    return;
  }
  builder->lineTo(static_cast<uint32_t>(_colors.at(index)), static_cast<uint32_t>(_sideColors.at(index)),
                  static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void MapPolylineColorOverlayItem::constructLineBuilder(IMapView* view) {
  if (m_lineBuilder) {
    // A builder is reused for later builds, so the gradient switch has to be handed over again
    // each time.
    if (ColorLineBuilder* builder = colorBuilder()) builder->setColorGradient(m_colorGradient);
    m_lineBuilder->reset();
    return;
  }
  // The only place where the kind is chosen; to change it, destroyLineBuilder has to run first.
  if (!_colors.empty()) {
    auto builder = std::make_unique<ColorLineBuilder>();
    builder->setColorGradient(m_colorGradient);
    builder->setSplitSharpTurns(false);
    builder->setRoundJoins(true);
    m_lineBuilder = std::move(builder);
    m_colorBuilderInUse = true;
    return;
  }
  MapPolylineOverlayItem::constructLineBuilder(view);
  m_lineBuilder->setSplitSharpTurns(false);
  m_lineBuilder->setRoundJoins(true);
  m_colorBuilderInUse = false;
}

void MapPolylineColorOverlayItem::destroyLineBuilder() {
  m_lineBuilder.reset();
  m_colorBuilderInUse = false;
}

void MapPolylineColorOverlayItem::LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) {
  if (view == nullptr || !isItemVisible()) return;
  // The flag is asked, not the colour array: colours set after a plain builder was made have no
  // colour streams to draw from.
  if (m_colorBuilderInUse) {
    layoutColorLine(view, layout, second);
  } else {
    MapPolylineOverlayItem::LayoutLine(view, layout, second);
  }
}

void MapPolylineColorOverlayItem::layoutColorLine(IMapView* view, vitrel::LayoutParameter* layout, bool side) {
  drawLinePass(view, layout, side, side ? kColorStreamSide : kColorStreamLine,
               side ? kColorLineSideOrder : kColorLineOrder, Textures().lines().lineTextureId,
               Textures().lines().lineTextureName);
}

void MapPolylineColorOverlayItem::drawLinePass(IMapView* view, vitrel::LayoutParameter* layout, bool side,
                                               int32_t colorKind, uint32_t order, int32_t textureId,
                                               const std::string& textureName) {
  OverlayLinePass pass;
  // The pass is queued only after beginPass has accepted it and filled `pass`; a refusal draws
  // nothing.
  if (!PolylineLineSteps::beginPass(*this, view, layout, side, textureId, textureName, &pass)) return;
  PolylineLineSteps::queuePass(*this, view, layout, side, pass, TileCoordKey(kColorLineOrderGroup, 0, order),
                               colorKind);
}

}  // namespace veld
