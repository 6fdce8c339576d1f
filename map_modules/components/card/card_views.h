// The content views of a card and the view factory: labels and rich texts
// (their text and text style, measured by the card's glyph engine), images
// and progress bars, vector images, lines and external content.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glyph/layout/text_layout.h"
#include "glyph/layout/text_layout_builder.h"
#include "glyph/layout/text_layout_span.h"
#include "map_modules/components/card/card_drawing.h"
#include "map_modules/components/card/card_view.h"

namespace veld {
namespace card {

inline constexpr int32_t kFontWeightNormal = 400;
inline constexpr int32_t kFontWeightBold = 700;
inline constexpr uint32_t kColorOpaqueBlack = 0xFF000000u;
inline constexpr int32_t kTextAlignLeft = 2;
inline constexpr int32_t kTextDecorationLineThrough = 1;
inline constexpr int32_t kTextDecorationOverline = 2;
inline constexpr int32_t kTextDecorationUnderline = 3;
// Text-overflow codes: ellipsis at the end, at the head, in the middle, and
// clipping.
inline constexpr int32_t kTextOverflowClip = 3;
// Sizes at most this small measure kEmptyTextSize unless the card keeps
// empty sizes (an empty text still takes part in the layout).
inline constexpr float kEmptySizeEpsilon = 1e-8f;
inline constexpr float kEmptyTextSize = 0.01f;

class Label : public View {
 public:
  Label(Context* context, ViewGroup* parent);
  int32_t getType() const override { return kViewLabel; }
  void copyFrom(const View& other, int32_t depth = 0) override;
  // Measures the text with the card's glyph engine (when it has one and
  // the label is displayed and changed) into the span and the content
  // size.
  void layoutContent() override;
  // The text or its style changed since the last measuring.
  bool isLayoutDirty() const;

  void setText(const std::string& text);
  const std::string& getText() const { return m_text; }
  void setTextColor(uint32_t argb) {
    m_color = argb;
    m_glyphBitmap.invalidate();
  }
  uint32_t getTextColor() const { return m_color; }
  void setTextColorText(const std::string& text) { m_colorText = text; }
  const std::string& getTextColorText() const { return m_colorText; }
  void setFontWeight(int32_t weight);
  int32_t getFontWeight() const { return m_fontWeight; }
  void setStrokeWidth(float width);
  float getStrokeWidth() const { return m_strokeWidth; }
  void setStrokeColor(uint32_t argb) {
    m_strokeColor = argb;
    m_glyphBitmap.invalidate();
  }
  uint32_t getStrokeColor() const { return m_strokeColor; }
  void setStrokeColorText(const std::string& text) { m_strokeColorText = text; }
  // Codes 2 left, 3 center, 4 right (0 and 1 as left and right).
  void setTextAlign(int32_t code);
  int32_t getTextAlign() const { return m_textAlign; }
  void setHeadLeft(bool on);
  bool isHeadLeft() const { return m_headLeft; }
  void setOrvoLayout(bool on);
  // The label's own orvo flag; isOrvoLayout also answers the card's rule.
  bool getOrvoFlag() const { return m_orvo; }
  bool isOrvoLayout() const;
  void setOrvoMax(int32_t perLine);
  int32_t getOrvoMax() const { return m_orvoMax; }
  void setLetterSpacing(float spacing);
  float getLetterSpacing() const { return m_letterSpacing; }
  // Unit kUnitPercent: percent of the font size; kUnitPoint: points.
  void setLineHeight(float value, int32_t unit);
  float getLineHeight() const { return m_lineHeight; }
  // Values below 1 are ignored.
  void setMaxLines(int32_t lines);
  int32_t getMaxLines() const { return m_maxLines; }
  void setLineSpacing(float spacing);
  float getLineSpacing() const { return m_lineSpacing; }
  void setTextOverflow(int32_t code);
  int32_t getTextOverflow() const { return m_overflow; }
  void setTextDecoration(int32_t code);
  int32_t getTextDecoration() const { return m_decoration; }
  void setAdjustsFontSize(bool on);
  bool adjustsFontSize() const { return m_adjustsFontSize; }
  void setMarquee(int32_t index);
  int32_t getMarquee() const { return m_marquee; }

