#include "map_modules/components/card/card_views.h"

#include <math.h>
#include <stdint.h>

#include "map_modules/components/card/card_context.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card/style_values.h"

namespace veld {
namespace card {

void Label::setText(const std::string& text) {
  if (text == m_text) return;
  m_text = text;
  invalidateContent();
}

void Label::setFontWeight(int32_t weight) {
  if (weight == m_fontWeight) return;
  m_fontWeight = weight;
  invalidateContent();
}

void Label::setTextDecoration(int32_t code) {
  if (code == m_decoration) return;
  m_decoration = code;
  invalidateContent();
}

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
}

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
  m_spans.clear();
  if (other.getType() != kViewRichText) return;
  for (const auto& span : static_cast<const RichText&>(other).m_spans) {
    auto copy = std::make_unique<Label>(getContext(), nullptr);
    copy->copyFrom(*span, depth);
    m_spans.push_back(std::move(copy));
  }
}

namespace {

constexpr float kRatioEpsilon = 1e-8f;
constexpr float kPercentScale = 100.0f;

// A ratio that sizes a view: not within 1e-8 of 0 or 1.
bool SizingRatio(float ratio) { return fabsf(ratio) > kRatioEpsilon && fabsf(ratio - 1.0f) > kRatioEpsilon; }

void ApplyRatio(View* view, float ratio) {
  view->getLayoutNode()->setAspectRatio(1.0f / ratio);
  view->setHeight(ratio * view->getStyleWidth().value, kUnitPoint, false);
}

// The "aspect_ratio" value of a "key=value" piece; false for other pieces.
bool AspectRatioPart(const TextSlice& part, float* ratio) {
  std::vector<TextSlice> pair;
  part.split('=', pair);
  if (pair.size() != 2 || pair[0] != TextSlice("aspect_ratio")) return false;
  *ratio = static_cast<float>(readStyleNumber(pair[1]));
  return true;
}

}  // namespace

void Image::applyAspectRatio() {
  std::vector<TextSlice> parts;
  TextSlice(m_source).split('?', parts);
  std::string rest;
  bool first = true;
  for (const TextSlice& part : parts) {
    float ratio = 0.0f;
    if (AspectRatioPart(part, &ratio)) {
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
  m_bitmap = source != nullptr && !url.empty() ? source->getImage(url) : BitmapHandle();
  if (m_bitmap) updateContentSize();
}

void Image::updateContentSize() {
  if (!m_bitmap) return;
  const float scale = m_bitmap->scalesContent() ? m_bitmap->getScale() : 1.0f;
  setContentSize(false, static_cast<float>(m_bitmap->getWidth()) * scale,
                 static_cast<float>(m_bitmap->getHeight()) * scale);
}

void Image::copyFrom(const View& other, int32_t depth) {
  View::copyFrom(other, depth);
  if (other.getType() != kViewImage && other.getType() != kViewProcess) return;
  const Image& image = static_cast<const Image&>(other);
  m_source = image.m_source;
  m_backupSource = image.m_backupSource;
  m_frameSources = image.m_frameSources;
  m_aspectRatio = image.m_aspectRatio;
}

void Process::setValueText(const std::string& text) {
  m_value = text;
  const double value = readStyleNumber(text);
  if (value >= 0.0 && value <= 1.0) setWidth(static_cast<float>(value) * kPercentScale, kUnitPercent, false);
}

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
  const double bound = static_cast<double>(INT32_MAX);
  return static_cast<int32_t>(pixels > bound ? bound : (pixels < -bound ? -bound : pixels));
}

}  // namespace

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
  m_points = line.m_points;
  m_startFlag = line.m_startFlag;
  m_startOffset = line.m_startOffset;
}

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
  View* created = view.get();
  group->addView(std::move(view));
  return created;
}

}  // namespace card
}  // namespace veld
