#include "OrvoCommon/tile/vector_tile_styles.h"

#include <stdio.h>

#include <cmath>
#include <vector>

namespace orvo_common {

namespace {

const std::vector<VectorFeatureProperty>& PropertiesOf(const std::shared_ptr<const VectorTileFeature>& feature) {
  static const std::vector<VectorFeatureProperty> kNone;
  return feature != nullptr && feature->properties != nullptr ? *feature->properties : kNone;
}

template <typename T>
StyledValue<T> Constant(T value) {
  StyledValue<T> styled;
  styled.value = std::move(value);
  return styled;
}

// Default text form of a float: at most 6 significant digits.
std::string FloatText(float value) {
  char text[32];
  snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string IntText(uint32_t value) { return std::to_string(static_cast<int32_t>(value)); }

int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

VectorLineStyle DefaultLineRule() {
  VectorLineStyle rule;
  rule.name = kDefaultVectorRuleName;
  rule.visible = Constant(true);
  rule.lineWidth = Constant(kDefaultVectorLineWidth);
  rule.color = Constant(std::string(kDefaultVectorFillColor));
  return rule;
}

VectorPolygonStyle DefaultPolygonRule() {
  VectorPolygonStyle rule;
  rule.name = kDefaultVectorRuleName;
  rule.visible = Constant(true);
  rule.color = Constant(std::string(kDefaultVectorFillColor));
  rule.borderWidth = Constant(kDefaultVectorBorderWidth);
  rule.borderColor = Constant(std::string(kDefaultVectorBorderColor));
  return rule;
}

uint32_t VectorColorValue(const std::string& text) {
  size_t i = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const int32_t digit = HexDigit(text[i]);
    if (digit < 0) break;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

ColorF SplitVectorColor(uint32_t color) {
  return ColorF{static_cast<float>((color >> 16) & 0xff) / 255.0f, static_cast<float>((color >> 8) & 0xff) / 255.0f,
                static_cast<float>(color & 0xff) / 255.0f, static_cast<float>((color >> 24) & 0xff) / 255.0f};
}

LineFeatureStyle EvaluateLineStyle(const std::shared_ptr<const VectorTileFeature>& feature, const VectorLineStyle& rule,
                                   float scale) {
  const std::vector<VectorFeatureProperty>& properties = PropertiesOf(feature);
  LineFeatureStyle style;
  style.visible = ResolveStyledValue(rule.visible, properties);
  style.color = VectorColorValue(ResolveStyledValue(rule.color, properties));
  const int32_t width = ResolveStyledValue(rule.lineWidth, properties);
  const std::string dash = ResolveStyledValue(rule.dash, properties);
  style.dashType = dash == kVectorDashLong ? kVectorDashLongType : dash == kVectorDashShort ? kVectorDashShortType
                                                                                              : kVectorDashSolid;
  style.widthPixels = scale * static_cast<float>(width) + kVectorWidthRounding;
  style.feature = feature;
  return style;
}

PolygonFeatureStyle EvaluatePolygonStyle(const std::shared_ptr<const VectorTileFeature>& feature,
                                         const VectorPolygonStyle& rule, float scale) {
  const std::vector<VectorFeatureProperty>& properties = PropertiesOf(feature);
  PolygonFeatureStyle style;
  style.visible = ResolveStyledValue(rule.visible, properties);
  style.fillColor = VectorColorValue(ResolveStyledValue(rule.color, properties));
  const float border = scale * static_cast<float>(ResolveStyledValue(rule.borderWidth, properties)) +
                       kVectorWidthRounding;
  // A width beyond what 32 bits hold (a huge scale) is no width.
  style.borderWidthPixels = std::isfinite(border) && std::fabs(border) < 2.0e9f ? static_cast<int32_t>(border) : 0;
  style.borderColor = VectorColorValue(ResolveStyledValue(rule.borderColor, properties));
  style.feature = feature;
  return style;
}

std::string LineStyleKey(const LineFeatureStyle& style) {
  return "[color=" + IntText(style.color) + ", dash_type=" + std::to_string(style.dashType) +
         ", width=" + FloatText(style.widthPixels);
}

std::string PolygonStyleKey(const PolygonFeatureStyle& style) {
  return "[color=" + IntText(style.fillColor) + ", border_width=" + std::to_string(style.borderWidthPixels) +
         ", border_color=" + IntText(style.borderColor);
}

bool IsCubeFeature(const VectorTileFeature& feature) {
  if (feature.properties == nullptr) return false;
  for (const VectorFeatureProperty& property : *feature.properties) {
    if (property.key == kVectorCubeKey) return property.value == kVectorCubeYes;
  }
  return false;
}

}  // namespace orvo_common
