/*
 * Checks the call order, results and reference counts of visitors and parsers, and the slot stack
 * of the traversal parameter. Test visitors write to a shared log and test parsers raise a shared
 * counter, so calls that should not happen show up as well. A child made inside an AddChild call
 * loses its creator's reference when that statement ends and lives on through the one its parent
 * took.
 */
#include "render/framework/layout/visitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vitrel::Parser;
using vitrel::SmartPtr;
using vitrel::Visitor;
using vitrel::VisitorParameter;

// Visitor that logs its calls and answers as configured.
class LoggingVisitor : public Visitor {
 public:
  // The log is borrowed and must outlive the visitor. A child's PostVisit would add a ".post"
  // entry, so the expected logs also prove that it is not called.
  LoggingVisitor(std::vector<std::string>* log, std::string name, bool visit_result, bool post_result = true)
      : log_(log), name_(std::move(name)), visit_result_(visit_result), post_result_(post_result) {}
  bool DoVisit(VisitorParameter*) override {
    log_->push_back(name_);
    return visit_result_;
  }
  bool PostVisit(VisitorParameter*) override {
    log_->push_back(name_ + ".post");
    return post_result_;
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
  bool visit_result_;
  bool post_result_;
};

TEST(VisitorTest, VisitRunsItselfThenChildrenThenPostVisit) {
  struct Case {
    bool own;
    std::vector<bool> children;
    bool post;
    bool expected;
    std::vector<std::string> expected_log;
  };
  // The third row stops at the visitor's own false, before any child. The fourth stops at c1, so
  // c2 and v.post are missing. The second runs everything and fails through PostVisit alone.
  const Case cases[] = {
      {true, {true, true}, true, true, {"v", "c0", "c1", "v.post"}},
      {true, {true, true}, false, false, {"v", "c0", "c1", "v.post"}},
      {false, {true, true}, true, false, {"v"}},
      {true, {true, false, true}, true, false, {"v", "c0", "c1"}},
      {true, {}, true, true, {"v", "v.post"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    SmartPtr<Visitor> v = SmartPtr<Visitor>::Adopt(new LoggingVisitor(&log, "v", c.own, c.post));
    for (size_t i = 0; i < c.children.size(); ++i) {
      SmartPtr<Visitor> child =
          SmartPtr<Visitor>::Adopt(new LoggingVisitor(&log, "c" + std::to_string(i), c.children[i]));
      // Grandchildren are not run by Visit.
      child->AddChild(SmartPtr<Visitor>::Adopt(new LoggingVisitor(&log, "grandchild", true)).Get());
      v->AddChild(child.Get());
    }
    // A stored null would be dereferenced by Visit, so AddChild has to drop it.
    v->AddChild(nullptr);
    EXPECT_EQ(v->Visit(nullptr), c.expected);
    EXPECT_EQ(log, c.expected_log);
  }
}

TEST(VisitorTest, ChildrenAreHeldUntilTheParentGoes) {
  std::vector<std::string> log;
  SmartPtr<Visitor> child = SmartPtr<Visitor>::Adopt(new LoggingVisitor(&log, "c", true));
  {
    SmartPtr<Visitor> parent = SmartPtr<Visitor>::Adopt(new Visitor());
    EXPECT_EQ(parent->GetId(), -1);
    parent->AddChild(child.Get());
    // An object with a single holder counts exactly kRefCountBias; the one on top is the parent's
    // reference.
    EXPECT_EQ(child->GetRefCount(), vitrel::kRefCountBias + 1);
    EXPECT_TRUE(parent->Visit(nullptr));  // base DoVisit and PostVisit answer true
  }
  EXPECT_EQ(child->GetRefCount(), vitrel::kRefCountBias);
}

class TestParser : public Parser {
 public:
  TestParser(int* calls, void* result) : calls_(calls), result_(result) {}
  void* DoParse(vitrel::ParserParameter*) override {
    ++*calls_;
    return result_;
  }

 private:
  int* calls_;
  void* result_;
};

TEST(ParserTest, ParseReturnsTheLastResult) {
  int calls = 0;
  // Only the addresses matter, as distinct results to compare; the values are never read.
  int results[3];
  SmartPtr<Parser> parser = SmartPtr<Parser>::Adopt(new TestParser(&calls, &results[0]));
  EXPECT_EQ(parser->Parse(nullptr), &results[0]);
  parser->AddChild(SmartPtr<Parser>::Adopt(new TestParser(&calls, &results[1])).Get());
  parser->AddChild(SmartPtr<Parser>::Adopt(new TestParser(&calls, &results[2])).Get());
  parser->AddChild(nullptr);
  // Leaves out the childless parse above, so the 3 below is the parser itself plus two children.
  calls = 0;
  EXPECT_EQ(parser->Parse(nullptr), &results[2]);
  EXPECT_EQ(calls, 3);
}

TEST(VisitorParameterTest, SaveStack) {
  VisitorParameter p;
  int a = 0, c = 0, e = 0, f = 0;
  // Odd n stores pointers and even n stores null, so neighbouring stack entries can be told apart.
  auto set_slots = [&](int32_t n) {
    p.SetSlotA(&a + 0);
    p.SetSlotB(n);
    p.SetSlotC(n % 2 ? &c : nullptr);
    p.SetSlotD(n);
    p.SetSlotE(n % 2 ? &e : nullptr);
    p.SetSlotF(n % 2 ? &f : nullptr);
  };

  p.PopState();  // fresh: nothing
  EXPECT_EQ(p.GetStateDepth(), 0);
  EXPECT_EQ(p.GetSlotB(), 0);
  // Nine pushes meet a depth of eight: the ninth is dropped and the top entry holds n = 8.
  for (int32_t n = 1; n <= 9; ++n) {
    set_slots(n);
    p.PushState(VisitorParameter::kSaveAll);
  }
  EXPECT_EQ(p.GetStateDepth(), 8);
  set_slots(0);
  p.PopState();
  EXPECT_EQ(p.GetSlotB(), 8);
  EXPECT_EQ(p.GetSlotD(), 8);
  EXPECT_EQ(p.GetSlotE(), nullptr);
  p.PopState();
  EXPECT_EQ(p.GetSlotD(), 7);
  EXPECT_EQ(p.GetSlotE(), &e);
  EXPECT_EQ(p.GetStateDepth(), 6);

  // A narrow mask restores only its slot; mask 0 pushes nothing.
  p.PushState(0);
  EXPECT_EQ(p.GetStateDepth(), 6);
  p.PushState(VisitorParameter::kSlotE);
  EXPECT_EQ(p.GetStateDepth(), 7);
  // Slot E becomes null and slot D 100; the pop brings back only E, still &e from n = 7.
  set_slots(100);
  p.PopState();
  EXPECT_EQ(p.GetStateDepth(), 6);
  EXPECT_EQ(p.GetSlotE(), &e);
  EXPECT_EQ(p.GetSlotD(), 100);

  // Moves the flag off its default so that the reset to 1 is visible.
  p.SetNotify(0);
  p.BeginFrame();
  EXPECT_EQ(p.GetStateDepth(), 0);
  EXPECT_EQ(p.GetSlotA(), nullptr);
  EXPECT_EQ(p.GetSlotB(), 0);
  EXPECT_EQ(p.GetSlotD(), 0);
  EXPECT_EQ(p.GetSlotF(), nullptr);
  EXPECT_EQ(p.GetNotify(), 1);
  EXPECT_EQ(p.GetCamera(), nullptr);
}

}  // namespace
