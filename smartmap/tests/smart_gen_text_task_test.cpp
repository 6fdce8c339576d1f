// The generated-text task: which waiting texts a scene's task takes, its
// name, the pool hand-over, rendering on the pool and the view's notice.
#include "smartmap/smart_gen_text_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "map_base/core/load/tests/load_test_support.h"

namespace smartmap {
namespace gen_text_tests {

// Stands in for the view that is told when texts are ready. It keeps both the number of notices
// and the framework of the last one, so a test can tell a single notice from a repeated one and
// check where it came from.
class CountingNotifier : public SmartTextNotifier {
 public:
  void OnTextsGenerated(vitrel::Framework* framework) override {
    ++notices;
    seen = framework;
  }
  int notices = 0;
  vitrel::Framework* seen = nullptr;
};

vitrel::SmartPtr<SmartTextResource> Text(const char* text) {
  auto resource = vitrel::MakeSmart<SmartTextResource>();
  resource->setText(text);
  return resource;
}

// The manager is reset before it is handed out, because the tests go straight on to its text set.
SmartResourceManagerPtr Manager() {
  auto manager = vitrel::MakeSmart<CZvSmartMapResourceManager>();
  manager->reset();
  return manager;
}

TEST(SmartGenTextTaskTest, WaitingTextsGoIntoOneTaskThatRendersThemAndTellsTheView) {
  loadtest::LoadView view;
  auto notifier = std::make_shared<CountingNotifier>();
  SmartResourceManagerPtr manager = Manager();
  auto first = Text("north gate");
  auto last = Text("south gate");
  ASSERT_TRUE(manager->textResources()->add(first));
  ASSERT_TRUE(manager->textResources()->add(last));

  // The result counts tasks, not texts: two waiting texts give 1, and the task carries both as
  // entries.
  EXPECT_EQ(1, QueueGenTextTask(view.Framework(), manager, 77, notifier));
  EXPECT_TRUE(manager->textResources()->waiting().empty());
  ASSERT_EQ(1u, view.proxy->tasks.size());
  auto* task = dynamic_cast<SmartMapGenTextTask*>(view.proxy->tasks[0].Get());
  ASSERT_NE(nullptr, task);
  // The name is built from the id of the text added last, not the first.
  EXPECT_EQ("GenText-" + std::to_string(last->id()), task->GetName());
  EXPECT_EQ(77, task->GetOwnerGuid());
  EXPECT_EQ(kGenTextKind, task->GetKind());
  EXPECT_EQ(kGenTextPriority, task->GetPriority());
  EXPECT_EQ(2u, task->entries().size());
  EXPECT_EQ(0, notifier->notices);

  // RunAndDrop takes the task out of the proxy's list, so this second hold keeps it alive for the
  // unlaidTexts check afterwards.
  vitrel::SmartPtr<SmartMapGenTextTask> kept(task);
  view.RunAndDrop(0);
  EXPECT_TRUE(first->isState(kTextStateBuilt));
  EXPECT_TRUE(last->isState(kTextStateBuilt));
  EXPECT_EQ(2, kept->unlaidTexts()) << "no glyph engine in this process: built without runs";
  EXPECT_EQ(1, notifier->notices);
  EXPECT_EQ(view.Framework(), notifier->seen);

  // Nothing waits any more: no task.
  EXPECT_EQ(0, QueueGenTextTask(view.Framework(), manager, 77, notifier));
  // A text whose level gives another size is new again and goes into the
  // next task; the set handed the first one off.
  first->setSizesByLevel({{15, 16, 30.0}});
  // Level 15 lies in the 15 to 16 entry, so the size becomes 30 and the call reports a change.
  ASSERT_TRUE(first->updateForLevel(15));
  ASSERT_TRUE(manager->textResources()->add(first));
  EXPECT_EQ(1, QueueGenTextTask(view.Framework(), manager, 77, notifier));
  ASSERT_EQ(1u, view.proxy->tasks.size());
  view.RunAndDrop(0);
  EXPECT_TRUE(first->isState(kTextStateBuilt));
  EXPECT_EQ(30, first->currentSize());
  EXPECT_EQ(0, QueueGenTextTask(view.Framework(), SmartResourceManagerPtr(), 77, notifier));
  EXPECT_TRUE(view.proxy->tasks.empty());
}

TEST(SmartGenTextTaskTest, WaitingTextsInOtherStatesMakeAnEmptyTaskThatTellsNobody) {
  loadtest::LoadView view;
  auto notifier = std::make_shared<CountingNotifier>();
  SmartResourceManagerPtr manager = Manager();
  auto text = Text("built elsewhere");
  ASSERT_TRUE(manager->textResources()->add(text));
  // The text is built only after it was added, so it still waits in the set but is no longer in a
  // state the task takes. A task is queued all the same; with no entry to name it after, its name
  // ends in 0.
  ASSERT_TRUE(text->toBuilt());

  EXPECT_EQ(1, QueueGenTextTask(view.Framework(), manager, 0, notifier));
  ASSERT_EQ(1u, view.proxy->tasks.size());
  EXPECT_EQ("GenText-0", view.proxy->tasks[0]->GetName());
  view.RunAndDrop(0);
  EXPECT_EQ(0, notifier->notices);
}

TEST(SmartGenTextTaskTest, ATaskWithoutAResourceManagerRendersNothing) {
  auto notifier = std::make_shared<CountingNotifier>();
  auto text = Text("kept");
  SmartTextResourceSet set;
  ASSERT_TRUE(set.add(text));
  SmartMapGenTextTask task(nullptr, SmartResourceManagerPtr(), notifier);
  EXPECT_EQ("SmartMapGenText--1-4096", task.GetName());
  task.AddEntry(text);
  // A null text is ignored, which leaves the one real entry.
  task.AddEntry(vitrel::SmartPtr<SmartTextResource>());
  EXPECT_EQ(1u, task.entries().size());
  task.RunTask();
  // Without a manager the run stops short of rendering: the text stays in the building state and
  // no notice goes out.
  EXPECT_TRUE(text->isState(kTextStateBuilding));
  EXPECT_EQ(0, notifier->notices);
}

}  // namespace gen_text_tests
}  // namespace smartmap
