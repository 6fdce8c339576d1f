/*
 * Turns a JSON style document into per-layer style entries and resolves those entries, for one
 * vector tile feature at a time, into concrete colours, widths, heights and texts. Parsing goes
 * from ParseVectorLayerStyles through ReadLayer to ReadStyled, which stores each property as a
 * constant or a rule set. The Evaluate functions later pass those values with the feature's
 * properties to ResolveStyledValue, which asks StyleRuleMatches about each rule in order. The
 * style-key functions then flatten an evaluated look into a string for grouping. The only mutable
 * shared state is the entry list in VectorLayerStyleStore, which is replaced and copied out under
 * its mutex.
 */
#include "OrvoCommon/tile/vector_layer_style.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "OrvoCommon/core/gl_shape_overlay.h"
#include "OrvoCommon/style/small_json.h"
#include "OrvoCommon/tile/mvt_tile_reader.h"

namespace orvo_common {
namespace {

// Names of the document's rule-set members and operations.
struct OperationName {
  const char* text;
  StyleRuleOperation operation;
};
// OperationOf looks texts up here by exact match, so a text not in the table gives kStyleRuleNone
// and its rule never matches.
constexpr OperationName kOperationNames[] = {
    {"==", kStyleRuleEqual},          {"!=", kStyleRuleNotEqual}, {">", kStyleRuleGreater},
    {">=", kStyleRuleGreaterOrEqual}, {"<", kStyleRuleLess},      {"<=", kStyleRuleLessOrEqual},
};

bool IsScalar(const JsonNode* node) { return node != nullptr && !node->isContainer(); }

// A JSON integer within 32 bits; anything else is 0.
int32_t IntOf(const JsonNode* node) {
  if (node == nullptr || node->kind != kJsonInt) return 0;
  long long v = strtoll(node->leafText(), nullptr, 10);  // the reader keeps Int texts within 64 bits
  // Out-of-range numbers are not clamped: 4294967296 reads as 0, not as INT32_MAX.
  return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}
bool BoolOf(const JsonNode* node) {
  return node != nullptr && node->kind == kJsonBool && strcmp(node->leafText(), "true") == 0;
}
std::string StringOf(const JsonNode* node) {
  return node != nullptr && node->kind == kJsonString ? node->leafText() : std::string();
}
// The text of any scalar.
std::string ScalarText(const JsonNode* node) { return IsScalar(node) ? node->leafText() : std::string(); }

// Constants, and the defaults and results of rule sets: integers and
// booleans as constants, texts from any scalar inside a rule set.
void ReadConstant(const JsonNode* node, int32_t* out) { *out = IntOf(node); }
// The overloads are picked by the type of `out`, which lets the single ReadStyled template serve
// int32_t, bool and std::string. Another value type needs its own ReadConstant and ReadRuleValue.
void ReadConstant(const JsonNode* node, bool* out) { *out = BoolOf(node); }
void ReadConstant(const JsonNode* node, std::string* out) { *out = StringOf(node); }
void ReadRuleValue(const JsonNode* node, int32_t* out) { *out = IntOf(node); }
void ReadRuleValue(const JsonNode* node, bool* out) { *out = BoolOf(node); }
// This is where the two families differ: a number 12 as a text property's constant gives an empty
// string, but inside a rule set it gives "12".
void ReadRuleValue(const JsonNode* node, std::string* out) { *out = ScalarText(node); }

int32_t OperationOf(const JsonNode* node) {
  if (node == nullptr || node->kind != kJsonString) return kStyleRuleNone;
  for (const OperationName& name : kOperationNames) {
    if (strcmp(node->leafText(), name.text) == 0) return name.operation;
  }
  return kStyleRuleNone;
}

// The result is only recorded in the StyledValue; ResolveStyledValue does not look at it.
int32_t ConditionalOf(const JsonNode* node) {
  std::string text = StringOf(node);
  if (text == "prop") return kStyleConditionalProp;
  if (text == "preset") return kStyleConditionalPreset;
  return kStyleConditionalNone;
}

// The styled value under `key` of a geometry object: a scalar is a
// constant, an object a rule set; absent (or an array) stays as it is.
template <typename T>
void ReadStyled(const JsonNode* style, const char* key, StyledValue<T>* out) {
  const JsonNode* node = findJsonMember(style, key);
  if (node == nullptr) return;
  if (IsScalar(node)) {
    // A scalar of the wrong kind still overwrites the value: the string "12" for an int32_t
    // property stores 0.
    ReadConstant(node, &out->value);
    return;
  }
  if (node->kind != kJsonObject) return;
  // Set before the nodes are looked at, so an object without a "nodes" array still counts as a
  // rule set and resolves to its default value instead of to `value`.
  out->isConstant = false;
  out->conditional = ConditionalOf(findJsonMember(node, "conditional"));
  ReadRuleValue(findJsonMember(node, "value"), &out->defaultValue);
  const JsonNode* nodes = findJsonMember(node, "nodes");
  if (nodes == nullptr || nodes->kind != kJsonArray) return;
  for (const JsonNode* r = nodes->firstChild(); r != nullptr; r = r->next) {
    // An element that is not an object is still added, as a rule with kStyleRuleNone. It never
    // matches, so it does not change which of the other rules wins.
    StyleRule<T> rule;
    if (r->kind == kJsonObject) {
      rule.key = ScalarText(findJsonMember(r, "key"));
      rule.operation = OperationOf(findJsonMember(r, "operation"));
      // The operand is kept as text because feature properties are text too: a JSON 5 becomes "5"
      // and equals a property value "5". StyleRuleMatches converts both sides to integers only for
      // the orderings.
      rule.value = ScalarText(findJsonMember(r, "value"));
      ReadRuleValue(findJsonMember(r, "style"), &rule.style);
    }
    out->rules.push_back(std::move(rule));
  }
}

void ReadLabel(const JsonNode* style, VectorLabelStyle* label) {
  ReadStyled(style, "showLabel", &label->showLabel);
  // Unlike the other label fields this is a plain string, not a styled value. EvaluateLabelStyle
  // uses it as the key of the property that holds the label's text.
  label->content = StringOf(findJsonMember(style, "content"));
  ReadStyled(style, "fontSize", &label->fontSize);
  ReadStyled(style, "textFillColor", &label->textFillColor);
  ReadStyled(style, "textStrokeColor", &label->textStrokeColor);
}

// The geometry object under `key`, or null when absent or not an object.
const JsonNode* GeometryObject(const JsonNode* layer, const char* key) {
  const JsonNode* node = findJsonMember(layer, key);
  return node != nullptr && node->kind == kJsonObject ? node : nullptr;
}

// Works for any style struct that has `name`, `visible` and `label` members, which the four
// geometry styles share.
template <typename Style>
void ReadCommon(const JsonNode* style, Style* out) {
  out->name = ScalarText(findJsonMember(style, "name"));
  ReadStyled(style, "visible", &out->visible);
  ReadLabel(style, &out->label);
}

void ReadLayer(const JsonNode* layer, VectorLayerStyle* out) {
  out->sourceName = ScalarText(findJsonMember(layer, "sourceName"));
  out->url = ScalarText(findJsonMember(layer, "url"));
  // A geometry without an object in the document keeps its default-constructed style, whose empty
  // name marks it as having no rule of its own.
  if (const JsonNode* s = GeometryObject(layer, "line")) {
    ReadCommon(s, &out->line);
    ReadStyled(s, "dash", &out->line.dash);
    ReadStyled(s, "lineWidth", &out->line.lineWidth);
    ReadStyled(s, "color", &out->line.color);
  }
  if (const JsonNode* s = GeometryObject(layer, "point")) {
    ReadCommon(s, &out->point);
    ReadStyled(s, "radius", &out->point.radius);
    ReadStyled(s, "color", &out->point.color);
    ReadStyled(s, "borderWidth", &out->point.borderWidth);
    ReadStyled(s, "borderColor", &out->point.borderColor);
  }
  if (const JsonNode* s = GeometryObject(layer, "polygon")) {
    ReadCommon(s, &out->polygon);
    ReadStyled(s, "color", &out->polygon.color);
    ReadStyled(s, "dash", &out->polygon.dash);
    ReadStyled(s, "borderWidth", &out->polygon.borderWidth);
    ReadStyled(s, "borderColor", &out->polygon.borderColor);
  }
  if (const JsonNode* s = GeometryObject(layer, "polyhedron")) {
    ReadCommon(s, &out->polyhedron);
    ReadStyled(s, "topColor", &out->polyhedron.topColor);
    ReadStyled(s, "sideColor", &out->polyhedron.sideColor);
    ReadStyled(s, "texture", &out->polyhedron.texture);
  }
}

// A whole text of decimal digits (a sign allowed when `signedText`) as a
// 64-bit value; false when it is anything else or out of range.
bool IntegerOf(const std::string& text, bool signedText, long long* out) {
  // Skips one leading sign. A lone "-" or an empty text then has no digits left and is refused by
  // the next check.
  size_t i = signedText && !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  // Checking each character first is what makes this stricter than strtoll, which would skip
  // leading spaces and stop quietly at a trailing letter, reading "12px" as 12.
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE from an
  // earlier call would otherwise reject a good number. "9223372036854775808", one above the 64-bit
  // maximum, is refused this way.
  errno = 0;
  long long v = strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  *out = v;
  return true;
}

// The type the consumer styles with: texts that are whole booleans or
// digits only take those types.
int32_t EffectiveType(const VectorFeatureProperty& property) {
  // Only text properties are reinterpreted. No sign is accepted here, so a text "-5" stays text
  // and fails the orderings, while a property already typed as a number may hold "-5" and be
  // compared.
  if (property.type != kVectorPropertyText) return property.type;
  if (property.value == "true" || property.value == "false") return kVectorPropertyBool;
  long long unused = 0;
  return IntegerOf(property.value, false, &unused) ? kVectorPropertyNumber : kVectorPropertyText;
}

}  // namespace

bool StyleRuleMatches(const std::string& key, int32_t operation, const std::string& operand,
                      const std::vector<VectorFeatureProperty>& properties) {
  // With duplicate keys the first property decides, even if a later one would match.
  // LastPropertyValue, used for label texts, takes the opposite end.
  const VectorFeatureProperty* property = nullptr;
  for (const VectorFeatureProperty& p : properties) {
    if (p.key == key) {
      property = &p;
      break;
    }
  }
  if (property == nullptr) return false;
  switch (operation) {
    // Equality is on the text, not the number: a property "01" is not equal to the operand "1",
    // although ">=" and "<=" both match that pair.
    case kStyleRuleEqual:
      return property->value == operand;
    case kStyleRuleNotEqual:
      return property->value != operand;
    // An empty operand is found in every text, so Contains then matches any value and NotContains
    // none. The parser's operation table has no name for either operation.
    case kStyleRuleContains:
      return property->value.find(operand) != std::string::npos;
    case kStyleRuleNotContains:
      return property->value.find(operand) == std::string::npos;
    case kStyleRuleGreater:
    case kStyleRuleGreaterOrEqual:
    case kStyleRuleLess:
    case kStyleRuleLessOrEqual:
      break;
    default:
      return false;
  }
  // A boolean property is refused here even though its text may be "1"; only numbers and
  // digit-only texts can be ordered.
  if (EffectiveType(*property) != kVectorPropertyNumber) return false;
  long long left = 0;
  long long right = 0;
  if (!IntegerOf(property->value, true, &left) || !IntegerOf(operand, true, &right)) return false;
  switch (operation) {
    case kStyleRuleGreater:
      return left > right;
    case kStyleRuleGreaterOrEqual:
      return left >= right;
    case kStyleRuleLess:
      return left < right;
    // Stands for kStyleRuleLessOrEqual, since the first switch lets only the four orderings get
    // this far.
    default:
      return left <= right;
  }
}

void VectorLayerStyleStore::replace(std::vector<VectorLayerStyle> styles) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The swap leaves the old entries in the by-value parameter, which outlives the lock, so they
  // are destroyed after the mutex is released and readers wait only for the swap.
  styles_.swap(styles);
}

