// The framework's scene-event object: registration keeps the receiver and
// refuses bad or repeated records, unregistration needs the same record,
// and an event reaches the receivers registered when it was sent, once.
#include "render/framework/scenes/scene_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vitrel {
namespace {

// Writes "name kind" to a log it borrows, so the log has to outlive the receiver. The optional
// on_event hook lets a test act on the hub in the middle of a delivery.
class RecordingReceiver : public EventReceiver {
 public:
  RecordingReceiver(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void handleEvent(const SceneEvent& event) override {
    log_->push_back(name_ + " " + std::to_string(event.kind));
    // The hook runs after the log entry, so events sent from inside it would be logged after the
    // outer one.
    if (on_event) on_event();
  }
  std::function<void()> on_event;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

void Deliver(EventReceiver* receiver, const SceneEvent& event) { receiver->handleEvent(event); }

// Two calls with the same receiver and priority build equal records, which is what unregistration
// matches on; a different priority gives a record the hub does not know.
EventHandlerRecord RecordOf(EventReceiver* receiver, int32_t priority = 1) {
  return EventHandlerRecord{16, priority, receiver, &Deliver};
}

TEST(SceneEventsTest, RegistrationIsCheckedAndUnregistrationNeedsTheSameRecord) {
  std::vector<std::string> log;
  SceneEventHub hub;
  SmartPtr<RecordingReceiver> a = MakeSmart<RecordingReceiver>(&log, "a");
  // The rows run in order against one hub and depend on each other: "again" is refused because
  // "first" was accepted, and "twice" because "same record" already removed the entry.
  const struct {
    const char* what;
    int32_t command;
    EventHandlerRecord record;
    bool accepted;
  } cases[] = {
      {"no receiver", kSceneCommandRegisterHandler, EventHandlerRecord{16, 1, nullptr, &Deliver}, false},
      {"no callback", kSceneCommandRegisterHandler, EventHandlerRecord{16, 1, a.Get(), nullptr}, false},
      {"unknown command", 99, RecordOf(a.Get()), false},
      {"not registered", kSceneCommandUnregisterHandler, RecordOf(a.Get()), false},
      {"first", kSceneCommandRegisterHandler, RecordOf(a.Get()), true},
      {"again", kSceneCommandRegisterHandler, RecordOf(a.Get()), false},
      {"other numbers", kSceneCommandUnregisterHandler, RecordOf(a.Get(), 2), false},
      {"same record", kSceneCommandUnregisterHandler, RecordOf(a.Get()), true},
      {"twice", kSceneCommandUnregisterHandler, RecordOf(a.Get()), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.accepted, hub.SendCommand(c.command, nullptr, c.record)) << c.what;
  }
  // The accepted registration and the accepted removal cancel out, so no handler is left and the
  // dispatch reports 0 deliveries.
  EXPECT_EQ(0u, hub.HandlerCount());
  EXPECT_EQ(0, hub.Dispatch(SceneEvent{}));
  EXPECT_TRUE(log.empty());
}

TEST(SceneEventsTest, TheHubKeepsItsReceiversAndDeliversInOrder) {
  std::vector<std::string> log;
  SceneEventHub hub;
  // A raw pointer outlives the inner scope without adding a reference, so after the scope the hub
  // alone holds the receiver.
  RecordingReceiver* a = nullptr;
  {
    SmartPtr<RecordingReceiver> made = MakeSmart<RecordingReceiver>(&log, "a");
    a = made.Get();
    ASSERT_TRUE(hub.SendCommand(kSceneCommandRegisterHandler, nullptr, RecordOf(a)));
  }
  SmartPtr<RecordingReceiver> b = MakeSmart<RecordingReceiver>(&log, "b");
  ASSERT_TRUE(hub.SendCommand(kSceneCommandRegisterHandler, nullptr, RecordOf(b.Get())));
  // The creator's pointer went: the hub's reference keeps "a" alive.
  EXPECT_EQ(2, hub.Dispatch(SceneEvent{3, nullptr, nullptr}));
  EXPECT_EQ((std::vector<std::string>{"a 3", "b 3"}), log);

  // "a" leaves from its own callback and sends another event: this event
  // still reaches "b", the inner one reaches nobody, and "a" is gone after.
  log.clear();
  // The hook rebuilds its record from the receiver instead of keeping the first one, as equal
  // fields are enough to unregister. The inner dispatch returns 0 although "b" is still registered
  // at that moment.
  a->on_event = [&] {
    EXPECT_TRUE(hub.SendCommand(kSceneCommandUnregisterHandler, nullptr, RecordOf(a)));
    EXPECT_EQ(0, hub.Dispatch(SceneEvent{9, nullptr, nullptr}));
  };
  EXPECT_EQ(2, hub.Dispatch(SceneEvent{}));
  EXPECT_EQ((std::vector<std::string>{"a 0", "b 0"}), log);
  log.clear();
  // From here on the raw pointer must not be used: the hub gave up its reference when the receiver
  // unregistered itself.
  EXPECT_EQ(1, hub.Dispatch(SceneEvent{}));
  EXPECT_EQ(std::vector<std::string>{"b 0"}, log);
}

TEST(SceneEventsTest, TheFrameworkMakesItsObjectOnce) {
  EXPECT_FALSE(SceneEventsOf(nullptr));
  Framework framework;
  ASSERT_TRUE(framework.Init());
  // FindSceneEvents just looks and finds nothing yet. SceneEventsOf creates the object on its
  // first call, and afterwards both return that same one.
  EXPECT_FALSE(FindSceneEvents(&framework));
  SmartPtr<SceneEventHub> made = SceneEventsOf(&framework);
  ASSERT_TRUE(made);
  EXPECT_EQ(made.Get(), SceneEventsOf(&framework).Get());
  EXPECT_EQ(made.Get(), FindSceneEvents(&framework).Get());
  framework.Uninit();
}

}  // namespace
}  // namespace vitrel
