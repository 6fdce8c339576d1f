// Vector-tile bodies as a tile provider answers them: checked for an error
// answer, decoded, projected into a tile's world units, matched against
// style rules and given the built-in point, line, polygon and 3D shape looks
// (and a label look named by the feature's own properties). Whatever the
// bytes, nothing is read outside them (ASan), every ring comes back
// closed, every projected point is finite, every width is finite and every
// shape's height is finite and within its cap.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "OrvoCommon/tile/mvt_tile_reader.h"
#include "OrvoCommon/tile/vector_layer_style.h"

namespace {

constexpr size_t kMvtFuzzMaxBytes = 1 << 20;

void CheckMvtTile(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMvtFuzzMaxBytes) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exact size: a read past the end shows
  GLMVTTileOverlay::IsValidTileData(bytes.data(), bytes.size());
  const orvo_common::VectorPointStyle pointRule = orvo_common::DefaultPointRule();
  orvo_common::VectorLabelStyle labelFields;
  labelFields.content = "name";
  const orvo_common::VectorLineStyle lineRule = orvo_common::DefaultLineRule();
  const orvo_common::VectorPolygonStyle polygonRule = orvo_common::DefaultPolygonRule();
  const orvo_common::VectorPolyhedronStyle cubeRule = orvo_common::DefaultPolyhedronRule();
  const VectorTileLayers layers = DecodeVectorTile(bytes.data(), bytes.size());
  for (const auto& layer : layers) {
    CheckMvtTile(layer->extent != 0 && !layer->features.empty());
    for (const auto& feature : layer->features) {
      CheckMvtTile(feature->properties != nullptr);
      if (feature->type == kMvtGeometryPolygon) {
        CheckMvtTile(feature->points.size() >= 2);
        CheckMvtTile(feature->points.front().x == feature->points.back().x &&
                     feature->points.front().y == feature->points.back().y);
      }
      orvo_common::StyleRuleMatches("kind", orvo_common::kStyleRuleLessOrEqual, "12", *feature->properties);
      orvo_common::StyleRuleMatches("class", 0, "river", *feature->properties);
    }
  }
  for (const auto& layer : ProjectVectorTile(layers, 6743, 3104, 13)) {
    for (const auto& feature : layer->features) {
      CheckMvtTile(feature->inWorld);
      for (const VectorTilePoint& p : feature->points) CheckMvtTile(isfinite(p.x) && isfinite(p.y));
      if (feature->type == kMvtGeometryPoint) {
        CheckMvtTile(feature->points.size() == 1);
        const orvo_common::PointFeatureStyle dot = orvo_common::EvaluatePointStyle(feature, pointRule);
        const orvo_common::PointFeatureStyle label = orvo_common::EvaluateLabelStyle(feature, labelFields);
        CheckMvtTile(!orvo_common::PointStyleKey(dot).empty() && !orvo_common::PointStyleKey(label).empty());
        orvo_common::LastPropertyValue(*feature, orvo_common::kVectorGeometryTypeKey);
      } else if (feature->type == kMvtGeometryLine) {
        const orvo_common::LineFeatureStyle style = orvo_common::EvaluateLineStyle(feature, lineRule, 2.0f);
        CheckMvtTile(isfinite(style.widthPixels) && !orvo_common::LineStyleKey(style).empty());
      } else if (feature->type == kMvtGeometryPolygon && orvo_common::IsCubeFeature(*feature)) {
        const orvo_common::PolyhedronFeatureStyle style = orvo_common::EvaluatePolyhedronStyle(feature, cubeRule);
        CheckMvtTile(isfinite(style.heightMetres) && style.heightMetres >= 0.0f &&
                     style.heightMetres <= orvo_common::kVectorMaxExtrusionMetres);
        CheckMvtTile(!orvo_common::PolyhedronStyleKey(style).empty());
      } else if (feature->type == kMvtGeometryPolygon) {
        const orvo_common::PolygonFeatureStyle style = orvo_common::EvaluatePolygonStyle(feature, polygonRule, 2.0f);
        CheckMvtTile(style.borderWidthPixels >= 0 && !orvo_common::PolygonStyleKey(style).empty());
      }
    }
  }
  return 0;
}
