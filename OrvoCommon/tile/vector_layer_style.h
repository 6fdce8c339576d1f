// The third-layer style document of the host's vector (MVT) tile layers:
// one entry per top-level member, each with the styles of its point, line,
// polygon and polyhedron features. Every style property is a constant or a
// rule set tried against the feature's properties by the vector tile
// overlay, which evaluates them with the functions at the end of this file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoCommon/tile/vector_feature_property.h"

struct VectorTileFeature;  // OrvoCommon/tile/mvt_tile_reader.h

namespace orvo_common {

struct ColorF;  // OrvoCommon/core/gl_shape_overlay.h

// Operations of a style rule (what "operation" names in the document).
// Contains and does-not-contain are known to the consumer only.
enum StyleRuleOperation : int32_t {
  kStyleRuleNone = 0,  // never matches
  kStyleRuleEqual = 1,
  kStyleRuleNotEqual = 2,
  kStyleRuleGreater = 3,
  kStyleRuleGreaterOrEqual = 4,
  kStyleRuleLess = 5,
  kStyleRuleLessOrEqual = 6,
  kStyleRuleContains = 7,
  kStyleRuleNotContains = 8,
};

// What "conditional" names; kept for the consumer, never evaluated.
enum StyleConditionalKind : int32_t {
  kStyleConditionalNone = 0,
  kStyleConditionalProp = 1,
  kStyleConditionalPreset = 2,
};

template <typename T>
struct StyleRule {
  std::string key;  // the feature property tested
  int32_t operation = kStyleRuleNone;
  std::string value;  // the operand
  T style{};          // the result when the rule matches
};

// A styled property: a constant, or rules with a default.
template <typename T>
struct StyledValue {
  T value{};
  bool isConstant = true;
  int32_t conditional = kStyleConditionalNone;
  T defaultValue{};
  std::vector<StyleRule<T>> rules;
};

using StyleIntValue = StyledValue<int32_t>;
using StyleBoolValue = StyledValue<bool>;
using StyleTextValue = StyledValue<std::string>;

struct VectorLabelStyle {
  StyleBoolValue showLabel;
  std::string content;
  StyleIntValue fontSize;
  StyleTextValue textFillColor;
  StyleTextValue textStrokeColor;
};

struct VectorPointStyle {
  std::string name;
  StyleBoolValue visible;
  StyleIntValue radius;
  StyleTextValue color;
  StyleIntValue borderWidth;
  StyleTextValue borderColor;
  VectorLabelStyle label;
};

struct VectorLineStyle {
  std::string name;
  StyleBoolValue visible;
  StyleTextValue dash;
  StyleIntValue lineWidth;
  StyleTextValue color;
  VectorLabelStyle label;
};

struct VectorPolygonStyle {
  std::string name;
  StyleBoolValue visible;
  StyleTextValue color;
  StyleTextValue dash;
  StyleIntValue borderWidth;
  StyleTextValue borderColor;
  VectorLabelStyle label;
};

struct VectorPolyhedronStyle {
  std::string name;
  StyleBoolValue visible;
  StyleTextValue topColor;
  StyleTextValue sideColor;
  StyleTextValue texture;
  VectorLabelStyle label;
};

// One layer's entry; a geometry style whose name is empty means the
// consumer's built-in style for that geometry.
struct VectorLayerStyle {
  std::string name;
  std::string sourceName;
  std::string url;
  VectorPointStyle point;
  VectorLineStyle line;
  VectorPolygonStyle polygon;
  VectorPolyhedronStyle polyhedron;
};

// Whether a rule matches the feature: a property it lacks never does;
// "==" and "!=" compare texts exactly; the orderings need a numeric
// property (a text of digits only counts as one) and an integer operand.
bool StyleRuleMatches(const std::string& key, int32_t operation, const std::string& operand,
                      const std::vector<VectorFeatureProperty>& properties);

// A styled value for one feature: the constant, or the first matching
// rule's style, or the default.
template <typename T>
T ResolveStyledValue(const StyledValue<T>& styled, const std::vector<VectorFeatureProperty>& properties) {
  if (styled.isConstant) return styled.value;
  for (const StyleRule<T>& rule : styled.rules) {
    if (StyleRuleMatches(rule.key, rule.operation, rule.value, properties)) return rule.style;
  }
  return styled.defaultValue;
}

// The entries of one engine object, replaced as a whole by each document.
class VectorLayerStyleStore {
 public:
  VectorLayerStyleStore() = default;
  VectorLayerStyleStore(const VectorLayerStyleStore&) = delete;
  VectorLayerStyleStore& operator=(const VectorLayerStyleStore&) = delete;

