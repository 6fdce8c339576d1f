// Canvas commands start in the state the command system delivers once to
// one canvas executor, and executors give back the references they hold.
#include "canvas/canvas_command.h"

#include <gtest/gtest.h>

#include "render/base/ref_counted.h"

namespace canvas_2d {
namespace {

// An image executor that counts the commands delivered to it, so the tests can tell one delivery
// from none or two.
class CountingExecutor : public vitrel::CommandExecutor {
 public:
  CountingExecutor() : vitrel::CommandExecutor(kCanvasExecutorIdImage, kCanvasCommandTypeImage) {}
  bool OnExecute(vitrel::CommandBase* command) override {
    (void)command;
    ++executed;
    return true;
  }
  // Runs the two inherited hooks, which this class does not override, with no command and a zero
  // argument. OnUpdate is reached only if OnFinish returns true.
  bool Step() { return OnFinish(nullptr) && OnUpdate(0); }
  int executed = 0;
};

TEST(CanvasCommandTest, NewCommandStateBeforeStamping) {
  vitrel::SmartPtr<CanvasCommand> command = vitrel::MakeSmart<CanvasCommand>();
  // The bias is the count with a single owner, here the smart pointer; the later tests read every
  // extra reference as bias + 1.
  EXPECT_EQ(command->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(command->ContextId(), -1);
  EXPECT_EQ(command->kind, 9999);
  EXPECT_EQ(command->Action(), 0);
  EXPECT_EQ(command->target_mode, vitrel::kCommandTargetAll);
  // Fires once: repeat timing with one firing left.
  EXPECT_EQ(command->flags, vitrel::kCommandRepeat);
  EXPECT_EQ(command->remaining, 1);
  EXPECT_FALSE(command->pooled);
  EXPECT_EQ(command->executor_type, 0);
  // Type 0 and id -1 are the unaddressed state; Stamp is what gives a command its context, type
  // and executor.
  EXPECT_EQ(command->executor_id, -1);
  EXPECT_FALSE(command->IsDone());
}

TEST(CanvasCommandTest, StampedCommandReachesOnlyItsExecutorOnce) {
  vitrel::SmartPtr<vitrel::CommandSystem> system = vitrel::MakeSmart<vitrel::CommandSystem>();
  vitrel::SmartPtr<CountingExecutor> image = vitrel::MakeSmart<CountingExecutor>();
  ASSERT_TRUE(system->RegisterExecutor(image.Get()));
  vitrel::SmartPtr<CanvasCommand> command = vitrel::MakeSmart<CanvasCommand>();
  command->Stamp(42, kCanvasCommandTypeImage, kCanvasExecutorIdImage);
  command->SetAction(kImageActionDelete);
  vitrel::SmartPtr<CanvasCommand> other = vitrel::MakeSmart<CanvasCommand>();
  // Same context and type as the first command, only the executor id differs, so a count of 1
  // below proves that delivery checks the id as well.
  other->Stamp(42, kCanvasCommandTypeImage, kCanvasExecutorIdRenderTarget);
  system->AddCommand(command.Get());
  system->AddCommand(other.Get());
  system->ProcessCommands(1);
  // The second pass would raise the count to 2 if a command with one firing left stayed queued
  // after it ran.
  system->ProcessCommands(2);
  EXPECT_EQ(image->executed, 1);
  EXPECT_EQ(command->ContextId(), 42);
  EXPECT_EQ(command->Action(), kImageActionDelete);
  // The command whose executor was not registered is dropped too, rather than waiting in the
  // queue.
  EXPECT_EQ(system->PendingCount(), 0u);
  // The system let go of both.
  EXPECT_EQ(command->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(other->GetRefCount(), vitrel::kRefCountBias);
}

TEST(CanvasCommandTest, ExecutorReleasesEachHeldCommandOnce) {
  vitrel::SmartPtr<CanvasCommand> first = vitrel::MakeSmart<CanvasCommand>();
  vitrel::SmartPtr<CanvasCommand> second = vitrel::MakeSmart<CanvasCommand>();
  first->flags |= vitrel::kCommandTracked;
  second->flags |= vitrel::kCommandTracked;
  {
    // The inner scope destroys the executor while both commands are still owned outside, so their
    // counts can be read afterwards.
    vitrel::SmartPtr<CountingExecutor> executor = vitrel::MakeSmart<CountingExecutor>();
    EXPECT_TRUE(executor->Step());
    ASSERT_TRUE(executor->Track(first.Get()));
    ASSERT_TRUE(executor->Track(second.Get()));
    // A command already held is refused and takes no second reference, so the count below stays at
    // bias + 1 and one release at destruction balances it.
    EXPECT_FALSE(executor->Track(first.Get()));
    EXPECT_EQ(first->GetRefCount(), vitrel::kRefCountBias + 1);
  }
  EXPECT_EQ(first->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(second->GetRefCount(), vitrel::kRefCountBias);
  // An executor with nothing held releases nothing.
  { vitrel::SmartPtr<CountingExecutor> empty = vitrel::MakeSmart<CountingExecutor>(); }
}

}  // namespace
}  // namespace canvas_2d
