// Draw items: what a laid-out card view tree draws, kept without the views.
// A multi-card marker converts each of its cards' views once into a tree of
// draw items (one label card item per card) and makes the render nodes of
// the card shown from them whenever it rebuilds. The emitters take the same
// decisions as CardNodeBuilder (backgrounds, clip shapes, borders, label
// text and decoration lines, images, the opacity down the tree), so that
// both paths give the same nodes; rectangles are in card pixels (y down),
// the card's root view frame at the origin.
//
// Logic thread only (the card's owner's).
#pragma once

#include <stdint.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glyph/layout/text_layout_span.h"
#include "map_modules/components/card_component/card_node_builder.h"

namespace veld {

namespace card {
class Label;
class View;
}  // namespace card
class IMapCardPlaceFactory;
class MapMarkerBase;
struct CardViewAnimations;

// Kinds of draw items.
enum CardDrawItemKind : int32_t {
  kCardItemGroup = 1,
  kCardItemImage = 2,
  kCardItemShape = 3,
  kCardItemText = 4,
  kCardItemAnimGroup = 5,
  kCardItemLine = 6,
  kCardItemPlace = 7,
};

// Clip modes of shapes.
inline constexpr uint8_t kCardItemNoClip = 0;
inline constexpr uint8_t kCardItemOpensClip = 1;
inline constexpr uint8_t kCardItemClosesClip = 2;

// Bold is weight 700 only ("bolder" and heavier are not).
bool CardItemIsBold(int32_t fontWeight);

struct CardItemText {
  glyph::TextLayoutSpan layout;
  float fontSize = 0.0f;
  bool bold = false;
  uint32_t textColor = 0;
  uint32_t strokeColor = 0;
  float strokeWidth = 0.0f;
  // The label the text is drawn for (its card's wrapper keeps it alive as
  // long as the items).
  const void* label = nullptr;
};

struct CardItemImage {
  std::string source;
  float inverseDensity = 1.0f;
  bool background = false;
  // The source carried the "#ninepatch" marker: the texture's stretch
  // marks give the image's grid.
  bool ninePatch = false;
  int32_t frameIndex = 0;
  int32_t frameCount = 1;
  // A vector image's tint (RGBA 0..1) with the view's blend mode, or its
  // gradient (direction as the view stores it, ARGB colours).
  bool tinted = false;
  float tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t blendMode = 0;
  bool gradient = false;
  int32_t gradientDirection = 0;
  uint32_t gradientColours[2] = {0, 0};
};

// A line's path as its node takes it (CardLineNodePoints) and its first
// point when the path starts elsewhere.
struct CardItemLine {
  std::vector<std::pair<int32_t, int32_t>> points;
  bool hasStart = false;
  int32_t start[2] = {0, 0};
};

struct MapCardDrawItem {
  std::string name;
  int32_t kind = kCardItemGroup;
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, width, height
  // Bottom-left, bottom-right, top-right, top-left (the node order).
  float radii[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool drawable = true;
  bool inClip = false;
  // The view is a sub element ("is_sub").
  bool subElement = false;
  // The view shows and hides with its owner's scale fade.
  bool scaleFade = false;
  bool filled = true;
  uint8_t clipMode = kCardItemNoClip;
  int32_t colourCode = kCardItemSolid;
  float lineWidth = 0.0f;
  // One colour, or a gradient's start and end (RGBA, 0..1).
  std::vector<std::array<float, 4>> colours;
  std::unique_ptr<CardItemText> text;
  std::unique_ptr<CardItemImage> image;
  // Lines: the colour is the first of `colours` (a gradient: both) and the
  // rectangle's width the line's.
  std::unique_ptr<CardItemLine> line;
  // Place content: the external view's content URI.
  std::shared_ptr<const std::string> place;
  // Animation groups: whether the item opens its view's animations (with
  // them) or closes them.
  bool opens = false;
  std::shared_ptr<const CardViewAnimations> animations;
  std::vector<std::shared_ptr<MapCardDrawItem>> children;
};

// How the nodes of a label card item are mirrored: not at all, about the
// vertical line through the anchor (the item drawn for its "right" side's
// partner) or about the horizontal one.
enum CardFlipDirection : int32_t {
  kCardFlipDirectionNone = 0,
  kCardFlipDirectionHorizontal = 1,
  kCardFlipDirectionVertical = 2,
};

// Side words of the cards of a two-sided marker: left and right share one
// label card item, as do top and bottom.
inline constexpr char kCardSideLeft[] = "left";
inline constexpr char kCardSideTop[] = "top";
inline constexpr char kCardSideRight[] = "right";
inline constexpr char kCardSideBottom[] = "bottom";
inline constexpr char kCardSideCenter[] = "center";

// The drawing of one card of a multi-card marker: its draw items and where
// they came from.
struct CardLabelItem {
  std::shared_ptr<MapCardDrawItem> items;
  // The anchor id of the card (wrapper) the items were made of.
  int32_t baseIndex = 0;
  float itemScale = 1.0f;
  float size[2] = {0.0f, 0.0f};
  // Left, top, right, bottom in card pixels; empty: the size counts.
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Fractions of the size.
  float anchor[2] = {0.0f, 0.0f};
  // The side words of the card ("left", "top-right", ...).
  std::string anchorWords;
};

// The mirror of `item` drawn for the anchor id `selected`: none for its
// own id; for another id horizontal when its words name "right", else, in
// a switch in place, vertical; in a rebuild vertical only for "bottom".
int32_t CardItemFlipDirection(const CardLabelItem& item, int32_t selected, bool inPlace);
// The anchor point of `item` in card pixels (of its rectangle when that is
// not empty, else of its size).
void CardItemAnchorPosition(const CardLabelItem& item, float out[2]);

// The element of `items` under (x, y) in card pixels: of the drawable
// leaves whose rectangle, grown by `tolerance` on every side, holds the
// point (a clip's closing shape is none), the topmost (last drawn) with a
// name, else the topmost without one. An item that `hidden` answers true
// for by its name is left out with its subtree. Null when none holds it.
using CardItemHiddenFilter = std::function<bool(const std::string&)>;
const MapCardDrawItem* HitTestCardDrawItems(const MapCardDrawItem& items, float x, float y, float tolerance,
                                            const CardItemHiddenFilter& hidden);

// Whether `hidden` answers true for the name of an item of `items` (at any
// depth).
bool CardDrawItemsHide(const MapCardDrawItem& items, const CardItemHiddenFilter& hidden);

class MapMarkerBuildCtx {
 public:
  // `density` is the card's layout density (the height of decoration
  // lines); `glyphEngineId` the engine the card's text was laid out with.
  MapMarkerBuildCtx(float density, int32_t glyphEngineId) : density_(density), glyphEngineId_(glyphEngineId) {}

