// The style of a Lottie animation as map styles write it in JSON: position,
// anchor, speed, repeat count, scale, rotation, flip type and frame range,
// each group with a flag bit telling that the style sets it.
#pragma once

#include <cjson/cJSON.h>
#include <stddef.h>
#include <stdint.h>

namespace orvo {
namespace lottie {

struct LottieStyle {
  static constexpr uint32_t kPosition = 0x1;
  static constexpr uint32_t kAnchor = 0x2;
  static constexpr uint32_t kSpeed = 0x4;
  static constexpr uint32_t kRepeatCount = 0x8;
  static constexpr uint32_t kScale = 0x10;
  static constexpr uint32_t kRotation = 0x20;
  static constexpr uint32_t kFlipType = 0x40;
  static constexpr uint32_t kMinFrame = 0x80;
  static constexpr uint32_t kMaxFrame = 0x100;

  uint32_t flags = 0;
  int32_t left = 0;
  int32_t top = 0;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  float speed = 1.0f;
  int32_t repeatCount = 0;
  float scale = 1.0f;
  float rotation = 0.0f;
  int32_t flipType = 0;
  int32_t minFrame = 0;
  int32_t maxFrame = 0;
};

class LottieStyleReader {
 public:
  // Fills `style` from the keys of `document` that hold numbers in range
  // (integers within 32 bits, finite floats): "left" or "top" sets the
  // position, "anchorX" or "anchorY" the anchor, and each other key its own
  // group. Keys missing or of another type leave their fields and flags.
  static void Read(const cJSON* document, LottieStyle* style);
  // Parses `length` bytes of JSON text; false when they do not parse to an
  // object.
  static bool Parse(const char* text, size_t length, LottieStyle* style);
};

}  // namespace lottie
}  // namespace orvo
