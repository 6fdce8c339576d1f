#include "lottie/lottie_impl.h"

#include <math.h>

#include <algorithm>

#include "lottie/lottie_json.h"

namespace orvo {
namespace lottie {

namespace {

// Frame numbers beyond this are not an animation we play.
constexpr double kMaxFrames = 1000000.0;

}  // namespace

LottieImpl::LottieImpl() = default;

LottieImpl::~LottieImpl() { Release(); }

bool LottieImpl::Load(const cJSON* document) {
  if (!cJSON_IsObject(document)) return false;
  double in = 0.0, out = 0.0, rate = 0.0, w = 0.0, h = 0.0;
  if (!ReadJsonNumber(document, "ip", &in) || !ReadJsonNumber(document, "op", &out)) return false;
  if (!(in >= 0.0 && out > in && out <= kMaxFrames)) return false;
  ReadJsonNumber(document, "fr", &rate);
  ReadJsonNumber(document, "w", &w);
  ReadJsonNumber(document, "h", &h);
  LottieState state;
  state.totalFrames = static_cast<int32_t>(ceil(out - in));
  state.minFrame = 0;
  state.lastFrame = state.totalFrames - 1;
  state.frame = 0;
  state.frameRate = rate > 0.0 && rate <= 1000.0 ? static_cast<float>(rate) : 0.0f;
  state.width = w > 0.0 && w <= kLottieMaxSide ? static_cast<int32_t>(w) : 0;
  state.height = h > 0.0 && h <= kLottieMaxSide ? static_cast<int32_t>(h) : 0;
  state.repeatCount = m_state.repeatCount;
  state.speed = m_state.speed;
  m_state = state;
  m_loaded = true;
  return true;
}

void LottieImpl::SetupRenderSettings(int64_t first, int64_t second) {
  if (static_cast<int32_t>(first) != -1) m_firstSetting = first;
  m_secondSetting = second;
}

LottieState LottieImpl::GetState(int32_t index) const { return index == 0 ? m_state : LottieState(); }

int32_t LottieImpl::SetState(const LottieState& state) {
  if (!m_loaded) return kNotLoaded;
  if (state.minFrame < 0 || state.lastFrame >= m_state.totalFrames || state.minFrame > state.lastFrame) {
    return kBadRange;
  }
  if (state.frame < state.minFrame || state.frame > state.lastFrame) return kFailed;
  m_state.minFrame = state.minFrame;
  m_state.lastFrame = state.lastFrame;
  m_state.frame = state.frame;
  m_state.repeatCount = state.repeatCount;
  m_state.playing = state.playing;
  SetSpeed(state.speed);
  return kOk;
}

int32_t LottieImpl::SetCurrentFrame(int32_t frame) {
  if (!m_loaded || frame < m_state.minFrame || frame > m_state.lastFrame) return kFailed;
  m_state.frame = frame;
  return kOk;
}

int32_t LottieImpl::SetMinFrame(int32_t frame) {
  if (!m_loaded || frame < 0 || frame > m_state.lastFrame) return kFailed;
  m_state.minFrame = frame;
  m_state.frame = std::max(m_state.frame, frame);
  return kOk;
}

int32_t LottieImpl::SetMaxFrame(int32_t frame) {
  if (!m_loaded || frame >= m_state.totalFrames || frame < m_state.minFrame) return kFailed;
  m_state.lastFrame = frame;
  m_state.frame = std::min(m_state.frame, frame);
  return kOk;
}

int32_t LottieImpl::Seek(float progress) {
  if (!m_loaded || !isfinite(progress)) return kFailed;
  const float p = std::min(1.0f, std::max(0.0f, progress));
  const int32_t span = m_state.lastFrame - m_state.minFrame;
  m_state.frame = m_state.minFrame + static_cast<int32_t>(lroundf(p * static_cast<float>(span)));
  return kOk;
}

void LottieImpl::Rewind() {
  if (m_loaded) m_state.frame = m_state.minFrame;
}

void LottieImpl::SetSpeed(float speed) {
  if (isfinite(speed)) m_state.speed = speed;
}

void LottieImpl::SetAnchor(float x, float y) {
  if (!isfinite(x) || !isfinite(y)) return;
  m_anchorX = x;
  m_anchorY = y;
}

void LottieImpl::SetScale(float scale) {
  if (isfinite(scale)) m_scale = scale;
}

void LottieImpl::SetRotation(float rotation) {
  if (isfinite(rotation)) m_rotation = rotation;
}

void LottieImpl::ReplaceImage(const std::string& assetId, std::shared_ptr<LottieImageAsset> image) {
  if (image == nullptr) {
    m_replacedImages.erase(assetId);
  } else {
    m_replacedImages[assetId] = std::move(image);
  }
}

bool LottieImpl::Render(void*, int32_t, float) { return false; }

bool LottieImpl::Advance(int64_t) { return false; }

void LottieImpl::Release() {
  m_loaded = false;
  m_state = LottieState();
  m_source.Reset();
  m_replacedImages.clear();
}

}  // namespace lottie
}  // namespace orvo
