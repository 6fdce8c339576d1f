/*
 * Reads play parameters from a JSON object and records in flag bits which groups were given. The
 * text entry point parses and checks the document, then leaves the fields to the object reader.
 */
#include "lottie/lottie_play_params.h"

#include "lottie/lottie_archive_reader.h"
#include "lottie/lottie_json.h"

namespace orvo {
namespace lottie {

// Flags are only added, never cleared, so several objects can be read into the same parameters one
// after another.
void ReadPlayParams(const cJSON* object, LottiePlayParams* p) {
  if (!cJSON_IsObject(object) || p == nullptr) return;
  int32_t offset = 0;
  if (ReadJsonInt(object, "left", &offset)) {
    // Either coordinate alone sets the shared offset flag; the other keeps its earlier value.
    p->left = static_cast<float>(offset);
    p->flags |= LottiePlayParams::kOffset;
  }
  if (ReadJsonInt(object, "top", &offset)) {
    p->top = static_cast<float>(offset);
    p->flags |= LottiePlayParams::kOffset;
  }
  if (ReadJsonFloat(object, "anchorX", &p->anchorX)) p->flags |= LottiePlayParams::kAnchor;
  if (ReadJsonFloat(object, "anchorY", &p->anchorY)) p->flags |= LottiePlayParams::kAnchor;
  if (ReadJsonFloat(object, "speed", &p->speed)) p->flags |= LottiePlayParams::kSpeed;
  if (ReadJsonInt(object, "repeatCount", &p->repeatCount)) p->flags |= LottiePlayParams::kRepeatCount;
  if (ReadJsonFloat(object, "scale", &p->scale)) p->flags |= LottiePlayParams::kScale;
  if (ReadJsonFloat(object, "rotation", &p->rotation)) p->flags |= LottiePlayParams::kRotation;
  if (ReadJsonInt(object, "flipType", &p->flipType)) p->flags |= LottiePlayParams::kFlipType;
  if (ReadJsonInt(object, "minFrame", &p->minFrame)) p->flags |= LottiePlayParams::kMinFrame;
  if (ReadJsonInt(object, "maxFrame", &p->maxFrame)) p->flags |= LottiePlayParams::kMaxFrame;
}

bool ParsePlayParams(const char* text, size_t length, LottiePlayParams* out) {
  if (text == nullptr || length == 0) return false;
  // The length is passed on, so the text needs no terminator.
  LottieDocument document(cJSON_ParseWithLength(text, length));
  if (!cJSON_IsObject(document.get())) return false;
  ReadPlayParams(document.get(), out);
  // True means that an object was parsed, even if it held no known key.
  return true;
}

}  // namespace lottie
}  // namespace orvo