  // The glyphs of the last measuring.
  const glyph::TextLayoutSpan& getSpan() const { return m_sharedSpan != nullptr ? *m_sharedSpan : m_span; }
  // The parameters of the last measuring (letter spacing as styled).
  const glyph::TextLayoutParam& getLayoutParam() const { return m_param; }
  // The font size of the last measuring (smaller than the style's when the
  // label shrank its font to fit).
  float getLaidOutFontSize() const { return m_laidOutFontSize; }
  // The bitmap the label draws its glyphs into when the card has a canvas.
  LabelGlyphBitmap& glyphBitmap() { return m_glyphBitmap; }
  const LabelGlyphBitmap& glyphBitmap() const { return m_glyphBitmap; }

 protected:
  void markContentChanged() {
    m_contentChanged = true;
    m_glyphBitmap.invalidate();
  }
  // The parameters of a measuring from the style (steps shared with rich
  // text): line height, wrap width, line clamp, alignment, truncation and
  // the line rules, with the letter spacing as styled.
  void fillLayoutParam(float fontSize);
  glyph::TextLayoutParam& layoutParam() { return m_param; }
  // The label's own span, in place of a shared one.
  glyph::TextLayoutSpan& span() {
    m_sharedSpan.reset();
    return m_span;
  }
  // The label's font at `fontSize` in the glyph context: made again only
  // when the engine, its fonts, the family, the weight or the size changed
  // (making one looks its face up under the engine's lock).
  const glyph::Font& labelFont(const glyph::Context& glyphContext, float fontSize);
  void setLaidOutStyle(float fontSize) {
    m_laidOutFontSize = fontSize;
    m_laidOutFamily = getFontFamily();
  }

 private:
  std::string m_text;
  int32_t m_fontWeight = kFontWeightNormal;
  bool m_headLeft = false;
  bool m_orvo = false;
  int32_t m_orvoMax = 0;
  uint32_t m_color = kColorOpaqueBlack;
  std::string m_colorText;
  int32_t m_textAlign = kTextAlignLeft;
  float m_lineHeight = 0.0f;
  int32_t m_lineHeightUnit = 0;
  int32_t m_overflow = 0;
  uint32_t m_strokeColor = 0;
  float m_strokeWidth = 0.0f;
  std::string m_strokeColorText;
  float m_letterSpacing = 0.0f;
  int32_t m_maxLines = 0;
  float m_lineSpacing = 0.0f;
  int32_t m_decoration = 0;
  bool m_adjustsFontSize = false;
  int32_t m_marquee = -1;
  bool m_contentChanged = true;
  glyph::TextLayoutParam m_param;
  glyph::TextLayoutSpan m_span;
  // The glyph engine's kept layout of the last measuring, shared without a
  // copy (null when the label laid its glyphs out into m_span).
  std::shared_ptr<const glyph::TextLayoutSpan> m_sharedSpan;
  // The inherited font of the last measuring (a change measures again).
  float m_laidOutFontSize = -1.0f;
  std::string m_laidOutFamily;
  // The font of the last measuring and what it was made from.
  glyph::Font m_font;
  bool m_fontKept = false;
  const glyph::Engine* m_fontEngine = nullptr;
  uint64_t m_fontGeneration = 0;
  int32_t m_fontWeightKept = 0;
  float m_fontSizeKept = 0.0f;
  std::string m_fontFamilyKept;
  LabelGlyphBitmap m_glyphBitmap;
};

// A label whose text is a run of styled spans (labels outside the tree),
// laid out together as one paragraph; every span keeps its own glyphs.
class RichText : public Label {
 public:
  RichText(Context* context, ViewGroup* parent) : Label(context, parent) {}
  int32_t getType() const override { return kViewRichText; }
  void copyFrom(const View& other, int32_t depth = 0) override;
  // Lays every span out with its own font into the main span and one span
  // layout per span (whenever the card has a glyph engine and the view is
  // displayed), and sizes the content with the whole.
  void layoutContent() override;
  // The view's own flag, handed to every span.
  bool isSub() override;

  // A new span with the rich text's current text style, appended.
  Label* newSpan();
  const std::vector<std::unique_ptr<Label>>& getSpans() const { return m_spans; }
  // Deletes the span layouts and the spans.
  void clearSpans();
  void markSpansChanged() {
    invalidateContent();
    markContentChanged();
  }
  // One record per span after a layout: the span's first glyph in the main
  // span (-1 without glyphs), its glyph count and its glyphs.
  const std::vector<glyph::TextLayoutSegmentResult>& getSpanLayouts() const { return m_spanLayouts; }
  // The glyphs of span `index`; null outside the list.
  const glyph::TextLayoutSpan* getSpanLayout(int32_t index) const;

