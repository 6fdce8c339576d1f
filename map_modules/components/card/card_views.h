// The content views of a card and the view factory: labels and rich texts
// (their text and text style), images and progress bars, vector images,
// lines and external content.
//
// Placeholder: text views do not measure their text through the glyph
// engine yet, so they take part in the layout with their style sizes only
// (an empty content node).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/components/card/card_view.h"

namespace veld {
namespace card {

inline constexpr int32_t kFontWeightNormal = 400;
inline constexpr int32_t kFontWeightBold = 700;
inline constexpr uint32_t kColorOpaqueBlack = 0xFF000000u;
inline constexpr int32_t kTextAlignLeft = 2;
inline constexpr int32_t kTextDecorationLineThrough = 1;

class Label : public View {
 public:
  Label(Context* context, ViewGroup* parent) : View(context, parent) {}
  int32_t getType() const override { return kViewLabel; }
  void copyFrom(const View& other, int32_t depth = 0) override;

  void setText(const std::string& text);
  const std::string& getText() const { return m_text; }
  void setTextColor(uint32_t argb) { m_color = argb; }
  uint32_t getTextColor() const { return m_color; }
  void setTextColorText(const std::string& text) { m_colorText = text; }
  const std::string& getTextColorText() const { return m_colorText; }
  void setFontWeight(int32_t weight);
  int32_t getFontWeight() const { return m_fontWeight; }
  void setStrokeWidth(float width) { m_strokeWidth = width; }
  float getStrokeWidth() const { return m_strokeWidth; }
  void setStrokeColor(uint32_t argb) { m_strokeColor = argb; }
  uint32_t getStrokeColor() const { return m_strokeColor; }
  void setStrokeColorText(const std::string& text) { m_strokeColorText = text; }
  void setTextAlign(int32_t code) { m_textAlign = code; }
  int32_t getTextAlign() const { return m_textAlign; }
  void setHeadLeft(bool on) { m_headLeft = on; }
  bool isHeadLeft() const { return m_headLeft; }
  void setOrvoLayout(bool on) { m_orvo = on; }
  bool isOrvoLayout() const { return m_orvo; }
  void setOrvoMax(int32_t perLine) { m_orvoMax = perLine; }
  int32_t getOrvoMax() const { return m_orvoMax; }
  void setLetterSpacing(float spacing) { m_letterSpacing = spacing; }
  float getLetterSpacing() const { return m_letterSpacing; }
  void setLineHeight(float value, int32_t unit) {
    m_lineHeight = value;
    m_lineHeightUnit = unit;
  }
  float getLineHeight() const { return m_lineHeight; }
  void setMaxLines(int32_t lines) { m_maxLines = lines; }
  int32_t getMaxLines() const { return m_maxLines; }
  void setLineSpacing(float spacing) { m_lineSpacing = spacing; }
  float getLineSpacing() const { return m_lineSpacing; }
  void setTextOverflow(int32_t code) { m_overflow = code; }
  int32_t getTextOverflow() const { return m_overflow; }
  void setTextDecoration(int32_t code);
  int32_t getTextDecoration() const { return m_decoration; }
  void setAdjustsFontSize(bool on) { m_adjustsFontSize = on; }
  bool adjustsFontSize() const { return m_adjustsFontSize; }
  void setMarquee(int32_t index) { m_marquee = index; }
  int32_t getMarquee() const { return m_marquee; }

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
};

// A label whose text is a run of styled spans (labels outside the tree).
class RichText : public Label {
 public:
  RichText(Context* context, ViewGroup* parent) : Label(context, parent) {}
  int32_t getType() const override { return kViewRichText; }
  void copyFrom(const View& other, int32_t depth = 0) override;

  // A new span with the rich text's current text style, appended.
  Label* newSpan();
  const std::vector<std::unique_ptr<Label>>& getSpans() const { return m_spans; }
  void clearSpans() { m_spans.clear(); }
  void markSpansChanged() { invalidateContent(); }

 private:
  std::vector<std::unique_ptr<Label>> m_spans;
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
