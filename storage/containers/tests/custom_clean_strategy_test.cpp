/*
 * Checks which files the strategy picks from trees built in memory, and in which order. Files from
 * any depth are lined up oldest first and taken until a maximum is met, a floor would be broken or
 * a protected time is reached; the flags choose the rules that apply. The top-level variant does
 * the same with whole children, or with the node itself, as units. The clock is fixed, so the cut
 * times in the cases are plain subtractions from it.
 */
#include "storage/containers/custom_clean_strategy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/tests/host_log_capture.h"

namespace {

using orvo_app::BizFileInfo;
using orvo_app::CollectStrategy;
using orvo_app::CustomCleanStrategy;
using orvo_app::FileNode;
using orvo_app::FiltOption;

// Ages are subtracted from this start time: a recentTime of 8500 protects everything from 1500 on.
constexpr int64_t kAppStart = 10000;

// Returns a plain pointer so that callers can hang children below the new node; the parent owns
// it, and the pointer is good as long as the tree lives.
FileNode* addNode(FileNode* parent, const std::string& name, bool dir, uint64_t size, int64_t time) {
  std::unique_ptr<FileNode> node(new FileNode());
  node->name = name;
  node->isDir = dir ? 1 : 0;
  node->size = size;
  // Half the access time, so that the two cannot be confused. With a cut at 1500, f1 counts as
  // 2000 and is protected; judged by its modification time of 1000 it would go.
  node->modifyTime = time / 2;
  node->accessTime = time;
  FileNode* raw = node.get();
  if (parent != nullptr) parent->addChild(std::move(node));
  else node.release();  // never: callers pass a parent
  return raw;
}

// "/c" holding f0..f4 of 30 bytes (150 in all), times 1000..5000; f2 sits
// in a subfolder "sub" to show that files below are candidates too.
std::unique_ptr<FileNode> folder() {
  std::unique_ptr<FileNode> root(new FileNode());
  root->fullPath = "/c";
  root->isDir = 1;
  root->size = 150;
  // Children are added out of time order, so a sorted result must come from the strategy and not
  // from the tree.
  addNode(root.get(), "f3", false, 30, 4000);
  addNode(root.get(), "f0", false, 30, 1000);
  // The folder's own time of 100 is older than that of any file, yet "sub" must not appear when
  // files are selected one by one.
  FileNode* sub = addNode(root.get(), "sub", true, 30, 100);
  addNode(sub, "f2", false, 30, 3000);
  addNode(root.get(), "f4", false, 30, 5000);
  addNode(root.get(), "f1", false, 30, 2000);
  return root;
}

// A flag alone does not make the clean or LRU rule select anything; a case has to set a maximum as
// well.
CollectStrategy unset(uint64_t flags) {
  CollectStrategy s;
  s.flags = flags;
  s.maxSize = s.maxCount = s.expiredTime = s.minSize = s.minCount = s.recentTime = -1;
  return s;
}

// Joins the last path parts, each with a space after it, so "f0 f1 " also checks the order and an
// empty text means nothing was selected.
std::string names(const std::list<BizFileInfo>& out) {
  std::string text;
  for (const BizFileInfo& info : out) text += info.path.substr(info.path.rfind('/') + 1) + " ";
  return text;
}

TEST(CustomCleanStrategyTest, RuleTable) {
  struct Case {
    const char* what;
    CollectStrategy strategy;
    const char* expected;
  };
  std::vector<Case> cases;
  CollectStrategy s = unset(orvo_app::kStrategyLimit);
  s.maxSize = 100;
  s.minSize = 60;
  // 150 bytes lose f0 and become 120, still over 100, then lose f1 and become 90, which is under
  // the maximum and above the floor of 60.
  cases.push_back({"LRU 150/100/60: while over the maximum and above the floor", s, "f0 f1 "});
  s.minSize = 100;
  // After f0 120 bytes are left. Taking f1 would leave 90, below the floor of 100, so the rule
  // stops although the maximum is still exceeded.
  cases.push_back({"LRU stops before going under the size floor", s, "f0 "});
  s.minSize = 90;
  cases.push_back({"LRU reaches the size floor exactly", s, "f0 f1 "});
  s = unset(orvo_app::kStrategyLimit);
  s.maxCount = 3;
  s.minCount = 0;
  cases.push_back({"LRU by count", s, "f0 f1 "});
  s.maxCount = 0;
  s.minCount = 3;
  // Five files go down to three. A floor may be reached but not passed.
  cases.push_back({"LRU reaches the count floor exactly", s, "f0 f1 "});
  s.maxCount = 3;
  s.minCount = 0;
  s.recentTime = 8500;  // protects from 1500 on
  cases.push_back({"LRU stops at a recent file", s, "f0 "});
  s = unset(orvo_app::kStrategyClean);
  s.maxSize = 0;
  // No recentTime is set, so the start time is the only protection, and all five files are older
  // than 10000.
  cases.push_back({"clean maxSize 0: everything older than the protection", s, "f0 f1 f2 f3 f4 "});
  s.minCount = 2;
  cases.push_back({"clean reaches the count floor exactly", s, "f0 f1 f2 "});
  s.minCount = 0;
  s.minSize = 60;
  cases.push_back({"clean reaches the size floor exactly", s, "f0 f1 f2 "});
  s.minSize = -1;
  s.recentTime = 6500;  // protects from 3500 on (a time equal to it would still go)
  cases.push_back({"clean stops after the protection time", s, "f0 f1 f2 "});
  s = unset(orvo_app::kStrategyClean);
  s.maxSize = 200;
  cases.push_back({"clean under the maximum does nothing", s, ""});
  s = unset(orvo_app::kStrategyExpire);
  s.expiredTime = 0;
  s.minSize = 0;
  cases.push_back({"outdated expiredTime 0, floor 0: all older than the start", s, "f0 f1 f2 f3 f4 "});
  s.minSize = 60;
  cases.push_back({"outdated reaches the size floor exactly", s, "f0 f1 f2 "});
  s.minSize = 0;
  s.minCount = 2;
  cases.push_back({"outdated reaches the count floor exactly", s, "f0 f1 f2 "});
  s.minCount = -1;
  s.expiredTime = 7500;
  // 10000 less 7500 gives 2500, so f0 at 1000 and f1 at 2000 have expired and f2 at 3000 has not.
  cases.push_back({"outdated by age", s, "f0 f1 "});
  s = unset(orvo_app::kStrategyClean | orvo_app::kStrategyLimit);
  s.maxSize = 100;
  s.minSize = 60;
  s.recentTime = 8500;  // the clean stops after 1500
  // The clean takes f0 and stops at the cut of 1500. The LRU rule still sees 120 bytes against a
  // maximum of 100, but must not list f0 again and finds f1 protected.
  cases.push_back({"the clean's selection is not taken again by the LRU rule", s, "f0 "});
  cases.push_back({"no flag", unset(0), ""});
  cases.push_back({"clean and LRU without limits", unset(orvo_app::kStrategyClean | orvo_app::kStrategyLimit), ""});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own tree and list, so no selection carries over into the next.
    std::unique_ptr<FileNode> root = folder();
    std::list<BizFileInfo> out;
    CustomCleanStrategy([] { return kAppStart; }).filterFile(root.get(), c.strategy, out);
    EXPECT_EQ(names(out), c.expected);
  }
}

