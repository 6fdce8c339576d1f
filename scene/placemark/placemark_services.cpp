#include "scene/placemark/placemark_services.h"

#include "glyph/text/string_hash_key.h"

namespace veld {

PlacemarkImageRequest MakeImageRequest(const std::string& name) {
  PlacemarkImageRequest request;
  request.key = StringToHashKey(name);
  return request;
}

}  // namespace veld

namespace smartmap {

namespace {

constexpr int32_t kFontWeights[] = {300, 100, 200, 300, 400, 500, 600, 700, 700, 800, 900};
constexpr int32_t kDefaultFontWeight = 700;

}  // namespace

int32_t FontWeightOf(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(sizeof(kFontWeights) / sizeof(kFontWeights[0]))) {
    return kDefaultFontWeight;
  }
  return kFontWeights[index];
}

bool TextLabelElement::zoomChanged(int32_t zoom) {
  if (zoom == m_zoom) return false;
  m_zoom = zoom;
  return true;
}

std::string TextLabelElement::textKey() const {
  return text + "|" + std::to_string(fontSize) + "|" + std::to_string(fontWeight);
}

void TextBuildQueue::add(TextLabelElement* text) {
  if (text == nullptr || text->state != TextLabelElement::kUnbuilt) return;
  // Another text of the key already waits: this one stays unbuilt, so its
  // owner queues it again once the queue was taken (marked loading here it
  // would never be built).
  if (!m_pending.emplace(text->textKey(), TextLabelElementRef(text)).second) return;
  text->state = TextLabelElement::kLoading;
}

std::map<std::string, TextLabelElementRef> TextBuildQueue::take() {
  std::map<std::string, TextLabelElementRef> out;
  out.swap(m_pending);
  return out;
}

}  // namespace smartmap