VectorLayerStyle VectorLayerStyleStore::find(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const VectorLayerStyle& style : styles_) {
    // The copy is made while the lock is still held, so a later replace() cannot change or free
    // what the caller received.
    if (style.name == name) return style;
  }
  return VectorLayerStyle();
}

size_t VectorLayerStyleStore::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return styles_.size();
}

std::vector<VectorLayerStyle> ParseVectorLayerStyles(const char* text, size_t size) {
  std::vector<VectorLayerStyle> styles;
  // The nodes belong to this local document. The entries copy their texts into std::string
  // members, so nothing returned points back into it.
  SmallJsonDocument document;
  const JsonNode* root = document.parse(text, size);
  if (root == nullptr || root->kind != kJsonObject) return styles;
  for (const JsonNode* member = root->firstChild(); member != nullptr; member = member->next) {
    VectorLayerStyle style;
    style.name = member->name;
    // A member that is not an object still yields an entry with just its name: {"roads": 1} gives
    // one entry "roads" whose geometry styles are all unnamed.
    if (member->kind == kJsonObject) ReadLayer(member, &style);
    styles.push_back(std::move(style));
  }
  return styles;
}

void SetVectorLayerStyles(VectorLayerStyleStore* store, const char* text, size_t size) {
  if (store == nullptr) return;
  store->replace(ParseVectorLayerStyles(text, size));
}

