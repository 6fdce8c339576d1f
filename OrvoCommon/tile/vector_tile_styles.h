// The looks of vector tile features: a layer style's line and polygon
// rules evaluated for one feature (the built-in rule where the layer has
// none), the feature styles that come out, and the style strings that put
// features of one look into one overlay.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "OrvoCommon/core/gl_shape_overlay.h"
#include "OrvoCommon/style/vector_layer_style.h"
#include "OrvoCommon/tile/mvt_tile_reader.h"

namespace orvo_common {

// The built-in rules' name and looks.
inline constexpr char kDefaultVectorRuleName[] = "default";
inline constexpr char kDefaultVectorFillColor[] = "cc0000ff";
inline constexpr char kDefaultVectorBorderColor[] = "ccff0000";
inline constexpr int32_t kDefaultVectorLineWidth = 10;
inline constexpr int32_t kDefaultVectorBorderWidth = 1;
// Line dash texts and the dash types they give (0 solid).
inline constexpr char kVectorDashLong[] = "5,5,5,5";
inline constexpr char kVectorDashShort[] = "2,2,2,2";
inline constexpr int32_t kVectorDashSolid = 0;
inline constexpr int32_t kVectorDashLongType = 1;
inline constexpr int32_t kVectorDashShortType = 2;
// Widths in pixels round: scale x width + this.
inline constexpr float kVectorWidthRounding = 0.5f;
// The property that makes a polygon a 3D shape, and its value for yes.
inline constexpr char kVectorCubeKey[] = "_AS_CUBE";
inline constexpr char kVectorCubeYes[] = "Y";

struct LineFeatureStyle {
  bool visible = false;
  uint32_t color = 0;
  int32_t dashType = kVectorDashSolid;
  float widthPixels = 0.0f;
  std::shared_ptr<const VectorTileFeature> feature;
};

struct PolygonFeatureStyle {
  bool visible = false;
  uint32_t fillColor = 0;
  int32_t borderWidthPixels = 0;
  uint32_t borderColor = 0;
  std::shared_ptr<const VectorTileFeature> feature;
};

VectorLineStyle DefaultLineRule();
VectorPolygonStyle DefaultPolygonRule();

// A colour text read as hexadecimal (an optional "0x", up to the first
// other character; 0 without digits), low 32 bits: alpha in bits 24-31,
// then red, green, blue.
uint32_t VectorColorValue(const std::string& text);
// Each channel over 255.
ColorF SplitVectorColor(uint32_t color);

LineFeatureStyle EvaluateLineStyle(const std::shared_ptr<const VectorTileFeature>& feature, const VectorLineStyle& rule,
                                   float scale);
PolygonFeatureStyle EvaluatePolygonStyle(const std::shared_ptr<const VectorTileFeature>& feature,
                                         const VectorPolygonStyle& rule, float scale);

// Features whose styles give one string share an overlay; visibility is
// not part of it.
std::string LineStyleKey(const LineFeatureStyle& style);
std::string PolygonStyleKey(const PolygonFeatureStyle& style);

// Whether the feature's first "_AS_CUBE" property is exactly "Y".
bool IsCubeFeature(const VectorTileFeature& feature);

}  // namespace orvo_common
