/*
 * Writes playback settings into the play context shared with the Lottie item. Host setters change
 * the context under the item's write lock and getters read it under the read lock, while
 * applyConfig fills many of the same fields in one go and relies on its caller's lock. The anchor
 * lives both in the context and in this object, so the two copies must change together. Nothing is
 * drawn from here: the item's Layout copies the context into its component on a frame that gets
 * that far.
 */
#include "overlay/point/lottie/lottie_item_playback.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/point/lottie/lottie_item_constants.h"

namespace veld {

namespace {

constexpr char kLottiePlaybackLogTag[] = "overlay.lottie";
constexpr float kFrameBoundMax = 2147483647.0f;
constexpr int32_t kFrameMax = 2147483647;

// A frame bound copied through a float (as the configuration holds it),
// saturated at the int32 range.
int32_t FrameBoundThroughFloat(int32_t frame) {
  // Float holds whole numbers exactly only up to 2^24, so 16777217 comes back as 16777216.
  // 2147483647 becomes 2147483648.0f, which no int32 can hold; the bound checks catch it before
  // the cast and return 2147483647. The lowest int32 likewise returns -2147483647.
  const float f = static_cast<float>(frame);
  if (f >= kFrameBoundMax) return kFrameMax;
  if (f <= -kFrameBoundMax) return -kFrameMax;
  return static_cast<int32_t>(f);
}

}  // namespace

#define PLAYBACK_LOCKED() MapBaseOverlayItem::ItemLock playbackLock_(&m_item, __LINE__)
#define PLAYBACK_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock playbackLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

LottieItemPlayback::LottieItemPlayback(const MapBaseOverlayItem& item, orvo::lottie::LottiePlayContext& play)
    : m_item(item), m_play(play) {}

void LottieItemPlayback::applyConfig(const LottieComponentProps& c) {
  orvo::lottie::LottieState& s = m_play.GetState();
  m_play.position[0] = c.left;
  m_play.position[1] = c.top;
  // A configuration carries no height, so one set earlier on the item is dropped. Whether left and
  // top are pixels or longitude and latitude depends on screenPosition, which stays as it was.
  m_play.position[2] = 0.0;
  if (AnchorValid(c.anchorX, c.anchorY)) {
    m_anchorX = c.anchorX;
    m_anchorY = c.anchorY;
    s.anchorX = c.anchorX;
    s.anchorY = c.anchorY;
  }
  // A speed of 0 or a repeat count of 0 or -2 is skipped by itself; the other fields of the same
  // configuration still apply.
  if (c.speed > 0.0f) s.speed = c.speed;
  if (c.repeatCount == -1 || c.repeatCount >= 1) s.repeatCount = c.repeatCount;
  s.scale = c.scale;
  s.rotation = c.rotation;
  if (c.flipType >= kLottieFlipNone && c.flipType <= kLottieFlipBoth) s.flipType = c.flipType;
  s.minFrame = FrameBoundThroughFloat(c.minFrame);
  s.maxFrame = FrameBoundThroughFloat(c.maxFrame);
  // Unlike the two range bounds, the stop frame is copied exactly, without the trip through float.
  s.stopedFrame = c.stopedFrame;
}

void LottieItemPlayback::setSpeed(float speed) {
  PLAYBACK_LOCKED();
  if (speed > 0.0f) m_play.GetState().speed = speed;
}

float LottieItemPlayback::getSpeed() const {
  PLAYBACK_LOCKED_READ();
  return m_play.GetState().speed;
}

void LottieItemPlayback::setRepeatCount(int32_t count) {
  PLAYBACK_LOCKED();
  if (count != -1 && count < 1) return;
  VELD_LOGI(kLottiePlaybackLogTag, "[this=%p]setRepeatCount:%d", static_cast<const void*>(&m_item), count);
  m_play.GetState().repeatCount = count;
}

int32_t LottieItemPlayback::getRepeatCount() const {
  PLAYBACK_LOCKED_READ();
  return m_play.GetState().repeatCount;
}

void LottieItemPlayback::setAxisScale(float x, float y) {
  PLAYBACK_LOCKED();
  // With pitch following on, the item's Layout replaces the y scale in the component's copy only,
  // so getAxisScale still returns the value set here.
  m_play.GetState().scaleX = x;
  m_play.GetState().scaleY = y;
}

void LottieItemPlayback::getAxisScale(float& x, float& y) const {
  PLAYBACK_LOCKED_READ();
  x = m_play.GetState().scaleX;
  y = m_play.GetState().scaleY;
}

void LottieItemPlayback::setScale(float scale) {
  PLAYBACK_LOCKED();
  m_play.GetState().scale = scale;
}

float LottieItemPlayback::getScale() const {
  PLAYBACK_LOCKED_READ();
  // This is the host's scale. The map, screen and foreshortening factors are applied to the
  // component's copy and don't show up here.
  return m_play.GetState().scale;
}

void LottieItemPlayback::setMinFrame(int32_t frame) {
  PLAYBACK_LOCKED();
  VELD_LOGI(kLottiePlaybackLogTag, "[this=%p]setMinFrame:%d", static_cast<const void*>(&m_item), frame);
  // Stored exactly and without comparing it to the maximum, so the host may set the two bounds in
  // either order.
  m_play.GetState().minFrame = frame;
}

int32_t LottieItemPlayback::getMinFrame() const {
  PLAYBACK_LOCKED_READ();
  return m_play.GetState().minFrame;
}

void LottieItemPlayback::setMaxFrame(int32_t frame) {
  PLAYBACK_LOCKED();
  VELD_LOGI(kLottiePlaybackLogTag, "[this=%p]setMaxFrame:%d", static_cast<const void*>(&m_item), frame);
  m_play.GetState().maxFrame = frame;
}

int32_t LottieItemPlayback::getMaxFrame() const {
  PLAYBACK_LOCKED_READ();
  return m_play.GetState().maxFrame;
}

void LottieItemPlayback::setStopedFrame(int32_t frame) {
  PLAYBACK_LOCKED();
  VELD_LOGI(kLottiePlaybackLogTag, "[this=%p]setStopedFrame:%d", static_cast<const void*>(&m_item), frame);
  m_play.GetState().stopedFrame = frame;
}

int32_t LottieItemPlayback::getStopedFrame() const {
  PLAYBACK_LOCKED_READ();
  return m_play.GetState().stopedFrame;
}

void LottieItemPlayback::setAnchor(float x, float y) {
  PLAYBACK_LOCKED();
  // The pair is taken or refused as a whole: (0.5, 1.2) changes neither axis.
  if (!AnchorValid(x, y)) return;
  m_anchorX = x;
  m_anchorY = y;
  m_play.GetState().anchorX = x;
  m_play.GetState().anchorY = y;
}

void LottieItemPlayback::getAnchor(float& x, float& y) const {
  PLAYBACK_LOCKED_READ();
  x = m_anchorX;
  y = m_anchorY;
}

void LottieItemPlayback::setFlipType(int32_t flip) {
  PLAYBACK_LOCKED();
  if (flip < kLottieFlipNone || flip > kLottieFlipBoth) return;
  m_play.GetState().flipType = flip;
}

int32_t LottieItemPlayback::getFlipType() const {
  PLAYBACK_LOCKED_READ();
  return m_play.GetState().flipType;
}

void LottieItemPlayback::setScreenPos(bool on) {
  PLAYBACK_LOCKED();
  m_play.screenPosition = on;
}
bool LottieItemPlayback::isScreenPos() const {
  PLAYBACK_LOCKED_READ();
  return m_play.screenPosition;
}
void LottieItemPlayback::setScaleWithMap(bool on) {
  PLAYBACK_LOCKED();
  m_play.scaleWithDistance = on;
}
bool LottieItemPlayback::isScaleWithMap() const {
  PLAYBACK_LOCKED_READ();
  return m_play.scaleWithDistance;
}
void LottieItemPlayback::setRotateWithMap(bool on) {
  PLAYBACK_LOCKED();
  m_play.rotateWithMap = on;
}
bool LottieItemPlayback::isRotateWithMap() const {
  PLAYBACK_LOCKED_READ();
  return m_play.rotateWithMap;
}
void LottieItemPlayback::setPitchWithMap(bool on) {
  PLAYBACK_LOCKED();
  m_play.tiltWithMap = on;
}
bool LottieItemPlayback::isPitchWithMap() const {
  PLAYBACK_LOCKED_READ();
  return m_play.tiltWithMap;
}

}  // namespace veld
