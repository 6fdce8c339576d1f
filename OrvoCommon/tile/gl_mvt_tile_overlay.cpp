// The vector tile overlay: tile bytes checked, decoded, styled and turned
// into one overlay per look; the tiles' overlays drawn.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/line/gl_tile_line_overlay.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/shape/gl_polygon_geometry.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/small_json.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "OrvoCommon/tile/gl_tile_polygon_overlay.h"
#include "OrvoCommon/tile/vector_layer_style.h"
#include "platform/log.h"

using namespace orvo_common;

namespace {

// Turns the bytes of a loaded vector tile into styled overlays and draws them. OnTileLayerLoaded
// checks, decodes and projects the bytes; BuildTileOverlays then groups each layer's features by a
// key of their evaluated style, so that features which look alike share one pair of options and
// overlay kept on the tile. DrawTiles walks the active tiles' pairs in two passes while holding
// the tile list's mutex. The rest is the flat polygon overlay those tiles use: its Draw takes over
// changed options, reduces the rings, clips long ones to the visible bounds, triangulates them and
// fills them, through a stencil mask when there are clip areas.
constexpr char kMvtLogTag[] = "mapcore";
constexpr char kMvtMsgInvalid[] = "invalid tile data";
constexpr char kMvtMsgInvalidCode[] = "Tile data invalid code %ld";
constexpr char kMvtMsgInvalidMessage[] = "Tile data invalid message %s";
// An answer this long is too short to be a tile.
constexpr size_t kMvtErrorAnswerLength = 2;
// The layer whose points are labels.
constexpr char kMvtLabelLayer[] = "label";
// A label stands this many pixels (times the scale factor) below its
// point, and the offset rounds by half a pixel.
constexpr double kMvtLabelOffsetPixels = 10.0;
constexpr double kMvtLabelOffsetRounding = 0.5;

// Features under their style key. The map is sorted by that key, so groups come out in key order
// rather than feature order; inside a group the features keep the order of the tile.
template <typename Style>
using StyleGroups = std::map<std::string, std::vector<Style>>;

std::vector<double> PointsOf(const VectorTileFeature& feature) {
  std::vector<double> xy;
  xy.reserve(feature.points.size() * 2);
  for (const VectorTilePoint& p : feature.points) {
    xy.push_back(p.x);
    xy.push_back(p.y);
  }
  return xy;
}

// The request the container's image cache draws a point icon for.
GLImageRequest IconRequestOf(const PointIconStyle& icon) {
  GLImageRequest request;
  request.type = icon.shape;
  request.color = icon.color;
  request.rgba.assign(std::begin(icon.rgba), std::end(icon.rgba));
  request.radius = icon.radius;
  request.content = icon.content;
  request.fontSize = icon.fontSize;
  return request;
}

// The label style of a "label" layer's point from the label fields of the
// rule its geometry type names (the entry's rules as they are); false for
// a point without a known geometry type.
bool LabelStyleOf(const std::shared_ptr<VectorTileFeature>& feature, const VectorLayerStyle& entry,
                  PointFeatureStyle* out) {
  // The rule is picked by a property of the feature, not by its decoded geometry: a label is a
  // point here, yet it may belong to a line or a polygon and then takes that rule's label fields.
  const std::string* type = LastPropertyValue(*feature, kVectorGeometryTypeKey);
  if (type == nullptr) return false;
  if (*type == kVectorGeometryPoint) {
    *out = EvaluateLabelStyle(feature, entry.point.label);
  } else if (*type == kVectorGeometryLine) {
    *out = EvaluateLabelStyle(feature, entry.line.label);
  } else if (*type == kVectorGeometryPolygon) {
    *out = EvaluateLabelStyle(feature, entry.polygon.label);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// OnTileLayerLoaded and DrawTiles both cast to MVTTile and skip a tile of another type, so tiles
// for this overlay have to be made here.
std::shared_ptr<GLStandardTile> GLMVTTileOverlay::CreateTile() { return std::make_shared<MVTTile>(); }

// The test works by exclusion: bytes that parse as JSON are taken for an error answer and refused,
// whether or not they hold a code or a message, and bytes that do not parse pass as a tile.
// Passing therefore does not prove that the bytes decode.
bool GLMVTTileOverlay::IsValidTileData(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return false;
  if (length == kMvtErrorAnswerLength) {
    platform::LogPrint(platform::kLogError, kMvtLogTag, "%s", kMvtMsgInvalid);
    return false;
  }
  SmallJsonDocument document;
  const JsonNode* root = document.parse(reinterpret_cast<const char*>(bytes), length);
  if (root == nullptr) return true;  // not JSON: a tile
  const JsonNode* code = findJsonMember(root, "code");
  // Both number kinds are accepted because the code is read from the number's text; strtol stops
  // at the first character that is no digit, so 404.5 is logged as 404.
  if (code != nullptr && (code->kind == kJsonInt || code->kind == kJsonFloat) && code->leafText() != nullptr) {
    platform::LogPrint(platform::kLogError, kMvtLogTag, kMvtMsgInvalidCode, strtol(code->leafText(), nullptr, 10));
  }
  const JsonNode* message = findJsonMember(root, "message");
  if (message != nullptr && message->kind == kJsonString && message->leafText() != nullptr) {
    platform::LogPrint(platform::kLogError, kMvtLogTag, kMvtMsgInvalidMessage, message->leafText());
  }
  return false;
}

void GLMVTTileOverlay::OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                                         const std::shared_ptr<TileRequestKey>& key) {
  auto* mvt = dynamic_cast<MVTTile*>(tile);
  if (mvt == nullptr || layer == nullptr) return;
  GLOverlayMapContext* context = GetMapContext();
  OverlayContainerOwner* owner = context != nullptr ? context->GetOwnerEngine() : nullptr;
  if (owner != nullptr) {
    // A scale the engine has not set yet (0) or a broken one keeps widths
    // in plain pixels.
    const float scale = owner->GetScaleFactor();
    scale_ = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
  }
  // Kept before the bytes are checked, so a tile whose data is refused below still holds its
  // answer, while its decoded layers and overlays stay as they were.
  mvt->loaded = layer;
  auto* raw = dynamic_cast<const RawTileData*>(layer->data.get());
  // The length is signed; it must be known to be positive before the cast to size_t below, which
  // would turn a negative one into a huge count.
  if (raw == nullptr || raw->Buffer() == nullptr || raw->Length() <= 0) return;
  const uint8_t* bytes = raw->Buffer();
  const size_t length = static_cast<size_t>(raw->Length());
  if (!IsValidTileData(bytes, length)) return;
  if (key == nullptr || key->coord == nullptr) return;
  const TileCoord& c = *key->coord;
  auto decoded = std::make_shared<VectorTileLayers>(DecodeVectorTile(bytes, length));
  // Has to come before BuildTileOverlays, which takes the features' points as world positions and
  // sets them beside the tile square it computes in world units.
  ProjectVectorTileInPlace(decoded.get(), c.x, c.y, c.z);
  mvt->decoded = decoded;
  // The new overlays are complete before the old ones are released and replaced, so a reload swaps
  // the whole set at once instead of mixing pairs of two loads.
  TileOverlays built = BuildTileOverlays(*decoded, c.x, c.y, c.z);
  for (auto& entry : mvt->overlays) {
    if (entry.second != nullptr) entry.second->Release();
  }
  mvt->overlays = std::move(built);
}

// Evaluates every usable feature into a style, groups the styles layer by layer, and makes one
// pair of options and overlay a group. The look of a group comes from its first style, which the
// shared key makes valid for the others; invisible features are left out when the geometry is
// collected.
GLMVTTileOverlay::TileOverlays GLMVTTileOverlay::BuildTileOverlays(const VectorTileLayers& layers, int32_t x, int32_t y,
                                                                   int32_t z) {
  TileOverlays result;
  GLOverlayMapContext* context = GetMapContext();
  OverlayContainerOwner* owner = context != nullptr ? context->GetOwnerEngine() : nullptr;
  VectorLayerStyleStore* styles = owner != nullptr ? owner->GetVectorLayerStyles() : nullptr;
  const auto* options = dynamic_cast<const GLMVTTileOptions*>(GetOptions());
  const std::string layerId = options != nullptr ? options->LayerId() : std::string();
  // One look-up per tile: a document replaced later restyles only tiles
  // built afterwards.
  const VectorLayerStyle entry = styles != nullptr ? styles->find(layerId) : VectorLayerStyle();
  // Each of the four rules falls back on its own: a document that names only a line rule keeps
  // that one and gets the defaults for points, polygons and prisms. Labels read the entry directly
  // and do not see these defaults.
  const VectorPointStyle pointRule = entry.point.name.empty() ? DefaultPointRule() : entry.point;
  const VectorLineStyle lineRule = entry.line.name.empty() ? DefaultLineRule() : entry.line;
  const VectorPolygonStyle polygonRule = entry.polygon.name.empty() ? DefaultPolygonRule() : entry.polygon;
  const VectorPolyhedronStyle cubeRule = entry.polyhedron.name.empty() ? DefaultPolyhedronRule() : entry.polyhedron;

  // The tile square in single precision, as the tile's polygons are masked.
  const float t = static_cast<float>(std::ldexp(1.0, 28 - z));
  // Single precision loses nothing here while x is below 2^24, since t is a power of two: at z =
  // 16, t is 4096, and x = 53000 gives exactly 217088000.
  const double ox = static_cast<double>(static_cast<float>(x) * t);
  const double oy = static_cast<double>(static_cast<float>(y) * t);
  const double size = static_cast<double>(t);

  for (const std::shared_ptr<VectorTileLayer>& layer : layers) {
    if (layer == nullptr) continue;
    const bool labels = layer->name == kMvtLabelLayer;
    StyleGroups<PointFeatureStyle> points;
    StyleGroups<LineFeatureStyle> lines;
    StyleGroups<PolygonFeatureStyle> polygons;
    StyleGroups<PolyhedronFeatureStyle> cubes;
    for (const std::shared_ptr<VectorTileFeature>& feature : layer->features) {
      if (feature == nullptr || !feature->inWorld) continue;
      if (labels) {
        PointFeatureStyle style;
        if (feature->type == kMvtGeometryPoint && LabelStyleOf(feature, entry, &style))
          points[PointStyleKey(style)].push_back(std::move(style));
      } else if (feature->type == kMvtGeometryPoint) {
        PointFeatureStyle style = EvaluatePointStyle(feature, pointRule);
        // std::move is only a cast, so the key is still computed from the complete style; its
        // contents move when push_back runs, after the group has been looked up.
        points[PointStyleKey(style)].push_back(std::move(style));
      } else if (feature->type == kMvtGeometryLine) {
        LineFeatureStyle style = EvaluateLineStyle(feature, lineRule, scale_);
        lines[LineStyleKey(style)].push_back(std::move(style));
      } else if (feature->type == kMvtGeometryPolygon && IsCubeFeature(*feature)) {
        // This branch must stand before the plain polygon one: both have the same geometry type,
        // and a cube feature reaching the later branch would be drawn flat.
        PolyhedronFeatureStyle style = EvaluatePolyhedronStyle(feature, cubeRule);
        cubes[PolyhedronStyleKey(style)].push_back(std::move(style));
      } else if (feature->type == kMvtGeometryPolygon) {
        PolygonFeatureStyle style = EvaluatePolygonStyle(feature, polygonRule, scale_);
        polygons[PolygonStyleKey(style)].push_back(std::move(style));
      }
    }
    for (const auto& group : points) {
      std::vector<GLMultiPointItem> items;
      for (const PointFeatureStyle& style : group.second) {
        // A feature gives at most one item, at its first point, however many points it has.
        if (!style.visible || style.feature->points.empty()) continue;
        GLMultiPointItem item;
        item.x = style.feature->points.front().x;
        item.y = style.feature->points.front().y;
        // The index is the item's place in this group's list, so skipped features leave no gaps;
        // it is not the feature's place in the layer.
        item.index = static_cast<int32_t>(items.size());
        items.push_back(std::move(item));
      }
      auto pointOptions = std::make_shared<GLMultiPointOptions>();
      pointOptions->SetItems(std::move(items));
      auto overlay = std::make_shared<GLMultiPointOverlay>();
      // The overlay is handed a bare pointer. The pair added to the result below holds the options
      // beside the overlay, so the two stay together for as long as the tile keeps the pair.
      overlay->SetOptions(pointOptions.get());
      GLOverlayVectorStyle* style = context != nullptr ? context->GetStyleConfig() : nullptr;
      GLOverlayImageCache* images = style != nullptr ? style->ImageCache() : nullptr;
      if (images != nullptr) overlay->SetImage(images->GetImageForSymbol(IconRequestOf(group.second.front().icon)));
      // With a scale factor of 2 the offset is 2 * 10 + 0.5 = 20.5 pixels.
      if (labels) overlay->SetPixelOffset(0.0, scale_ * kMvtLabelOffsetPixels + kMvtLabelOffsetRounding);
      overlay->SetMapContext(context);
      result.emplace_back(std::move(pointOptions), std::move(overlay));
    }
    for (const auto& group : lines) {
      std::vector<std::vector<double>> arrays;
      for (const LineFeatureStyle& style : group.second) {
        if (style.visible) arrays.push_back(PointsOf(*style.feature));
      }
      std::vector<GLLineGroup> groups;
      for (const std::vector<double>& xy : arrays) {
        // A group is a pointer into one of the arrays and a count of points, so 10 doubles make 5
        // points. The arrays themselves are gone at the end of this loop pass.
        groups.emplace_back(xy.data(), static_cast<int32_t>(xy.size() / 2));
      }
      auto lineOptions = std::make_shared<GLMultiLineOptions>();
      lineOptions->SetLineGroups(groups, true);
      auto overlay = std::make_shared<GLTileLineOverlay>();
      overlay->SetOptions(lineOptions.get());
      overlay->SetMapContext(context);
      const LineFeatureStyle& look = group.second.front();
      overlay->SetWidth(static_cast<double>(look.widthPixels));
      overlay->SetDashType(look.dashType);
      const ColorF c = SplitVectorColor(look.color);
      overlay->SetColor(c.r, c.g, c.b, c.a);
      result.emplace_back(std::move(lineOptions), std::move(overlay));
    }
    for (const auto& group : polygons) {
      std::vector<GLTilePolygonOverlayOptions::Ring> rings;
      for (const PolygonFeatureStyle& style : group.second) {
        // Each ring is freshly made here and has no other user, which is why SetPolygons can share
        // it below instead of copying it.
        if (style.visible) rings.push_back(std::make_shared<std::vector<double>>(PointsOf(*style.feature)));
      }
      auto polygonOptions = std::make_shared<GLTilePolygonOverlayOptions>();
      polygonOptions->SetPolygons(rings, false);
      auto square = std::make_shared<std::vector<double>>(
          std::vector<double>{ox, oy, ox + size, oy, ox + size, oy + size, ox, oy + size});
      // Vector tiles commonly carry geometry a little past their edge. The square, made from the
      // same origin and size as the prisms' tile rectangle, confines the fill to this tile so that
      // neighbours do not paint over each other.
      polygonOptions->SetClipAreas({GLTilePolygonOverlayOptions::ClipArea{std::move(square), true}}, false);
      auto overlay = std::make_shared<GLTilePolygonOverlay>();
      overlay->SetOptions(polygonOptions.get());
      overlay->SetMapContext(context);
      const PolygonFeatureStyle& look = group.second.front();
      const ColorF fill = SplitVectorColor(look.fillColor);
      overlay->SetFillColor(fill.r, fill.g, fill.b, fill.a);
      const ColorF border = SplitVectorColor(look.borderColor);
      overlay->SetColor(border.r, border.g, border.b, border.a);
      overlay->SetWidth(static_cast<double>(look.borderWidthPixels));
      result.emplace_back(std::move(polygonOptions), std::move(overlay));
    }
    for (const auto& group : cubes) {
      std::vector<std::vector<double>> rings;
      for (const PolyhedronFeatureStyle& style : group.second) {
        if (style.visible) rings.push_back(PointsOf(*style.feature));
      }
      auto cubeOptions = std::make_shared<GLPolyhedronOverlayOptions>();
      cubeOptions->SetPolygons(std::move(rings));
      cubeOptions->SetTileRect(ox, oy, size, size);
      auto overlay = std::make_shared<GLPolyhedronOverlay>();
      overlay->SetOptions(cubeOptions.get());
      overlay->SetMapContext(context);
      const PolyhedronFeatureStyle& look = group.second.front();
      const ColorF top = SplitVectorColor(look.topColor);
      overlay->SetTopColor(top.r, top.g, top.b, top.a);
      const ColorF side = SplitVectorColor(look.sideColor);
      overlay->SetSideColor(side.r, side.g, side.b, side.a);
      overlay->SetHeight(look.heightMetres);
      overlay->SetAttachment(nullptr);
      result.emplace_back(std::move(cubeOptions), std::move(overlay));
    }
  }
  // Drawn in this order, whatever the order of the tile's features: fills
  // under lines under points, the prisms last (their colour pass comes after
  // every tile's depth pass anyway).
  auto rank = [](const std::shared_ptr<GLOverlayOptions>& options) {
    if (dynamic_cast<const GLTilePolygonOverlayOptions*>(options.get()) != nullptr) return 0;
    if (dynamic_cast<const GLMultiLineOptions*>(options.get()) != nullptr) return 1;
    if (dynamic_cast<const GLMultiPointOptions*>(options.get()) != nullptr) return 2;
    // Only the prisms' options are left at this point, so a new kind of overlay would be drawn
    // with them unless it gets a rank of its own.
    return 3;
  };
  // The sort spans all layers of the tile: a fill of the last layer still goes under a line of the
  // first. Being stable, it keeps layer order, and key order within a layer, among overlays of
  // equal rank.
  std::stable_sort(result.begin(), result.end(),
                   [&rank](const TileOverlays::value_type& a, const TileOverlays::value_type& b) {
                     return rank(a.first) < rank(b.first);
                   });
  return result;
}

void GLMVTTileOverlay::DrawTiles() {
  // Held through both passes, so that a prism drawn in the depth pass is still in the list for its
  // colour pass.
  std::lock_guard<std::mutex> list(tileListMutex_);
  // Every overlay once, the 3D shapes filling only the depth buffer; then
  // the 3D shapes of every tile again, blending in their nearest faces.
  for (const bool colorPass : {false, true}) {
    for (const std::shared_ptr<GLStandardTile>& entry : activeTiles_) {
      auto* tile = dynamic_cast<MVTTile*>(entry.get());
      // Without decoded layers the tile has had no usable data yet, so it has nothing to draw.
      if (tile == nullptr || tile->decoded == nullptr) continue;
      for (const auto& drawn : tile->overlays) {
        if (drawn.first == nullptr || drawn.second == nullptr) continue;
        auto* cube = drawn.first->TypeCode() == kTypePolyhedron ? dynamic_cast<GLPolyhedronOverlay*>(drawn.second.get())
                                                                : nullptr;
        if (cube == nullptr && colorPass) continue;
        // The same object is drawn in both passes, so the pass has to be set before each Draw;
        // otherwise it would keep the value of the last one.
        if (cube != nullptr) cube->SetColorPass(colorPass);
        drawn.second->Draw();
      }
    }
  }
}

// ---------------------------------------------------------------------------
// GLTilePolygonOverlay: the flat polygons of a vector tile.

namespace {

// The cache key of rings kept whole.
constexpr int32_t kTilePolygonWholeKey = 2147483647;
// A batch of more vertices than this needs 32-bit indexes.
constexpr size_t kTilePolygon16BitVertices = 65536;
// 12 bytes a vertex, x, y and a zero z, matching what DrawFill writes into its batches.
constexpr int32_t kTilePolygonVertexStride = 3 * static_cast<int32_t>(sizeof(float));

// Gives null for a ring without a single whole point, which the callers then drop. A copy loses an
// odd trailing value (7 doubles become 6, three points); a shared ring keeps it, and the later
// counts of size() / 2 pass over it.
GLTilePolygonOverlayOptions::Ring CopiedRing(const GLTilePolygonOverlayOptions::Ring& ring, bool copy) {
  if (ring == nullptr || ring->size() < 2) return nullptr;
  if (!copy) return ring;
  auto points = std::make_shared<std::vector<double>>(ring->begin(), ring->end() - (ring->size() % 2));
  return points;
}

}  // namespace

GLTilePolygonOverlayOptions::GLTilePolygonOverlayOptions() : GLOverlayOptions(kTypePolygon) {}

// Rings that are dropped leave no gap, so a polygon's index counts the kept rings and may differ
// from its place in the caller's list.
void GLTilePolygonOverlayOptions::SetPolygons(const std::vector<Ring>& polygons, bool copy) {
  polygons_.clear();
  for (const Ring& ring : polygons) {
    Ring kept = CopiedRing(ring, copy);
    if (kept != nullptr) polygons_.push_back(std::move(kept));
  }
  // The flag is added to those already set, so a change of clip areas still waiting for the next
  // Draw is not lost.
  SetUpdateFlags(GetUpdateFlags() | kTilePolygonsChanged);
}

void GLTilePolygonOverlayOptions::SetClipAreas(const std::vector<ClipArea>& areas, bool copy) {
  clipAreas_.clear();
  for (const ClipArea& area : areas) {
    Ring kept = CopiedRing(area.ring, copy);
    if (kept != nullptr) clipAreas_.push_back(ClipArea{std::move(kept), area.simplify});
  }
  SetUpdateFlags(GetUpdateFlags() | kTileClipAreasChanged);
}

GLTilePolygonOverlay::GLTilePolygonOverlay() { SetColor(0.0f, 0.0f, 1.0f, 1.0f); }

// Inside a destructor the call resolves to this class's own Release, even for an object of a
// derived class.
GLTilePolygonOverlay::~GLTilePolygonOverlay() { Release(); }

void GLTilePolygonOverlay::SetFillColor(float r, float g, float b, float a) {
  const ColorF c{r, g, b, a};
  // DrawClipAreas sets the same white on its children at every draw; without this test each frame
  // would ask for another one.
  if (c == fillColor_) return;
  fillColor_ = c;
  RequestRedraw();
}

// Counts what the last ClipPolygons left: a short ring is one part, while a long one may have been
// cut into several or lie outside the window and give none.
size_t GLTilePolygonOverlay::PartCount() const {
  size_t parts = 0;
  for (const PolygonRecord& record : records_) parts += record.parts.size();
  return parts;
}

// An index past the records gives an empty list. Rings kept whole appear under
// kTilePolygonWholeKey rather than under a zoom level.
std::vector<int32_t> GLTilePolygonOverlay::CachedRingZooms(size_t polygon) const {
  std::vector<int32_t> zooms;
  if (polygon >= records_.size()) return zooms;
  for (const auto& entry : records_[polygon].simplified) zooms.push_back(entry.first);
  return zooms;
}

std::vector<int32_t> GLTilePolygonOverlay::CachedOutlineZooms(size_t polygon) const {
  std::vector<int32_t> zooms;
  if (polygon >= records_.size()) return zooms;
  for (const auto& entry : records_[polygon].outlines) zooms.push_back(entry.first);
  return zooms;
}

// A ring reduced at zoom 12.7 is stored under 12 and serves that whole level. Whole rings do not
// depend on the zoom, so they share one key far above the levels of a map.
int32_t GLTilePolygonOverlay::CacheKey() const { return IsReducePoints() ? zoomKey_ : kTilePolygonWholeKey; }

void GLTilePolygonOverlay::ReleaseOutlines() {
  for (PolygonRecord& record : records_) {
    for (auto& entry : record.outlines) entry.second->Release();
    record.outlines.clear();
  }
}

void GLTilePolygonOverlay::Release() {
  ReleaseOutlines();
  // The children go before their options, because each child was given a bare pointer to the
  // options object at the same index of clipOptions_.
  for (auto& child : clipChildren_) child->Release();
  clipChildren_.clear();
  clipOptions_.clear();
  for (PolygonRecord& record : records_) {
    record.simplified.clear();
    record.ring.reset();
  }
}

void GLTilePolygonOverlay::ApplyOptionChanges(GLTilePolygonOverlayOptions* options) {
  const uint64_t flags = options->GetUpdateFlags();
  // The count is compared as well as the flag because SimplifyPolygons uses a record's index to
  // read the options' polygon list; more records than polygons would read past its end.
  if ((flags & kTilePolygonsChanged) != 0 || records_.size() != options->GetPolygons().size()) {
    // The outlines were made from the old rings, so they are released here before their records
    // are thrown away.
    ReleaseOutlines();
    records_.clear();
    records_.resize(options->GetPolygons().size());
    for (PolygonRecord& record : records_) {
      record.clipper = std::make_unique<PolygonClipper>();
      record.triangulator = std::make_unique<PolygonTriangulator>();
    }
  }
  if ((flags & kTileClipAreasChanged) != 0) {
    for (auto& child : clipChildren_) child->Release();
    clipChildren_.clear();
    clipOptions_.clear();
    for (const GLTilePolygonOverlayOptions::ClipArea& area : options->GetClipAreas()) {
      // Each clip area becomes a child overlay of this same class with one polygon and no clip
      // areas, so its Draw takes the plain branch and does not go any deeper.
      auto child = std::make_unique<GLTilePolygonOverlay>();
      child->SetReducePoints(area.simplify);
      auto childOptions = std::make_unique<GLTilePolygonOverlayOptions>();
      childOptions->SetPolygons({area.ring}, false);
      child->SetOptions(childOptions.get());
      clipChildren_.push_back(std::move(child));
      clipOptions_.push_back(std::move(childOptions));
    }
  }
  // Clears just the two bits handled above; other flags in the options stay set for whoever reads
  // them.
  options->SetUpdateFlags(flags & ~(kTilePolygonsChanged | kTileClipAreasChanged));
}

// Fills tolerances_ in step with the options' polygons, one entry a ring, which SimplifyPolygons
// reads by the same index. An entry takes effect only when a ring is not cached yet for the
// current key.
void GLTilePolygonOverlay::ComputeSimplifyTolerances(const GLTilePolygonOverlayOptions& options) {
  tolerances_.clear();
  GLOverlayMapContext* context = GetMapContext();
  for (const GLTilePolygonOverlayOptions::Ring& ring : options.GetPolygons()) {
    const double pixels = RingReductionPixels(static_cast<int32_t>(ring->size() / 2), context->GetZoom(), GetWidth());
    tolerances_.push_back(context->GetGLUnitWithWin(static_cast<float>(pixels), 0.0f));
  }
}

void GLTilePolygonOverlay::SimplifyPolygons(const GLTilePolygonOverlayOptions& options) {
  const int32_t key = CacheKey();
  // All rings are dropped first because the loop may stop after one polygon. The others must be
  // left null, which ClipPolygons and DrawOutline take as nothing to draw, instead of holding a
  // ring from an earlier Draw.
  for (PolygonRecord& record : records_) record.ring.reset();
  for (size_t i = 0; i < records_.size(); ++i) {
    PolygonRecord& record = records_[i];
    auto found = record.simplified.find(key);
    if (found == record.simplified.end()) {
      // Reduction always starts from the options' full points, never from another level's reduced
      // ring, so errors do not add up as the zoom changes.
      const std::vector<double>& points = *options.GetPolygons()[i];
      auto reduced = std::make_shared<std::vector<double>>();
      // A tolerance of 0 keeps every point (a closing repeat still goes).
      ReduceRingPoints(points.data(), static_cast<int32_t>(points.size() / 2), IsReducePoints() ? tolerances_[i] : 0.0,
                       reduced.get());
      found = record.simplified.emplace(key, std::move(reduced)).first;
    }
    record.ring = found->second;
    // Rings kept whole: only the first polygon of the list is drawn.
    if (!IsReducePoints()) break;
  }
}

void GLTilePolygonOverlay::ClipPolygons() {
  const double* v = GetMapContext()->GetVisibleBounds();
  // The bounds are a corner followed by width and height: {10, 20, 100, 50} gives the corners (10,
  // 20), (110, 20), (110, 70) and (10, 70).
  const PolygonClipper::Point window[4] = {
      {v[0], v[1]}, {v[0] + v[2], v[1]}, {v[0] + v[2], v[1] + v[3]}, {v[0], v[1] + v[3]}};
  for (PolygonRecord& record : records_) {
    record.parts.clear();
    if (record.ring == nullptr) continue;
    const std::vector<double>& points = *record.ring;
    const size_t count = points.size() / 2;
    // Fewer than three points enclose no area. The record is left without parts, which the later
    // steps pass over.
    if (count < 3) continue;
    PolygonClipper::Ring whole(count);
    for (size_t i = 0; i < count; ++i) whole[i] = {points[2 * i], points[2 * i + 1]};
    // A short ring goes on whole, even where it reaches out of view, since cutting it would cost
    // more than it saves; from kClipRingPoints points up it is cut to the window. Parts depend on
    // the visible bounds and so are made anew at every Draw.
    if (count < kClipRingPoints) {
      record.parts.push_back(std::move(whole));
    } else {
      record.clipper->SetWindow(window);
      record.clipper->Clip(whole, &record.parts, 0.0);
    }
  }
}

// Keeps one triangle list a part at the same index, which DrawFill relies on, so it has to run
// after each ClipPolygons.
void GLTilePolygonOverlay::TriangulatePolygons() {
  for (PolygonRecord& record : records_) {
    record.triangles.clear();
    for (const PolygonClipper::Ring& part : record.parts)
      record.triangles.push_back(record.triangulator->Triangulate(part.data(), part.size()));
  }
}

// The stencil buffer is shared with other overlays drawn in the same frame. All eight bits are
// reset, so that the areas marked for an earlier tile do not let this tile's fill through.
void GLTilePolygonOverlay::ClearStencil() {
  GLClearRecord clear;
  clear.clearStencil = true;
  clear.stencil = 0;
  clear.stencilMask = 0xff;
  GetMapContext()->GetRenderContext()->GetRenderDevice()->Clear(clear);
}

// Marks the clip areas in the stencil buffer. All children write the same value, so several areas
// add up to their union. Must run before DrawFill(true), which draws only where that value stands.
void GLTilePolygonOverlay::DrawClipAreas() {
  if (clipChildren_.empty()) return;
  ClearStencil();
  for (auto& child : clipChildren_) {
    child->SetMapContext(GetMapContext());
    child->SetFillColor(1.0f, 1.0f, 1.0f, 1.0f);
    child->SetDrawMode(kDrawClipArea);
    child->Draw();
  }
}

void GLTilePolygonOverlay::DrawFill(bool stencil) {
  GLOverlayMapContext* context = GetMapContext();
  const double* centre = context->GetMapCenter();
  size_t points = 0;
  size_t parts = 0;
  for (const PolygonRecord& record : records_) {
    parts += record.parts.size();
    for (const PolygonClipper::Ring& part : record.parts) points += part.size();
  }
  // All parts in one draw while they have fewer points than a 16-bit index
  // list of shifted entries reaches; else one draw a part.
  const bool oneDraw = points < kTilePolygonOneDrawPoints;
  batches_.resize(oneDraw ? 1 : parts);
  for (Batch& batch : batches_) {
    batch.vertices.clear();
    batch.indexes.clear();
  }
  size_t next = 0;
  for (const PolygonRecord& record : records_) {
    for (size_t p = 0; p < record.parts.size(); ++p) {
      Batch& batch = batches_[oneDraw ? 0 : next++];
      // A part's triangles count from its own first point, so in a shared batch they are shifted
      // by the points already there: after a part of 4 points, triangle 0, 1, 2 becomes 4, 5, 6.
      // With one draw a part the base is 0.
      const uint32_t base = static_cast<uint32_t>(batch.vertices.size() / 3);
      for (const PolygonClipper::Point& point : record.parts[p]) {
        // The subtraction is done in doubles before narrowing. Near 200,000,000 world units a
        // float moves in steps of 16, so 200,000,001 would become 200,000,000; relative to the map
        // centre the visible points stay small and precise.
        batch.vertices.push_back(static_cast<float>(point.x - centre[0]));
        batch.vertices.push_back(static_cast<float>(point.y - centre[1]));
        batch.vertices.push_back(0.0f);
      }
      for (uint32_t index : record.triangles[p]) batch.indexes.push_back(base + index);
    }
  }
  const float a = fillColor_.a * GetAlpha();
  const bool clipWriter = drawMode_ == kDrawClipArea;
  GLRenderDevice* device = context->GetRenderContext()->GetRenderDevice();
  for (const Batch& batch : batches_) {
    if (batch.vertices.empty() || batch.indexes.empty()) continue;
    command_ = GLDrawCommand();
    command_.primitive = kGLPrimitiveTriangles;
    command_.programName = gl_program_name::kPolygon;
    command_.vertexCount = static_cast<int32_t>(batch.vertices.size() / 3);
    // A single part past 65,536 points keeps its triangles with 32-bit
    // indexes rather than wrapping them.
    if (batch.vertices.size() / 3 <= kTilePolygon16BitVertices) {
      // The limit is inclusive: 65,536 vertices have 65,535 as their highest index, the largest a
      // 16-bit value holds.
      command_.indexKind = kGLIndex16;
      command_.indices16 = std::make_shared<std::vector<uint16_t>>(batch.indexes.begin(), batch.indexes.end());
    } else {
      command_.indexKind = kGLIndex32;
      command_.indices32 = std::make_shared<std::vector<uint32_t>>(batch.indexes);
    }
    // A clip area passes everywhere and writes the clip value; a normal fill passes only where
    // that value stands and leaves it there, so overlapping parts are all drawn.
    command_.SetStencil(stencil, clipWriter ? kGLStencilAlways : kGLStencilEqual, kTilePolygonClipStencil, 0xff,
                        clipWriter ? kGLStencilOpReplace : kGLStencilOpKeep, !clipWriter);
    command_.SetAttribute("aVertex", batch.vertices.data(), kTilePolygonVertexStride);
    // The colour is multiplied by its alpha: red with alpha 0.5 on an overlay of alpha 0.5 gives a
    // = 0.25 and is sent as (0.25, 0, 0, 0.25).
    command_.SetVec4("aColor", fillColor_.r * a, fillColor_.g * a, fillColor_.b * a, a);
    command_.SetMat4("aViewMatrix", context->GetViewMatrix());
    // The names passed here must match the shader's own letter for letter, aProjMartix included.
    command_.SetMat4("aProjMartix", context->GetProjectionMatrix());
    device->draw(command_);
    ++fillDraws_;
  }
}

// Runs at every draw, so a new colour, width or cap reaches outlines that are already cached
// without building them again.
void GLTilePolygonOverlay::ConfigureOutline(GLEmbeddedPolylineOverlay* outline) const {
  outline->SetMapContext(GetMapContext());
  const ColorF& c = GetColor();
  outline->SetColor(c.r, c.g, c.b, c.a);
  outline->SetLineCap(GetLineCap());
  outline->SetLineJoin(GetLineJoin());
  outline->SetDashType(GetDashType());
  outline->SetWidth(GetWidth());
  outline->SetAlpha(GetAlpha());
  // ReduceRingPoints removes a point that repeats the first one, so the edge from the last point
  // back to the first exists only because the line is marked closed.
  outline->SetClosed(true);
}

void GLTilePolygonOverlay::DrawOutline() {
  // Written as a negation so that a width that is not a number draws nothing either.
  if (!(GetWidth() > 0.0)) return;
  const int32_t key = CacheKey();
  for (PolygonRecord& record : records_) {
    GLEmbeddedPolylineOverlay* outline = nullptr;
    auto found = record.outlines.find(key);
    if (found != record.outlines.end()) {
      outline = found->second.get();
    } else if (record.ring != nullptr && record.ring->size() / 2 >= 2) {
      auto made = std::make_unique<GLEmbeddedPolylineOverlay>();
      // Built from the ring cached under the same key, so the border follows the same reduced
      // points as the fill. It takes the whole ring, not the parts cut to the window, and so needs
      // no rebuild when the map moves.
      made->SetPoints(record.ring->data(), static_cast<int32_t>(record.ring->size() / 2), true);
      outline = made.get();
      record.outlines.emplace(key, std::move(made));
    }
    if (outline == nullptr) continue;
    // The ring has already been reduced for this key; a second reduction could pull the border
    // away from the edge of the fill.
    outline->SetReducePoints(false);
    ConfigureOutline(outline);
    outline->Draw();
  }
}

// Runs the steps in the order their data needs: option changes size the records, tolerances feed
// the reduction, and clipping and triangulating work on its rings.
void GLTilePolygonOverlay::Draw() {
  // Reset before the early return, so that a hidden or empty overlay reports no fills instead of
  // those of its last visible draw.
  fillDraws_ = 0;
  GLOverlayMapContext* context = GetMapContext();
  auto* options = dynamic_cast<GLTilePolygonOverlayOptions*>(GetOptions());
  if (IsHidden() || !(GetAlpha() > 0.0f) || context == nullptr || context->GetRenderContext() == nullptr ||
      context->GetRenderContext()->GetRenderDevice() == nullptr || options == nullptr ||
      options->GetPolygons().empty()) {
    return;
  }
  // Must be set before SimplifyPolygons and DrawOutline, which both find their cached entries
  // through CacheKey.
  zoomKey_ = static_cast<int32_t>(floorf(context->GetZoom()));
  context->GetRenderContext()->GetShaderManager()->GetProgram(gl_program_name::kPolygon);
  ApplyOptionChanges(options);
  ComputeSimplifyTolerances(*options);
  SimplifyPolygons(*options);
  ClipPolygons();
  TriangulatePolygons();
  if (clipChildren_.empty()) {
    DrawFill(drawMode_ == kDrawClipArea);
    // An overlay acting as a clip area stops after its fill: a border would not belong to the area
    // it marks.
    if (drawMode_ == kDrawNormal) DrawOutline();
  } else if (drawMode_ == kDrawNormal) {
    DrawClipAreas();
    DrawFill(true);
    DrawOutline();
  }
}
