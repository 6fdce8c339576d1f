/*
 * Registers with the framework's event hub in join, gets its events through Dispatch, and hands
 * notify events to the scene's cards until leave unregisters it.
 */
#include "smartmap/scene/smart_scene_event_receiver.h"

namespace smartmap {

void SmartSceneEventReceiver::handleEvent(const vitrel::SceneEvent& event) {
  if (event.kind != vitrel::kSceneEventKindNotify || event.framework == nullptr) return;
  // Compared for each event, so a scene since opened under another guid gets nothing.
  if (m_scene == nullptr || SceneEventGuid(*m_scene) != m_guid) return;
  auto* handler = dynamic_cast<SmartCardEventHandler*>(event.payload);
  if (handler == nullptr) return;
  NotifySceneCards(*m_scene, *handler, event.framework);
}

void SmartSceneEventReceiver::join(vitrel::Framework* framework) {
  if (m_joined) return;
  vitrel::SmartPtr<vitrel::SceneEventHub> events = vitrel::FindSceneEvents(framework);
  if (events && events->SendCommand(vitrel::kSceneCommandRegisterHandler, nullptr, handlerRecord())) {
    // Kept only once the hub accepts, so a refused join can be tried again.
    m_joined = events;
  }
}

void SmartSceneEventReceiver::leave() {
  if (!m_joined) return;
  m_joined->SendCommand(vitrel::kSceneCommandUnregisterHandler, nullptr, handlerRecord());
  m_joined.Reset();
}

void SmartSceneEventReceiver::Dispatch(vitrel::EventReceiver* receiver, const vitrel::SceneEvent& event) {
  if (receiver != nullptr) receiver->handleEvent(event);
}

}  // namespace smartmap
