// Parts of a line component's render description that stand on their own:
// the width block, the parameter items (texture windows, built-in
// textures) with their equality and clones, the texture windows of the
// line classes, the built-in texture of each class, and the choice of mesh
// piece and render object a description makes. Logic thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "map_base/core/effect/render_style.h"

namespace veld {

// Item table keys.
inline constexpr uint16_t kLineItemKeyTexture = 1;   // in the render parameters
inline constexpr uint16_t kLineItemKeyUvWindow = 1;  // in a line description
inline constexpr uint16_t kLineItemKeySecondPass = 2;
// Item kinds of the texture items.
inline constexpr int32_t kLineItemKindTextureId = 3;
inline constexpr int32_t kLineItemKindBuiltinTexture = 4;

// Line description types.
inline constexpr int32_t kLineTypeThin = 1;
inline constexpr int32_t kLineTypePlain = 2;
inline constexpr int32_t kLineTypeTextured = 3;
inline constexpr int32_t kLineTypeTexturedClass5 = 4;

// Width block defaults.
inline constexpr float kLineDefaultWidth = 1.0f;
inline constexpr float kLineDefaultReferenceWidth = 10.0f;
inline constexpr float kLineDefaultEdge = 0.5f;

// Texture windows: values within this count as equal; sums within it as
// zero.
inline constexpr float kLineUvTolerance = 1e-8f;
// Width blocks within this are equal.
inline constexpr float kLineWidthTolerance = 1e-6f;
// The border mode whose window spans the texture's middle column.
inline constexpr int32_t kLineBorderModeCentre = 1;

// Width, reference width and edge of a line or a second pass: the mesh
// pieces read the reference width and edge, the render objects divide by
// the reference width.
struct LineWidthBlock {
  float width = kLineDefaultWidth;
  float referenceWidth = kLineDefaultReferenceWidth;
  float edge = kLineDefaultEdge;
};

// A small polymorphic value of an item table: its table key, kind and id.
class LineParamItem {
 public:
  LineParamItem(uint16_t key, int32_t kind, int32_t id) : key_(key), kind_(kind), id_(id) {}
  virtual ~LineParamItem() = default;
  // Equal ids.
  virtual bool equals(const LineParamItem& other) const { return id_ == other.id_; }
  // A copy; null for the items that are not copied.
  virtual std::unique_ptr<LineParamItem> clone() const { return std::make_unique<LineParamItem>(*this); }

  uint16_t key() const { return key_; }
  int32_t kind() const { return kind_; }
  int32_t id() const { return id_; }

 private:
  uint16_t key_;
  int32_t kind_;
  int32_t id_;
};

// Names a built-in line texture by its index (0: none).
class BuiltinTextureItem : public LineParamItem {
 public:
  explicit BuiltinTextureItem(int32_t index)
      : LineParamItem(kLineItemKeyTexture, kLineItemKindBuiltinTexture, index), index_(index) {}
  std::unique_ptr<LineParamItem> clone() const override { return std::make_unique<BuiltinTextureItem>(index_); }
  int32_t index() const { return index_; }

 private:
  int32_t index_;
};

// The texture window of a line: u and v at the start and end sides, the
// length of one repeat, the width ratio of road-like lines and whether the
// window applies.
class UvWindowItem : public LineParamItem {
 public:
  UvWindowItem() : LineParamItem(kLineItemKeyUvWindow, 0, 0) {}
  // The four window values and the repeat within 1e-8 and the same enabled
  // flag; another kind of item is never equal.
  bool equals(const LineParamItem& other) const override;
  // Texture windows are not copied.
  std::unique_ptr<LineParamItem> clone() const override { return nullptr; }

  float uStart = 0, vStart = 0, uEnd = 0, vEnd = 0;
  float repeat = 0;
  float widthRatio = 1.0f;
  uint8_t enabled = 0;
};

// An item table: items by key; putting an item ORs its key into the
// owner's item mask and deletes the item it replaces.
struct LineItemTable {
  void put(std::unique_ptr<LineParamItem> item);
  const LineParamItem* find(uint16_t key) const;