VectorLayerStyle FindVectorLayerStyle(const VectorLayerStyleStore& store, const std::string& name) {
  return store.find(name);
}

namespace {

const std::vector<VectorFeatureProperty>& PropertiesOf(const std::shared_ptr<const VectorTileFeature>& feature) {
  // One shared empty list stands in for a missing feature or property list, so callers can resolve
  // styles without null checks. Rule sets then find no property and fall to their defaults. The
  // returned reference otherwise lives only as long as the feature's own list.
  static const std::vector<VectorFeatureProperty> kNone;
  return feature != nullptr && feature->properties != nullptr ? *feature->properties : kNone;
}

template <typename T>
StyledValue<T> Constant(T value) {
  // A fresh StyledValue already has isConstant true and no rules, so setting `value` is enough.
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

std::string DoubleText(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// Prints the colour's bits as a signed number: 0xcc0000ff becomes "-872414977". Point keys use the
// same form, as their colour is stored as int32_t.
std::string IntText(uint32_t value) { return std::to_string(static_cast<int32_t>(value)); }

int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

VectorPointStyle DefaultPointRule() {
  VectorPointStyle rule;
  rule.name = kDefaultVectorRuleName;
  rule.visible = Constant(true);
  rule.radius = Constant(kDefaultVectorPointRadius);
  // The std::string is needed: from the bare array Constant would deduce a `const char*` value,
  // which does not fit a StyleTextValue.
  rule.color = Constant(std::string(kDefaultVectorFillColor));
  return rule;
}

VectorPolyhedronStyle DefaultPolyhedronRule() {
  VectorPolyhedronStyle rule;
  rule.name = kDefaultVectorRuleName;
  rule.visible = Constant(true);
  rule.topColor = Constant(std::string(kDefaultVectorTopColor));
  rule.sideColor = Constant(std::string(kDefaultVectorSideColor));
  return rule;
}

// The dash is left empty, which EvaluateLineStyle turns into a solid line, and the label keeps
// showLabel at false.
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
    // Each digit pushes the earlier ones up four bits, so beyond eight digits the leading ones
    // drop out: "1cc0000ff" gives 0xcc0000ff, the same as "cc0000ff".
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

ColorF SplitVectorColor(uint32_t color) {
  // The channels are passed as red, green, blue, then alpha, though alpha is the top byte of the
  // input: 0xcc0000ff gives 0, 0, 1 and 204 / 255 = 0.8.
  return ColorF{static_cast<float>((color >> 16) & 0xff) / 255.0f, static_cast<float>((color >> 8) & 0xff) / 255.0f,
                static_cast<float>(color & 0xff) / 255.0f, static_cast<float>((color >> 24) & 0xff) / 255.0f};
}

PointFeatureStyle EvaluatePointStyle(const std::shared_ptr<const VectorTileFeature>& feature,
                                     const VectorPointStyle& rule) {
  const std::vector<VectorFeatureProperty>& properties = PropertiesOf(feature);
  PointFeatureStyle style;
  style.visible = ResolveStyledValue(rule.visible, properties);
  style.icon.shape = kPointIconDot;
  style.icon.color = static_cast<int32_t>(VectorColorValue(ResolveStyledValue(rule.color, properties)));
  style.icon.radius = static_cast<float>(ResolveStyledValue(rule.radius, properties));
  style.feature = feature;
  return style;
}

PointFeatureStyle EvaluateLabelStyle(const std::shared_ptr<const VectorTileFeature>& feature,
                                     const VectorLabelStyle& fields) {
  const std::vector<VectorFeatureProperty>& properties = PropertiesOf(feature);
  PointFeatureStyle style;
  style.visible = ResolveStyledValue(fields.showLabel, properties);
  style.icon.shape = kPointIconLabel;
  style.icon.color = static_cast<int32_t>(VectorColorValue(ResolveStyledValue(fields.textFillColor, properties)));
  style.icon.fontSize = ResolveStyledValue(fields.fontSize, properties);
  // The pointer refers into the feature's property list, so the text is copied into the icon
  // straight away.
  const std::string* text = feature != nullptr ? LastPropertyValue(*feature, fields.content) : nullptr;
  if (text != nullptr) style.icon.content = *text;
  style.feature = feature;
  return style;
}

LineFeatureStyle EvaluateLineStyle(const std::shared_ptr<const VectorTileFeature>& feature, const VectorLineStyle& rule,
                                   float scale) {
  const std::vector<VectorFeatureProperty>& properties = PropertiesOf(feature);
  LineFeatureStyle style;
  style.visible = ResolveStyledValue(rule.visible, properties);
  style.color = VectorColorValue(ResolveStyledValue(rule.color, properties));
  const int32_t width = ResolveStyledValue(rule.lineWidth, properties);
  const std::string dash = ResolveStyledValue(rule.dash, properties);
  // The dash text must equal one of the two known patterns exactly; any other spelling, such as
  // one with spaces, gives a solid line.
  style.dashType = dash == kVectorDashLong    ? kVectorDashLongType
                   : dash == kVectorDashShort ? kVectorDashShortType
                                              : kVectorDashSolid;
  // The width stays a float, so the added half is kept: width 10 at scale 2 gives 20.5, and
  // LineStyleKey prints that value.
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
  // The later cast to an integer cuts off the fraction, so the added half rounds to the nearest
  // pixel: width 1 at scale 2.6 gives 3.1 and then 3. Converting a float outside the integer's
  // range is undefined in C++, hence the range check before the cast.
  const float border =
      scale * static_cast<float>(ResolveStyledValue(rule.borderWidth, properties)) + kVectorWidthRounding;
  // A width beyond what 32 bits hold (a huge scale) is no width.
  style.borderWidthPixels = std::isfinite(border) && std::fabs(border) < 2.0e9f ? static_cast<int32_t>(border) : 0;
  style.borderColor = VectorColorValue(ResolveStyledValue(rule.borderColor, properties));
  style.feature = feature;
  return style;
}

// A field that changes how the icon looks has to appear in this string, or icons that differ would
// be grouped as one. The built-in point rule gives "[shape=1,color=-872414977,radius=10,content=,
// font_size=0,rgba=1111".
std::string PointStyleKey(const PointFeatureStyle& style) {
  const PointIconStyle& icon = style.icon;
  std::string key = "[shape=" + std::to_string(icon.shape) + ",color=" + std::to_string(icon.color) +
                    ",radius=" + FloatText(icon.radius) + ",content=" + icon.content +
                    ", font_size=" + std::to_string(icon.fontSize) + ",rgba=";
  for (double channel : icon.rgba) key += DoubleText(channel);
  return key;
}

PolyhedronFeatureStyle EvaluatePolyhedronStyle(const std::shared_ptr<const VectorTileFeature>& feature,
                                               const VectorPolyhedronStyle& rule) {
  const std::vector<VectorFeatureProperty>& properties = PropertiesOf(feature);
  PolyhedronFeatureStyle style;
  // The height comes from the feature's own properties, not from the rule, so two shapes styled by
  // one rule can still get different keys.
  style.heightMetres = feature != nullptr ? ExtrusionHeight(*feature) : 0.0f;
  style.visible = ResolveStyledValue(rule.visible, properties);
  style.topColor = VectorColorValue(ResolveStyledValue(rule.topColor, properties));
  style.sideColor = VectorColorValue(ResolveStyledValue(rule.sideColor, properties));
  style.texture = ResolveStyledValue(rule.texture, properties);
  style.feature = feature;
  return style;
}

// Heights are printed with six significant digits, so 1234.561 and 1234.562 both become "1234.56"
// and share a key when the rest agrees.
std::string PolyhedronStyleKey(const PolyhedronFeatureStyle& style) {
  return "[top_color=" + IntText(style.topColor) + ", side_color=" + IntText(style.sideColor) +
         ", height=" + FloatText(style.heightMetres) + ", texture_url=" + style.texture;
}

std::string LineStyleKey(const LineFeatureStyle& style) {
  return "[color=" + IntText(style.color) + ", dash_type=" + std::to_string(style.dashType) +
         ", width=" + FloatText(style.widthPixels);
}

std::string PolygonStyleKey(const PolygonFeatureStyle& style) {
  return "[color=" + IntText(style.fillColor) + ", border_width=" + std::to_string(style.borderWidthPixels) +
         ", border_color=" + IntText(style.borderColor);
}

namespace {

// The returned pointer refers into the feature's property list and is valid only while that list
// lives unchanged.
const std::string* FirstPropertyValue(const VectorTileFeature& feature, const std::string& key) {
  if (feature.properties == nullptr) return nullptr;
  for (const VectorFeatureProperty& property : *feature.properties) {
    if (property.key == key) return &property.value;
  }
  return nullptr;
}

}  // namespace

const std::string* LastPropertyValue(const VectorTileFeature& feature, const std::string& key) {
  if (feature.properties == nullptr) return nullptr;
  const std::string* found = nullptr;
  for (const VectorFeatureProperty& property : *feature.properties) {
    // No early exit: each later duplicate replaces the earlier find.
    if (property.key == key) found = &property.value;
  }
  return found;
}

float ExtrusionHeight(const VectorTileFeature& feature) {
  const std::string* cube = FirstPropertyValue(feature, kVectorCubeKey);
  // Any value other than "N" passes, whereas IsCubeFeature requires "Y"; a value "yes" therefore
  // yields a height here but is not a cube there.
  if (cube == nullptr || *cube == kVectorCubeNo) return 0.0f;
  const std::string* name = FirstPropertyValue(feature, kVectorHeightPropertyKey);
  if (name == nullptr) return 0.0f;
  // The height is found in two steps: with _HEIGHT_PROP = "h" and h = "25.5", `name` points to "h"
  // and this lookup finds "25.5".
  const std::string* text = FirstPropertyValue(feature, *name);
  if (text == nullptr || text->empty()) return 0.0f;
  char* end = nullptr;
  // strtod reads the leading number and ignores the rest, so "12m" gives 12. It also accepts "inf"
  // and "nan", which is why the result is tested for being finite.
  const double metres = strtod(text->c_str(), &end);
  // Tile text: no number, a negative one or one that is not finite is no
  // height, and no shape is taller than the cap.
  if (end == text->c_str() || !std::isfinite(metres) || metres < 0.0) return 0.0f;
  // Capped while still a double, so a value too large for a float never reaches the cast: 25000
  // becomes 10000.
  return static_cast<float>(std::min<double>(metres, kVectorMaxExtrusionMetres));
}

bool IsCubeFeature(const VectorTileFeature& feature) {
  if (feature.properties == nullptr) return false;
  for (const VectorFeatureProperty& property : *feature.properties) {
    // Returns at the first matching key, so a later duplicate with "Y" cannot override an earlier
    // "N".
    if (property.key == kVectorCubeKey) return property.value == kVectorCubeYes;
  }
  return false;
}

}  // namespace orvo_common
