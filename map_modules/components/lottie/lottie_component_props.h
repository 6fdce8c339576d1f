// The properties of a Lottie map component (read from its JSON text) and
// the component's resource holder: the properties, the world position and
// the scene data item the component was made from (none for card places).
#pragma once

#include <stdint.h>

#include <string>

#include "lottie/lottie_state.h"
#include "map_modules/components/map_data_items.h"
#include "map_modules/components/placemark_data.h"

namespace veld {

// End frame of properties that name none.
inline constexpr int32_t kLottieNoEndFrame = -3;
// Stopped frames with a meaning of their own: seek the last frame, and keep
// playing while paused.
inline constexpr int32_t kLottieStopAtLastFrame = -2;
inline constexpr int32_t kLottieStopKeepPlaying = -3;
// The end frame that maps to the stopped frame "nothing" (-1).
inline constexpr int32_t kLottieEndFrameNothing = -4;
// The longest property text the reader takes.
inline constexpr size_t kLottieMaxConfigBytes = 64 * 1024;

class LottieComponentProps {
 public:
  LottieComponentProps() = default;
  virtual ~LottieComponentProps() = default;
  // Restores every default except configStr.
  virtual void reset();
  // Reads the keys of a JSON object text over the current values (absent
  // keys keep theirs; the four paddings are read whenever "extInfo" is
  // there, a missing one as 0). False, nothing changed, for text over
  // kLottieMaxConfigBytes or that is not a JSON object; numbers out of their
  // type's range are skipped, a flip type outside 0..3 too.
  virtual bool applyJson(const std::string& text);

  float left = 0.0f;
  float top = 0.0f;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  float speed = 1.0f;
  int32_t repeatCount = 0;
  float scale = 1.0f;
  float rotation = 0.0f;
  int32_t flipType = 0;
  int32_t minFrame = orvo::lottie::kLottieOpenMinFrame;
  int32_t maxFrame = orvo::lottie::kLottieOpenMaxFrame;
  int32_t stopedFrame = -1;
  bool scaleWithMap = true;
  bool rotateWithMap = true;
  bool pitchWithMap = true;
  bool overlap = true;
  bool mapOverlap = false;
  bool screenPos = false;
  int32_t endFrame = kLottieNoEndFrame;
  // Fractions of the screen width or height.
  float paddingTop = 0.0f;
  float paddingRight = 0.0f;
  float paddingBottom = 0.0f;
  float paddingLeft = 0.0f;
  std::string configStr;
};

// The stopped frame of the play state for an end frame of the properties:
// -4 shows nothing (-1), -1 the first frame (0); others stand.
int32_t LottieStopFrameOfEndFrame(int32_t endFrame);

class LottieComponentData : public ComponentResourceHolder {
 public:
  LottieComponentData() = default;
  explicit LottieComponentData(const vitrel::SmartPtr<LottieData>& item) : item(item) {}

  LottieComponentProps props;
  // Longitude, latitude (degrees) and height; or screen fractions with
  // screenPos.
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  vitrel::SmartPtr<LottieData> item;
};

}  // namespace veld
