/*
 * Measures and draws the content views of a card: labels, rich text, images and the rest, plus the
 * groups that hold them. Label setters mark the content as changed; layoutContent() then turns the
 * style into engine parameters, lays the text out and reports a content size to the layout tree.
 * PrepareViewContent() later walks the tree and draws backgrounds, images and label glyphs into
 * the card's canvas. Layout has to come before drawing, because drawing reads the span, parameters
 * and font size that layout left in the label. Deep copies run through copyFrom(), where a group
 * makes each child with createView() and then fills it.
 */
#include "map_modules/components/card/card_views.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "glyph/layout/text_layout_builder.h"
#include "map_modules/components/card/card_canvas.h"
#include "map_modules/components/card/card_context.h"
#include "map_modules/components/card/card_text_layout.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card/style_values.h"

namespace veld {
namespace card {

namespace {

// The engine's alignment for each text-align code (0..4).
constexpr int32_t kEngineAlignOfCode[] = {0, 2, 0, 1, 2};
constexpr int32_t kEngineBreakWords = 1;
constexpr float kLineHeightPercent = 100.0f;
// Spacing and line height setters take a difference up to this as no change, so float noise from
// parsing does not cause a new layout.
constexpr float kSpacingEpsilon = 1e-8f;

// A point value of NaN counts as not set, so callers can do arithmetic with the value once this
// returns true.
bool InPoints(const LayoutValue& value) { return value.unit == kUnitPoint && !isnan(value.value); }

// Back to the default parameters. Copying the defaults over them keeps the
// storage of the lists and the language (a label measures again and again:
// no allocation each time), where assigning a new record would free it.
void ResetLayoutParam(glyph::TextLayoutParam& p) {
  // Built once, on the first call, and shared by every later reset.
  static const glyph::TextLayoutParam kDefaults;
  p = kDefaults;
}

}  // namespace

Label::Label(Context* context, ViewGroup* parent) : View(context, parent) { getLayoutNode()->setNodeType(true); }

// An equal text returns early, so setting the same style again costs no new measuring. The label
// setters that follow have the same guard.
void Label::setText(const std::string& text) {
  if (text == m_text) return;
  m_text = text;
  invalidateContent();
  markContentChanged();
}

void Label::setFontWeight(int32_t weight) {
  if (weight == m_fontWeight) return;
  m_fontWeight = weight;
  invalidateContent();
  markContentChanged();
}

void Label::setTextDecoration(int32_t code) {
  if (code == m_decoration) return;
  m_decoration = code;
  invalidateContent();
  markContentChanged();
}

void Label::setStrokeWidth(float width) {
  if (width == m_strokeWidth) return;
  m_strokeWidth = width;
  markContentChanged();
}

void Label::setTextAlign(int32_t code) {
  if (code == m_textAlign) return;
  m_textAlign = code;
  markContentChanged();
}

void Label::setHeadLeft(bool on) {
  if (on == m_headLeft) return;
  m_headLeft = on;
  invalidateContent();
  markContentChanged();
}

void Label::setOrvoLayout(bool on) {
  if (on == m_orvo) return;
  m_orvo = on;
  invalidateContent();
  markContentChanged();
}

// Either source is enough: when the card forces this layout, clearing the label's own flag does
// not switch it off.
bool Label::isOrvoLayout() const {
  const Context* context = getContext();
  return m_orvo || (context != nullptr && context->forcesOrvoTextLayout());
}

void Label::setOrvoMax(int32_t perLine) {
  if (perLine == m_orvoMax) return;
  m_orvoMax = perLine;
  invalidateContent();
  markContentChanged();
}

// The value goes to the engine as kerning, see fillLayoutParam(). layoutContent() may adjust it
// further for the stroke width.
void Label::setLetterSpacing(float spacing) {
  if (fabsf(spacing - m_letterSpacing) <= kSpacingEpsilon) return;
  m_letterSpacing = spacing;
  invalidateContent();
  markContentChanged();
}

void Label::setLineSpacing(float spacing) {
  if (fabsf(spacing - m_lineSpacing) <= kSpacingEpsilon) return;
  m_lineSpacing = spacing;
  invalidateContent();
  markContentChanged();
}

// A change of unit counts even when the number stays equal: 20 points and 20 percent give
// different line heights.
void Label::setLineHeight(float value, int32_t unit) {
  if (unit == m_lineHeightUnit && fabsf(value - m_lineHeight) <= kSpacingEpsilon) return;
  m_lineHeight = value;
  m_lineHeightUnit = unit;
  invalidateContent();
  markContentChanged();
}

// Values below 1 are ignored and the former limit stays, so passing 0 does not lift a limit.
void Label::setMaxLines(int32_t lines) {
  if (lines < 1 || lines == m_maxLines) return;
  m_maxLines = lines;
  invalidateContent();
  markContentChanged();
}

void Label::setTextOverflow(int32_t code) {
  if (code == m_overflow) return;
  m_overflow = code;
  markContentChanged();
}

void Label::setAdjustsFontSize(bool on) {
  if (on == m_adjustsFontSize) return;
  m_adjustsFontSize = on;
  invalidateContent();
  markContentChanged();
}

// Holds the index of the glyph where layoutContent() ends the width of a clipped label. A negative
// index, or one past the last glyph, makes no cut.
void Label::setMarquee(int32_t index) {
  if (index == m_marquee) return;
  m_marquee = index;
  invalidateContent();
  markContentChanged();
}

// Font size and family are compared with the values of the last layout instead of being tracked by
// a flag. m_laidOutFontSize is the size really used, so a label whose font was shrunk from 20 to
// 15 still counts as dirty and measures again.
bool Label::isLayoutDirty() const {
  return m_contentChanged || getFontSize() != m_laidOutFontSize || getFontFamily() != m_laidOutFamily;
}

// Rebuilds the engine parameters from the style on top of fresh defaults, so nothing from the
// previous layout remains. The order matters: ApplyLineRules() gets the parameters after
// alignment, clamp and wrap width are filled in, and the lines after it have the last word.
void Label::fillLayoutParam(float fontSize) {
  glyph::TextLayoutParam& p = m_param;
  ResetLayoutParam(p);
  p.kerning = m_letterSpacing;
  p.lineSpacing = m_lineSpacing;
  p.lineClamp = m_maxLines;
  // The bound comes from the table, so a new code needs only a new entry there. A code outside the
  // table leaves the engine's default alignment.
  if (m_textAlign >= 0 && m_textAlign < static_cast<int32_t>(sizeof(kEngineAlignOfCode) / sizeof(int32_t))) {
    p.textAlign = kEngineAlignOfCode[m_textAlign];
  }
  // Clipping picks a break mode instead of a truncation. The codes below it are handed to the
  // engine unchanged as its truncation mode, and other codes leave both defaults.
  if (m_overflow == kTextOverflowClip) {
    p.textBreak = kEngineBreakWords;
  } else if (m_overflow >= 0 && m_overflow < kTextOverflowClip) {
    p.textTruncating = m_overflow;
  }
  if (m_lineHeightUnit == kUnitPoint) p.lineHeight = m_lineHeight;
  // A percentage is relative to the font size: 150 percent at size 20 gives 20 * 150 / 100 = 30.
  // With a unit other than points or percent the default line height stays.
  if (m_lineHeightUnit == kUnitPercent) p.lineHeight = fontSize * m_lineHeight / kLineHeightPercent;

  // The wrap width: the style width (else max width) in points, less the
  // padding in points.
  LayoutNode* node = getLayoutNode();
  // A shrinking label is measured at its natural width first; layoutContent() needs that width to
  // work out by how much the font has to shrink.
  if (m_adjustsFontSize) {
    p.maxWidth = kUnboundedWrapWidth;
  } else {
    const LayoutValue width = node->getStyleWidth();
    const LayoutValue maxWidth = node->getStyleMaxWidth();
    // Example: a width of 200 points with paddings of 10 and 15 points wraps at 175. Padding in
    // another unit is not subtracted. If nothing is left, or the label clips, the default wrap
    // width stays, and a clipped label is cut to its maximum size after the layout instead.
    if (InPoints(width) || InPoints(maxWidth)) {
      float base = InPoints(width) ? width.value : maxWidth.value;
      for (int32_t edge : {kEdgeStart, kEdgeEnd}) {
        const LayoutValue padding = node->getPadding(edge);
        if (InPoints(padding)) base -= padding.value;
      }
      if (base > 0.0f && m_overflow != kTextOverflowClip) p.maxWidth = base;
    }
  }

  const Context* context = getContext();
  LineRuleInput input;
  input.fontSize = fontSize;
  input.orvo = isOrvoLayout();
  input.perLineSetting = m_orvoMax;
  input.hasCard = context != nullptr;
  input.customCard = context != nullptr && context->isCustom();
  input.keepsEmptyTextSize = context != nullptr && context->keepsEmptyTextSize();
  ApplyLineRules(m_text, input, p);
  // Shrinking works on a single line, so this overrides the clamp from the style and from the
  // rules above.
  if (m_adjustsFontSize) p.lineClamp = 1;
  // Reads the alignment from p and not from m_textAlign, so it sees the engine's value as it
  // stands after the rules.
  p.keepLeftLayoutForSingleLine = p.textAlign != 0 || m_headLeft;
}

// Builds the font only when the engine, its generation, the weight, the size or the family differs
// from the kept one. The returned reference is to the member, so a later call with another key
// replaces the font behind it.
const glyph::Font& Label::labelFont(const glyph::Context& glyphContext, float fontSize) {
  // The engine's layout generation is new for every engine and after every
  // change of its fonts, so a kept font never outlives the face it names.
  const glyph::Engine* engine = glyphContext.engine;
  const uint64_t generation = engine != nullptr ? engine->layoutGeneration() : 0;
  const std::string& family = getFontFamily();
  if (!m_fontKept || m_fontEngine != engine || m_fontGeneration != generation || m_fontWeightKept != m_fontWeight ||
      m_fontSizeKept != fontSize || m_fontFamilyKept != family) {
    m_font = MakeLabelFont(&glyphContext, family, m_fontWeight, fontSize);
    m_fontKept = true;
    m_fontEngine = engine;
    m_fontGeneration = generation;
    m_fontWeightKept = m_fontWeight;
    m_fontSizeKept = fontSize;
    m_fontFamilyKept = family;
  }
  return m_font;
}

// Lays the text out, shrinks it if asked to, and reports the content size. Without a card, when
// hidden, or when nothing changed it does nothing. If the engine context is not there yet it
// returns with the label still dirty, so a later call tries again.
void Label::layoutContent() {
  const Context* context = getContext();
  if (context == nullptr || getDisplay() == kDisplayNone || !isLayoutDirty()) return;
  const int32_t engineId = context->getGlyphEngineId();
  const glyph::Context* glyphContext = glyph::GlyphEngine::getContext(engineId);
  if (glyphContext == nullptr) return;
  ensureContentView();

  const float fontSize = getFontSize();
  const glyph::Font& font = labelFont(*glyphContext, fontSize);
  fillLayoutParam(fontSize);
  glyph::TextLayoutParam& p = m_param;
  // Only the engine calls below see the kerning adjusted for the stroke. The styled value is put
  // back afterwards, so the kept parameters go on describing the style.
  const float styledKerning = p.kerning;
  p.kerning = LabelStrokeKerning(p.kerning, m_strokeWidth, context->getDensity(), context->strokeModeFlag(), fontSize);
  if (context->isCustom()) {
    // In a custom card this replaces the choice made by fillLayoutParam(): a single line keeps its
    // left layout only if the label has no width of its own, that is, undefined or auto.
    const int32_t unit = getStyleWidth().unit;
    p.keepLeftLayoutForSingleLine = unit == kUnitUndefined || unit == kUnitAuto;
  }

  // The text up to its first NUL, as the builder's layoutText takes it.
  const size_t length = strlen(m_text.c_str());
  m_sharedSpan = glyph::TextLayout::layoutTextShared(*glyphContext, m_text.c_str(), length, font, p);
  // The label holds its layout either in the shared span or in its own. An own span left from an
  // earlier shrink or a copy has to go, so that old glyphs do not stay beside the new shared
  // result.
  if (!m_span.glyphs.empty() || !m_span.lines.empty()) m_span.clear();
  float laidOutSize = font.getSize();

  // Shrinking to the max width: the font's own clamp keeps it readable.
  const LayoutValue maxWidth = getLayoutNode()->getStyleMaxWidth();
  const float laidOutWidth = m_sharedSpan != nullptr ? m_sharedSpan->w : 0.0f;
  if (m_adjustsFontSize && laidOutWidth > 0.0f && !isnan(maxWidth.value) && maxWidth.value < laidOutWidth) {
    // Works on a copy, since the kept font must go on matching the size it is stored under in
    // labelFont().
    glyph::Font shrunk = font;
    const float oldSize = shrunk.getSize();
    // The size is scaled by the ratio of the widths: size 20, laid out 200 wide with a maximum of
    // 150, asks for 20 * 150 / 200 = 15. The returned size is used from here on, because the clamp
    // may have changed the request.
    const float newSize = shrunk.setSize(oldSize * maxWidth.value / laidOutWidth);
    // The glyphs are moved below, so the shrunk text is laid out into the label's own span and not
    // into a shared one.
    m_sharedSpan.reset();
    glyph::TextLayout::layoutText(*glyphContext, m_text.c_str(), length, shrunk, p, m_span);
    // Half of the lost size moves the glyphs down, which keeps the smaller text roughly centred in
    // its line: from 20 to 15 each glyph drops by 2.5.
    const float drop = (oldSize - newSize) * 0.5f;
    for (glyph::TextLayoutGlyph& g : m_span.glyphs) g.y += drop;
    laidOutSize = newSize;
  }
  // Drawing makes its font from this size, so that the glyphs match the positions in the span.
  m_laidOutFontSize = laidOutSize;
  m_laidOutFamily = getFontFamily();
  p.kerning = styledKerning;

  // A balanced label may grow past its max width to the laid-out width.
  const glyph::TextLayoutSpan& laidOut = getSpan();
  if (isOrvoLayout() && InPoints(maxWidth) && laidOut.w > maxWidth.value) {
    getLayoutNode()->setMaxWidth(laidOut.w, kUnitPoint, false);
  }

  float width = laidOut.w;
  float height = laidOut.h;
  // A clipped label was laid out without a wrap width from its style, so only its reported size is
  // cut here; the span keeps all its glyphs. With a marquee index of 3 the width ends at the x of
  // glyph 3, leaving room for glyphs 0 to 2. The maximum width used is the one read before the
  // balanced label may have raised it.
  if (m_overflow == kTextOverflowClip) {
    const LayoutValue maxHeight = getLayoutNode()->getStyleMaxHeight();
    if (InPoints(maxWidth) && maxWidth.value < width) width = maxWidth.value;
    if (InPoints(maxHeight) && maxHeight.value < height) height = maxHeight.value;
    if (m_marquee >= 0 && static_cast<size_t>(m_marquee) < laidOut.glyphs.size()) {
      width = std::min(width, laidOut.glyphs[static_cast<size_t>(m_marquee)].x);
    }
  }
  // Each side is treated on its own: a width or height of about zero becomes kEmptyTextSize,
  // unless the card asks to keep the measured size.
  if (!context->keepsEmptyTextSize()) {
    if (fabsf(width) <= kEmptySizeEpsilon) width = kEmptyTextSize;
    if (fabsf(height) <= kEmptySizeEpsilon) height = kEmptyTextSize;
  }
  setContentSize(true, width, height);
  m_contentChanged = false;
  // The glyph bitmap shows the former span, so it has to be drawn again even if the size came out
  // the same.
  m_glyphBitmap.invalidate();
}

// Accepts a rich text as source too, because RichText is a Label. The kept font and the glyph
// bitmap are not taken over: both belong to the source's engine and card, and the copy makes its
// own.
void Label::copyFrom(const View& other, int32_t depth) {
  View::copyFrom(other, depth);
  if (other.getType() != kViewLabel && other.getType() != kViewRichText) return;
  const Label& label = static_cast<const Label&>(other);
  m_text = label.m_text;
  m_fontWeight = label.m_fontWeight;
  m_headLeft = label.m_headLeft;
  m_orvo = label.m_orvo;
  m_orvoMax = label.m_orvoMax;
  m_color = label.m_color;
  m_colorText = label.m_colorText;
  m_textAlign = label.m_textAlign;
  m_lineHeight = label.m_lineHeight;
  m_lineHeightUnit = label.m_lineHeightUnit;
  m_overflow = label.m_overflow;
  m_strokeColor = label.m_strokeColor;
  m_strokeWidth = label.m_strokeWidth;
  m_strokeColorText = label.m_strokeColorText;
  m_letterSpacing = label.m_letterSpacing;
  m_maxLines = label.m_maxLines;
  m_lineSpacing = label.m_lineSpacing;
  m_decoration = label.m_decoration;
  m_adjustsFontSize = label.m_adjustsFontSize;
  m_marquee = label.m_marquee;
  m_param = label.m_param;
  m_span = label.m_span;
  m_sharedSpan = label.m_sharedSpan;
  // The copy measures with its own card's engine.
  m_contentChanged = true;
}

// The new span starts with the rich text's style as it is now; later changes to the rich text do
// not reach it. It has no parent view and belongs to m_spans, so the returned pointer is good only
// until clearSpans() or the next copyFrom().
Label* RichText::newSpan() {
  auto span = std::make_unique<Label>(getContext(), nullptr);
  span->setStrokeColor(getStrokeColor());
  span->setStrokeWidth(getStrokeWidth());
  span->setFontSize(false, getFontSize());
  span->setTextColor(getTextColor());
  span->setTextColorText(getTextColorText());
  span->setFontFamily(getFontFamily());
  span->setFontWeight(getFontWeight());
  m_spans.push_back(std::move(span));
  return m_spans.back().get();
}

void RichText::copyFrom(const View& other, int32_t depth) {
  Label::copyFrom(other, depth);
  // Cleared before the type check, so that copying from a plain label does not leave this view's
  // former spans behind.
  clearSpans();
  if (other.getType() != kViewRichText) return;
  const RichText& rich = static_cast<const RichText&>(other);
  for (const auto& span : rich.m_spans) {
    // Created with this view's context and not the source's, since the copy may belong to another
    // card.
    auto copy = std::make_unique<Label>(getContext(), nullptr);
    copy->copyFrom(*span, depth);
    m_spans.push_back(std::move(copy));
  }
  m_spanLayouts = rich.m_spanLayouts;
}

// Both lists go together because entry i of one belongs to entry i of the other.
void RichText::clearSpans() {
  m_spanLayouts.clear();
  m_spans.clear();
}

// Returns null for an index out of range, which includes every index before the first layout. The
// pointer leads into m_spanLayouts and ends with the next layout or clearSpans().
const glyph::TextLayoutSpan* RichText::getSpanLayout(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_spanLayouts.size()) return nullptr;
  return &m_spanLayouts[static_cast<size_t>(index)].span;
}

// This query also writes: spans are built without a parent, so each one gets the answer stored in
// its cache from here.
bool RichText::isSub() {
  const bool sub = View::isSub();
  for (const auto& span : m_spans) span->setSubCache(sub ? 1 : 0);
  return sub;
}

// Lays all spans out as one text, each with its own font, and keeps one result per span beside the
// whole. Unlike the plain label it has no dirty check and measures on every call.
void RichText::layoutContent() {
  const Context* context = getContext();
  if (context == nullptr || getDisplay() == kDisplayNone) return;
  const int32_t engineId = context->getGlyphEngineId();
  const glyph::Context* glyphContext = glyph::GlyphEngine::getContext(engineId);
  if (glyphContext == nullptr) return;
  ensureContentView();
  m_spanLayouts.clear();

  const float fontSize = getFontSize();
  fillLayoutParam(fontSize);
  glyph::TextLayoutParam& p = layoutParam();
  p.kerning = RichTextStrokeKerning(p.kerning, getStrokeWidth(), context->getDensity());
  const glyph::Font mainFont = MakeLabelFont(glyphContext, getFontFamily(), getFontWeight(), fontSize);

  std::vector<glyph::Font> fonts;
  std::vector<std::string> texts;
  fonts.reserve(m_spans.size());
  texts.reserve(m_spans.size());
  for (const auto& span : m_spans) {
    fonts.push_back(MakeLabelFont(glyphContext, span->getFontFamily(), span->getFontWeight(), span->getFontSize()));
    texts.push_back(span->getText());
  }
  m_spanLayouts.resize(m_spans.size());
  std::vector<const glyph::Font*> fontPointers;
  std::vector<glyph::TextLayoutSegmentResult*> results;
  // The pointers are taken only now that fonts and m_spanLayouts have their final size. Growing
  // either vector afterwards could move its elements and leave the pointers dangling.
  for (size_t i = 0; i < m_spans.size(); ++i) {
    fontPointers.push_back(&fonts[i]);
    results.push_back(&m_spanLayouts[i]);
  }
  glyph::TextLayoutSpan& whole = span();
  // The span may still hold the last layout or one taken over by copyFrom(), so it is emptied
  // before the builder fills it.
  whole.clear();
  glyph::TextLayoutBuilder(engineId).layoutRichText(texts, p, fontPointers, mainFont, results, whole);
  setLaidOutStyle(fontSize);

  const LayoutValue maxWidth = getLayoutNode()->getStyleMaxWidth();
  if (isOrvoLayout() && InPoints(maxWidth) && whole.w > maxWidth.value) {
    getLayoutNode()->setMaxWidth(whole.w, kUnitPoint, false);
  }
  setContentSize(true, whole.w, whole.h);
}

namespace {

constexpr float kRatioEpsilon = 1e-8f;
constexpr float kPercentScale = 100.0f;

// A ratio that sizes a view: not within 1e-8 of 0 or 1.
bool SizingRatio(float ratio) { return fabsf(ratio) > kRatioEpsilon && fabsf(ratio - 1.0f) > kRatioEpsilon; }

// The ratio is height over width, while the layout node wants width over height. A ratio of 0.5 at
// width 200 gives height 100 and a node ratio of 2. It must not be 0; the callers check that
// first.
void ApplyRatio(View* view, float ratio) {
  view->getLayoutNode()->setAspectRatio(1.0f / ratio);
  view->setHeight(ratio * view->getStyleWidth().value, kUnitPoint, false);
}

// The "aspect_ratio" value of a "key=value" piece; false for other pieces.
constexpr char kAspectRatioKey[] = "aspect_ratio";

// Needs exactly one key and one value: "aspect_ratio=1.5" gives 1.5, while a piece without "=" is
// refused. The ratio is written only when the result is true.
bool AspectRatioPart(const TextSlice& part, float* ratio) {
  std::vector<TextSlice> pair;
  part.split('=', pair);
  if (pair.size() != 2 || pair[0] != TextSlice(kAspectRatioKey)) return false;
  *ratio = static_cast<float>(readStyleNumber(pair[1]));
  return true;
}

}  // namespace

// Takes the ratio out of the source and sizes the view with it. "pic?aspect_ratio=0.5?v=2" sets
// the ratio to 0.5 and leaves "pic?v=2" as the source. The ratio is kept in m_aspectRatio, so a
// second call still applies it although the text is gone.
void Image::applyAspectRatio() {
  // A source without a ratio part and without a trailing "?" (which the
  // rebuild below drops) stays as it is.
  if (m_source.find(kAspectRatioKey) == std::string::npos && (m_source.empty() || m_source.back() != '?')) {
    if (m_aspectRatio > 0.0f) ApplyRatio(this, m_aspectRatio);
    return;
  }
  std::vector<TextSlice> parts;
  TextSlice(m_source).split('?', parts);
  std::string rest;
  bool first = true;
  for (const TextSlice& part : parts) {
    float ratio = 0.0f;
    if (AspectRatioPart(part, &ratio)) {
      // A ratio of about 0 or 1 is removed from the source like any other, but m_aspectRatio keeps
      // its former value.
      if (SizingRatio(ratio)) m_aspectRatio = ratio;
      continue;
    }
    if (!first) rest += '?';
    rest += part.toString();
    first = false;
  }
  m_source = rest;
  if (m_aspectRatio > 0.0f) ApplyRatio(this, m_aspectRatio);
}

void Image::setSource(const std::string& url) {
  m_source = url;
  ImageSource* source = getContext() != nullptr ? getContext()->getImageSource() : nullptr;
  // Without an image source or with an empty url the handle is emptied, so the former picture is
  // not drawn for the new source. The content size then stays as it was.
  m_bitmap = source != nullptr && !url.empty() ? source->getImage(url) : BitmapHandle();
  if (m_bitmap) updateContentSize();
}

// The scale counts only for bitmaps that ask for it: 300 by 150 pixels at scale 0.5 reports 150 by
// 75, otherwise 300 by 150.
void Image::updateContentSize() {
  if (!m_bitmap) return;
  const float scale = m_bitmap->scalesContent() ? m_bitmap->getScale() : 1.0f;
  setContentSize(false, static_cast<float>(m_bitmap->getWidth()) * scale,
                 static_cast<float>(m_bitmap->getHeight()) * scale);
}

// Process is an Image as well, so both types pass the cast. Sources and ratio are copied here, the
// loaded bitmap is not.
void Image::copyFrom(const View& other, int32_t depth) {
  View::copyFrom(other, depth);
  if (other.getType() != kViewImage && other.getType() != kViewProcess) return;
  const Image& image = static_cast<const Image&>(other);
  m_source = image.m_source;
  m_backupSource = image.m_backupSource;
  m_frameSources = image.m_frameSources;
  m_aspectRatio = image.m_aspectRatio;
}

// A fraction from 0 to 1 becomes the width in percent: "0.25" gives 25 percent. For a number
// outside that range, or NaN, the width stays, but the text is kept in either case.
void Process::setValueText(const std::string& text) {
  m_value = text;
  const double value = readStyleNumber(text);
  if (value >= 0.0 && value <= 1.0) setWidth(static_cast<float>(value) * kPercentScale, kUnitPercent, false);
}

// Looks for the ratio among the "&" pairs behind a single "?"; with none or several of them it
// does nothing. Unlike the image's version it leaves the text as it is, and if the key occurs
// twice the last usable ratio wins.
void External::applyAspectRatio() {
  if (m_data.empty()) return;
  std::vector<TextSlice> halves;
  TextSlice(m_data).split('?', halves);
  if (halves.size() != 2) return;
  std::vector<TextSlice> pairs;
  halves[1].split('&', pairs);
  for (const TextSlice& pair : pairs) {
    float ratio = 0.0f;
    if (AspectRatioPart(pair, &ratio) && SizingRatio(ratio)) ApplyRatio(this, ratio);
  }
}

namespace {

int32_t ToPixels(const Context* context, int32_t value) {
  const double density = context != nullptr ? context->getDensity() : 1.0;
  const double pixels = static_cast<double>(value) * density;
  // Clamped before the cast (a density may be anything).
  if (!(pixels == pixels)) return 0;
  // Casting a double outside the int32_t range is undefined behaviour, so the value is limited to
  // plus or minus INT32_MAX. The comparison above has already turned NaN, which is unequal to
  // itself, into 0.
  const double bound = static_cast<double>(INT32_MAX);
  return static_cast<int32_t>(pixels > bound ? bound : (pixels < -bound ? -bound : pixels));
}

}  // namespace

// Points are converted when they are set, so m_points holds pixels at the density of that moment.
void Line::setPath(const std::vector<Point>& points) {
  m_points.clear();
  for (const Point& point : points) {
    m_points.emplace_back(ToPixels(getContext(), point.first), ToPixels(getContext(), point.second));
  }
}

void Line::setStartOffset(const Point& offset) {
  m_startOffset = {ToPixels(getContext(), offset.first), ToPixels(getContext(), offset.second)};
}

void Process::copyFrom(const View& other, int32_t depth) {
  Image::copyFrom(other, depth);
  if (other.getType() == kViewProcess) m_value = static_cast<const Process&>(other).m_value;
}

void Svg::copyFrom(const View& other, int32_t depth) {
  View::copyFrom(other, depth);
  if (other.getType() == kViewSvg) m_source = static_cast<const Svg&>(other).m_source;
}

void External::copyFrom(const View& other, int32_t depth) {
  View::copyFrom(other, depth);
  if (other.getType() == kViewExternal) m_data = static_cast<const External&>(other).m_data;
}

void Line::copyFrom(const View& other, int32_t depth) {
  View::copyFrom(other, depth);
  if (other.getType() != kViewLine) return;
  const Line& line = static_cast<const Line&>(other);
  // These are already pixels and are taken over as they are, without scaling them again.
  m_points = line.m_points;
  m_startFlag = line.m_startFlag;
  m_startOffset = line.m_startOffset;
}

// Makes a view of the given type and adds it to the group, or to the group's content container if
// it has one and the caller does not ask for the group itself. The group owns the view; the
// returned pointer only refers to it. A null parent or an unknown type gives null, and nothing is
// added.
View* createView(ViewGroup* parentGroup, int32_t type, bool addToGroupItself) {
  if (parentGroup == nullptr) return nullptr;
  ViewGroup* group = parentGroup->getContentContainer() != nullptr && !addToGroupItself
                         ? parentGroup->getContentContainer()
                         : parentGroup;
  Context* context = group->getContext();
  std::unique_ptr<View> view;
  switch (type) {
    case kViewPlain:
      view = std::make_unique<View>(context, group);
      break;
    case kViewGroup:
      view = std::make_unique<ViewGroup>(context, group);
      break;
    case kViewLabel:
      view = std::make_unique<Label>(context, group);
      break;
    case kViewImage:
      view = std::make_unique<Image>(context, group);
      break;
    case kViewSvg:
      view = std::make_unique<Svg>(context, group);
      break;
    case kViewRichText:
      view = std::make_unique<RichText>(context, group);
      break;
    case kViewProcess:
      view = std::make_unique<Process>(context, group);
      break;
    case kViewLine:
      view = std::make_unique<Line>(context, group);
      break;
    case kViewExternal:
      view = std::make_unique<External>(context, group);
      break;
    default:
      return nullptr;
  }
  // Read before the move, after which the unique_ptr is empty.
  View* created = view.get();
  group->addView(std::move(view));
  return created;
}

// The group's deep copy makes its children through the view factory above.
void ViewGroup::copyFrom(const View& other, int32_t depth) {
  View::copyFrom(other, depth);
  // Everything this group held is dropped first, and m_container is set to null because it may
  // point into what was just freed. A source that is not a group therefore leaves this one empty.
  m_ownedContainer.reset();
  clearChildren();
  m_container = nullptr;
  if (other.getType() != kViewGroup) return;
  const ViewGroup& group = static_cast<const ViewGroup&>(other);
  for (const auto& entry : group.m_children) {
    // Below the nesting limit only the content container (part of the
    // group itself, and empty there) is copied.
    const bool container = entry.second.get() == group.m_container;
    if (depth >= kMaxViewDepth && !container) continue;
    // Passing true puts the copy into this group itself. Otherwise, once m_container is set below,
    // the remaining siblings would end up inside the copied container.
    View* copy = createView(this, entry.second->getType(), true);
    if (copy == nullptr) continue;
    copy->copyFrom(*entry.second, depth + 1);
    if (container) m_container = static_cast<ViewGroup*>(copy);
  }
  // A container owned outside the child list did not come up in the loop, so it is made and filled
  // separately.
  if (group.m_ownedContainer) makeContainer(false)->copyFrom(*group.m_ownedContainer, depth + 1);
}

// --- the content pass: the views drawn into the card's canvas (their looks,
// image bitmaps and label glyph bitmaps) over the pixel-level drawing

namespace {

constexpr int32_t kTextAlignLeftParam = 0;

// The frame of a view in card pixels.
DrawRect FrameOf(const View& view) {
  const float left = view.getAbsoluteLeft();
  const float top = view.getAbsoluteTop();
  return {left, top, left + view.getLayoutWidth(), top + view.getLayoutHeight()};
}

// A view's own look under its content: background colour, then bitmap.
void DrawViewLook(Context& context, const View& view) {
  Canvas* canvas = context.getCanvas();
  if (canvas == nullptr || !view.look().isVisible()) return;
  const DrawRect frame = FrameOf(view);
  // Written as negated comparisons so that a NaN edge is refused along with empty and reversed
  // frames.
  if (!(frame.right > frame.left) || !(frame.bottom > frame.top)) return;
  const uint32_t background = view.colors().getBackgroundColor();
  if (CardArgbAlpha(background) != 0) {
    // The fill takes origin and size where the frame holds edges: left 10, right 110 becomes x 10,
    // width 100.
    canvas->fillRect({frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top}, background);
  }
  DrawStretchedBitmap(context, view.getBackgroundBitmap().get(), frame);
}

}  // namespace

// Draws a view before its children, so that children lie on top. Display none skips the whole
// subtree, while an invisible group loses only its own look and its children are still visited.
// The depth limit bounds the recursion.
void PrepareViewContent(View& view, int32_t depth) {
  if (depth > kMaxViewDepth || view.getDisplay() == kDisplayNone) return;
  Context* context = view.getContext();
  if (context == nullptr || context->getCanvas() == nullptr) return;
  DrawViewLook(*context, view);
  switch (view.getType()) {
    case kViewLabel: {
      auto& label = static_cast<Label&>(view);
      label.glyphBitmap().prepare(label);
      return;
    }
    case kViewImage:
      if (view.look().isVisible()) {
        DrawStretchedBitmap(*context, static_cast<const Image&>(view).getBitmap().get(), FrameOf(view));
      }
      return;
    case kViewGroup:
      break;
    default:
      return;
  }
  auto& group = static_cast<ViewGroup&>(view);
  // The content container can be one of the children or stand apart from them. The flag makes sure
  // it is drawn once, and when it stands apart it comes after the children.
  bool containerIsChild = false;
  for (const auto& child : group.getChildren()) {
    if (child.second.get() == group.getContentContainer()) containerIsChild = true;
    PrepareViewContent(*child.second, depth + 1);
  }
  ViewGroup* container = group.getContentContainer();
  if (container != nullptr && !containerIsChild) PrepareViewContent(*container, depth + 1);
}

// A fully transparent text colour skips the label altogether, its outline included. Save and
// restore enclose the change of origin, so the next view starts from the canvas state it expects.
void LabelGlyphBitmap::prepare(const Label& label) {
  Context* context = label.getContext();
  if (context == nullptr || !label.look().isVisible()) return;
  Canvas* canvas = context->getCanvas();
  if (canvas == nullptr || CardArgbAlpha(label.getTextColor()) == 0) return;
  canvas->save();
  if (label.getSpan().w > 0.0f) {
    const View* anchor = label.getContentView() != nullptr ? label.getContentView() : &label;
    canvas->setOrigin(anchor->getAbsoluteLeft(), anchor->getAbsoluteTop());
    renderAndDraw(label, *context);
  }
  canvas->restore();
}

// Works out the bitmap size, renders the glyphs again only if they are stale, and draws the bitmap
// relative to the origin set by prepare().
void LabelGlyphBitmap::renderAndDraw(const Label& label, Context& context) {
  const glyph::TextLayoutSpan& span = label.getSpan();
  if (!(span.w > 0.0f) || !(span.h > 0.0f)) return;
  const glyph::TextLayoutParam& param = label.getLayoutParam();
  int32_t width = CardClampedPixel(span.w);
  // An aligned text spans its wrap width (not the unbounded one of a label
  // that shrinks its font to fit).
  if (param.textAlign != kTextAlignLeftParam && param.maxWidth < kUnboundedWrapWidth) {
    width = std::max({width, CardClampedPixel(param.maxWidth), 0});
  }
  const float stroke = label.getStrokeWidth() > 0.0f ? label.getStrokeWidth() : 0.0f;
  // The stroke needs room on both sides. With stroke 2 a text of 100 by 20 gets a bitmap of 104 by
  // 24, drawn from -2 to 102 across, so the text itself still starts at 0.
  const int32_t inset = CardClampedPixel(2.0f * stroke);
  width += inset;
  const int32_t height = CardClampedPixel(span.h) + inset;
  // Checked before any memory is taken; a text over the limits is not drawn. The product is formed
  // in 64 bits because two int32_t sides could overflow.
  if (width <= 0 || height <= 0 || width > kMaxGlyphBitmapSide || height > kMaxGlyphBitmapSide ||
      static_cast<int64_t>(width) * height > kMaxGlyphBitmapPixels) {
    return;
  }
  if (m_stale) render(label, context, width, height);
  if (!m_bitmap) return;
  const DrawRect rect{-stroke, -stroke, -stroke + static_cast<float>(width), -stroke + static_cast<float>(height)};
  DrawCardBitmap(context, m_bitmap.get(), rect);
}

void LabelGlyphBitmap::render(const Label& label, Context& context, int32_t width, int32_t height) {
  const glyph::Context* glyphContext = glyph::GlyphEngine::getContext(context.getGlyphEngineId());
  // Starts out all zero, so whatever no glyph covers stays transparent.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * kBitmapBytesPerPixel, 0);
  if (glyphContext != nullptr) {
    const glyph::TextLayoutSpan& span = label.getSpan();
    // A label shrunk by layoutContent() has to be drawn at the smaller size its positions were
    // computed for. The styled size serves only while no laid-out size is known.
    const float fontSize = label.getLaidOutFontSize() > 0.0f ? label.getLaidOutFontSize() : label.getFontSize();
    const glyph::Font font = MakeLabelFont(glyphContext, label.getFontFamily(), label.getFontWeight(), fontSize);
    glyph::Font outline = font;
    const float stroke = label.getStrokeWidth();
    GlyphBlend target;
    target.pixels = pixels.data();
    target.width = width;
    target.height = height;
    target.owner = &label;
    const bool stroked = stroke > 0.0f;
    if (stroked) outline.setStroke(stroke);
    const uint8_t outlineMode = context.strokeModeFlag() ? kTextDrawingModeOutline : kTextDrawingModeStroke;
    // Outline pass first, then the fill on top of it.
    for (int32_t pass = stroked ? 0 : 1; pass < 2; ++pass) {
      const bool fill = pass == 1;
      target.argb = fill ? label.getTextColor() : label.getStrokeColor();
      // Makes up for the bitmap being drawn at minus the stroke: with stroke 2 the fill moves by 2
      // inside the bitmap and lands exactly on the text origin.
      target.offsetX = target.offsetY = fill && stroked ? stroke : 0.0f;
      for (const glyph::TextLayoutLine& line : span.lines) {
        // The sum is formed in size_t and limited to the glyphs that exist, so a line reaching
        // past the list does not read beyond its end. Start 5 and count 4 covers glyphs 5 to 8.
        const size_t end = std::min(span.glyphs.size(), static_cast<size_t>(line.start) + line.count);
        for (size_t i = line.start; i < end; ++i) {
          const glyph::TextLayoutGlyph& g = span.glyphs[i];
          // Emoji get no outline and are drawn once, in the fill pass, marked there as colour
          // glyphs.
          if (!fill && g.character.isEmoji()) continue;
          glyph::GlyphData data;
          glyph::TextLayoutSpan::getGlyphData(*glyphContext, g.character, fill ? font : outline,
                                              fill ? kTextDrawingModeFill : outlineMode, data,
                                              glyph::kRasterTypeBitmap);
          target.x = g.x;
          target.y = g.y;
          target.colorGlyph = g.character.isEmoji();
          BlendTextGlyph(target, data);
        }
      }
    }
  }
  // The texture of the former bitmap is released while its id can still be read; the assignment
  // below drops this handle to it.
  if (m_bitmap) context.releaseTexture(m_bitmap->getId());
  // The pixels are moved, not copied, so target.pixels must not be used from here on.
  BitmapHandle bitmap(new Bitmap(std::move(pixels)));
  bitmap->setFormat(kBitmapFormatRgba);
  bitmap->setWidth(width);
  bitmap->setHeight(height);
  m_bitmap = bitmap;
  m_stale = false;
}

}  // namespace card
}  // namespace veld
