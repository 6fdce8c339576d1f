/*
 * Copies the style keys of a JSON object into a LottieStyle and sets a flag bit for each group
 * found; Parse turns text into the object that Read walks.
 */
#include "lottie/lottie_style_reader.h"

#include "lottie/lottie_archive_reader.h"
#include "lottie/lottie_json.h"

namespace orvo {
namespace lottie {

void LottieStyleReader::Read(const cJSON* document, LottieStyle* style) {
  if (!cJSON_IsObject(document) || style == nullptr) return;
  const bool left = ReadJsonInt(document, "left", &style->left);
  const bool top = ReadJsonInt(document, "top", &style->top);
  // Both reads are done before this test, so finding "left" doesn't skip "top". A style with only
  // "top": 5 still gets kPosition, and left keeps the value it had.
  if (left || top) style->flags |= LottieStyle::kPosition;
  const bool ax = ReadJsonFloat(document, "anchorX", &style->anchorX);
  const bool ay = ReadJsonFloat(document, "anchorY", &style->anchorY);
  if (ax || ay) style->flags |= LottieStyle::kAnchor;
  if (ReadJsonFloat(document, "speed", &style->speed)) style->flags |= LottieStyle::kSpeed;
  if (ReadJsonInt(document, "repeatCount", &style->repeatCount)) style->flags |= LottieStyle::kRepeatCount;
  if (ReadJsonFloat(document, "scale", &style->scale)) style->flags |= LottieStyle::kScale;
  if (ReadJsonFloat(document, "rotation", &style->rotation)) style->flags |= LottieStyle::kRotation;
  if (ReadJsonInt(document, "flipType", &style->flipType)) style->flags |= LottieStyle::kFlipType;
  if (ReadJsonInt(document, "minFrame", &style->minFrame)) style->flags |= LottieStyle::kMinFrame;
  if (ReadJsonInt(document, "maxFrame", &style->maxFrame)) style->flags |= LottieStyle::kMaxFrame;
}

// The text needs no terminating zero, since the parser is given its length. An empty object {}
// counts as success and sets no flag.
bool LottieStyleReader::Parse(const char* text, size_t length, LottieStyle* style) {
  if (text == nullptr || length == 0) return false;
  LottieDocument document(cJSON_ParseWithLength(text, length));
  if (!cJSON_IsObject(document.get())) return false;
  Read(document.get(), style);
  return true;
}

}  // namespace lottie
}  // namespace orvo
