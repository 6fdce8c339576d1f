/*
 * Turns a laid-out view tree into a flat run of render nodes appended to one output marker.
 * build() resets the per-run state and enters the CardViewWalk template, which calls back into the
 * builder for a view's background, then its border, then its content. Nodes pass through add(),
 * which stamps them with the clip, sub-element, scale-fade and state values in force at that
 * moment, so the order of calls matters. Closing clip shapes are the exception: background() parks
 * them and closeClip() appends them. The free functions hold the colour, gradient, radius and
 * decoration arithmetic and keep no state.
 */
#include "map_modules/components/card_component/card_node_builder.h"

#include <math.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_component/card_layout_scale.h"
#include "map_modules/components/card_content/card_image_source.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_placeholder_marker.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/card_content/map_text_marker.h"

namespace veld {

namespace {

constexpr float kByteMax = 255.0f;
constexpr uint32_t kAlphaShift = 24;
constexpr uint32_t kRedShift = 16;
constexpr uint32_t kGreenShift = 8;
constexpr uint32_t kByteMask = 0xFFu;
constexpr uint32_t kRgbMask = 0x00FFFFFFu;
constexpr char kClipAttribute[] = "clip";
constexpr char kClipTrue[] = "true";
constexpr char kIgnoreDpi[] = "ignore_dpi_flag=1";
constexpr char kUrlScheme[] = "://";
constexpr double kInsetEpsilon = 1e-8;
// Gradient directions as views store them.
constexpr int32_t kViewToLeft = 1;
constexpr int32_t kViewToRight = 2;
constexpr int32_t kViewToBottom = 3;
constexpr int32_t kViewToTop = 4;

// The shift on an unsigned value leaves just the top byte, so the result is already 0 to 255:
// 0x80FF0000 gives 0x80.
uint32_t AlphaOf(uint32_t argb) { return argb >> kAlphaShift; }

void Radii(const card::View& view, MapShapeMarker& shape) {
  float r[4];
  CardNodeRadii(view, r);
  shape.setCornerRadii(r[0], r[1], r[2], r[3]);
}

bool Drawable(const card::View& view) { return CardViewDrawable(view); }

uint32_t WithOpacity(uint32_t argb, uint8_t opacity) { return CardTextWithOpacity(argb, opacity); }

}  // namespace

// Nodes are still made for an invisible view, with their visible flag off. The walk does not build
// content for kDisplayNone views, so inside the builder the answer comes down to isVisible().
bool CardViewDrawable(const card::View& view) {
  return view.look().isVisible() && view.getDisplay() != card::kDisplayNone;
}

uint32_t CardTextWithOpacity(uint32_t argb, uint8_t opacity) {
  if (opacity == card::kOpaque) return argb;
  // The opacity replaces the colour's own alpha and is not multiplied with it: 0x80112233 at
  // opacity 64 becomes 0x40112233. At kOpaque the colour keeps the alpha it came with.
  return (argb & kRgbMask) | (static_cast<uint32_t>(opacity) << kAlphaShift);
}

bool CardViewClips(const card::View& view) {
  // The type test has to come before the cast, since only a label view may be read as card::Label.
  return view.records().getAttribute(kClipAttribute) == kClipTrue ||
         (view.getType() == card::kViewLabel &&
          static_cast<const card::Label&>(view).getTextOverflow() == card::kTextOverflowClip);
}

// Views and shapes number the directions differently, so a stored direction must pass through here
// before a shape or line node takes it: 1 becomes 3, 2 becomes 4, 3 becomes 1 and 4 becomes 2.
int32_t CardItemColourCode(int32_t viewDirection) {
  switch (viewDirection) {
    case kViewToLeft:
      return kCardItemToLeft;
    case kViewToRight:
      return kCardItemToRight;
    case kViewToBottom:
      return kCardItemToBottom;
    case kViewToTop:
      return kCardItemToTop;
    default:
      return kCardItemSolid;
  }
}

void CardNodeRadii(const card::View& view, float out[4]) {
  // The view's array is read through its corner constants, so the node order written here does not
  // depend on how the view lays its radii out.
  const float* r = view.look().getBorderRadii();
  out[0] = r[card::kCornerBottomLeft];
  out[1] = r[card::kCornerBottomRight];
  out[2] = r[card::kCornerTopRight];
  out[3] = r[card::kCornerTopLeft];
}

// Writes red, green, blue, alpha. The factor touches the alpha alone, so the colour channels are
// not premultiplied: 0x80FF0000 at 0.5 gives 1, 0, 0 and about 0.251.
void CardArgbToRgba(uint32_t argb, float alpha, float out[4]) {
  out[0] = static_cast<float>((argb >> kRedShift) & kByteMask) / kByteMax;
  out[1] = static_cast<float>((argb >> kGreenShift) & kByteMask) / kByteMax;
  out[2] = static_cast<float>(argb & kByteMask) / kByteMax;
  float a = static_cast<float>(AlphaOf(argb) & kByteMask) / kByteMax * alpha;
  // Keeps the alpha within 0..1 even when the caller's factor lies outside that range.
  out[3] = a > 1.0f ? 1.0f : (a < 0.0f ? 0.0f : a);
}

// When this is false the walk skips background() altogether, so such a view gets no background
// shape and opens no clip. Its border is still built.
bool CardViewHasBackground(const card::View& view) {
  return view.getType() != card::kViewSvg && view.getType() != card::kViewLine;
}

CardSvgTint CardSvgTintOf(const card::View& view, float alpha) {
  CardSvgTint out;
  const card::ViewColors& colors = view.colors();
  // A fill colour counts only when its text is set and its alpha is not zero, so a fully
  // transparent fill falls through to the gradient. With neither, both flags stay false and the
  // image keeps its own colours.
  if (!colors.getFillColorText().empty() && AlphaOf(colors.getFillColor()) != 0) {
    out.fill = true;
    CardArgbToRgba(colors.getFillColor(), alpha, out.tint);
  } else if (colors.getGradientDirection() != 0) {
    out.gradient = true;
    out.direction = colors.getGradientDirection();
    out.colours[0] = colors.getGradientStartColor();
    out.colours[1] = colors.getGradientEndColor();
  }
  return out;
}

// Fills start, end and code on both paths, so a caller may read them whatever the result. A
// gradient reports true without a look at its alphas.
bool CardLinePaint(const card::View& view, float alpha, float start[4], float end[4], int32_t& code) {
  const card::ViewColors& colors = view.colors();
  code = CardItemColourCode(colors.getGradientDirection());
  if (code != kCardItemSolid) {
    CardArgbToRgba(colors.getGradientStartColor(), alpha, start);
    CardArgbToRgba(colors.getGradientEndColor(), alpha, end);
    return true;
  }
  CardArgbToRgba(colors.getBackgroundColor(), alpha, start);
  for (int i = 0; i < 4; ++i) end[i] = start[i];
  // The alpha tested here already includes the view's opacity, so an opaque colour on a fully
  // faded view also counts as nothing to draw.
  return start[3] > 0.0f;
}

std::vector<std::pair<int32_t, int32_t>> CardLineNodePoints(const card::View& view) {
  std::vector<std::pair<int32_t, int32_t>> out;
  if (view.getType() != card::kViewLine) return out;
  // Only x changes sign: a path point (10, 5) becomes (-10, 5).
  for (const auto& p : static_cast<const card::Line&>(view).getPath()) out.emplace_back(-p.first, p.second);
  return out;
}

// Glyph indices run over the whole text, and each line covers [start, start + count). Rectangles
// are appended to what out already holds. With y at 100 and line heights 20 and 24, an underline
// of the second line has its top at 100 + 20 + 24 = 144, and a line-through at 100 + 20 + 12 =
// 132.
void CardDecorationRects(const glyph::TextLayoutSpan& text, int32_t decoration, size_t first, size_t count, float x,
                         float y, float thickness, std::vector<std::array<float, 4>>& out) {
  if (decoration != card::kTextDecorationLineThrough && decoration != card::kTextDecorationOverline &&
      decoration != card::kTextDecorationUnderline) {
    return;
  }
  // Capping the range at the glyph count keeps the glyph lookups below inside the array when the
  // asked range runs past the text.
  const size_t end = std::min(text.glyphs.size(), first + count);
  float above = 0.0f;  // heights of the earlier lines
  for (const glyph::TextLayoutLine& line : text.lines) {
    // Intersects the line with the asked range. A line of 8 glyphs starting at 10, asked for 3
    // glyphs from 12, gives from = 12 and to = 15; a line outside the range gives from >= to and
    // no rectangle.
    const size_t from = std::max<size_t>(line.start, first);
    const size_t to = std::min<size_t>(static_cast<size_t>(line.start) + line.count, end);
    if (from < to) {
      // An overline keeps this top; the other two decorations move down from it.
      float top = y + above;
      if (decoration == card::kTextDecorationUnderline) top += line.h;
      if (decoration == card::kTextDecorationLineThrough) top += line.h * 0.5f;
      float left = line.x;
      float width = line.w;
      if (from != line.start || to != static_cast<size_t>(line.start) + line.count) {
        // Part of the line: from the first glyph's origin to the last one's
        // advance.
        const glyph::TextLayoutGlyph& a = text.glyphs[from];
        const glyph::TextLayoutGlyph& b = text.glyphs[to - 1];
        left = a.x;
        // The last glyph's advance is added because its x marks only its origin: origins 10 and 40
        // with an advance of 8 give a width of 38. A single glyph gives just its advance.
        width = fabsf(b.x - a.x) + b.advance;
      }
      out.push_back({x + left, top, width, thickness});
    }
    // Added for skipped lines too, otherwise the decorations of later lines would sit too high.
    above += line.h;
  }
}

// The tests run in order of precedence, and an item scale in (0, 1] settles the result before the
// others are reached. Item scale 0.5 with image scale 1 gives 2; density ratio 2 on a screen
// density of 3 gives about 0.67 when the last case applies.
float CardImageInsetScale(float itemScale, float imageScale, float densityRatio, float screenDensity, bool viewStretch,
                          bool urlLike, const std::string& source) {
  // A zero or negative image scale counts as 1, which also keeps it out of the divisions below.
  const float i = imageScale > 0.0f ? imageScale : 1.0f;
  if (itemScale > 0.0f && itemScale <= 1.0f) return 1.0f / (i * itemScale);
  // Compared with a tolerance so that an image scale that differs from 1 only by rounding still
  // reaches the density case.
  if (fabs(1.0 - static_cast<double>(i)) > kInsetEpsilon) return 1.0f / i;
  if (viewStretch && urlLike && densityRatio < screenDensity && screenDensity > 0.0f &&
      source.find(kIgnoreDpi) == std::string::npos) {
    return densityRatio / screenDensity;
  }
  return 1.0f;
}

// Can be called again on the same builder, because counters, clip state and origin start afresh.
// The nodes already in out are left alone and not counted. The sub-element and scale-fade flags
// need no reset, since the walk restores them when it leaves a view.
int32_t CardNodeBuilder::build(const card::View& root, MapMarkerBase& out, int32_t layoutIndex) {
  count_ = 0;
  layoutIndex_ = layoutIndex;
  openClips_ = 0;
  parked_.clear();
  // x() and y() subtract this origin: with the root at 30, a view at absolute 50 lands at 20.
  originX_ = root.getAbsoluteLeft();
  originY_ = root.getAbsoluteTop();
  visit(root, 1.0f, 0, out);
  // Closing shapes never appended go with the builder.
  parked_.clear();
  return count_;
}

void CardNodeBuilder::add(std::unique_ptr<MapMarkerBase> node, MapMarkerBase& out) {
  // Read at the moment of adding. A clip's opening shape is added before openClips_ goes up, so it
  // is marked as clipped only when an outer clip is already open.
  node->setClipped(openClips_ > 0);
  node->setSubElement(subElement_);
  node->setScaleFade(scaleFade_);
  node->setStateIndex(layoutIndex_);
  // Ownership moves to out here; a caller that still needs the node must have taken its raw
  // pointer beforehand.
  out.addChild(std::move(node));
  ++count_;
}

// The result tells the walk whether to call closeClip() after the content, so true must be
// returned exactly when openClips_ was raised.
bool CardNodeBuilder::background(const card::View& view, float alpha, MapMarkerBase& out) {
  // A background image is the view's whole background.
  if (!view.look().getDrawnBackgroundImageUrl().empty()) {
    imageNode(view, view.look().getDrawnBackgroundImageUrl(), out, true);
    // No clip has been opened on this path, so the walk must not close one.
    return false;
  }
  const bool clips = CardViewClips(view);
  const uint32_t colour = view.colors().getBackgroundColor();
  const int32_t gradient = CardItemColourCode(view.colors().getGradientDirection());
  const float w = view.getLayoutWidth();
  const float h = view.getLayoutHeight();
  // A transparent view still needs a shape when it clips, because that shape writes the clip
  // region.
  if (view.look().getBlur() == 0 && (AlphaOf(colour) != 0 || clips || gradient != kCardItemSolid) && w > 0.0f &&
      h > 0.0f) {
    auto shape = std::make_unique<MapShapeMarker>();
    shape->setRect(x(view), y(view), w, h);
    Radii(view, *shape);
    float rgba[4];
    if (gradient != kCardItemSolid) {
      float end[4];
      CardArgbToRgba(view.colors().getGradientStartColor(), alpha, rgba);
      CardArgbToRgba(view.colors().getGradientEndColor(), alpha, end);
      shape->setColor(rgba);
      shape->setGradient(rgba, end, static_cast<uint32_t>(gradient));
    } else {
      CardArgbToRgba(colour, alpha, rgba);
      shape->setColor(rgba);
    }
    shape->setId(view.getId());
    shape->setVisible(Drawable(view));
    if (clips) shape->setClipRole(kCardClipWrite);
    add(std::move(shape), out);
  }
  if (!clips) return false;
  // The closing shape repeats the opening shape's rectangle and radii, so that it covers the same
  // area, and is fully transparent.
  auto closing = std::make_unique<MapShapeMarker>();
  closing->setRect(x(view), y(view), w, h);
  Radii(view, *closing);
  const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  closing->setColor(clear);
  closing->setClipRole(kCardClipErase);
  closing->setId(view.getId());
  closing->setVisible(true);
  // closeClip() appends parked shapes without going through add(), so the values add() would stamp
  // are set here, while this view's flags are in force.
  closing->setStateIndex(layoutIndex_);
  closing->setSubElement(subElement_);
  closing->setScaleFade(scaleFade_);
  parked_.push_back(std::move(closing));
  ++openClips_;
  return true;
}

// Runs after background(), so the border of a view that opened a clip is itself marked as clipped.
void CardNodeBuilder::border(const card::View& view, float alpha, MapMarkerBase& out) {
  const uint32_t colour = view.colors().getBorderColor();
  // Written as a negated comparison so that a NaN width is rejected along with zero and negative
  // ones.
  if (!(view.getBorderWidth() > 0.0f) || AlphaOf(colour) == 0) return;
  auto shape = std::make_unique<MapShapeMarker>();
  shape->setRect(x(view), y(view), view.getLayoutWidth(), view.getLayoutHeight());
  Radii(view, *shape);
  float rgba[4];
  CardArgbToRgba(colour, alpha, rgba);
  shape->setColor(rgba);
  shape->setFilled(false);
  shape->setStrokeWidth(view.getBorderWidth());
  shape->setId(view.getId());
  shape->setVisible(Drawable(view));
  add(std::move(shape), out);
}

// The walk calls this for label views only, which the cast relies on. It takes no alpha: the
// colours use the view's own opacity through WithOpacity().
void CardNodeBuilder::text(const card::View& view, MapMarkerBase& out) {
  const auto& label = static_cast<const card::Label&>(view);
  const glyph::TextLayoutSpan& span = label.getSpan();
  if (label.getText().empty() || !(span.w > 0.0f) || span.glyphs.empty()) return;
  // The position comes from the content view when there is one, while the size below stays that of
  // the view itself.
  const card::View& at = view.getContentView() != nullptr ? *view.getContentView() : view;
  auto node = std::make_unique<MapTextMarker>();
  node->setRect(x(at), y(at), view.getLayoutWidth(), view.getLayoutHeight());
  node->setLayout(span);
  node->setId(view.getId());
  node->setFontSize(view.getFontSize());
  const uint8_t opacity = view.look().getOpacity();
  node->setTextColor(WithOpacity(label.getTextColor(), opacity));
  node->setOutlineColor(WithOpacity(label.getStrokeColor(), opacity));
  node->setOutlineWidth(label.getStrokeWidth());
  node->attachText(&label, static_cast<uint32_t>(glyphEngineId_));
  node->setVisible(Drawable(view));
  add(std::move(node), out);

  // Called after the text node is added, so the decoration shapes follow the text in the output.
  decorations(label.getTextDecoration(), span, 0, span.glyphs.size(), view, at,
              WithOpacity(label.getTextColor(), opacity), out);
}

void CardNodeBuilder::decorations(int32_t decoration, const glyph::TextLayoutSpan& text, size_t first, size_t count,
                                  const card::View& view, const card::View& at, uint32_t argb, MapMarkerBase& out) {
  std::vector<std::array<float, 4>> rects;
  // The text's position goes in here, so the rectangles come back in card pixels and are used as
  // they are.
  CardDecorationRects(text, decoration, first, count, x(at), y(at), density_, rects);
  if (rects.empty()) return;
  float rgba[4];
  // The factor is 1 because argb already carries the view's opacity.
  CardArgbToRgba(argb, 1.0f, rgba);
  for (const std::array<float, 4>& r : rects) {
    auto shape = std::make_unique<MapShapeMarker>();
    shape->setRect(r[0], r[1], r[2], r[3]);
    shape->setColor(rgba);
    shape->setId(view.getId());
    shape->setVisible(Drawable(view));
    add(std::move(shape), out);
  }
}

MapMarkerBase* CardNodeBuilder::imageNode(const card::View& view, const std::string& source, MapMarkerBase& out,
                                          bool background, int32_t frameIndex, int32_t frameCount) {
  const float w = view.getLayoutWidth();
  const float h = view.getLayoutHeight();
  if (!(w > 0.0f) || !(h > 0.0f)) return nullptr;
  // The "#ninepatch" marker and what follows it are no part of the source.
  bool ninePatch = false;
  const std::string cut = CardStripNinePatch(source, &ninePatch);
  // A source that held nothing but the marker yields no node.
  if (cut.empty()) return nullptr;
  auto node = std::make_unique<MapImageMarker>();
  node->setRect(x(view), y(view), w, h);
  node->setImageSource(cut, std::string(), false, 0, nullptr, kCardKeySizeNone);
  // The scale the image's nine-patch insets are given at (a single card:
  // item, image and density ratio 1).
  const bool viewStretch = !view.look().getBackgroundStretch().values.empty();
  const bool urlLike = cut.find(kUrlScheme) != std::string::npos;
  // The uncut source is passed, so the ignore-dpi flag is found even when it stands after the
  // nine-patch marker.
  const float inset = CardImageInsetScale(1.0f, 1.0f, 1.0f, CardScreenDensity(), viewStretch, urlLike, source);
  if (inset > 0.0f) node->setInverseDensity(1.0f / inset);
  node->setBackgroundImage(background);
  node->setTextureNinePatch(ninePatch);
  node->setFrame(frameIndex, frameCount);
  node->setId(view.getId());
  node->setVisible(Drawable(view));
  // Taken before the move empties node. The pointer is non-owning and lets svg() go on configuring
  // the image once out owns it.
  MapMarkerBase* made = node.get();
  add(std::move(node), out);
  return made;
}

void CardNodeBuilder::svg(const card::View& view, float alpha, MapMarkerBase& out) {
  // The downcast holds because imageNode() makes nothing but MapImageMarker nodes. The tint is set
  // after the node has joined the output.
  auto* image = static_cast<MapImageMarker*>(imageNode(view, static_cast<const card::Svg&>(view).getSource(), out));
  if (image == nullptr) return;
  const CardSvgTint tint = CardSvgTintOf(view, alpha);
  if (tint.fill) {
    image->setColor(tint.tint);
    image->setTint(true, view.look().getBlendMode());
  } else if (tint.gradient) {
    // The direction goes over as the view stores it, not translated by CardItemColourCode() as it
    // is for shapes and lines.
    image->setGradientTriple(tint.direction, tint.colours[0], tint.colours[1]);
  }
}

// Makes one text node per laid-out span, each over the whole view's rectangle, with the span's own
// font size and colours and the view's opacity. Spans without a layout or glyphs are skipped
// together with their decorations.
void CardNodeBuilder::richText(const card::View& view, MapMarkerBase& out) {
  const auto& rich = static_cast<const card::RichText&>(view);
  const card::View& at = view.getContentView() != nullptr ? *view.getContentView() : view;
  const uint8_t opacity = view.look().getOpacity();
  for (size_t i = 0; i < rich.getSpans().size(); ++i) {
    const glyph::TextLayoutSpan* layout = rich.getSpanLayout(static_cast<int32_t>(i));
    if (layout == nullptr || layout->glyphs.empty()) continue;
    const card::Label& span = *rich.getSpans()[i];
    auto node = std::make_unique<MapTextMarker>();
    node->setRect(x(at), y(at), view.getLayoutWidth(), view.getLayoutHeight());
    node->setLayout(*layout);
    node->setId(view.getId());
    node->setFontSize(span.getFontSize());
    node->setTextColor(WithOpacity(span.getTextColor(), opacity));
    node->setOutlineColor(WithOpacity(span.getStrokeColor(), opacity));
    node->setOutlineWidth(span.getStrokeWidth());
    node->attachText(&span, static_cast<uint32_t>(glyphEngineId_));
    node->setVisible(Drawable(view));
    add(std::move(node), out);
    // The span's decoration covers its glyphs of the whole text's lines.
    const std::vector<glyph::TextLayoutSegmentResult>& placed = rich.getSpanLayouts();
    if (i < placed.size() && placed[i].firstGlyph >= 0) {
      // The whole text's layout is passed, not the span's, because firstGlyph counts within it:
      // firstGlyph 12 with glyphCount 3 decorates glyphs 12 to 14.
      decorations(span.getTextDecoration(), rich.getSpan(), static_cast<size_t>(placed[i].firstGlyph),
                  static_cast<size_t>(placed[i].glyphCount), view, at, WithOpacity(span.getTextColor(), opacity), out);
    }
  }
}

void CardNodeBuilder::line(const card::View& view, float alpha, MapMarkerBase& out) {
  float start[4];
  float end[4];
  int32_t code = kCardItemSolid;
  const std::vector<std::pair<int32_t, int32_t>> points = CardLineNodePoints(view);
  // The points are tested first, so the paint is worked out only for a path that has some. start
  // and end are uninitialised until CardLinePaint() fills them.
  if (points.empty() || !CardLinePaint(view, alpha, start, end, code)) return;
  const auto& path = static_cast<const card::Line&>(view);
  auto node = std::make_unique<MapLineMarker>();
  node->setPoints(points);
  // Negated in x like the points, so that the start point shares their coordinates.
  const int32_t first[2] = {-path.getStartOffset().first, path.getStartOffset().second};
  node->setStartPoint(path.getStartFlag(), first);
  // The view's width is the line's.
  node->setLineWidth(view.getLayoutWidth());
  if (code != kCardItemSolid) {
    node->setGradient(start, end, static_cast<uint32_t>(code));
  } else {
    node->setColor(start);
  }
  node->setId(view.getId());
  node->setVisible(Drawable(view));
  add(std::move(node), out);
}

// Unlike an image, the place gets its node even when the view's width or height is zero.
void CardNodeBuilder::external(const card::View& view, MapMarkerBase& out) {
  auto node = std::make_unique<MapPlaceholderMarker>();
  node->setRect(x(view), y(view), view.getLayoutWidth(), view.getLayoutHeight());
  node->setData(static_cast<const card::External&>(view).getSource(), 0, 0, placeFactory_);
  node->setId(view.getId());
  node->setVisible(Drawable(view));
  add(std::move(node), out);
}

bool CardViewIsSub(const card::View& view, bool parentSub) {
  // Once a parent is a sub element its whole subtree is, whatever the children's own attribute
  // says.
  if (parentSub) return true;
  const std::string& flag = view.records().getAttribute("is_sub");
  return !flag.empty() && (flag[0] == 'Y' || flag[0] == 'y');
}

std::shared_ptr<const CardViewAnimations> CardViewAnimationsOf(const card::View& view) {
  const card::ViewRecords& records = view.records();
  return ParseCardViewAnimations(records.getShowAnimations(), records.getClickAnimations(),
                                 records.getAnimationDefinitions());
}

// Entry for the root view only; the walk recurses through its own visit() for the children.
void CardNodeBuilder::visit(const card::View& view, float alpha, int32_t depth, MapMarkerBase& out) {
  CardViewWalk<CardNodeBuilder, MapMarkerBase>::visit(*this, view, alpha, depth, out);
}

// The opening marker carries the animations and the closing one a null pointer. Both are ordinary
// nodes, so they count towards the total build() returns.
void CardNodeBuilder::animationGroup(const card::View& view, bool begin,
                                     std::shared_ptr<const CardViewAnimations> animations, MapMarkerBase& out) {
  auto node = std::make_unique<MapMarkerAnimGroup>(begin, std::move(animations));
  node->setId(view.getId());
  add(std::move(node), out);
}

// Pairs with a background() call that returned true; without one, openClips_ would drop below its
// true depth.
void CardNodeBuilder::closeClip(MapMarkerBase& out) {
  --openClips_;
  while (!parked_.empty()) {
    std::unique_ptr<MapMarkerBase> node = std::move(parked_.front());
    parked_.pop_front();
    // Closing shapes are marked unclipped regardless of the clips still open, which is one reason
    // they bypass add(). The count is raised by hand for the same reason.
    node->setClipped(false);
    out.addChild(std::move(node));
    ++count_;
  }
}

}  // namespace veld
