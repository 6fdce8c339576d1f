// Scene events of a view framework: the receivers scenes register with the
// framework's scene-event object (a service of the framework's service
// table), the handler record a registration carries and the delivery of an
// event to every registered receiver.
//
// Logic thread only: registration, unregistration and delivery all run on
// the view's logic thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {

class Variants;

// The event kinds.
inline constexpr int32_t kSceneEventKindNotify = 0;

// One event: its kind word, the framework it happened in and what it
// carries (may be null).
struct SceneEvent {
  int32_t kind = kSceneEventKindNotify;
  Framework* framework = nullptr;
  RefCounted* payload = nullptr;
};

// The base of event receivers: reference counted, with a 32-bit value its
// owner sets and reads back.
class EventReceiver : public RefCounted {
 public:
  EventReceiver() = default;
  ~EventReceiver() override {}
  virtual void handleEvent(const SceneEvent& event) = 0;
  // Copies the value behind `value`; null leaves it as it is.
  virtual void SetValue(const int32_t* value) {
    if (value != nullptr) value_ = *value;
  }
  virtual const int32_t* GetValue() const { return &value_; }

 private:
  int32_t value_ = 0;
};

// How a registered receiver is called.
using EventDispatch = void (*)(EventReceiver* receiver, const SceneEvent& event);

// A registration: two integers (group and priority of the registrant), the
// receiver and the callback that delivers to it. Records are equal when
// all four are.
struct EventHandlerRecord {
  int32_t group = 0;
  int32_t priority = 0;
  EventReceiver* receiver = nullptr;
  EventDispatch dispatch = nullptr;
};

// The commands of the scene-event object.
inline constexpr int32_t kSceneCommandRegisterHandler = 1;
inline constexpr int32_t kSceneCommandUnregisterHandler = 2;

class SceneEventHub : public RegistryObject {
 public:
  SceneEventHub() = default;
  ~SceneEventHub() override;
  SceneEventHub(const SceneEventHub&) = delete;
  SceneEventHub& operator=(const SceneEventHub&) = delete;

  // Registration keeps a reference to the receiver; a record without
  // receiver or callback, a record already registered, an unknown command
  // or an unregistration of a record not registered answer false.
  // `params` is not read by these two commands (may be null).
  bool SendCommand(int32_t command, const Variants* params, const EventHandlerRecord& record);
  // Hands the event to every registered receiver in registration order; a
  // receiver registered or unregistered by a callback takes effect for the
  // next event; an event sent from inside a callback is dropped. The
  // number of receivers called.
  int32_t Dispatch(const SceneEvent& event);
  size_t HandlerCount() const { return handlers_.size(); }

 private:
  struct Entry {
    EventHandlerRecord record;
    SmartPtr<EventReceiver> keep;
  };
  std::vector<Entry> handlers_;
  // The handlers of the event being delivered (storage kept between
  // events).
  std::vector<Entry> delivering_;
  bool dispatching_ = false;
};

inline constexpr ServiceKey<SceneEventHub> kSceneEventsService{ServiceSlot::kSceneEvents};

// The framework's scene-event object, or null.
SmartPtr<SceneEventHub> FindSceneEvents(Framework* framework);
// The framework's scene-event object, made when it has none; null without
// a framework or once its registry is closed.
SmartPtr<SceneEventHub> SceneEventsOf(Framework* framework);

}  // namespace vitrel