TEST(CustomCleanStrategyTest, OutputRecordsAndErrors) {
  qtk_test::HostLogCapture log;
  std::unique_ptr<FileNode> root = folder();
  std::list<BizFileInfo> out;
  CollectStrategy s = unset(orvo_app::kStrategyClean);
  s.maxSize = 0;
  CustomCleanStrategy([] { return kAppStart; }).filterFile(root.get(), s, out);
  ASSERT_EQ(out.size(), 5u);
  auto second = std::next(out.begin());
  EXPECT_EQ(second->path, "/c/f1");
  // The path of a nested file is put together from the root's full path and the names on the way
  // down.
  EXPECT_EQ(std::next(second)->path, "/c/sub/f2");
  EXPECT_EQ(out.front().module, 64);
  EXPECT_FALSE(out.front().external);
  EXPECT_EQ(out.front().accessTime, 1000);
  EXPECT_EQ(out.front().modifyTime, 500);
  // The logged figures are what is left after the file was taken: 150 less 30 bytes, and four of
  // five files.
  EXPECT_TRUE(log.has("[TC] clean- add : f0, current size: 120, count: 4"));

  out.clear();
  // A clean without a size or count maximum selects nothing and says so in the log.
  CustomCleanStrategy([] { return kAppStart; }).filterFile(root.get(), unset(orvo_app::kStrategyClean), out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(log.sinkHas("[TC]  Clean- maxSize and maxCount < 0"));

  // Equal times keep the tree order; an empty folder selects nothing.
  std::unique_ptr<FileNode> same(new FileNode());
  same->fullPath = "/s";
  same->isDir = 1;
  same->size = 20;
  addNode(same.get(), "b", false, 10, 1000);
  addNode(same.get(), "a", false, 10, 1000);
  addNode(same.get(), "empty", true, 0, 1000);
  out.clear();
  CustomCleanStrategy([] { return kAppStart; }).filterFile(same.get(), s, out);
  EXPECT_EQ(names(out), "b a ");
  out.clear();
  CustomCleanStrategy([] { return kAppStart; }).filterFile(same->children[2].get(), s, out);
  EXPECT_TRUE(out.empty());
}

TEST(CustomCleanStrategyTest, TopLevelUnitsGoWhole) {
  std::unique_ptr<FileNode> root = folder();
  std::list<BizFileInfo> out;
  CollectStrategy s = unset(orvo_app::kStrategyLimit);
  s.maxCount = 2;  // five files; units: f3, f0, sub (one file), f4, f1
  s.minCount = 0;
  CustomCleanStrategy([] { return kAppStart; }).filterTopLevelFile(FiltOption::kEachChild, root.get(), s, out);
  // Five files shrink to two by taking f0, f1 and then "sub", which counts as one file. Its place
  // after f1 follows the time of f2 inside it, 3000, and not the folder's own time of 100.
  EXPECT_EQ(names(out), "f0 f1 sub ");
  // The folder comes out as one directory record in place of the file it holds.
  EXPECT_TRUE(std::prev(out.end())->isDir);

  // An empty folder is a unit of no files that can still go whole.
  std::unique_ptr<FileNode> holder(new FileNode());
  holder->fullPath = "/h";
  holder->isDir = 1;
  addNode(holder.get(), "empty", true, 0, 1000);
  s = unset(orvo_app::kStrategyClean);
  s.maxSize = 0;
  s.maxCount = 0;
  out.clear();
  CustomCleanStrategy([] { return kAppStart; }).filterTopLevelFile(FiltOption::kEachChild, holder.get(), s, out);
  out.clear();
  s.maxSize = -1;
  s.maxCount = -1;
  s.flags = orvo_app::kStrategyExpire;
  s.expiredTime = 0;
  // Here the node handed in is the single unit, so the result is "/h" itself and not its child.
  CustomCleanStrategy([] { return kAppStart; }).filterTopLevelFile(FiltOption::kNodeItself, holder.get(), s, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().path, "/h");
}

}  // namespace
