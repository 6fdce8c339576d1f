// Turns a laid-out card view tree into the card's render nodes, in the
// views' drawing order: a view's background colour as a filled shape with
// its corner radii (none for a blurred view), its border as a stroked one,
// then its content: a label's text with its decoration lines, an image's
// source (a vector view's tinted by its fill colour or gradient), a rich
// text's spans, a line view's path, an external view's place, a group's
// children. A view whose "clip" is "true" opens a clip
// shape before its content; its closing shape is parked and appended when
// the view is done (with any parked by clipping views inside it, in the
// order they were parked). The view's opacity multiplies down the tree.
// Node rectangles are in card pixels (y down), the root view's frame at
// the origin.
#pragma once

#include <stdint.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glyph/layout/text_layout_span.h"
#include "map_modules/components/card/card_view.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_content/map_marker_base.h"

namespace veld {

class IMapCardPlaceFactory;
struct CardViewAnimations;

template <typename B, typename Out>
class CardViewWalk;

class CardNodeBuilder {
 public:
  // `density` is the card's layout density (the height of decoration
  // lines); `glyphEngineId` the engine the card's text was laid out with.
  CardNodeBuilder(float density, int32_t glyphEngineId) : density_(density), glyphEngineId_(glyphEngineId) {}
  // Appends the nodes of `root` and its subtree to `out`, each carrying
  // `layoutIndex` (the card's wrapper) as its state index; returns how many.
  int32_t build(const card::View& root, MapMarkerBase& out, int32_t layoutIndex = 0);
  // What builds the places of external views (may be null: their nodes
  // hold none).
  void setPlaceFactory(IMapCardPlaceFactory* factory) { placeFactory_ = factory; }

 private:
  void visit(const card::View& view, float alpha, int32_t depth, MapMarkerBase& out);
  friend class CardViewWalk<CardNodeBuilder, MapMarkerBase>;
  void animationGroup(const card::View& view, bool begin, std::shared_ptr<const CardViewAnimations> animations,
                      MapMarkerBase& out);
  // True when the view clips its content.
  bool background(const card::View& view, float alpha, MapMarkerBase& out);
  void border(const card::View& view, float alpha, MapMarkerBase& out);
  void text(const card::View& view, MapMarkerBase& out);
  // The decoration lines of glyphs [first, first + count) of `text` laid
  // out at `at`, filled in `argb`.
  void decorations(int32_t decoration, const glyph::TextLayoutSpan& text, size_t first, size_t count,
                   const card::View& view, const card::View& at, uint32_t argb, MapMarkerBase& out);
  // The parts of the walk (CardViewWalk) the node builder adds.
  void imageFrame(const card::View& view, const std::string& source, MapMarkerBase& out, int32_t frameIndex,
                  int32_t frameCount) {
    imageNode(view, source, out, false, frameIndex, frameCount);
  }
  // A group's children are nodes beside it.
  MapMarkerBase& groupOutput(const card::View&, MapMarkerBase& out) { return out; }
  void closeClip(MapMarkerBase& out);
  void svg(const card::View& view, float alpha, MapMarkerBase& out);
  void richText(const card::View& view, MapMarkerBase& out);
  void line(const card::View& view, float alpha, MapMarkerBase& out);
  void external(const card::View& view, MapMarkerBase& out);
  // An image node of `source` over the view's rectangle; null when none
  // was made.
  MapMarkerBase* imageNode(const card::View& view, const std::string& source, MapMarkerBase& out,
                           bool background = false, int32_t frameIndex = 0, int32_t frameCount = 1);
  void add(std::unique_ptr<MapMarkerBase> node, MapMarkerBase& out);
  float x(const card::View& view) const { return view.getAbsoluteLeft() - originX_; }
  float y(const card::View& view) const { return view.getAbsoluteTop() - originY_; }

