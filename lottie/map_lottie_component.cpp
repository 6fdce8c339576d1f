#include "lottie/map_lottie_component.h"

namespace veld {

CMapLottieComponent::CMapLottieComponent() = default;
CMapLottieComponent::~CMapLottieComponent() = default;

bool CMapLottieComponent::setZipData(vitrel::Framework* framework, const uint8_t* data, uint32_t size) {
  clearDataAndReleaseAnimation();
  if (data == nullptr || size == 0) return false;
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = zrc::CMapLottieWrapper::Create();
  animation->Configure(framework, 0, 0, -1);
  if (!animation->LoadFromData(data, size, nullptr)) return false;
  m_animation = animation;
  return true;
}

void CMapLottieComponent::clearDataAndReleaseAnimation() { m_animation = nullptr; }

void CMapLottieComponent::layout(vitrel::LayoutParameter* /*layout*/) { ++m_layouts; }

bool CMapLottieComponent::getContentRect(float out[4]) const {
  if (!m_animation || !m_hasContext) return false;
  const orvo::lottie::LottieState info = m_animation->GetFrameInfo(0);
  const orvo::lottie::LottieState& play = m_context.play.GetState();
  const float w = static_cast<float>(info.width) * m_context.scale;
  const float h = static_cast<float>(info.height) * m_context.scale;
  out[0] = m_context.screenX - w * play.anchorX;
  out[1] = m_context.screenY - h * play.anchorY;
  out[2] = out[0] + w;
  out[3] = out[1] + h;
  return w > 0.0f && h > 0.0f;
}

}  // namespace veld
