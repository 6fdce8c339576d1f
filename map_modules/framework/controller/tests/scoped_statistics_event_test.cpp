// The scoped statistics event: what reaches the statistics service when the
// scope ends.
#include "map_modules/framework/controller/scoped_statistics_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veld {
namespace {

// The service's calls, in order, with the event's fields when handed back.
class SseService : public orvo_app::IStatisticsService {
 public:
  // Type and header setters log to the service at once, while added fields stay in the event and
  // reach the log only when it is handed back.
  class Event : public orvo_app::IStatisticsEvent {
   public:
    explicit Event(SseService* owner) : owner_(owner) {}
    void setMainType(int32_t type) override { owner_->calls.push_back("main " + std::to_string(type)); }
    void setSubType(int32_t type) override { owner_->calls.push_back("sub " + std::to_string(type)); }
    // The time differs from run to run, so only its sign is logged; zero or a negative time gives
    // a line no case expects.
    void setHeader(int64_t time) override { owner_->calls.push_back(time > 0 ? "header" : "bad header"); }
    void addText(const char* key, const char* text) override { fields.push_back(std::string(key) + "=" + text); }
    void addInt(const char* key, int64_t value) override {
      fields.push_back(std::string(key) + "=" + std::to_string(value));
    }
    bool hasData() const override { return !fields.empty(); }
    std::vector<std::string> fields;

   private:
    SseService* owner_;
  };
  class Context : public orvo_app::IStatisticsContext {
   public:
    explicit Context(bool completes) : completes_(completes) {}
    // Adding a field here turns hasData() true for an event that had none, which is how a context
    // can change a drop into a submit.
    void completeRecord(orvo_app::IStatisticsEvent* event) override {
      if (completes_) event->addText("completed", "yes");
    }

   private:
    bool completes_;
  };

  bool isEnabled(int32_t, int32_t) override { return true; }
  orvo_app::IStatisticsEvent* createEvent() override {
    calls.push_back("create");
    return makesEvents ? new Event(this) : nullptr;
  }
  void submitEvent(orvo_app::IStatisticsEvent* event) override { handBack("submit", event); }
  void dropEvent(orvo_app::IStatisticsEvent* event) override { handBack("drop", event); }
  orvo_app::IStatisticsContext* acquireContext() override {
    calls.push_back("context");
    return context;
  }
  void releaseContext(orvo_app::IStatisticsContext* given) override {
    calls.push_back(given == context ? "release" : "release of another context");
  }

  bool makesEvents = true;
  orvo_app::IStatisticsContext* context = nullptr;
  std::vector<std::string> calls;

 private:
  // Joins the fields in the order they were added, for example "submit clearcache=all cost=7". The
  // event is deleted here, so whoever hands it back must not touch it again. The cast holds
  // because createEvent makes nothing but Event.
  void handBack(const char* what, orvo_app::IStatisticsEvent* event) {
    std::string line = what;
    for (const std::string& field : static_cast<Event*>(event)->fields) line += " " + field;
    calls.push_back(line);
    delete event;
  }
};

TEST(ScopedStatisticsEventTest, TheEventIsSubmittedWithDataAndDroppedWithout) {
  SseService::Context completing(true);
  SseService::Context idle(false);
  struct Case {
    const char* name;
    bool makesEvents;
    orvo_app::IStatisticsContext* context;
    bool addFields;
    std::vector<std::string> calls;
  };
  // Common start of the cases that get an event: the context is acquired before the event is
  // created, and the two map type constants must arrive as 12 and 13.
  const std::vector<std::string> begin = {"context", "create", "main 12", "sub 13", "header"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = begin;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // A release is expected after the submit or drop, and only where the context is not null. The
  // last case lacks the common start, since without an event there is nothing to set types or a
  // header on.
  const Case cases[] = {
      {"fields, no context", true, nullptr, true, with({"submit clearcache=all cost=7"})},
      {"fields and a context", true, &idle, true, with({"submit clearcache=all cost=7", "release"})},
      {"nothing added", true, &idle, false, with({"drop", "release"})},
      {"nothing added, no context", true, nullptr, false, with({"drop"})},
      {"completed by the context", true, &completing, false, with({"submit completed=yes", "release"})},
      // Fields of its own: the context is not asked.
      {"fields and a completing context", true, &completing, true, with({"submit clearcache=all cost=7", "release"})},
      {"no event made", false, &idle, true, {"context", "create", "release"}},
  };
  for (const Case& c : cases) {
    SseService service;
    service.makesEvents = c.makesEvents;
    service.context = c.context;
    {
      // The inner block makes the destructor end the event, so the log is complete before it is
      // compared below.
      ScopedStatisticsEvent event(&service, kStatisticsMainTypeMap, kStatisticsSubTypeMap);
      // isEmpty() tells whether an event is held, not whether it has fields: the "nothing added"
      // case expects false here.
      EXPECT_EQ(!c.makesEvents, event.isEmpty()) << c.name;
      if (c.addFields) {
        event.addText("clearcache", "all");
        event.addInt("cost", 7);
      }
    }
    EXPECT_EQ(c.calls, service.calls) << c.name;
  }
}

TEST(ScopedStatisticsEventTest, WithoutAServiceNothingHappens) {
  // The calls below must do nothing without a service, and end() must leave the object empty.
  ScopedStatisticsEvent event(nullptr, kStatisticsMainTypeMap, kStatisticsSubTypeMap);
  EXPECT_TRUE(event.isEmpty());
  event.addText("mess", "text");
  event.addInt("linenum", 3);
  event.end();
  EXPECT_TRUE(event.isEmpty());
}

TEST(ScopedStatisticsEventTest, EndingTwiceHandsTheEventOverOnce) {
  SseService service;
  ScopedStatisticsEvent event(&service, 1, 2);
  event.addText("monitor", "0x1");
  event.end();
  event.end();
  // A second begin on the same object starts a new record.
  event.begin(&service, 3, 4);
  event.addText("mess", "again");
  event.end();
  // One submit per begin shows that the second end() had nothing left to hand over. The context is
  // null by default, so no release appears.
  EXPECT_EQ(std::vector<std::string>({"context", "create", "main 1", "sub 2", "header", "submit monitor=0x1", "context",
                                      "create", "main 3", "sub 4", "header", "submit mess=again"}),
            service.calls);
}

}  // namespace
}  // namespace veld