  float density_;
  int32_t glyphEngineId_;
  IMapCardPlaceFactory* placeFactory_ = nullptr;
  float originX_ = 0.0f;
  float originY_ = 0.0f;
  int32_t count_ = 0;
  int32_t layoutIndex_ = 0;
  int32_t openClips_ = 0;
  // The sub-element and scale-fade flags of the view whose nodes are being
  // built.
  bool subElement_ = false;
  bool scaleFade_ = false;
  std::deque<std::unique_ptr<MapMarkerBase>> parked_;
};

// The factor a card image's nine-patch insets and rectangle are taken at:
// 1 / (image scale × item scale) for item scales in (0, 1]; else 1 / image
// scale, or, at image scale 1, density ratio / screen density for a
// URL-like source stretched by its view (unless the source says
// "ignore_dpi_flag=1") whose density ratio is below the screen density.
float CardImageInsetScale(float itemScale, float imageScale, float densityRatio, float screenDensity, bool viewStretch,
                          bool urlLike, const std::string& source);

// Whether a view draws: visible and displayed.
bool CardViewDrawable(const card::View& view);
// A text colour of a view whose opacity is not full takes that opacity as
// its alpha.
uint32_t CardTextWithOpacity(uint32_t argb, uint8_t opacity);
// Whether a view clips its content: its "clip" is "true", or it is a label
// whose text overflow is "clip".
bool CardViewClips(const card::View& view);
// Gradient codes of shapes: 0 solid colour.
enum CardItemColourCode : int32_t {
  kCardItemSolid = 0,
  kCardItemToBottom = 1,
  kCardItemToTop = 2,
  kCardItemToLeft = 3,
  kCardItemToRight = 4,
};

// The draw-item code of a view's gradient direction ("to left" 1, "to
// right" 2, "to bottom" 3, "to top" 4 as views store it); solid for 0 or
// an unknown one.
int32_t CardItemColourCode(int32_t viewDirection);

// A view's corner radii in the node order (bottom-left, bottom-right,
// top-right, top-left).
void CardNodeRadii(const card::View& view, float out[4]);

// ARGB with an extra alpha factor as the node colours take it (0..1).
void CardArgbToRgba(uint32_t argb, float alpha, float out[4]);

// Whether a view takes a background (vector and line views use their
// colours otherwise).
bool CardViewHasBackground(const card::View& view);

// How a vector view is tinted: by its fill colour when it names one with
// some alpha (`tint`, RGBA 0..1 at `alpha`), else by its gradient (its
// direction as the view stores it and both colours, ARGB).
struct CardSvgTint {
  bool fill = false;
  float tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool gradient = false;
  int32_t direction = 0;
  uint32_t colours[2] = {0, 0};
};
CardSvgTint CardSvgTintOf(const card::View& view, float alpha);

// Whether `view` is a sub element: its "is_sub" begins with Y or y, or
// its parent is one (`parentSub`).
bool CardViewIsSub(const card::View& view, bool parentSub);

// The animations `view` shows with (ParseCardViewAnimations); null when
// it has none.
std::shared_ptr<const CardViewAnimations> CardViewAnimationsOf(const card::View& view);

// The decoration lines (line-through, overline or underline; none for any
// other code) under, over or through glyphs [first, first + count) of a
// laid-out text whose top-left is at (x, y): for every line holding some of
// them one rectangle (x, y, width, height `thickness`) from the first to
// the last of them in it, a line held whole as wide as the line. Its top
// lies the heights of the lines above it down from y, then the line's
// height further for an underline, half of it for a line-through.
void CardDecorationRects(const glyph::TextLayoutSpan& text, int32_t decoration, size_t first, size_t count, float x,
                         float y, float thickness, std::vector<std::array<float, 4>>& out);

// The paint of a line view: its background colour (or gradient, `code` a
// CardItemColourCode) at `alpha`; false when it would draw nothing (no
// gradient and a transparent colour).
bool CardLinePaint(const card::View& view, float alpha, float start[4], float end[4], int32_t& code);
// A line view's points (pixels from the card's top-left) as a line node
// takes them: the x negated about the node's origin.
std::vector<std::pair<int32_t, int32_t>> CardLineNodePoints(const card::View& view);

// The walk both card builders make over a laid-out view tree: the render
// node builder and the draw item builder visit the same views in the same
// order and differ only in what they make of each part.
//
// Walks `view` and its subtree into `out` of builder `B`: no deeper than
// the view depth limit; a view that shows with animations has its output
// between an opening and a closing animation group (one after the other
// when it is not displayed); each view's sub-element and scale-fade flags
// hold for its subtree. A displayed view makes its background (which may
// open a clip over its content) and border, then its own content by its
// type: several image sources are its frames, one output each; a group's
// children and its content container (when that is not one of them) go
// one level deeper into what the builder's groupOutput gives.
//
// `B` keeps the flags subElement_ and scaleFade_ and makes, into its `Out`:
//   animationGroup(view, opens, animations, out)
//   background(view, alpha, out) -> whether a clip opened; border(view, alpha, out)
//   text(view, out), richText(view, out), external(view, out)
//   svg(view, alpha, out), line(view, alpha, out)
//   imageFrame(view, source, out, frameIndex, frameCount)
//   groupOutput(view, out) -> Out&, closeClip(out)
template <typename B, typename Out>
class CardViewWalk {
 public:
  static void visit(B& b, const card::View& view, float alpha, int32_t depth, Out& out) {
    if (depth > card::kMaxViewDepth) return;
    const std::shared_ptr<const CardViewAnimations> animations = CardViewAnimationsOf(view);
    const bool outer = b.subElement_;
    const bool outerFade = b.scaleFade_;
    b.subElement_ = CardViewIsSub(view, outer);
    // A view on its owner's scale fade takes its whole subtree onto it.
    b.scaleFade_ = outerFade || CardViewTakesScaleFade(view.records().getAnimationDefinitions());
    if (animations) b.animationGroup(view, true, animations, out);
    if (view.getDisplay() != card::kDisplayNone) visitShown(b, view, alpha, depth, out);
    if (animations) b.animationGroup(view, false, nullptr, out);
    b.subElement_ = outer;
    b.scaleFade_ = outerFade;
  }