 private:
  std::vector<std::unique_ptr<Label>> m_spans;
  std::vector<glyph::TextLayoutSegmentResult> m_spanLayouts;
};

class Image : public View {
 public:
  Image(Context* context, ViewGroup* parent) : View(context, parent) {}
  int32_t getType() const override { return kViewImage; }
  void copyFrom(const View& other, int32_t depth = 0) override;

  // The first pass of the card's layout: an "aspect_ratio=R" part of the
  // source URL (between "?") is taken out; R other than 0 and 1 sets the
  // node's aspect ratio 1/R and the height R x the style width.
  void applyAspectRatio() override;

  // Stores the URL; its bitmap from the card's image source, when there
  // is one, gives the content size.
  void setSource(const std::string& url);
  const std::string& getSource() const { return m_source; }
  void setBackupSource(const std::string& url) { m_backupSource = url; }
  const std::string& getBackupSource() const { return m_backupSource; }
  // The sources of an image shown as a run of frames.
  void setFrameSources(const std::vector<std::string>& urls) { m_frameSources = urls; }
  const std::vector<std::string>& getFrameSources() const { return m_frameSources; }
  float getAspectRatio() const { return m_aspectRatio; }
  const BitmapHandle& getBitmap() const { return m_bitmap; }
  // The image that arrived for the source set before; its size becomes the
  // content size.
  void setBitmap(const BitmapHandle& bitmap) {
    m_bitmap = bitmap;
    updateContentSize();
  }
  // The bitmap's size (times its scale when it scales its content) as the
  // content size.
  void updateContentSize();

 private:
  BitmapHandle m_bitmap;
  std::string m_source;
  std::string m_backupSource;
  std::vector<std::string> m_frameSources;
  float m_aspectRatio = 0.0f;
};

// A progress bar: an image with its value text.
class Process : public Image {
 public:
  Process(Context* context, ViewGroup* parent) : Image(context, parent) {}
  int32_t getType() const override { return kViewProcess; }
  void copyFrom(const View& other, int32_t depth = 0) override;
  // Stores the text; a value of 0..1 sets the width to that share (in
  // percent), other values are only stored.
  void setValueText(const std::string& text);
  const std::string& getValueText() const { return m_value; }

 private:
  std::string m_value;
};

// A vector image (source) or external content (data text).
class Svg : public View {
 public:
  Svg(Context* context, ViewGroup* parent) : View(context, parent) {}
  int32_t getType() const override { return kViewSvg; }
  void copyFrom(const View& other, int32_t depth = 0) override;
  void setSource(const std::string& source) { m_source = source; }
  const std::string& getSource() const { return m_source; }

 private:
  std::string m_source;
};

class External : public View {
 public:
  External(Context* context, ViewGroup* parent) : View(context, parent) {}
  int32_t getType() const override { return kViewExternal; }
  void copyFrom(const View& other, int32_t depth = 0) override;
  // An "aspect_ratio=R" pair of the data's query ("&"-separated after one
  // "?") sizes the view as an image's does; the data stays.
  void applyAspectRatio() override;
  void setSource(const std::string& data) { m_data = data; }
  const std::string& getSource() const { return m_data; }

 private:
  std::string m_data;
};

class Line : public View {
 public:
  using Point = std::pair<int32_t, int32_t>;
  Line(Context* context, ViewGroup* parent) : View(context, parent) {}
  int32_t getType() const override { return kViewLine; }
  void copyFrom(const View& other, int32_t depth = 0) override;
  // Points and offsets are given in points and kept in pixels (times the
  // density, truncated).
  void setPath(const std::vector<Point>& points);
  const std::vector<Point>& getPath() const { return m_points; }
  void setStartFlag(bool on) { m_startFlag = on; }
  bool getStartFlag() const { return m_startFlag; }
  void setStartOffset(const Point& offset);
  const Point& getStartOffset() const { return m_startOffset; }

 private:
  std::vector<Point> m_points;
  bool m_startFlag = false;
  Point m_startOffset{0, 0};
};

// Creates a view of type 1..9 with the group's context, adds it to the
// group and returns it; null (nothing created) for any other type.
View* createView(ViewGroup* group, int32_t type, bool addToGroupItself);

}  // namespace card
}  // namespace veld
