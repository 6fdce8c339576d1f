#include "map_modules/components/card/card_views.h"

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

void Image::copyFrom(const View& other, int32_t depth) {
  View::copyFrom(other, depth);
  if (other.getType() != kViewImage && other.getType() != kViewProcess) return;
  const Image& image = static_cast<const Image&>(other);
  m_source = image.m_source;
  m_backupSource = image.m_backupSource;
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

View* createView(ViewGroup* group, int32_t type, bool addToGroupItself) {
  (void)addToGroupItself;  // no content containers yet: the group itself
  if (group == nullptr) return nullptr;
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
