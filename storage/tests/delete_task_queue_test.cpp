/*
 * Exercises the delete queue on real directories below a temporary one, with a step executor that
 * lets a test look at the queue before runAll carries the work on. The reports an owner collects
 * give the order of ends, the stored ids show what still waits or runs, and the disk shows which
 * deletions really happened.
 */
#include "storage/delete_task_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "storage/tests/step_task_target.h"

namespace {

using orvo_app::BizFileInfo;
using orvo_app::DeleteTaskQueue;
using orvo_app::SliceTaskRunner;
using orvo_app::testing::StepTarget;

// Every report in arrival order ("complete 3", "cancelled 4", ...); a
// second report for one id fails the test.
class Owner : public orvo_app::IDeleteCallback {
 public:
  void onDeleteComplete(int64_t, int32_t, int32_t id, int64_t count, int64_t) override {
    add(id, "complete");
    lastCount = count;
  }
  void onDeleteCancelled(int64_t, int32_t, int32_t id) override { add(id, "cancelled"); }
  void onDeleteError(int64_t, int32_t, int32_t id) override { add(id, "error"); }
  std::vector<std::string> reports;
  std::vector<int32_t> ids;
  int64_t lastCount = -1;

 private:
  void add(int32_t id, const char* what) {
    // Checked before the id is added, and by EXPECT, so a second report fails the test but still
    // lands in the list for later comparisons.
    for (int32_t seen : ids) EXPECT_NE(seen, id) << "second report for " << id;
    ids.push_back(id);
    reports.push_back(std::string(what) + " " + std::to_string(id));
  }
};

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// The queue holds on to the runner and the runner to the executor, so the members are declared in
// that order; the constructor body links runner and executor once all of them exist.
struct QueueFixture : ::testing::Test {
  QueueFixture() { runner.init(&executor); }
  // Makes a directory holding one file and returns a one-element list with its path, ready to be
  // handed to addPathTask. The file inside lets a test see that a cancelled task left the contents
  // alone.
  std::list<std::string> dirList(const std::string& name) {
    EXPECT_EQ(mkdir((dir / name).c_str(), 0755), 0);
    EXPECT_TRUE(qtk_test::WriteFile(dir / name + "/f", "x"));
    return {dir / name};
  }
  qtk_test::TempDir dir;
  StepTarget executor;
  SliceTaskRunner runner;
  DeleteTaskQueue queue{runner};
  Owner owner;
};

TEST_F(QueueFixture, TasksRunOneAtATimeInIdOrder) {
  std::list<std::string> first = dirList("a");
  std::list<std::string> second = dirList("b");
  std::list<BizFileInfo> third(1);
  // Nothing exists at this path: a missing file must still end in a complete report, not in an
  // error.
  third.front().path = dir / "none";
  const int32_t a = queue.addPathTask(1, 2, first, &owner);
  const int32_t b = queue.addPathTask(1, 2, second, &owner);
  const int32_t c = queue.addFileTask(1, 2, third, &owner);
  // Adding takes the entries out of the caller's list, so a list cannot be used for a second task.
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(third.empty());
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(queue.storedIds(), (std::list<int32_t>{a, b, c}));

  // Each runs to its end before the next starts: none is cancelled by the
  // one after it.
  executor.runAll();
  EXPECT_EQ(owner.reports, (std::vector<std::string>{"complete " + std::to_string(a), "complete " + std::to_string(b),
                                                     "complete " + std::to_string(c)}));
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_FALSE(exists(dir / "b"));
  EXPECT_TRUE(queue.storedIds().empty());
}

TEST_F(QueueFixture, CancellingAnswersOnceWhetherWaitingOrRunning) {
  std::list<std::string> first = dirList("a");
  std::list<std::string> second = dirList("b");
  std::list<std::string> third = dirList("c");
  const int32_t a = queue.addPathTask(0, 0, first, &owner);
  const int32_t b = queue.addPathTask(0, 0, second, &owner);
  const int32_t c = queue.addPathTask(0, 0, third, &owner);

  queue.cancelTask(0, 0, b);  // waiting: answered at once
  EXPECT_EQ(owner.reports, (std::vector<std::string>{"cancelled " + std::to_string(b)}));
  queue.cancelTask(0, 0, b);       // no longer stored
  queue.cancelTask(0, 0, 999999);  // never added
  // The running task is not answered inside this call; its report comes only when the executor
  // runs, which is why the count below is still one.
  queue.cancelTask(0, 0, a);       // running: stopped by the runner
  EXPECT_EQ(owner.reports.size(), 1u);
  executor.runAll();
  // The order shows the two ways of cancelling: b was answered on the spot, a once the executor
  // ran, and only then could c start and complete.
  EXPECT_EQ(owner.reports, (std::vector<std::string>{"cancelled " + std::to_string(b), "cancelled " + std::to_string(a),
                                                     "complete " + std::to_string(c)}));
  EXPECT_TRUE(exists(dir / "a/f"));
  EXPECT_TRUE(exists(dir / "b/f"));
  EXPECT_FALSE(exists(dir / "c"));

  // A cancel that comes after the run ended changes nothing.
  queue.cancelTask(0, 0, c);
  executor.runAll();
  EXPECT_EQ(owner.reports.size(), 3u);
}

TEST_F(QueueFixture, ARunnerThatCannotRunAnswersEveryTaskAndTheOwnerMayAddFromItsReport) {
  executor.refuse = true;
  // Adding from inside the report takes the queue's lock again: it must
  // not be held while the owner hears of the end.
  struct Readding : Owner {
    DeleteTaskQueue* queue = nullptr;
    int more = 1;
    void onDeleteCancelled(int64_t t, int32_t f, int32_t id) override {
      Owner::onDeleteCancelled(t, f, id);
      // One extra task at most: more goes from 1 to 0 on the first report, so the report of the
      // added task finds 0 and adds nothing. That makes two reports in all.
      if (more-- > 0) {
        std::list<std::string> none;
        queue->addPathTask(t, f, none, this);
      }
    }
  } readding;
  readding.queue = &queue;
  std::list<std::string> paths = dirList("a");
  queue.addPathTask(0, 0, paths, &readding);
  EXPECT_EQ(readding.reports.size(), 2u);
  EXPECT_TRUE(queue.storedIds().empty());
  std::list<std::string> quiet = dirList("q");
  // The task must leave the queue even with nobody to tell, and its files stay because it never
  // ran.
  queue.addPathTask(0, 0, quiet, nullptr);  // no owner to tell
  EXPECT_TRUE(queue.storedIds().empty());
  EXPECT_TRUE(exists(dir / "q/f"));
}

}  // namespace