  // Converts `root` and its subtree into items appended to `parent` (whose
  // rectangle becomes the root's); returns how many leaf items were made.
  int32_t buildDrawItems(const card::View& root, MapCardDrawItem& parent);
  // Appends the render nodes of `items`' children (groups flattened into
  // their drawing order) to `parent`, each carrying `layoutIndex`; returns
  // how many.
  int32_t buildNodesFromItems(const MapCardDrawItem& items, MapMarkerBase& parent, int32_t layoutIndex);

  // Nodes built or re-anchored from now on are mirrored in `direction`
  // (CardFlipDirection) about the anchor point (x, y) in card pixels.
  void setFlip(int32_t direction, float anchorX, float anchorY);
  // Mirrors `node` as the flip asks: shapes mirror their outline, other
  // nodes only their place.
  void applyFlip(MapMarkerBase& node, bool shape) const;
  // The tree already built for another anchor id of the same item: every
  // node takes `layoutIndex` and the flip.
  void reanchorNodes(MapMarkerBase& tree, int32_t layoutIndex) const;

  // What builds the places of place-content items (may be null: their
  // nodes hold none).
  void setPlaceFactory(IMapCardPlaceFactory* factory) { placeFactory_ = factory; }

  // Set when an item named "icon" was built, with its centre.
  bool hasIcon() const { return hasIcon_; }
  const float* iconCentre() const { return iconCentre_; }

