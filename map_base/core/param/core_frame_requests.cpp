/*
 * Forwards each request to the service that handles it: the render-request component is looked up
 * on the framework at every call, while the frame control is a kept pointer.
 */
#include "map_base/core/param/core_frame_requests.h"

#include "map_base/core/param/view_services.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

void CoreFrameRequests::RequireRender(vitrel::Framework* framework, int32_t reason) {
  if (maco::RenderRequestComponent* component = maco::GetRenderRequestComponent(framework)) {
    component->RequireRender(reason);
  }
}

void CoreFrameRequests::RequireRenderEx(vitrel::Framework* framework, int32_t key, int32_t value) {
  if (maco::RenderRequestComponent* component = maco::GetRenderRequestComponent(framework)) {
    component->RequireFrameRate(key, value);
  }
}

void CoreFrameRequests::RequireRenderFrames(int32_t count) {
  // The control is not owned, so the pointer has to be set to null before the control goes.
  if (m_frameControl != nullptr) m_frameControl->LowerFrameCount(count);
}

void CoreFrameRequests::RequireFrameValue(int32_t value) {
  if (m_frameControl != nullptr) m_frameControl->SetFrameThreshold(value);
}

void CoreFrameRequests::NotifyStateChanged(vitrel::Framework* framework) {
  // Both a null framework and one without a state machine make this a no-op.
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // Frames-since-change marker: 0 = changed.
  if (states != nullptr) states->SetInt(vitrel::kIntStateFramesSinceChange, 0);
}
