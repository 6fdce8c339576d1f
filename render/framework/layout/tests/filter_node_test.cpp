/*
 * Checks that a filter node answers each of its four tests by asking its filters in the order they
 * were added, while forwarding reaches all of them. Recording filters append each question to a
 * log owned by the test, so order and early stop can be compared as strings. They hold a plain
 * pointer to that log, which therefore has to outlive them.
 */
#include "render/framework/layout/filter_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vitrel::FilterNode;
using vitrel::LayoutParameter;
using vitrel::MakeSmart;
using vitrel::NodeFilter;
using vitrel::SmartPtr;
using vitrel::VisitorParameter;

using Log = std::vector<std::string>;

// Answers `pass` to every test and records what it was asked.
class RecordingFilter : public NodeFilter {
 public:
  RecordingFilter(Log* log, std::string name, bool pass) : log_(log), name_(std::move(name)), pass_(pass) {}
  bool TestPreLayout(LayoutParameter*) override { return Answer("prelayout"); }
  bool TestLayout(LayoutParameter*) override { return Answer("layout"); }
  bool TestPreVisit(VisitorParameter*) override { return Answer("previsit"); }
  bool TestVisit(VisitorParameter*) override { return Answer("visit"); }
  // Logs whether both pointers arrived equal instead of their values, which keeps the expected
  // strings fixed from run to run.
  void Forward(void* first, void* second) override {
    log_->push_back(name_ + ".forward" + (first == second ? "=" : "!="));
  }

 private:
  bool Answer(const char* test) {
    log_->push_back(name_ + "." + test);
    return pass_;
  }
  Log* log_;
  std::string name_;
  bool pass_;
};

// `&&` stops at the first refusal, so the later tests are asked only while the earlier ones pass.
bool RunAll(FilterNode* node) {
  return node->TestPreLayout(nullptr) && node->TestLayout(nullptr) && node->TestPreVisit(nullptr) &&
         node->TestVisit(nullptr);
}

TEST(FilterNodeTest, ANodeWithoutFiltersPassesEveryTest) {
  SmartPtr<FilterNode> node = MakeSmart<FilterNode>();
  EXPECT_TRUE(node->TestPreLayout(nullptr));
  EXPECT_TRUE(node->TestLayout(nullptr));
  EXPECT_TRUE(node->TestPreVisit(nullptr));
  EXPECT_TRUE(node->TestVisit(nullptr));
  node->Forward(nullptr, nullptr);
  // A null filter is ignored: the count stays 0 and the tests below still pass.
  node->AddFilter(nullptr);
  EXPECT_EQ(node->GetFilterCount(), 0u);
  EXPECT_TRUE(RunAll(node.Get()));
}

TEST(FilterNodeTest, EveryFilterMustAgreeAndTheFirstRefusalEndsTheTest) {
  Log log;
  int owner = 0;
  SmartPtr<FilterNode> node = MakeSmart<FilterNode>(&owner);
  EXPECT_EQ(node->GetOwner(), &owner);
  SmartPtr<RecordingFilter> yes = MakeSmart<RecordingFilter>(&log, "yes", true);
  SmartPtr<RecordingFilter> no = MakeSmart<RecordingFilter>(&log, "no", false);
  SmartPtr<RecordingFilter> last = MakeSmart<RecordingFilter>(&log, "last", true);
  node->AddFilter(yes.Get());
  EXPECT_TRUE(RunAll(node.Get()));
  EXPECT_EQ(log, (Log{"yes.prelayout", "yes.layout", "yes.previsit", "yes.visit"}));

  node->AddFilter(no.Get());
  node->AddFilter(last.Get());
  // The bias is the count with one holder, here `no`; the extra one is the node's.
  EXPECT_EQ(no->GetRefCount(), vitrel::kRefCountBias + 1);
  // One of the two member pointers is set per case, because layout and visit tests take different
  // parameter types.
  struct Case {
    bool (FilterNode::*layout)(LayoutParameter*);
    bool (FilterNode::*visit)(VisitorParameter*);
    const char* name;
  };
  const Case cases[] = {{&FilterNode::TestPreLayout, nullptr, "prelayout"},
                        {&FilterNode::TestLayout, nullptr, "layout"},
                        {nullptr, &FilterNode::TestPreVisit, "previsit"},
                        {nullptr, &FilterNode::TestVisit, "visit"}};
  for (const Case& c : cases) {
    log.clear();
    const bool passed = c.layout != nullptr ? (node.Get()->*c.layout)(nullptr) : (node.Get()->*c.visit)(nullptr);
    EXPECT_FALSE(passed) << c.name;
    // `last` is missing from the log, which shows that the refusal of `no` ended the test.
    EXPECT_EQ(log, (Log{std::string("yes.") + c.name, std::string("no.") + c.name})) << c.name;
  }

  // Forwarding reaches every filter, whatever they answer.
  log.clear();
  node->Forward(&owner, &owner);
  EXPECT_EQ(log, (Log{"yes.forward=", "no.forward=", "last.forward="}));

  // Dropping the last reference destroys the node, which must release its filters.
  node = nullptr;
  EXPECT_EQ(no->GetRefCount(), vitrel::kRefCountBias);
}

}  // namespace
