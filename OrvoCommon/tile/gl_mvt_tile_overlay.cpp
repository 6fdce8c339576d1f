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
#include "OrvoCommon/gl_tile_overlay.h"
#include "OrvoCommon/line/gl_tile_line_overlay.h"
#include "OrvoCommon/shape/gl_polygon_geometry.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/small_json.h"
#include "OrvoCommon/style/vector_layer_style.h"
#include "OrvoCommon/tile/gl_tile_polygon_overlay.h"
#include "platform/log.h"

using namespace orvo_common;

namespace {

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

std::shared_ptr<GLStandardTile> GLMVTTileOverlay::CreateTile() { return std::make_shared<MVTTile>(); }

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
  mvt->loaded = layer;
  auto* raw = dynamic_cast<const RawTileData*>(layer->data.get());
  if (raw == nullptr || raw->Buffer() == nullptr || raw->Length() <= 0) return;
  const uint8_t* bytes = raw->Buffer();
  const size_t length = static_cast<size_t>(raw->Length());
  if (!IsValidTileData(bytes, length)) return;
  if (key == nullptr || key->coord == nullptr) return;
  const TileCoord& c = *key->coord;
  auto decoded = std::make_shared<VectorTileLayers>(DecodeVectorTile(bytes, length));
  ProjectVectorTileInPlace(decoded.get(), c.x, c.y, c.z);
  mvt->decoded = decoded;
  TileOverlays built = BuildTileOverlays(*decoded, c.x, c.y, c.z);
  for (auto& entry : mvt->overlays) {
    if (entry.second != nullptr) entry.second->Release();
  }
  mvt->overlays = std::move(built);
}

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
  const VectorPointStyle pointRule = entry.point.name.empty() ? DefaultPointRule() : entry.point;
  const VectorLineStyle lineRule = entry.line.name.empty() ? DefaultLineRule() : entry.line;
  const VectorPolygonStyle polygonRule = entry.polygon.name.empty() ? DefaultPolygonRule() : entry.polygon;
  const VectorPolyhedronStyle cubeRule = entry.polyhedron.name.empty() ? DefaultPolyhedronRule() : entry.polyhedron;

  // The tile square in single precision, as the tile's polygons are masked.
  const float t = static_cast<float>(std::ldexp(1.0, 28 - z));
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
        points[PointStyleKey(style)].push_back(std::move(style));
      } else if (feature->type == kMvtGeometryLine) {
        LineFeatureStyle style = EvaluateLineStyle(feature, lineRule, scale_);
        lines[LineStyleKey(style)].push_back(std::move(style));
      } else if (feature->type == kMvtGeometryPolygon && IsCubeFeature(*feature)) {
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
        if (!style.visible || style.feature->points.empty()) continue;
        GLMultiPointItem item;
        item.x = style.feature->points.front().x;
        item.y = style.feature->points.front().y;
        item.index = static_cast<int32_t>(items.size());
        items.push_back(std::move(item));
      }
      auto pointOptions = std::make_shared<GLMultiPointOptions>();
      pointOptions->SetItems(std::move(items));
      auto overlay = std::make_shared<GLMultiPointOverlay>();
      overlay->SetOptions(pointOptions.get());
      GLOverlayVectorStyle* style = context != nullptr ? context->GetStyleConfig() : nullptr;
      GLOverlayImageCache* images = style != nullptr ? style->ImageCache() : nullptr;
      if (images != nullptr) overlay->SetImage(images->GetImageForSymbol(IconRequestOf(group.second.front().icon)));
      if (labels) overlay->SetPixelOffset(0.0, scale_ * kMvtLabelOffsetPixels + kMvtLabelOffsetRounding);
      overlay->SetMapContext(context);
      result.emplace(std::move(pointOptions), std::move(overlay));
    }
    for (const auto& group : lines) {
      std::vector<std::vector<double>> arrays;
      for (const LineFeatureStyle& style : group.second) {
        if (style.visible) arrays.push_back(PointsOf(*style.feature));
      }
      std::vector<GLLineGroup> groups;
      for (const std::vector<double>& xy : arrays) {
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
      result.emplace(std::move(lineOptions), std::move(overlay));
    }
    for (const auto& group : polygons) {
      std::vector<GLTilePolygonOptions::Outline> outlines;
      for (const PolygonFeatureStyle& style : group.second) {
        if (style.visible) outlines.push_back(GLTilePolygonOptions::Outline{PointsOf(*style.feature), false});
      }
      auto polygonOptions = std::make_shared<GLTilePolygonOptions>();
      polygonOptions->SetOutlines(std::move(outlines));
      polygonOptions->SetMasks(
          {GLTilePolygonOptions::Outline{{ox, oy, ox + size, oy, ox + size, oy + size, ox, oy + size}, true}});
      auto overlay = std::make_shared<GLTilePolygonOverlay>();
      overlay->SetOptions(polygonOptions.get());
      overlay->SetMapContext(context);
      const PolygonFeatureStyle& look = group.second.front();
      const ColorF fill = SplitVectorColor(look.fillColor);
      overlay->SetFillColor(fill.r, fill.g, fill.b, fill.a);
      const ColorF border = SplitVectorColor(look.borderColor);
      overlay->SetColor(border.r, border.g, border.b, border.a);
      overlay->SetWidth(static_cast<double>(look.borderWidthPixels));
      result.emplace(std::move(polygonOptions), std::move(overlay));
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
      result.emplace(std::move(cubeOptions), std::move(overlay));
    }
  }
  return result;
}

