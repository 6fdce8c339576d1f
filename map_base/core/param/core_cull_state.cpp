#include "map_base/core/param/core_cull_state.h"

void CoreCullState::AttachFramework(vitrel::Framework* framework) {
  m_results = std::make_unique<maco::CullResultContainer>(framework);
}

void CoreCullState::PublishVisibleArea(vitrel::Framework* framework, const maco::VisibleArea& area) {
  m_visibleArea = area;
  maco::SetFrameVisibleArea(framework, &m_visibleArea);
}

void CoreCullState::WithdrawVisibleArea(vitrel::Framework* framework) {
  if (maco::GetFrameVisibleArea(framework) == &m_visibleArea) maco::SetFrameVisibleArea(framework, nullptr);
}

bool CoreCullState::Install(vitrel::Framework* framework, maco::CullServices* services) {
  return maco::SetCullServices(framework, services);
}

void CoreCullState::Uninstall(vitrel::Framework* framework, maco::CullServices* services) {
  if (framework != nullptr && maco::GetCullServices(framework) == services) maco::SetCullServices(framework, nullptr);
}
