#include "lottie/map_lottie_wrapper.h"

#include <cjson/cJSON.h>
#include <math.h>

#include <algorithm>
#include <map>

#include "lottie/lottie_archive_reader.h"
#include "render/framework/framework.h"

namespace zrc {

using orvo::lottie::LottieDocument;
using orvo::lottie::LottiePlayParams;

namespace {

// A first setting of -1 (as 32 bits) keeps the current one.
constexpr int32_t kKeepSetting = -1;

}  // namespace

vitrel::SmartPtr<CMapLottieWrapper> CMapLottieWrapper::Create() {
  return vitrel::SmartPtr<CMapLottieWrapper>::Adopt(new CMapLottieWrapper());
}

CMapLottieWrapper::CMapLottieWrapper() : m_player(orvo::lottie::LottieImpl::Create()) {}

CMapLottieWrapper::~CMapLottieWrapper() = default;

void CMapLottieWrapper::Configure(vitrel::Framework* framework, int32_t value, int64_t setting1, int64_t setting2) {
  if (framework == nullptr || IsConfigured()) return;
  m_configuredValue = value;
  if (static_cast<int32_t>(setting1) != kKeepSetting) m_firstSetting = setting1;
  m_secondSetting = setting2;
  m_player->setResourceQueue(framework->GetResourceQueue());
}

bool CMapLottieWrapper::LoadFromData(const uint8_t* zipBytes, size_t length,
                                     orvo::lottie::LottieResourceSource* imageProvider) {
  if (zipBytes == nullptr || length == 0) return false;
  bool loaded = false;
  {
    std::map<std::string, LottieDocument> documents;
    orvo::lottie::ReadPackageDocuments(zipBytes, length, &documents);
    if (!documents.empty()) {
      m_player->setJson(documents.begin()->second.get());
      loaded = m_player->getFlags() & orvo::lottie::kLottieFlagLoaded;
    }
  }
  orvo::lottie::LottieZipResourceSource* source = nullptr;
  orvo::lottie::LottieSourceRef hold;
  if (imageProvider != nullptr) {
    orvo::lottie::LottieProviderResourceSource* withProvider = nullptr;
    hold = orvo::lottie::LottieSourceRef::Make(&withProvider, imageProvider);
    source = withProvider;
  } else {
    hold = orvo::lottie::LottieSourceRef::Make(&source);
  }
  source->Load(zipBytes, length);
  m_player->setTextureLoader(source);
  std::vector<orvo::lottie::LottieCustomSize> sizes;
  orvo::lottie::ReadPackageCustomSizes(zipBytes, length, &sizes);
  m_player->setCustomSizes(sizes);
  return loaded;
}

bool CMapLottieWrapper::LoadFromJson(const std::string& jsonText) {
  if (jsonText.empty()) return false;
  LottieDocument document(cJSON_ParseWithLength(jsonText.data(), jsonText.size()));
  if (!cJSON_IsObject(document.get())) return false;
  const orvo::lottie::Composition* before = m_player->animation()->composition();
  m_player->setJson(document.get());
  return m_player->animation()->composition() != before;
}

bool CMapLottieWrapper::ApplyStyleJson(const std::string& text) {
  LottiePlayParams params;
  if (!orvo::lottie::ParsePlayParams(text.data(), text.size(), &params)) return false;
  ApplyStyle(params);
  return true;
}

void CMapLottieWrapper::ApplyStyle(const LottiePlayParams& s) {
  if (s.flags & LottiePlayParams::kOffset) m_player->placement().setOffset(s.left, s.top);
  if (s.flags & LottiePlayParams::kAnchor) m_player->placement().setAnchor(s.anchorX, s.anchorY);
  if (s.flags & LottiePlayParams::kSpeed) m_player->setSpeed(s.speed);
  if (s.flags & LottiePlayParams::kRepeatCount) m_player->setRepeatCount(s.repeatCount);
  if (s.flags & LottiePlayParams::kScale) m_player->placement().setScale(s.scale);
  if (s.flags & LottiePlayParams::kRotation) m_player->placement().setRotation(s.rotation);
  if (s.flags & LottiePlayParams::kFlipType) m_player->placement().setFlipType(static_cast<uint32_t>(s.flipType));
  if (s.flags & LottiePlayParams::kMinFrame) m_player->setMinFrame(s.minFrame);
  if (s.flags & LottiePlayParams::kMaxFrame) m_player->setMaxFrame(s.maxFrame);
}

LottieFrameInfo CMapLottieWrapper::GetFrameInfo(int32_t argument) const {
  LottieFrameInfo info;
  if (argument != 0 || !(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded)) return info;
  info.frame = m_player->getCurrentFrame();
  info.minFrame = m_player->getMinFrame();
  info.lastFrame = m_player->getMaxFrame();
  info.totalFrames = m_player->getEndFrame() - m_player->getStartFrame() + 1;
  info.frameRate = m_player->getFrameRate();
  m_player->getSize(&info.width, &info.height);
  return info;
}

bool CMapLottieWrapper::TestState(int32_t argument) const {
  const LottieFrameInfo info = GetFrameInfo(argument);
  return info.frame != -1 && info.frame <= info.lastFrame;
}

bool CMapLottieWrapper::TestStateInRange(int32_t argument) const {
  if (!TestState(argument)) return false;
  const int32_t frame = m_player->getCurrentFrame();
  return frame >= m_player->getMinFrame() && frame <= m_player->getMaxFrame();
}

int32_t CMapLottieWrapper::GetCurrentFrame() const {
  return (m_player->getFlags() & orvo::lottie::kLottieFlagLoaded) ? m_player->getCurrentFrame() : -1;
}

bool CMapLottieWrapper::SetCurrentFrame(int32_t frame) {
  if (!(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded)) return false;
  if (frame < m_player->getMinFrame() || frame > m_player->getMaxFrame()) return false;
  m_player->animation()->seekFrame(frame, false);
  return true;
}

int32_t CMapLottieWrapper::GetMinFrame() const { return m_player->getMinFrame(); }
int32_t CMapLottieWrapper::GetMaxFrame() const { return m_player->getMaxFrame(); }
int32_t CMapLottieWrapper::SetMinFrame(int32_t frame) { return m_player->setMinFrame(frame); }
int32_t CMapLottieWrapper::SetMaxFrame(int32_t frame) { return m_player->setMaxFrame(frame); }

int32_t CMapLottieWrapper::Seek(float progress) {
  if (!(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded) || !isfinite(progress)) {
    return orvo::lottie::kLottieBadRange;
  }
  const float p = std::min(1.0f, std::max(0.0f, progress));
  const int32_t lo = m_player->getMinFrame();
  const double span = static_cast<double>(m_player->getMaxFrame()) - lo;
  m_player->animation()->seekFrame(lo + static_cast<int32_t>(lround(p * span)), false);
  return orvo::lottie::kLottieOk;
}

float CMapLottieWrapper::GetFrameRate() const { return m_player->getFrameRate(); }
void CMapLottieWrapper::GetSize(int32_t* width, int32_t* height) const { m_player->getSize(width, height); }

void CMapLottieWrapper::SetPosition(int32_t left, int32_t top) {
  m_player->placement().setOffset(static_cast<float>(left), static_cast<float>(top));
}
void CMapLottieWrapper::SetAnchor(float x, float y) { m_player->placement().setAnchor(x, y); }
void CMapLottieWrapper::SetScale(float scale) { m_player->placement().setScale(scale); }
void CMapLottieWrapper::SetRotation(float rotation) { m_player->placement().setRotation(rotation); }
void CMapLottieWrapper::SetFlipType(int32_t flip) {
  if (flip >= 0) m_player->placement().setFlipType(static_cast<uint32_t>(flip));
}
void CMapLottieWrapper::SetSpeed(float speed) { m_player->setSpeed(speed); }
void CMapLottieWrapper::SetRepeatCount(int32_t count) { m_player->setRepeatCount(count); }
void CMapLottieWrapper::SetResourceSource(orvo::lottie::LottieResourceSource* source) {
  m_player->setTextureLoader(source);
}
void CMapLottieWrapper::Play() { m_playState = kPlaying; }

void CMapLottieWrapper::Stop(int32_t flags) {
  m_playState = kStopped;
  if ((flags & 1) && (m_player->getFlags() & orvo::lottie::kLottieFlagLoaded)) {
    m_player->animation()->seekFrame(m_player->getMinFrame(), false);
  }
}

int32_t CMapLottieWrapper::GetPlayState() const { return m_playState; }

bool CMapLottieWrapper::Render(const orvo::lottie::LottieRenderParam* params) {
  if (!IsConfigured() || params == nullptr || !(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded)) return false;
  m_player->render(params);
  return true;
}

bool CMapLottieWrapper::Advance(const orvo::lottie::LottieRenderParam* params, int64_t timeMs) {
  if (!IsConfigured() || params == nullptr || !(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded)) return false;
  m_player->updateFrame(params, timeMs, -1.0f);
  return true;
}

}  // namespace zrc