 private:
  void visit(const card::View& view, float alpha, int32_t depth, MapCardDrawItem& parent);
  friend class CardViewWalk<MapMarkerBuildCtx, MapCardDrawItem>;
  // The parts of the walk (CardViewWalk).
  void animationGroup(const card::View& view, bool opens, std::shared_ptr<const CardViewAnimations> animations,
                      MapCardDrawItem& parent);
  void imageFrame(const card::View& view, const std::string& source, MapCardDrawItem& parent, int32_t frameIndex,
                  int32_t frameCount);
  MapCardDrawItem& groupOutput(const card::View& view, MapCardDrawItem& parent);
  void closeClip(MapCardDrawItem& parent);
  bool background(const card::View& view, float alpha, MapCardDrawItem& parent);
  void border(const card::View& view, float alpha, MapCardDrawItem& parent);
  void text(const card::View& view, MapCardDrawItem& parent);
  // One text item of `layout` over the view's rectangle at `at`, styled by
  // `style` (the label itself or a span of rich text).
  void textItem(const card::View& view, const card::View& at, const card::Label& style,
                const glyph::TextLayoutSpan& layout, uint8_t opacity, MapCardDrawItem& parent);
  // The item made; null when none was.
  MapCardDrawItem* emitImage(const card::View& view, const std::string& source, bool background,
                             MapCardDrawItem& parent, int32_t frameIndex = 0, int32_t frameCount = 1);
  void svg(const card::View& view, float alpha, MapCardDrawItem& parent);
  void richText(const card::View& view, MapCardDrawItem& parent);
  // The decoration lines of glyphs [first, first + count) of `text` laid
  // out at `at` (CardDecorationRects), filled in `argb`.
  void emitDecorations(int32_t decoration, const glyph::TextLayoutSpan& text, size_t first, size_t count,
                       const card::View& view, const card::View& at, uint32_t argb, MapCardDrawItem& parent);
  void line(const card::View& view, float alpha, MapCardDrawItem& parent);
  void external(const card::View& view, MapCardDrawItem& parent);
  std::shared_ptr<MapCardDrawItem> item(const card::View& view, int32_t kind) const;
  // An item of `view` over the w x h rectangle at the place of `at`.
  std::shared_ptr<MapCardDrawItem> itemAt(const card::View& view, int32_t kind, const card::View& at, float w,
                                          float h) const;
  void append(std::shared_ptr<MapCardDrawItem> item, MapCardDrawItem& parent);
  void nodesOf(const MapCardDrawItem& items, MapMarkerBase& parent);
  float x(const card::View& view) const;
  float y(const card::View& view) const;

  float density_;
  int32_t glyphEngineId_;
  IMapCardPlaceFactory* placeFactory_ = nullptr;
  float originX_ = 0.0f;
  float originY_ = 0.0f;
  int32_t count_ = 0;
  int32_t openClips_ = 0;
  // The sub-element and scale-fade flags of the view whose items are being
  // made.
  bool subElement_ = false;
  bool scaleFade_ = false;
  int32_t layoutIndex_ = 0;
  int32_t flipDirection_ = kCardFlipDirectionNone;
  float flipAnchor_[2] = {0.0f, 0.0f};
  std::deque<std::shared_ptr<MapCardDrawItem>> parked_;
  bool hasIcon_ = false;
  float iconCentre_[2] = {0.0f, 0.0f};
};

}  // namespace veld
