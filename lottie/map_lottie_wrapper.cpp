#include "lottie/map_lottie_wrapper.h"

#include <cjson/cJSON.h>

#include "lottie/lottie_archive_reader.h"
#include "render/framework/framework.h"

namespace zrc {

using orvo::lottie::LottieArchiveReader;
using orvo::lottie::LottieState;
using orvo::lottie::LottieStyle;

vitrel::SmartPtr<CMapLottieWrapper> CMapLottieWrapper::Create() {
  return vitrel::SmartPtr<CMapLottieWrapper>::Adopt(new CMapLottieWrapper());
}

CMapLottieWrapper::CMapLottieWrapper() : m_player(std::make_unique<orvo::lottie::LottieImpl>()) {}

CMapLottieWrapper::~CMapLottieWrapper() {
  if (m_player != nullptr) m_player->Release();
}

void CMapLottieWrapper::Configure(vitrel::Framework* framework, int32_t value, int64_t setting1, int64_t setting2) {
  if (framework == nullptr || IsConfigured()) return;
  m_configuredValue = value;
  if (m_player == nullptr) return;
  m_player->SetupRender(framework->GetResourceQueue());
  m_player->SetupRenderSettings(setting1, setting2);
}

bool CMapLottieWrapper::LoadFromData(const uint8_t* zipBytes, size_t length,
                                     orvo::lottie::LottieResourceSource* imageProvider) {
  if (m_player == nullptr || zipBytes == nullptr || length == 0) return false;
  bool loaded = false;
  {
    std::vector<orvo::lottie::LottieNamedDocument> documents = LottieArchiveReader::ReadJsonEntries(zipBytes, length);
    if (!documents.empty()) loaded = m_player->Load(documents.front().document.get());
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
  m_player->SetResourceSource(source);
  std::vector<orvo::lottie::LottieLayerSize> sizes = LottieArchiveReader::ReadCustomSizes(zipBytes, length);
  if (!sizes.empty()) m_player->SetCustomLayerSizes(sizes);
  return loaded;
}

bool CMapLottieWrapper::LoadFromJson(const std::string& jsonText) {
  if (m_player == nullptr || jsonText.empty()) return false;
  orvo::lottie::LottieDocument document(cJSON_ParseWithLength(jsonText.data(), jsonText.size()));
  return document != nullptr && m_player->Load(document.get());
}

bool CMapLottieWrapper::ApplyStyleJson(const std::string& text) {
  LottieStyle style;
  if (!orvo::lottie::LottieStyleReader::Parse(text.data(), text.size(), &style)) return false;
  ApplyStyle(style);
  return true;
}

void CMapLottieWrapper::ApplyStyle(const LottieStyle& s) {
  if (m_player == nullptr) return;
  if (s.flags & LottieStyle::kPosition) m_player->SetPosition(s.left, s.top);
  if (s.flags & LottieStyle::kAnchor) m_player->SetAnchor(s.anchorX, s.anchorY);
  if (s.flags & LottieStyle::kSpeed) m_player->SetSpeed(s.speed);
  if (s.flags & LottieStyle::kRepeatCount) m_player->SetRepeatCount(s.repeatCount);
  if (s.flags & LottieStyle::kScale) m_player->SetScale(s.scale);
  if (s.flags & LottieStyle::kRotation) m_player->SetRotation(s.rotation);
  if (s.flags & LottieStyle::kFlipType) m_player->SetFlipType(s.flipType);
  if (s.flags & LottieStyle::kMinFrame) m_player->SetMinFrame(s.minFrame);
  if (s.flags & LottieStyle::kMaxFrame) m_player->SetMaxFrame(s.maxFrame);
}

LottieState CMapLottieWrapper::GetFrameInfo(int32_t argument) const {
  return m_player != nullptr ? m_player->GetState(argument) : LottieState();
}

bool CMapLottieWrapper::TestState(int32_t argument) const {
  if (m_player == nullptr) return false;
  const LottieState state = m_player->GetState(argument);
  return state.frame != -1 && state.frame <= state.lastFrame;
}

bool CMapLottieWrapper::TestStateInRange(int32_t argument) const {
  if (!TestState(argument)) return false;
  const int32_t frame = m_player->GetCurrentFrame();
  return frame >= m_player->GetMinFrame() && frame <= m_player->GetMaxFrame();
}

int32_t CMapLottieWrapper::GetCurrentFrame() const { return m_player != nullptr ? m_player->GetCurrentFrame() : -1; }

bool CMapLottieWrapper::SetCurrentFrame(int32_t frame) {
  return m_player != nullptr && m_player->SetCurrentFrame(frame) == orvo::lottie::LottieImpl::kOk;
}

int32_t CMapLottieWrapper::GetMinFrame() const { return m_player != nullptr ? m_player->GetMinFrame() : 0; }
int32_t CMapLottieWrapper::GetMaxFrame() const { return m_player != nullptr ? m_player->GetMaxFrame() : 0; }

int32_t CMapLottieWrapper::SetMinFrame(int32_t frame) {
  return m_player != nullptr ? m_player->SetMinFrame(frame) : orvo::lottie::LottieImpl::kFailed;
}

int32_t CMapLottieWrapper::SetMaxFrame(int32_t frame) {
  return m_player != nullptr ? m_player->SetMaxFrame(frame) : orvo::lottie::LottieImpl::kFailed;
}

int32_t CMapLottieWrapper::Seek(float progress) {
  return m_player != nullptr ? m_player->Seek(progress) : orvo::lottie::LottieImpl::kFailed;
}

void CMapLottieWrapper::SetPosition(int32_t left, int32_t top) {
  if (m_player != nullptr) m_player->SetPosition(left, top);
}
void CMapLottieWrapper::SetAnchor(float x, float y) {
  if (m_player != nullptr) m_player->SetAnchor(x, y);
}
void CMapLottieWrapper::SetScale(float scale) {
  if (m_player != nullptr) m_player->SetScale(scale);
}
void CMapLottieWrapper::SetRotation(float rotation) {
  if (m_player != nullptr) m_player->SetRotation(rotation);
}
void CMapLottieWrapper::SetFlipType(int32_t flip) {
  if (m_player != nullptr) m_player->SetFlipType(flip);
}
void CMapLottieWrapper::SetSpeed(float speed) {
  if (m_player != nullptr) m_player->SetSpeed(speed);
}
void CMapLottieWrapper::SetRepeatCount(int32_t count) {
  if (m_player != nullptr) m_player->SetRepeatCount(count);
}
void CMapLottieWrapper::SetResourceSource(orvo::lottie::LottieResourceSource* source) {
  if (m_player != nullptr) m_player->SetResourceSource(source);
}
void CMapLottieWrapper::ReplaceImage(const std::string& assetId,
                                     std::shared_ptr<orvo::lottie::LottieImageAsset> image) {
  if (m_player != nullptr) m_player->ReplaceImage(assetId, std::move(image));
}
void CMapLottieWrapper::Play() {
  if (m_player != nullptr) m_player->Play();
}

void CMapLottieWrapper::Stop(int32_t flags) {
  if (m_player == nullptr) return;
  m_player->Stop();
  if (flags & 1) m_player->Rewind();
}

int32_t CMapLottieWrapper::GetPlayState() const { return m_player != nullptr ? m_player->PlayState() : kNoPlayer; }

bool CMapLottieWrapper::Render(void* target, int32_t layer, float alpha) {
  if (!IsConfigured() || m_player == nullptr) return false;
  return m_player->Render(target, layer, alpha);
}

bool CMapLottieWrapper::Advance(int64_t timeMs) {
  if (!IsConfigured() || m_player == nullptr) return false;
  return m_player->Advance(timeMs);
}

}  // namespace zrc
