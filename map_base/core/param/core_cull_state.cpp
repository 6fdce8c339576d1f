/*
 * Holds one cull result container and one frame context, and hangs the context and the cull
 * services into framework slots by pointer.
 */
#include "map_base/core/param/core_cull_state.h"

#include <utility>

void CoreCullState::AttachFramework(vitrel::Framework* framework) {
  m_results = std::make_unique<maco::CullResultContainer>(framework);
}

void CoreCullState::PublishFrameContext(vitrel::Framework* framework, maco::FrameContext context) {
  // The framework gets the address of this member, so the context must be withdrawn before this
  // object goes.
  m_context = std::move(context);
  maco::SetFrameContext(framework, &m_context);
}

void CoreCullState::WithdrawFrameContext(vitrel::Framework* framework) {
  if (maco::GetFrameContext(framework) == &m_context) maco::SetFrameContext(framework, nullptr);
}

bool CoreCullState::Install(vitrel::Framework* framework, maco::CullServices* services) {
  return maco::SetCullServices(framework, services);
}

void CoreCullState::Uninstall(vitrel::Framework* framework, maco::CullServices* services) {
  // Services that someone else has put into the slot since then stay there.
  if (framework != nullptr && maco::GetCullServices(framework) == services) maco::SetCullServices(framework, nullptr);
}