  int32_t itemMask = 0;
  std::unordered_map<uint16_t, std::unique_ptr<LineParamItem>> items;
};

// A cap item: kind 1 gives the mesh pieces cap style 1; its four values are
// their cap texture values.
inline constexpr int32_t kLineCapKindCaps = 1;
struct LineCapItem {
  int32_t kind = kLineCapKindCaps;
  float values[4] = {0, 0, 0, 0};
};

// Point conversion modes of the mesh pieces (LineDescription::mode): 0
// converts longitude and latitude, 1 keeps x and y, 3 subtracts the
// origin. The thin piece reads bit 0 (points as they are) and bit 1 (no
// origin subtracted).
inline constexpr int32_t kLineModeLonLat = 0;
inline constexpr int32_t kLineModeWorld = 1;
inline constexpr int32_t kLineModeRelative = 3;
inline constexpr int32_t kLineModeBitKeepPoints = 1;
inline constexpr int32_t kLineModeBitNoOrigin = 2;

// The main line of a render description.
struct LineDescription {
  int32_t type = kLineTypePlain;
  LineCapItem capItem;
  LineWidthBlock widthBlock;
  int32_t mode = kLineModeRelative;
  int32_t renderClass = 0;
  float density = 0;
  float heightOffset = 0;
  uint8_t splitCorners = 1;
  uint8_t smoothJoins = 0;
  uint8_t hasGradient = 0;
  float colour[4] = {0, 0, 0, 0};
  std::vector<maco::RgbaColor> gradientColours;
  LineItemTable table;
};

// Render parameters shared by every pass.
struct LineRenderParams {
  int32_t origin[2] = {0, 0};
  int32_t originZ = 0;
  float opacity = 1.0f;
  float drawnFraction = 1.0f;
  float cameraScale = 1.0f;
  uint8_t depthState = 0;
  uint8_t useSecondWidth = 0;
  uint8_t textured = 0;
  // The line's border mode (its texture window and repeat follow it).
  int32_t borderMode = 0;
  int32_t firstMode = 0;
  int32_t secondMode = 0;
  // The rebuild area: min x, min y, max x, max y in world units.
  double area[4] = {0, 0, 0, 0};
  uint8_t stencilEnabled = 0;
  uint16_t stencilRef = 0;
  uint8_t perPointValues = 0;
  LineItemTable table;
};

// The second pass (border or overlay line) of a description.
class LineSecondPass : public LineParamItem {
 public:
  LineSecondPass() : LineParamItem(kLineItemKeySecondPass, 0, 0) {}
  // Same class, colour and width block (within 1e-6).
  bool equals(const LineParamItem& other) const override;
  std::unique_ptr<LineParamItem> clone() const override { return nullptr; }

  int32_t renderClass = 0;
  float colour[4] = {0, 0, 0, 0};
  LineWidthBlock widthBlock;
  uint8_t visible = 1;
  UvWindowItem uvItem;
  // The texture the pass draws with (a built-in texture item); null when
  // none.
  std::unique_ptr<LineParamItem> textureItem;
  uint8_t plain = 0;
};

// Copies every field of `from` into `to` and clones every item that clones
// (the items that are not copied are left out).
void CopyRenderParams(const LineRenderParams& from, LineRenderParams* to);

// The render description a line component owns: the main line, the render
// parameters, the optional second pass, the distance mode and flow flags,
// and the colour and width transitions that let a style change fade.
class LineRenderSet {
 public:
  virtual ~LineRenderSet() = default;

  // The line's colour and width become the current values (the previous
  // ones kept); with a gradient, its list is installed.
  void installLine(std::unique_ptr<LineDescription> line);
  void installSecondPass(std::unique_ptr<LineSecondPass> second);
  void installParams(const LineRenderParams& params);
  // Copies the list into the main line; with more than one colour the first
  // two become the gradient transitions' current values.
  void installGradient(const std::vector<maco::RgbaColor>& colours);
  void setLineWidth(float width);
  void setSecondWidth(float width);

  std::unique_ptr<LineDescription> line;
  std::unique_ptr<LineRenderParams> params;
  std::unique_ptr<LineSecondPass> secondPass;
  uint8_t distanceMode = 0;
  maco::ColorTransition lineColour;
  float lineWidth = 0, previousLineWidth = 0;
  maco::ColorTransition secondColour;
  float secondWidth = 0, previousSecondWidth = 0;
  maco::ColorTransition gradientStart, gradientEnd;
};

// The window from the widths, applied before a class preset: u spans the
// edge's share around the middle, v is 0.5, repeat 1.
void ApplyUvBaseWindow(UvWindowItem* item, float edge, float reference_width);
// The window and repeat of a line class (repeat length r); classes without
// a preset keep the item as it is.
void ApplyUvPreset(UvWindowItem* item, int32_t line_class, int32_t border_mode, bool use_second_width, float r);
// The built-in texture index of a line class; 0 for a class without one.
int32_t BuiltinLineTexture(int32_t line_class);

// The mesh piece and the render object a description selects.
enum class LinePieceKind { kThin, kColoredDistance, kDistance, kSecondPass, kPlain, kTextured, kClass5 };
enum class LineRenderObjectKind {
  kThin,
  kTexturedTwoPass,
  kDistanceTwoPass,
  kTwoPass,
  kTextured,
  kTexturedRoadTwoPass,
  kClass5TwoPass
};
// The choice by the main line's type, the presence of a second pass, the
// render parameters' textured flag and the distance mode; false for a type
// that selects nothing.
bool ChooseLinePiece(int32_t type, bool second_pass, bool textured, bool distance_mode, LinePieceKind* out);
bool ChooseLineRenderObject(int32_t type, bool second_pass, bool textured, bool distance_mode,
                            LineRenderObjectKind* out);

}  // namespace veld
