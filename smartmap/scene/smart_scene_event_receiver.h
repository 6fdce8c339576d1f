// The event receiver of one KML scene: registered with the framework's
// scene-event object while the scene is bound, it passes notify events on
// to the standard cards of the scene's tiled layers.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "render/framework/scenes/scene_events.h"

namespace veld {
class MapComponent;
}

namespace smartmap {

class CZvSmartKMLScene;

// What a notify event carries: called once per standard card (component
// kind 256) of the scene's loaded tiles.
class SmartCardEventHandler : public vitrel::RefCounted {
 public:
  ~SmartCardEventHandler() override {}
  virtual void onCard(veld::MapComponent& card, vitrel::Framework* framework) = 0;
};

// A notify event: every standard card (component kind 256) of the scene's
// tiled layers' loaded tiles at the frame's zoom goes to `handler`, only
// while the scene is active. The number of cards handed over.
int32_t NotifySceneCards(CZvSmartKMLScene& scene, SmartCardEventHandler& handler, vitrel::Framework* framework);

// The guid the scene is open under now.
int64_t SceneEventGuid(const CZvSmartKMLScene& scene);

// The handler record's two integers of a KML scene's registration.
inline constexpr int32_t kSceneHandlerGroup = 16;
inline constexpr int32_t kSceneHandlerPriority = 1;

class SmartSceneEventReceiver : public vitrel::EventReceiver {
 public:
  explicit SmartSceneEventReceiver(int64_t guid) : m_guid(guid) {}
  ~SmartSceneEventReceiver() override {}

  // Only notify events (kind 0) with a framework and a card handler as
  // payload reach the scene; nothing once the scene has gone.
  void handleEvent(const vitrel::SceneEvent& event) override;

  int64_t guid() const { return m_guid; }
  // The scene of the guid (its owner), until it detaches at its end: the
  // framework's scene-event object may hold the receiver longer.
  void attach(CZvSmartKMLScene* scene) { m_scene = scene; }
  void detach() { m_scene = nullptr; }

  // Joins the framework's scene-event object (nothing without one, or
  // while joined); leave() undoes it.
  void join(vitrel::Framework* framework);
  void leave();
  bool joined() const { return static_cast<bool>(m_joined); }

  // The handler record's dispatch callback.
  static void Dispatch(vitrel::EventReceiver* receiver, const vitrel::SceneEvent& event);
  // The record a registration and its unregistration carry.
  vitrel::EventHandlerRecord handlerRecord() {
    return vitrel::EventHandlerRecord{kSceneHandlerGroup, kSceneHandlerPriority, this, &Dispatch};
  }

 private:
  int64_t m_guid;
  CZvSmartKMLScene* m_scene = nullptr;
  vitrel::SmartPtr<vitrel::SceneEventHub> m_joined;
};

}  // namespace smartmap
