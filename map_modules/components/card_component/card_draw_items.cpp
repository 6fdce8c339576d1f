/*
 * Turns a laid-out view tree into a tree of draw items, and draw items into marker nodes, so that
 * the items can also be searched and hit-tested without the nodes. buildDrawItems resets the walk
 * state and hands this context to CardViewWalk; the emitting methods append items to the parent
 * they are given. buildNodesFromItems then flattens groups into one ordered list of nodes. The
 * open clip count and the queue of parked closing shapes tie background and closeClip together.
 * Flip settings must be in place before nodes are built or re-anchored.
 */
#include "map_modules/components/card_component/card_draw_items.h"

#include <memory>
#include <utility>

#include "map_modules/components/card/card_view.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_component/card_layout_scale.h"
#include "map_modules/components/card_component/card_node_builder.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/card_image_source.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_content/map_placeholder_marker.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/card_content/map_text_marker.h"

namespace veld {

namespace {

constexpr uint32_t kItemAlphaShift = 24;
constexpr char kItemUrlScheme[] = "://";
constexpr char kIconName[] = "icon";
constexpr float kHalf = 0.5f;
constexpr int32_t kWeightBold = 700;

uint32_t ItemAlpha(uint32_t argb) { return argb >> kItemAlphaShift; }

std::array<float, 4> Rgba(uint32_t argb, float alpha) {
  std::array<float, 4> out{};
  CardArgbToRgba(argb, alpha, out.data());
  return out;
}

}  // namespace

// Only a weight of exactly 700 counts as bold; 600 and 800 do not.
bool CardItemIsBold(int32_t fontWeight) { return fontWeight == kWeightBold; }

// Needs originX_ from buildDrawItems: with the root's absolute left at 100, a view at 130 is at
// 30.
float MapMarkerBuildCtx::x(const card::View& view) const { return view.getAbsoluteLeft() - originX_; }

float MapMarkerBuildCtx::y(const card::View& view) const { return view.getAbsoluteTop() - originY_; }

std::shared_ptr<MapCardDrawItem> MapMarkerBuildCtx::item(const card::View& view, int32_t kind) const {
  auto out = std::make_shared<MapCardDrawItem>();
  out->name = view.getId();
  out->kind = kind;
  out->drawable = CardViewDrawable(view);
  // The clip state is captured when the item is made, so an item must be created after the clips
  // around it are opened and before they are closed.
  out->inClip = openClips_ > 0;
  out->subElement = subElement_;
  out->scaleFade = scaleFade_;
  return out;
}

// The name and drawable flag come from `view`, but the position from `at`, which lets text sit at
// its content view and still answer to its own view's id.
std::shared_ptr<MapCardDrawItem> MapMarkerBuildCtx::itemAt(const card::View& view, int32_t kind, const card::View& at,
                                                           float w, float h) const {
  auto out = item(view, kind);
  out->rect[0] = x(at);
  out->rect[1] = y(at);
  out->rect[2] = w;
  out->rect[3] = h;
  return out;
}

// Counts what it appends. Code that pushes to `children` directly has to decide for itself whether
// count_ goes up.
void MapMarkerBuildCtx::append(std::shared_ptr<MapCardDrawItem> entry, MapCardDrawItem& parent) {
  parent.children.push_back(std::move(entry));
  ++count_;
}

int32_t MapMarkerBuildCtx::buildDrawItems(const card::View& root, MapCardDrawItem& parent) {
  count_ = 0;
  openClips_ = 0;
  parked_.clear();
  // Must be set before the walk, because x() and y() subtract this origin from each position.
  originX_ = root.getAbsoluteLeft();
  originY_ = root.getAbsoluteTop();
  parent.kind = kCardItemGroup;
  parent.name = root.getId();
  parent.rect[0] = 0.0f;
  parent.rect[1] = 0.0f;
  parent.rect[2] = root.getLayoutWidth();
  parent.rect[3] = root.getLayoutHeight();
  visit(root, 1.0f, 0, parent);
  // Closing shapes never appended go with the walk.
  parked_.clear();
  return count_;
}

// Returns true when it has opened a clip. The closing shape is then parked, and closeClip has to
// follow once the view's content has been emitted.
bool MapMarkerBuildCtx::background(const card::View& view, float alpha, MapCardDrawItem& parent) {
  // A background image is the view's whole background: no shape, no clip.
  if (!view.look().getDrawnBackgroundImageUrl().empty()) {
    emitImage(view, view.look().getDrawnBackgroundImageUrl(), true, parent);
    return false;
  }
  const bool clips = CardViewClips(view);
  const card::ViewColors& colors = view.colors();
  const uint32_t colour = colors.getBackgroundColor();
  const int32_t gradient = CardItemColourCode(colors.getGradientDirection());
  const float w = view.getLayoutWidth();
  const float h = view.getLayoutHeight();
  // A fully transparent colour still makes a shape when the view clips, since that shape carries
  // the start of the clip, or when a gradient supplies the colours.
  if (view.look().getBlur() == 0 && (ItemAlpha(colour) != 0 || clips || gradient != kCardItemSolid) && w > 0.0f &&
      h > 0.0f) {
    auto shape = itemAt(view, kCardItemShape, view, w, h);
    CardNodeRadii(view, shape->radii);
    shape->colourCode = gradient;
    if (gradient != kCardItemSolid) {
      // The start colour goes first and the end colour last; nodesOf reads them back with front()
      // and back().
      shape->colours.push_back(Rgba(colors.getGradientStartColor(), alpha));
      shape->colours.push_back(Rgba(colors.getGradientEndColor(), alpha));
    } else {
      shape->colours.push_back(Rgba(colour, alpha));
    }
    if (clips) shape->clipMode = kCardItemOpensClip;
    append(std::move(shape), parent);
  }
  if (!clips) return false;
  auto closing = itemAt(view, kCardItemShape, view, w, h);
  CardNodeRadii(view, closing->radii);
  // The colour is transparent but must be present, because nodesOf skips a shape whose colour list
  // is empty and the clip would then never be erased.
  closing->colours.push_back({0.0f, 0.0f, 0.0f, 0.0f});
  closing->clipMode = kCardItemClosesClip;
  // Overrides what item() took from the view and the open clips: the closing shape has to be
  // drawn, and outside any clip, whatever the view's own state.
  closing->drawable = true;
  closing->inClip = false;
  parked_.push_back(std::move(closing));
  // Raised only after the opening shape was made, so that shape does not count as inside its own
  // clip.
  ++openClips_;
  return true;
}

void MapMarkerBuildCtx::border(const card::View& view, float alpha, MapCardDrawItem& parent) {
  const uint32_t colour = view.colors().getBorderColor();
  // The negated comparison also rejects a NaN width; a border without alpha makes no item.
  if (!(view.getBorderWidth() > 0.0f) || ItemAlpha(colour) == 0) return;
  auto shape = itemAt(view, kCardItemShape, view, view.getLayoutWidth(), view.getLayoutHeight());
  CardNodeRadii(view, shape->radii);
  shape->colours.push_back(Rgba(colour, alpha));
  shape->filled = false;
  shape->lineWidth = view.getBorderWidth();
  append(std::move(shape), parent);
}

void MapMarkerBuildCtx::textItem(const card::View& view, const card::View& at, const card::Label& style,
                                 const glyph::TextLayoutSpan& layout, uint8_t opacity, MapCardDrawItem& parent) {
  auto text = itemAt(view, kCardItemText, at, view.getLayoutWidth(), view.getLayoutHeight());
  text->text = std::make_unique<CardItemText>();
  text->text->layout = layout;
  text->text->fontSize = style.getFontSize();
  text->text->bold = CardItemIsBold(style.getFontWeight());
  text->text->textColor = CardTextWithOpacity(style.getTextColor(), opacity);
  text->text->strokeColor = CardTextWithOpacity(style.getStrokeColor(), opacity);
  text->text->strokeWidth = style.getStrokeWidth();
  // Only the label's address is kept, and nodesOf later passes it to the text node, so the label
  // must outlive the use of these items.
  text->text->label = &style;
  append(std::move(text), parent);
}

void MapMarkerBuildCtx::text(const card::View& view, MapCardDrawItem& parent) {
  const auto& label = static_cast<const card::Label&>(view);
  const glyph::TextLayoutSpan& span = label.getSpan();
  // An empty string, a layout without width or a layout without glyphs gives neither text nor
  // decorations.
  if (label.getText().empty() || !(span.w > 0.0f) || span.glyphs.empty()) return;
  // The content view, if there is one, only moves the text; the width and height still come from
  // the view itself.
  const card::View& at = view.getContentView() != nullptr ? *view.getContentView() : view;
  const uint8_t opacity = view.look().getOpacity();
  textItem(view, at, label, span, opacity, parent);

  // Emitted after the text item so that the decoration follows it in drawing order. The range
  // covers all glyphs, and the colour already includes the view's opacity.
  emitDecorations(label.getTextDecoration(), span, 0, span.glyphs.size(), view, at,
                  CardTextWithOpacity(label.getTextColor(), opacity), parent);
}

void MapMarkerBuildCtx::emitDecorations(int32_t decoration, const glyph::TextLayoutSpan& text, size_t first,
                                        size_t count, const card::View& view, const card::View& at, uint32_t argb,
                                        MapCardDrawItem& parent) {
  std::vector<std::array<float, 4>> rects;
  // The rectangles are computed from the text's card position, so they are used as they are, with
  // item() instead of itemAt().
  CardDecorationRects(text, decoration, first, count, x(at), y(at), density_, rects);
  if (rects.empty()) return;
  // The alpha factor is 1 because `argb` arrives with the opacity applied; another factor here
  // would fade the decoration twice.
  const std::array<float, 4> colour = Rgba(argb, 1.0f);
  for (const std::array<float, 4>& r : rects) {
    auto shape = item(view, kCardItemShape);
    for (int i = 0; i < 4; ++i) shape->rect[i] = r[static_cast<size_t>(i)];
    shape->colours.push_back(colour);
    append(std::move(shape), parent);
  }
}

// Returns the new image item, or null when the frame is empty or no source is left. The parent's
// list owns the item; svg uses the pointer to add its tint after the append.
MapCardDrawItem* MapMarkerBuildCtx::emitImage(const card::View& view, const std::string& source, bool background,
                                              MapCardDrawItem& parent, int32_t frameIndex, int32_t frameCount) {
  const float w = view.getLayoutWidth();
  const float h = view.getLayoutHeight();
  if (!(w > 0.0f) || !(h > 0.0f)) return nullptr;
  bool ninePatch = false;
  const std::string cut = CardStripNinePatch(source, &ninePatch);
  if (cut.empty()) return nullptr;
  auto image = itemAt(view, kCardItemImage, view, w, h);
  image->image = std::make_unique<CardItemImage>();
  image->image->source = cut;
  image->image->background = background;
  image->image->ninePatch = ninePatch;
  image->image->frameIndex = frameIndex;
  image->image->frameCount = frameCount;
  const bool viewStretch = !view.look().getBackgroundStretch().values.empty();
  const bool urlLike = cut.find(kItemUrlScheme) != std::string::npos;
  // Takes the source as given, with its nine-patch marking, while the scheme test looks at the
  // stripped one.
  const float inset = CardImageInsetScale(1.0f, 1.0f, 1.0f, CardScreenDensity(), viewStretch, urlLike, source);
  // A scale of 2 is stored as 0.5. A scale of zero or less leaves the field at its default and
  // avoids the division.
  if (inset > 0.0f) image->image->inverseDensity = 1.0f / inset;
  // Taken before the move empties `image`; the item itself stays at the same address.
  MapCardDrawItem* made = image.get();
  append(std::move(image), parent);
  return made;
}

void MapMarkerBuildCtx::svg(const card::View& view, float alpha, MapCardDrawItem& parent) {
  MapCardDrawItem* image = emitImage(view, static_cast<const card::Svg&>(view).getSource(), false, parent);
  if (image == nullptr) return;
  const CardSvgTint tint = CardSvgTintOf(view, alpha);
  CardItemImage& payload = *image->image;
  // A fill tint wins over a gradient, and only the fill carries the view's blend mode.
  if (tint.fill) {
    payload.tinted = true;
    for (int i = 0; i < 4; ++i) payload.tint[i] = tint.tint[i];
    payload.blendMode = view.look().getBlendMode();
  } else if (tint.gradient) {
    payload.gradient = true;
    payload.gradientDirection = tint.direction;
    payload.gradientColours[0] = tint.colours[0];
    payload.gradientColours[1] = tint.colours[1];
  }
}

// Makes one text item per laid-out span. Style comes from the span, while id, frame and opacity
// come from the rich text view as a whole.
void MapMarkerBuildCtx::richText(const card::View& view, MapCardDrawItem& parent) {
  const auto& rich = static_cast<const card::RichText&>(view);
  const card::View& at = view.getContentView() != nullptr ? *view.getContentView() : view;
  const uint8_t opacity = view.look().getOpacity();
  for (size_t i = 0; i < rich.getSpans().size(); ++i) {
    const glyph::TextLayoutSpan* layout = rich.getSpanLayout(static_cast<int32_t>(i));
    // A span that was not laid out is skipped together with its decorations; the spans after it
    // are still emitted.
    if (layout == nullptr || layout->glyphs.empty()) continue;
    const card::Label& span = *rich.getSpans()[i];
    textItem(view, at, span, *layout, opacity, parent);
    const std::vector<glyph::TextLayoutSegmentResult>& placed = rich.getSpanLayouts();
    // Decorations are measured on the layout of the whole text, so the span's glyph range in it is
    // needed. An index past the placed list or a negative first glyph means there is no such
    // range.
    if (i < placed.size() && placed[i].firstGlyph >= 0) {
      emitDecorations(span.getTextDecoration(), rich.getSpan(), static_cast<size_t>(placed[i].firstGlyph),
                      static_cast<size_t>(placed[i].glyphCount), view, at,
                      CardTextWithOpacity(span.getTextColor(), opacity), parent);
    }
  }
}

void MapMarkerBuildCtx::line(const card::View& view, float alpha, MapCardDrawItem& parent) {
  float start[4];
  float end[4];
  int32_t code = kCardItemSolid;
  std::vector<std::pair<int32_t, int32_t>> points = CardLineNodePoints(view);
  // Without points or a usable paint nothing is emitted, so `start`, `end` and `code` are read
  // only after CardLinePaint has succeeded.
  if (points.empty() || !CardLinePaint(view, alpha, start, end, code)) return;
  const auto& path = static_cast<const card::Line&>(view);
  auto line = item(view, kCardItemLine);
  // A line has no frame: rect[2] carries its stroke width, taken from the view's layout width, and
  // nodesOf passes it to setLineWidth.
  line->rect[2] = view.getLayoutWidth();
  line->colourCode = code;
  line->colours.push_back({start[0], start[1], start[2], start[3]});
  if (code != kCardItemSolid) line->colours.push_back({end[0], end[1], end[2], end[3]});
  line->line = std::make_unique<CardItemLine>();
  line->line->points = std::move(points);
  line->line->hasStart = path.getStartFlag();
  // Only x changes sign: a start offset of (3, 5) is stored as (-3, 5).
  line->line->start[0] = -path.getStartOffset().first;
  line->line->start[1] = path.getStartOffset().second;
  append(std::move(line), parent);
}

void MapMarkerBuildCtx::external(const card::View& view, MapCardDrawItem& parent) {
  auto place = itemAt(view, kCardItemPlace, view, view.getLayoutWidth(), view.getLayoutHeight());
  place->place = std::make_shared<const std::string>(static_cast<const card::External&>(view).getSource());
  append(std::move(place), parent);
}

void MapMarkerBuildCtx::visit(const card::View& view, float alpha, int32_t depth, MapCardDrawItem& parent) {
  // The twin of the node builder's walk.
  CardViewWalk<MapMarkerBuildCtx, MapCardDrawItem>::visit(*this, view, alpha, depth, parent);
}

// Adds a marker to the flat list rather than a parent for other items: `opens` tells a start from
// an end, and the entry itself is never drawn.
void MapMarkerBuildCtx::animationGroup(const card::View& view, bool opens,
                                       std::shared_ptr<const CardViewAnimations> animations, MapCardDrawItem& parent) {
  auto entry = item(view, kCardItemAnimGroup);
  entry->drawable = false;
  entry->opens = opens;
  entry->animations = std::move(animations);
  append(std::move(entry), parent);
}

void MapMarkerBuildCtx::imageFrame(const card::View& view, const std::string& source, MapCardDrawItem& parent,
                                   int32_t frameIndex, int32_t frameCount) {
  emitImage(view, source, false, parent, frameIndex, frameCount);
}

// Pushes directly instead of through append, so groups stay out of count_, just as nodesOf makes
// no node for them. The reference stays valid when the list grows, because the list holds
// pointers.
MapCardDrawItem& MapMarkerBuildCtx::groupOutput(const card::View& view, MapCardDrawItem& parent) {
  auto entry = itemAt(view, kCardItemGroup, view, view.getLayoutWidth(), view.getLayoutHeight());
  MapCardDrawItem& into = *entry;
  parent.children.push_back(std::move(entry));
  return into;
}

// Call once for each background() that returned true, after the view's content, so that the
// closing shape follows everything it clips.
void MapMarkerBuildCtx::closeClip(MapCardDrawItem& parent) {
  --openClips_;
  while (!parked_.empty()) {
    parent.children.push_back(std::move(parked_.front()));
    parked_.pop_front();
    // The push above bypasses append, so the closing shape is counted here.
    ++count_;
  }
}

int32_t MapMarkerBuildCtx::buildNodesFromItems(const MapCardDrawItem& items, MapMarkerBase& parent,
                                               int32_t layoutIndex) {
  count_ = 0;
  layoutIndex_ = layoutIndex;
  // Cleared for each build, since iconCentre_ is written only when an icon is met and would
  // otherwise keep an earlier card's value.
  hasIcon_ = false;
  nodesOf(items, parent);
  return count_;
}

// Each case either sets `node` and breaks to the shared setup below the switch, or continues with
// the next child. An item without the payload its kind needs therefore makes no node and is not
// counted.
void MapMarkerBuildCtx::nodesOf(const MapCardDrawItem& items, MapMarkerBase& parent) {
  for (const auto& child : items.children) {
    const MapCardDrawItem& it = *child;
    std::unique_ptr<MapMarkerBase> node;
    switch (it.kind) {
      case kCardItemGroup:
        // The card's nodes are drawn in one flat order.
        nodesOf(it, parent);
        continue;
      case kCardItemShape: {
        if (it.colours.empty()) continue;
        auto shape = std::make_unique<MapShapeMarker>();
        shape->setRect(it.rect[0], it.rect[1], it.rect[2], it.rect[3]);
        shape->setCornerRadii(it.radii[0], it.radii[1], it.radii[2], it.radii[3]);
        // A gradient needs both a direction code and two colours; with fewer it falls back to the
        // first colour as a solid fill.
        if (it.colourCode != kCardItemSolid && it.colours.size() >= 2) {
          shape->setColor(it.colours.front().data());
          shape->setGradient(it.colours.front().data(), it.colours.back().data(), static_cast<uint32_t>(it.colourCode));
        } else {
          shape->setColor(it.colours.front().data());
        }
        if (!it.filled) {
          shape->setFilled(false);
          shape->setStrokeWidth(it.lineWidth);
        }
        // The two roles work as a pair in drawing order: the opening shape writes the clip, and
        // its parked partner later erases it.
        if (it.clipMode == kCardItemOpensClip) shape->setClipRole(kCardClipWrite);
        if (it.clipMode == kCardItemClosesClip) shape->setClipRole(kCardClipErase);
        node = std::move(shape);
        break;
      }
      case kCardItemImage: {
        if (!it.image) continue;
        auto image = std::make_unique<MapImageMarker>();
        image->setRect(it.rect[0], it.rect[1], it.rect[2], it.rect[3]);
        image->setImageSource(it.image->source, std::string(), false, 0, nullptr, kCardKeySizeNone);
        image->setInverseDensity(it.image->inverseDensity);
        image->setBackgroundImage(it.image->background);
        image->setTextureNinePatch(it.image->ninePatch);
        image->setFrame(it.image->frameIndex, it.image->frameCount);
        if (it.image->tinted) {
          image->setColor(it.image->tint);
          image->setTint(true, it.image->blendMode);
        } else if (it.image->gradient) {
          image->setGradientTriple(it.image->gradientDirection, it.image->gradientColours[0],
                                   it.image->gradientColours[1]);
        }
        if (it.name == kIconName) {
          hasIcon_ = true;
          // A rect is x, y, width, height: {10, 20, 40, 30} has its centre at (30, 35). If several
          // images bear this name, the last one drawn sets the centre.
          iconCentre_[0] = it.rect[0] + it.rect[2] * kHalf;
          iconCentre_[1] = it.rect[1] + it.rect[3] * kHalf;
        }
        node = std::move(image);
        break;
      }
      case kCardItemLine: {
        if (!it.line || it.colours.empty()) continue;
        auto line = std::make_unique<MapLineMarker>();
        line->setPoints(it.line->points);
        line->setStartPoint(it.line->hasStart, it.line->start);
        // Line items keep their stroke width in rect[2], not a frame width.
        line->setLineWidth(it.rect[2]);
        if (it.colourCode != kCardItemSolid && it.colours.size() >= 2) {
          line->setGradient(it.colours.front().data(), it.colours.back().data(), static_cast<uint32_t>(it.colourCode));
        } else {
          line->setColor(it.colours.front().data());
        }
        node = std::move(line);
        break;
      }
      case kCardItemPlace: {
        if (!it.place) continue;
        auto place = std::make_unique<MapPlaceholderMarker>();
        place->setRect(it.rect[0], it.rect[1], it.rect[2], it.rect[3]);
        place->setData(*it.place, 0, 0, placeFactory_);
        node = std::move(place);
        break;
      }
      case kCardItemAnimGroup:
        node = std::make_unique<MapMarkerAnimGroup>(it.opens, it.animations);
        break;
      case kCardItemText: {
        if (!it.text) continue;
        auto text = std::make_unique<MapTextMarker>();
        text->setRect(it.rect[0], it.rect[1], it.rect[2], it.rect[3]);
        text->setLayout(it.text->layout);
        text->setFontSize(it.text->fontSize);
        text->setTextColor(it.text->textColor);
        text->setOutlineColor(it.text->strokeColor);
        text->setOutlineWidth(it.text->strokeWidth);
        text->attachText(it.text->label, static_cast<uint32_t>(glyphEngineId_));
        node = std::move(text);
        break;
      }
      default:
        continue;
    }
    // Common to all kinds; `node` is set here, because cases without a node have already
    // continued. Flags captured during the view walk are copied over, while the state index and
    // flip belong to this build.
    node->setId(it.name);
    node->setVisible(it.drawable);
    node->setClipped(it.inClip);
    node->setSubElement(it.subElement);
    node->setScaleFade(it.scaleFade);
    node->setStateIndex(layoutIndex_);
    applyFlip(*node, it.kind == kCardItemShape);
    parent.addChild(std::move(node));
    ++count_;
  }
}

// Only stores the values. Nodes pick them up in the next buildNodesFromItems or reanchorNodes.
void MapMarkerBuildCtx::setFlip(int32_t direction, float anchorX, float anchorY) {
  flipDirection_ = direction;
  flipAnchor_[0] = anchorX;
  flipAnchor_[1] = anchorY;
}

// Shapes take the plain flip mode and other nodes the referenced one. A horizontal flip uses the
// anchor's x as axis and a vertical flip its y.
void MapMarkerBuildCtx::applyFlip(MapMarkerBase& node, bool shape) const {
  // Nodes are in card pixels, so all of them mirror about the anchor point.
  if (flipDirection_ == kCardFlipDirectionHorizontal) {
    node.setFlipMode(shape ? kCardFlipHorizontal : kCardFlipHorizontalReferenced);
    node.setFlipAxis(flipAnchor_[0]);
  } else if (flipDirection_ == kCardFlipDirectionVertical) {
    node.setFlipMode(shape ? kCardFlipVertical : kCardFlipVerticalReferenced);
    node.setFlipAxis(flipAnchor_[1]);
  } else {
    // An explicit reset, since reanchorNodes may be running over nodes that still hold an earlier
    // flip.
    node.setFlipMode(kCardFlipNone);
    node.setFlipAxis(0.0f);
  }
}

// Updates existing nodes in place instead of rebuilding them, so call setFlip first. Each child
// gets the new state index, and containers are walked recursively.
void MapMarkerBuildCtx::reanchorNodes(MapMarkerBase& tree, int32_t layoutIndex) const {
  for (const auto& child : tree.children()) {
    if (!child) continue;
    child->setStateIndex(layoutIndex);
    switch (child->getType()) {
      case kCardElementContainer:
        reanchorNodes(*child, layoutIndex);
        break;
      case kCardElementImage:
      case kCardElementText:
      case kCardElementPlaceholder:
        applyFlip(*child, false);
        break;
      case kCardElementShape:
        applyFlip(*child, true);
        break;
      default:
        break;
    }
  }
}

// The order of the tests decides: the base position never flips, and a right side is checked
// before bottom or `inPlace`, so anchor words naming both right and bottom give a horizontal flip.
int32_t CardItemFlipDirection(const CardLabelItem& item, int32_t selected, bool inPlace) {
  if (selected == item.baseIndex) return kCardFlipDirectionNone;
  if (item.anchorWords.find(kCardSideRight) != std::string::npos) return kCardFlipDirectionHorizontal;
  if (inPlace || item.anchorWords.find(kCardSideBottom) != std::string::npos) return kCardFlipDirectionVertical;
  return kCardFlipDirectionNone;
}

void CardItemAnchorPosition(const CardLabelItem& item, float out[2]) {
  const float* r = item.rect;
  // Here the rect holds edges: {10, 20, 110, 60} with anchor {0.5, 1} gives (60, 60). An empty
  // rect falls back to the size, measured from zero: 100 by 40 gives (50, 40).
  if (r[2] > r[0] && r[1] < r[3]) {
    out[0] = r[0] + (r[2] - r[0]) * item.anchor[0];
    out[1] = r[1] + (r[3] - r[1]) * item.anchor[1];
  } else {
    out[0] = item.size[0] * item.anchor[0];
    out[1] = item.size[1] * item.anchor[1];
  }
}

// Searches the whole tree below `items` and stops at the first hidden name; the name of `items`
// itself is not tested. The filter must be callable, whereas the hit test also accepts an empty
// one.
bool CardDrawItemsHide(const MapCardDrawItem& items, const CardItemHiddenFilter& hidden) {
  for (const auto& child : items.children) {
    if (!child->name.empty() && hidden(child->name)) return true;
    if (CardDrawItemsHide(*child, hidden)) return true;
  }
  return false;
}

namespace {

// The topmost named hit of `items` (the last drawn), else in `unnamed` the
// topmost hit without a name.
const MapCardDrawItem* NamedHit(const MapCardDrawItem& items, float x, float y, float t,
                                const CardItemHiddenFilter& hidden, const MapCardDrawItem*& unnamed) {
  for (auto it = items.children.rbegin(); it != items.children.rend(); ++it) {
    const MapCardDrawItem& child = **it;
    // A hidden name removes the item and its whole subtree from the hit test.
    if (hidden && !child.name.empty() && hidden(child.name)) continue;
    if (!child.children.empty()) {
      // `unnamed` is shared by reference across the recursion, so a candidate found in one group
      // survives while the search for a named hit goes on.
      if (const MapCardDrawItem* hit = NamedHit(child, x, y, t, hidden, unnamed)) return hit;
      continue;
    }
    // A clip's closing shape only ends the clip.
    if (!child.drawable || child.clipMode == kCardItemClosesClip) continue;
    const float* r = child.rect;
    // Edges count as hits, widened by the tolerance: x = 10 and width 20 with a tolerance of 5
    // accept 5 through 35.
    if (x < r[0] - t || x > r[0] + r[2] + t || y < r[1] - t || y > r[1] + r[3] + t) continue;
    if (!child.name.empty()) return &child;
    // Kept only the first time; as the walk runs from the last drawn item backwards, that is the
    // topmost one.
    if (unnamed == nullptr) unnamed = &child;
  }
  return nullptr;
}

}  // namespace

const MapCardDrawItem* HitTestCardDrawItems(const MapCardDrawItem& items, float x, float y, float tolerance,
                                            const CardItemHiddenFilter& hidden) {
  const MapCardDrawItem* unnamed = nullptr;
  // A negative or NaN tolerance becomes 0, so it can never shrink the items.
  const MapCardDrawItem* named = NamedHit(items, x, y, tolerance > 0.0f ? tolerance : 0.0f, hidden, unnamed);
  // A named item wins even when an unnamed one is drawn over it; null means that nothing was hit.
  return named != nullptr ? named : unnamed;
}

}  // namespace veld