void GLMVTTileOverlay::DrawTiles() {
  std::lock_guard<std::mutex> list(tileListMutex_);
  // Every overlay once, the 3D shapes filling only the depth buffer; then
  // the 3D shapes of every tile again, blending in their nearest faces.
  for (const bool colorPass : {false, true}) {
    for (const std::shared_ptr<GLStandardTile>& entry : activeTiles_) {
      auto* tile = dynamic_cast<MVTTile*>(entry.get());
      if (tile == nullptr || tile->decoded == nullptr) continue;
      for (const auto& drawn : tile->overlays) {
        if (drawn.first == nullptr || drawn.second == nullptr) continue;
        auto* cube = drawn.first->TypeCode() == kTypePolyhedron ? dynamic_cast<GLPolyhedronOverlay*>(drawn.second.get())
                                                                : nullptr;
        if (cube == nullptr && colorPass) continue;
        if (cube != nullptr) cube->SetColorPass(colorPass);
        drawn.second->Draw();
      }
    }
  }
}

// ---------------------------------------------------------------------------
// GLTilePolygonOverlay: the fills of a vector tile's polygon rings.

GLTilePolygonOptions::GLTilePolygonOptions() : GLOverlayOptions(kTypePolygon) {}

void GLTilePolygonOptions::SetOutlines(std::vector<Outline> outlines) {
  outlines_ = std::move(outlines);
  ++revision_;
}

void GLTilePolygonOptions::SetMasks(std::vector<Outline> masks) {
  masks_ = std::move(masks);
  ++revision_;
}

GLTilePolygonOverlay::GLTilePolygonOverlay() = default;

GLTilePolygonOverlay::~GLTilePolygonOverlay() = default;

void GLTilePolygonOverlay::Rebuild(const GLTilePolygonOptions& options) {
  for (auto& ring : rings_) ring->Release();
  rings_.clear();
  ringOptions_.clear();
  // The fill stays inside the first clipping mask of four corners.
  // A ring within the mask's bounds is kept as it is (a clip along edges
  // it shares with the mask could give the mask itself).
  std::unique_ptr<PolygonClipper> clipper;
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  for (const GLTilePolygonOptions::Outline& mask : options.Masks()) {
    if (!mask.clip || mask.xy.size() != 8) continue;
    PolygonClipper::Point corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = {mask.xy[2 * i], mask.xy[2 * i + 1]};
    minX = std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    maxX = std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    minY = std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    maxY = std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    clipper = std::make_unique<PolygonClipper>();
    clipper->SetWindow(corners);
    break;
  }
  std::vector<PolygonClipper::Ring> parts;
  for (const GLTilePolygonOptions::Outline& outline : options.Outlines()) {
    const size_t count = outline.xy.size() / 2;
    if (count < 3) continue;
    parts.clear();
    PolygonClipper::Ring ring(count);
    for (size_t i = 0; i < count; ++i) ring[i] = {outline.xy[2 * i], outline.xy[2 * i + 1]};
    const bool within = std::all_of(ring.begin(), ring.end(), [&](const PolygonClipper::Point& p) {
      return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
    });
    if (clipper == nullptr || within) {
      parts.push_back(std::move(ring));
    } else if (!clipper->Clip(ring, &parts, 0.0)) {
      continue;
    }
    for (const PolygonClipper::Ring& part : parts) {
      if (part.size() < 3) continue;
      std::vector<double> xy;
      xy.reserve(part.size() * 2);
      for (const PolygonClipper::Point& p : part) {
        xy.push_back(p.x);
        xy.push_back(p.y);
      }
      auto partOptions = std::make_unique<GLPolygonOptions>(kTypePolygon);
      partOptions->SetPoints(xy.data(), static_cast<int32_t>(part.size()), true);
      auto overlay = std::make_unique<GLPolygonOverlay>();
      overlay->SetOptions(partOptions.get());
      ringOptions_.push_back(std::move(partOptions));
      rings_.push_back(std::move(overlay));
    }
  }
  builtRevision_ = options.Revision();
  built_ = true;
}

void GLTilePolygonOverlay::Draw() {
  if (released_ || IsHidden()) return;
  GLOverlayMapContext* context = GetMapContext();
  const auto* options = dynamic_cast<const GLTilePolygonOptions*>(GetOptions());
  if (context == nullptr || options == nullptr) return;
  if (!built_ || builtRevision_ != options->Revision()) Rebuild(*options);
  const orvo_common::ColorF& stroke = GetColor();
  for (auto& ring : rings_) {
    ring->SetMapContext(context);
    ring->SetFillColor(fillColor_.r, fillColor_.g, fillColor_.b, fillColor_.a);
    ring->SetColor(stroke.r, stroke.g, stroke.b, stroke.a);
    ring->SetWidth(GetWidth());
    ring->SetAlpha(GetAlpha());
    ring->Draw();
  }
}

void GLTilePolygonOverlay::Release() {
  released_ = true;
  for (auto& ring : rings_) ring->Release();
  rings_.clear();
  ringOptions_.clear();
  built_ = false;
}