  void replace(std::vector<VectorLayerStyle> styles);
  // A copy of the first entry named `name`, or a default entry.
  VectorLayerStyle find(const std::string& name) const;
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<VectorLayerStyle> styles_;
};

// The document's entries in document order; empty for invalid JSON, a root
// that is not an object or a text too long to hold. Reads `size` bytes
// (up to a NUL).
std::vector<VectorLayerStyle> ParseVectorLayerStyles(const char* text, size_t size);
// Parses outside the store's lock, then replaces its entries (a failed
// parse leaves it empty).
void SetVectorLayerStyles(VectorLayerStyleStore* store, const char* text, size_t size);
VectorLayerStyle FindVectorLayerStyle(const VectorLayerStyleStore& store, const std::string& name);

// The looks of vector tile features: a layer style's point, line and
// polygon rules (and the label fields of a "label" layer's points)
// evaluated for one feature (the built-in rule where the layer has none),
// the feature styles that come out, and the style strings that put
// features of one look into one overlay.

// The built-in rules' name and looks.
inline constexpr char kDefaultVectorRuleName[] = "default";
inline constexpr char kDefaultVectorFillColor[] = "cc0000ff";
inline constexpr char kDefaultVectorBorderColor[] = "ccff0000";
inline constexpr int32_t kDefaultVectorLineWidth = 10;
inline constexpr int32_t kDefaultVectorBorderWidth = 1;
inline constexpr int32_t kDefaultVectorPointRadius = 10;
inline constexpr char kDefaultVectorTopColor[] = "e5deecff";
inline constexpr char kDefaultVectorSideColor[] = "e5a9bfff";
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
inline constexpr char kVectorCubeNo[] = "N";
// The property naming the property that holds a 3D shape's height
// (metres), and the tallest height a shape takes.
inline constexpr char kVectorHeightPropertyKey[] = "_HEIGHT_PROP";
inline constexpr float kVectorMaxExtrusionMetres = 10000.0f;

// What a point icon looks like, as the container's style turns it into an
// image: the shape (a dot for point features, a text for label points),
// its colour (alpha, red, green, blue), radius, text and font size.
inline constexpr int32_t kPointIconDot = 1;
inline constexpr int32_t kPointIconLabel = 2;
inline constexpr int32_t kPointIconNoColor = -1;
struct PointIconStyle {
  int32_t shape = 0;
  int32_t color = kPointIconNoColor;
  double rgba[4] = {1.0, 1.0, 1.0, 1.0};
  float radius = 1.0f;
  std::string content;
  int32_t fontSize = 0;
};

// A label point's look comes from the label fields of the rule its
// "_geometry_type" names.
inline constexpr char kVectorGeometryTypeKey[] = "_geometry_type";
inline constexpr char kVectorGeometryPoint[] = "ST_Point";
inline constexpr char kVectorGeometryLine[] = "ST_LineString";
inline constexpr char kVectorGeometryPolygon[] = "ST_Polygon";

struct PointFeatureStyle {
  bool visible = false;
  PointIconStyle icon;
  std::shared_ptr<const VectorTileFeature> feature;
};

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

struct PolyhedronFeatureStyle {
  bool visible = false;
  uint32_t topColor = 0;
  uint32_t sideColor = 0;
  float heightMetres = 0.0f;
  std::string texture;
  std::shared_ptr<const VectorTileFeature> feature;
};

VectorPointStyle DefaultPointRule();
VectorLineStyle DefaultLineRule();
VectorPolygonStyle DefaultPolygonRule();
VectorPolyhedronStyle DefaultPolyhedronRule();

// A colour text read as hexadecimal (an optional "0x", up to the first
// other character; 0 without digits), low 32 bits: alpha in bits 24-31,
// then red, green, blue.
uint32_t VectorColorValue(const std::string& text);
// Each channel over 255.
ColorF SplitVectorColor(uint32_t color);

PointFeatureStyle EvaluatePointStyle(const std::shared_ptr<const VectorTileFeature>& feature,
                                     const VectorPointStyle& rule);
// The label text is the value of the feature's last property whose key is
// the fields' content (empty without one).
PointFeatureStyle EvaluateLabelStyle(const std::shared_ptr<const VectorTileFeature>& feature,
                                     const VectorLabelStyle& fields);
LineFeatureStyle EvaluateLineStyle(const std::shared_ptr<const VectorTileFeature>& feature, const VectorLineStyle& rule,
                                   float scale);
PolygonFeatureStyle EvaluatePolygonStyle(const std::shared_ptr<const VectorTileFeature>& feature,
                                         const VectorPolygonStyle& rule, float scale);
PolyhedronFeatureStyle EvaluatePolyhedronStyle(const std::shared_ptr<const VectorTileFeature>& feature,
                                               const VectorPolyhedronStyle& rule);

// Features whose styles give one string share an overlay; visibility is
// not part of it.
std::string PointStyleKey(const PointFeatureStyle& style);
std::string LineStyleKey(const LineFeatureStyle& style);
std::string PolygonStyleKey(const PolygonFeatureStyle& style);
std::string PolyhedronStyleKey(const PolyhedronFeatureStyle& style);

// The value of the feature's last property named `key`; null without one.
const std::string* LastPropertyValue(const VectorTileFeature& feature, const std::string& key);

// Whether the feature's first "_AS_CUBE" property is exactly "Y".
bool IsCubeFeature(const VectorTileFeature& feature);
// A 3D shape's height in metres: the number in the property that the
// first "_HEIGHT_PROP" names, when the first "_AS_CUBE" is there and not
// "N"; 0 otherwise, for text that is no number, a negative or a non-finite
// one; at most kVectorMaxExtrusionMetres.
float ExtrusionHeight(const VectorTileFeature& feature);

}  // namespace orvo_common
