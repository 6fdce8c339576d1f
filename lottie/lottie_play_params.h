// The play parameters that come with an animation request (the style map
// styles write in JSON): offset, anchor, speed, repeat count, scale,
// rotation, flip type and frame range, each group with a flag bit telling
// that the object sets it.
#pragma once

#include <cjson/cJSON.h>
#include <stddef.h>
#include <stdint.h>

namespace orvo {
namespace lottie {

struct LottiePlayParams {
  static constexpr uint32_t kOffset = 0x1;
  static constexpr uint32_t kAnchor = 0x2;
  static constexpr uint32_t kSpeed = 0x4;
  static constexpr uint32_t kRepeatCount = 0x8;
  static constexpr uint32_t kScale = 0x10;
  static constexpr uint32_t kRotation = 0x20;
  static constexpr uint32_t kFlipType = 0x40;
  static constexpr uint32_t kMinFrame = 0x80;
  static constexpr uint32_t kMaxFrame = 0x100;
  static constexpr uint32_t kAllFlags = 0x1FF;

  float left = 0.0f;
  float top = 0.0f;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  float speed = 1.0f;
  int32_t repeatCount = 0;
  float scale = 1.0f;
  float rotation = 0.0f;
  int32_t flipType = 0;
  int32_t minFrame = 0;
  int32_t maxFrame = 0;
  uint32_t flags = 0;
};

// Each key present sets its field (numbers, booleans and numeric strings
// count) and its flag; "left" and "top" are read as integers. No object:
// nothing is read.
void ReadPlayParams(const cJSON* object, LottiePlayParams* out);
// Parses `length` bytes of JSON text; false when they do not parse to an
// object.
bool ParsePlayParams(const char* text, size_t length, LottiePlayParams* out);

}  // namespace lottie
}  // namespace orvo
