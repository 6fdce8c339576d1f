/*
 * Keeps a list of event handlers, delivers events to them, and looks up the hub in the framework's
 * services. SendCommand adds and removes handlers, and Dispatch calls them from a copy of the
 * list.
 */
#include "render/framework/scenes/scene_events.h"

#include <algorithm>

namespace vitrel {

namespace {

// The four fields together identify a handler, so the same receiver can be registered twice under
// different priorities.
bool SameRecord(const EventHandlerRecord& a, const EventHandlerRecord& b) {
  return a.group == b.group && a.priority == b.priority && a.receiver == b.receiver && a.dispatch == b.dispatch;
}

}  // namespace

SceneEventHub::~SceneEventHub() {}

bool SceneEventHub::SendCommand(int32_t command, const Variants* params, const EventHandlerRecord& record) {
  (void)params;
  if (record.receiver == nullptr || record.dispatch == nullptr) return false;
  auto found = std::find_if(handlers_.begin(), handlers_.end(),
                            [&record](const Entry& entry) { return SameRecord(entry.record, record); });
  switch (command) {
    case kSceneCommandRegisterHandler:
      if (found != handlers_.end()) return false;
      handlers_.push_back(Entry{record, SmartPtr<EventReceiver>(record.receiver)});
      return true;
    case kSceneCommandUnregisterHandler:
      if (found == handlers_.end()) return false;
      handlers_.erase(found);
      return true;
    default:
      return false;
  }
}

int32_t SceneEventHub::Dispatch(const SceneEvent& event) {
  // An event sent from inside a callback is not delivered (0 called).
  if (dispatching_) return 0;
  dispatching_ = true;
  // Callbacks may register or unregister handlers without disturbing this loop. Such changes count
  // from the next event, and the copied references keep removed receivers alive until then.
  delivering_.assign(handlers_.begin(), handlers_.end());
  int32_t called = 0;
  for (const Entry& entry : delivering_) {
    entry.record.dispatch(entry.record.receiver, event);
    ++called;
  }
  // Cleared while the flag is still set, so an event sent by a receiver destroyed here is dropped
  // too.
  delivering_.clear();
  dispatching_ = false;
  return called;
}

SmartPtr<SceneEventHub> FindSceneEvents(Framework* framework) {
  return ServiceTable(framework).Find(kSceneEventsService);
}

SmartPtr<SceneEventHub> SceneEventsOf(Framework* framework) {
  return ServiceTable(framework).FindOrAdd(kSceneEventsService, [] { return MakeSmart<SceneEventHub>(); });
}

}  // namespace vitrel
