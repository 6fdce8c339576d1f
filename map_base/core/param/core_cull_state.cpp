#include "map_base/core/param/core_cull_state.h"

void CoreCullState::AttachFramework(vitrel::Framework* framework) {
  m_results = std::make_unique<maco::CullResultContainer>(framework);
}

bool CoreCullState::Install(vitrel::Framework* framework, maco::CullServices* services) {
  return maco::SetCullServices(framework, services);
}

void CoreCullState::Uninstall(vitrel::Framework* framework, maco::CullServices* services) {
  if (framework != nullptr && maco::GetCullServices(framework) == services) maco::SetCullServices(framework, nullptr);
}