 private:
  static constexpr float kOpacityMax = 255.0f;

  static void visitShown(B& b, const card::View& view, float alpha, int32_t depth, Out& out) {
    const float a = alpha * static_cast<float>(view.look().getOpacity()) / kOpacityMax;
    const bool clips = CardViewHasBackground(view) && b.background(view, a, out);
    b.border(view, a, out);
    switch (view.getType()) {
      case card::kViewLabel:
        b.text(view, out);
        break;
      case card::kViewSvg:
        b.svg(view, a, out);
        break;
      case card::kViewRichText:
        b.richText(view, out);
        break;
      case card::kViewLine:
        b.line(view, a, out);
        break;
      case card::kViewExternal:
        b.external(view, out);
        break;
      case card::kViewImage:
      case card::kViewProcess:
        images(b, static_cast<const card::Image&>(view), out);
        break;
      case card::kViewGroup:
        children(b, static_cast<const card::ViewGroup&>(view), a, depth, b.groupOutput(view, out));
        break;
      default:
        break;
    }
    if (clips) b.closeClip(out);
  }

  static void images(B& b, const card::Image& img, Out& out) {
    const std::vector<std::string>& frames = img.getFrameSources();
    if (frames.size() < 2) {
      if (!img.getSource().empty()) b.imageFrame(img, img.getSource(), out, 0, 1);
      return;
    }
    const int32_t count = static_cast<int32_t>(frames.size());
    for (int32_t i = 0; i < count; ++i) b.imageFrame(img, frames[static_cast<size_t>(i)], out, i, count);
  }

  static void children(B& b, const card::ViewGroup& group, float alpha, int32_t depth, Out& into) {
    for (const auto& entry : group.getChildren()) visit(b, *entry.second, alpha, depth + 1, into);
    if (const card::ViewGroup* container = group.getContentContainer()) {
      bool child = false;
      for (const auto& entry : group.getChildren()) child = child || entry.second.get() == container;
      if (!child) visit(b, *container, alpha, depth + 1, into);
    }
  }
};

}  // namespace veld
