/*
 * Drives a command system on one thread with hand-picked pass times and checks which executors saw
 * which command, in what order, and when references are let go. Most tests add a command through
 * the fixture, set its fields, run passes, then compare the journal, the pending count and the
 * reference count. The journal is a global, so it has to be cleared before each scenario. The
 * later tests cover draining, direct dispatch, node reuse, destruction and the token layout.
 */
#include "render/handoff/command_system.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vitrel {
namespace {

// Shared journal of what the executors saw: "x<executor>:<command>" for an
// execution, "f<executor>:<command>" for a finish.
std::vector<std::string> g_cmd_journal;

// Writes one journal entry per execution and per finish, so a test can compare the order across
// several executors. With finish_on_execute set it marks the command done from inside the
// execution, which lets a test see whether later executors are still reached.
class JournalExecutor : public CommandExecutor {
 public:
  JournalExecutor(int32_t id, int32_t type) : CommandExecutor(id, type) {}
  bool OnExecute(CommandBase* command) override {
    g_cmd_journal.push_back("x" + std::to_string(GetId()) + ":" + std::to_string(command->id));
    ++executed;
    if (finish_on_execute) command->SetDone();
    return true;
  }
  bool OnFinish(CommandBase* command) override {
    g_cmd_journal.push_back("f" + std::to_string(GetId()) + ":" + std::to_string(command->id));
    return true;
  }
  bool OnUpdate(int64_t time) override {
    last_update = time;
    return true;
  }
  int executed = 0;
  bool finish_on_execute = false;
  // Starts at -1, a value no pass time here takes, so an update that never came is visible.
  int64_t last_update = -1;
};

// Counts its updates. Each executor that tracks the command updates it separately, so one pass
// over three tracking executors adds three.
class CountingCommand : public CommandBase {
 public:
  explicit CountingCommand(int32_t command_id) { id = command_id; }
  void Update(CommandExecutor*) override { ++updates; }
  int updates = 0;
};

// Number of journal entries equal to `entry`.
int JournalCount(const std::string& entry) {
  int n = 0;
  for (const std::string& e : g_cmd_journal) n += e == entry ? 1 : 0;
  return n;
}

class CommandSystemTest : public ::testing::Test {
 protected:
  // Ids 1 and 2 share type 5 and id 3 is alone in type 2, so type and single targets can be told
  // apart. Some tests call this again midway to get a new system, new executors and an empty
  // journal, which keeps commands left over from an earlier scenario out of the next one.
  void SetUp() override {
    g_cmd_journal.clear();
    system_ = MakeSmart<CommandSystem>();
    a_ = MakeSmart<JournalExecutor>(1, 5);
    b_ = MakeSmart<JournalExecutor>(2, 5);
    c_ = MakeSmart<JournalExecutor>(3, 2);
    ASSERT_TRUE(system_->RegisterExecutor(a_.Get()));
    ASSERT_TRUE(system_->RegisterExecutor(b_.Get()));
    ASSERT_TRUE(system_->RegisterExecutor(c_.Get()));
  }

  // The command is queued with its default fields and the caller changes them afterwards. That
  // works because the system acts on those fields in the next pass or drain, so the changes must
  // be made before it.
  SmartPtr<CountingCommand> Add(int32_t id) {
    SmartPtr<CountingCommand> command = MakeSmart<CountingCommand>(id);
    system_->AddCommand(command.Get());
    return command;
  }

  SmartPtr<CommandSystem> system_;
  SmartPtr<JournalExecutor> a_, b_, c_;
};

// Base time of the passes; the tests add millisecond offsets to it.
constexpr int64_t kT0 = 1000000;

TEST_F(CommandSystemTest, UntimedUntrackedCommandLeavesUnseen) {
  SmartPtr<CountingCommand> command = Add(1);
  // Clears the default flags, so the command is neither timed nor tracked and the pass has no
  // reason to keep it.
  command->flags = 0;
  system_->ProcessCommands(kT0);
  EXPECT_TRUE(g_cmd_journal.empty());
  EXPECT_EQ(system_->PendingCount(), 0u);
  // The system's reference is gone.
  EXPECT_EQ(command->GetRefCount(), kRefCountBias);
}

// Tracking hands the command to the executors and takes it out of scheduling: they update it but
// never execute it. The default target reaches all three. Once it is done, the next pass makes
// each executor report a finish and drop its entry.
TEST_F(CommandSystemTest, UntimedTrackedCommandIsTrackedNotExecuted) {
  SmartPtr<CountingCommand> command = Add(1);
  command->flags = kCommandTracked;
  system_->ProcessCommands(kT0);
  EXPECT_EQ(a_->executed + b_->executed + c_->executed, 0);
  EXPECT_EQ(a_->TrackedCount(), 1u);
  EXPECT_EQ(c_->TrackedCount(), 1u);
  // Every executor updated it once in the same frame.
  EXPECT_EQ(command->updates, 3);
  EXPECT_EQ(a_->last_update, kT0);

  command->SetDone();
  system_->ProcessCommands(kT0 + 16);
  EXPECT_EQ(JournalCount("f1:1") + JournalCount("f2:1") + JournalCount("f3:1"), 3);
  EXPECT_EQ(a_->TrackedCount() + b_->TrackedCount() + c_->TrackedCount(), 0u);
  EXPECT_EQ(command->GetRefCount(), kRefCountBias);
}

// Without a repeat count or interval, four passes give four executions and the command stays
// pending. Marking it done removes it at the next pass without another execution, so the count
// stays at four.
TEST_F(CommandSystemTest, DefaultCommandFiresEveryPassUntilDone) {
  SmartPtr<CountingCommand> command = Add(7);
  command->target_mode = kCommandTargetOne;
  command->executor_type = 2;
  command->executor_id = 3;
  for (int i = 0; i < 4; ++i) system_->ProcessCommands(kT0 + i);
  EXPECT_EQ(c_->executed, 4);
  EXPECT_EQ(system_->PendingCount(), 1u);
  command->SetDone();
  system_->ProcessCommands(kT0 + 10);
  EXPECT_EQ(c_->executed, 4);
  EXPECT_EQ(system_->PendingCount(), 0u);
  EXPECT_EQ(command->GetRefCount(), kRefCountBias);
}

TEST_F(CommandSystemTest, IntervalDelaysFiringsAfterTheFirst) {
  SmartPtr<CountingCommand> command = Add(1);
  command->target_mode = kCommandTargetType;
  command->executor_type = 2;
  command->interval_ms = 100;
  system_->ProcessCommands(kT0);  // first test fires at once
  system_->ProcessCommands(kT0 + 50);
  system_->ProcessCommands(kT0 + 99);
  EXPECT_EQ(c_->executed, 1);
  system_->ProcessCommands(kT0 + 100);
  system_->ProcessCommands(kT0 + 101);
  // The interval runs from the first firing, not from the latest one. Passes at 0, 100 and 101
  // fire while 50 and 99 are held, which makes three, although 101 comes just 1 ms after the
  // firing before it.
  EXPECT_EQ(c_->executed, 3);
  EXPECT_EQ(command->first_fire_ms, kT0);
}

// The pending count tells a command that has run out from one still waiting. With count 3 and
// interval 100, passes at 0, 50 and 99 fire once and leave it pending; passes at 0, 50, 100, 101
// and 102 fire at 0, 100 and 101, and the last one finds nothing left.
TEST_F(CommandSystemTest, RepeatCommandFiresItsCount) {
  struct Case {
    int32_t count;
    int32_t interval;
    std::vector<int64_t> passes;  // offsets from kT0
    int expect_fired;
    size_t expect_pending;
  } cases[] = {
      {1, 0, {0, 1, 2}, 1, 0},
      {3, 0, {0, 1, 2, 3}, 3, 0},
      {3, 100, {0, 50, 99}, 1, 1},
      {3, 100, {0, 50, 100, 101, 102}, 3, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    SmartPtr<CountingCommand> command = Add(9);
    command->SetRepeat(c.count);
    command->interval_ms = c.interval;
    command->target_mode = kCommandTargetType;
    command->executor_type = 2;
    for (int64_t t : c.passes) system_->ProcessCommands(kT0 + t);
    EXPECT_EQ(c_->executed, c.expect_fired) << c.count << "/" << c.interval;
    EXPECT_EQ(system_->PendingCount(), c.expect_pending) << c.count << "/" << c.interval;
  }
  // The one-shot command type.
  SetUp();
  SmartPtr<RepeatCommand> once = MakeSmart<RepeatCommand>();
  once->target_mode = kCommandTargetType;
  once->executor_type = 2;
  system_->AddCommand(once.Get());
  system_->ProcessCommands(kT0);
  system_->ProcessCommands(kT0 + 1);
  EXPECT_EQ(c_->executed, 1);
  EXPECT_EQ(once->GetRefCount(), kRefCountBias);
}

TEST_F(CommandSystemTest, DurationCommandRunsForItsTime) {
  // Below one frame: one firing, removed.
  SmartPtr<CountingCommand> short_command = Add(1);
  short_command->SetDuration(16);
  short_command->target_mode = kCommandTargetType;
  short_command->executor_type = 2;
  system_->ProcessCommands(kT0);
  system_->ProcessCommands(kT0 + 16);
  EXPECT_EQ(c_->executed, 1);
  EXPECT_EQ(system_->PendingCount(), 0u);

  // 100 ms at 16 ms frames: fires at every pass while time remains, then
  // once more with less than a frame left, and is gone.
  SetUp();
  SmartPtr<CountingCommand> command = Add(2);
  command->SetDuration(100);
  command->target_mode = kCommandTargetType;
  command->executor_type = 2;
  int passes = 0;
  // The first pass runs regardless of the pending count, and the bound of 400 ends the loop if the
  // command is never removed. The counter rises once per pass, so comparing it with the executions
  // proves that no pass went by without a firing.
  for (int64_t t = 0; t <= 400 && (passes == 0 || system_->PendingCount() > 0); t += 16, ++passes) {
    system_->ProcessCommands(kT0 + t);
  }
  EXPECT_EQ(system_->PendingCount(), 0u);
  EXPECT_EQ(c_->executed, passes);
  // 0, 16, ..., 96 take the countdown from 100 to 4; the next firing is the last.
  EXPECT_GE(passes, 7);
  EXPECT_LE(passes, 8);
  EXPECT_EQ(command->remaining, 0);
}

TEST_F(CommandSystemTest, BarrierHoldsTheCommandsBehindIt) {
  SmartPtr<CountingCommand> barrier = Add(1);
  // Assigned rather than or-ed, so the default flags are gone and the barrier is tracked but not
  // executed.
  barrier->flags = kCommandBarrier | kCommandTracked;
  barrier->target_mode = kCommandTargetType;
  barrier->executor_type = 2;
  SmartPtr<CountingCommand> behind = Add(2);
  behind->target_mode = kCommandTargetType;
  behind->executor_type = 2;
  system_->ProcessCommands(kT0);
  // The barrier went to its executor for tracking; the pass stopped there.
  EXPECT_EQ(c_->TrackedCount(), 1u);
  EXPECT_EQ(c_->executed, 0);
  // Only the command behind the barrier is still pending; the barrier itself has moved to its
  // executor.
  EXPECT_EQ(system_->PendingCount(), 1u);
  system_->ProcessCommands(kT0 + 16);
  EXPECT_EQ(JournalCount("x3:2"), 1);

  // A last repeat firing with the barrier flag also stops the pass.
  SetUp();
  SmartPtr<CountingCommand> last = Add(3);
  last->SetRepeat(1);
  // Or-ed in this time, so the command keeps its timed behaviour and fires before it stops the
  // pass.
  last->flags |= kCommandBarrier;
  last->target_mode = kCommandTargetType;
  last->executor_type = 2;
  SmartPtr<CountingCommand> next = Add(4);
  next->target_mode = kCommandTargetType;
  next->executor_type = 2;
  system_->ProcessCommands(kT0);
  EXPECT_EQ(g_cmd_journal, std::vector<std::string>{"x3:3"});
  system_->ProcessCommands(kT0 + 1);
  EXPECT_EQ(JournalCount("x3:4"), 1);
}

// Each case sends one command and compares the whole journal, so a missing, an extra and a
// misplaced execution all fail. An unknown type, an id under the wrong type, an id of -1 and the
// unknown mode 7 reach nobody.
TEST_F(CommandSystemTest, TargetModesReachTheirExecutors) {
  SmartPtr<JournalExecutor> d = MakeSmart<JournalExecutor>(4, 2);
  ASSERT_TRUE(system_->RegisterExecutor(d.Get()));
  struct Case {
    int32_t mode;
    int32_t type;
    int32_t id;
    std::vector<std::string> expect;
  } cases[] = {
      // Types ascending (2 before 5), executors in registration order.
      {kCommandTargetAll, 0, -1, {"x3:1", "x4:1", "x1:1", "x2:1"}},
      {kCommandTargetType, 5, -1, {"x1:1", "x2:1"}},
      {kCommandTargetType, 9, -1, {}},
      {kCommandTargetOne, 5, 2, {"x2:1"}},
      {kCommandTargetOne, 5, 3, {}},  // id 3 is of type 2
      {kCommandTargetOne, 2, -1, {}},
      {7, 5, 1, {}},
  };
  for (const Case& c : cases) {
    g_cmd_journal.clear();
    SmartPtr<CountingCommand> command = Add(1);
    // All cases use command id 1, so a command that kept firing would add entries to the cases
    // after it. One repeat makes it run out.
    command->SetRepeat(1);
    command->target_mode = c.mode;
    command->executor_type = c.type;
    command->executor_id = c.id;
    system_->ProcessCommands(kT0);
    EXPECT_EQ(g_cmd_journal, c.expect) << "mode " << c.mode << " type " << c.type << " id " << c.id;
  }
}

// Both type 5 executors are targeted, but the first one registered marks the command done, so the
// second is skipped. The following pass then removes the command.
TEST_F(CommandSystemTest, ExecutionStopsAtTheExecutorThatFinishes) {
  a_->finish_on_execute = true;
  SmartPtr<CountingCommand> command = Add(1);
  command->target_mode = kCommandTargetType;
  command->executor_type = 5;
  system_->ProcessCommands(kT0);
  EXPECT_EQ(a_->executed, 1);
  EXPECT_EQ(b_->executed, 0);
  system_->ProcessCommands(kT0 + 1);
  EXPECT_EQ(system_->PendingCount(), 0u);
}

// A second registration or a second tracking of the same object returns false and takes no further
// reference, which the counts of bias plus one confirm. Tracking a null or an untracked command
// returns true and adds no entry.
TEST_F(CommandSystemTest, RegistrationAndTrackingKeepOneEntry) {
  EXPECT_FALSE(system_->RegisterExecutor(a_.Get()));
  EXPECT_EQ(a_->GetRefCount(), kRefCountBias + 1);
  EXPECT_TRUE(system_->UnregisterExecutor(a_.Get()));
  EXPECT_FALSE(system_->UnregisterExecutor(a_.Get()));
  EXPECT_EQ(a_->GetRefCount(), kRefCountBias);

  SmartPtr<CountingCommand> command = MakeSmart<CountingCommand>(1);
  EXPECT_TRUE(a_->Track(command.Get()));  // untracked: nothing to do
  EXPECT_EQ(a_->TrackedCount(), 0u);
  command->flags |= kCommandTracked;
  EXPECT_TRUE(a_->Track(command.Get()));
  EXPECT_FALSE(a_->Track(command.Get()));
  EXPECT_TRUE(a_->Track(nullptr));
  EXPECT_EQ(a_->TrackedCount(), 1u);
  EXPECT_EQ(command->GetRefCount(), kRefCountBias + 1);
  command->SetDone();
  // A done command is refused for execution, yet stays tracked until the next update drops it and
  // its reference.
  EXPECT_FALSE(a_->Execute(command.Get()));
  a_->Update(kT0);
  EXPECT_EQ(a_->TrackedCount(), 0u);
  EXPECT_EQ(command->GetRefCount(), kRefCountBias);
}

// A drain moves the queued commands to the caller's list in the order they were added. Done ones
// are released on the way and a null add leaves nothing behind, so four adds give a list of two.
TEST_F(CommandSystemTest, DrainReleasesDoneCommandsAndKeepsOrder) {
  SmartPtr<CountingCommand> first = Add(1);
  SmartPtr<CountingCommand> done = Add(2);
  SmartPtr<CountingCommand> third = Add(3);
  done->SetDone();
  system_->AddCommand(nullptr);
  std::vector<SmartPtr<CommandBase>> list;
  system_->Drain(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front().Get(), first.Get());
  EXPECT_EQ(list.back().Get(), third.Get());
  EXPECT_EQ(done->GetRefCount(), kRefCountBias);
  // The list holds the reference the queue took.
  EXPECT_EQ(first->GetRefCount(), kRefCountBias + 1);
  list.clear();
  EXPECT_EQ(first->GetRefCount(), kRefCountBias);
  EXPECT_EQ(third->GetRefCount(), kRefCountBias);
}

TEST_F(CommandSystemTest, PendingCommandsKeepTheirOrderAcrossPasses) {
  // Every second command waits for its interval, the others fire and go:
  // the waiting ones must fire later in the order they were added.
  std::vector<SmartPtr<CountingCommand>> commands;
  for (int32_t id = 1; id <= 6; ++id) {
    SmartPtr<CountingCommand> command = Add(id);
    command->target_mode = kCommandTargetOne;
    command->executor_type = 2;
    command->executor_id = 3;
    // Odd ids run out at the first pass, while even ids have a second firing left that must wait
    // 100 ms. This leaves gaps between the pending commands.
    if (id % 2 == 1) {
      command->SetRepeat(1);
    } else {
      command->SetRepeat(2);
      command->interval_ms = 100;
    }
    commands.push_back(command);
  }
  system_->ProcessCommands(kT0);
  EXPECT_EQ(g_cmd_journal, (std::vector<std::string>{"x3:1", "x3:2", "x3:3", "x3:4", "x3:5", "x3:6"}));
  // Commands 2, 4 and 6 remain, each with one firing left.
  EXPECT_EQ(system_->PendingCount(), 3u);
  g_cmd_journal.clear();
  SmartPtr<CountingCommand> late = Add(7);
  late->SetRepeat(1);
  late->target_mode = kCommandTargetOne;
  late->executor_type = 2;
  late->executor_id = 3;
  system_->ProcessCommands(kT0 + 10);  // the interval holds 2, 4 and 6
  // The late command is queued behind the three held ones and still fires, so waiting for an
  // interval does not block what follows, unlike a barrier.
  EXPECT_EQ(g_cmd_journal, std::vector<std::string>{"x3:7"});
  g_cmd_journal.clear();
  system_->ProcessCommands(kT0 + 200);
  EXPECT_EQ(g_cmd_journal, (std::vector<std::string>{"x3:2", "x3:4", "x3:6"}));
  EXPECT_EQ(system_->PendingCount(), 0u);
  for (const auto& command : commands) EXPECT_EQ(command->GetRefCount(), kRefCountBias) << command->id;
}

TEST_F(CommandSystemTest, DispatchNowRunsATakenCommandOnceWithoutScheduling) {
  // A repeat command that has run out would be discarded by a pass; taken
  // and dispatched by its owner it still reaches its executor, once.
  SmartPtr<CountingCommand> spent = Add(1);
  spent->SetRepeat(0);
  spent->target_mode = kCommandTargetOne;
  spent->executor_type = 5;
  spent->executor_id = 2;
  SmartPtr<CountingCommand> done = Add(2);
  done->SetDone();
  std::vector<SmartPtr<CommandBase>> list;
  system_->Drain(list);
  // The drain has already dropped the done command, so the list holds just the spent one.
  ASSERT_EQ(list.size(), 1u);
  for (const auto& command : list) system_->DispatchNow(command.Get());
  // Neither a done command nor a null one adds a journal entry.
  system_->DispatchNow(done.Get());
  system_->DispatchNow(nullptr);
  EXPECT_EQ(g_cmd_journal, std::vector<std::string>{"x2:1"});
  EXPECT_EQ(system_->PendingCount(), 0u);
}

// Nodes return to the free list on each drain, so the free count settles at the larger of reserve
// and burst. With 4 reserved and 10 added, six nodes are made in the first round and all 10 are
// free afterwards. Repeating the round shows that later bursts reuse them: a lost node or a
// needless new one would change the count.
TEST(CommandSystemNodesTest, IncomingNodesAreReservedAndRecycled) {
  struct Case {
    int32_t reserved;
    int32_t burst;
    int32_t free_after;  // free nodes once the burst was drained
  } cases[] = {
      {8, 5, 8},    // within the reserve: no node made
      {8, 8, 8},    // exactly the reserve
      {4, 10, 10},  // beyond it: the extra nodes are kept for reuse
      {0, 3, 3},
  };
  for (const Case& c : cases) {
    SmartPtr<CommandSystem> system = MakeSmart<CommandSystem>(c.reserved);
    EXPECT_EQ(system->FreeIncomingNodes(), c.reserved);
    for (int round = 0; round < 3; ++round) {
      std::vector<SmartPtr<CommandBase>> list;
      // The temporary pointer lives only until the end of this statement, so the system must hold
      // its own reference to the command.
      for (int32_t i = 0; i < c.burst; ++i) system->AddCommand(MakeSmart<RepeatCommand>().Get());
      system->Drain(list);
      EXPECT_EQ(list.size(), static_cast<size_t>(c.burst));
      EXPECT_EQ(system->FreeIncomingNodes(), c.free_after) << "reserve " << c.reserved << " burst " << c.burst;
    }
  }
}

// Covers the places where the system can hold a reference when it goes away: the pending commands,
// the incoming ones added after the last pass, and the registered executors. Resetting the
// fixture's pointer drops the last reference to the system.
TEST_F(CommandSystemTest, DestructionReleasesEverything) {
  SmartPtr<CountingCommand> queued = Add(1);
  SmartPtr<CountingCommand> waiting = Add(2);
  waiting->interval_ms = 1000;
  system_->ProcessCommands(kT0);  // `queued` and `waiting` stay pending
  SmartPtr<CountingCommand> incoming = Add(3);
  system_.Reset();
  EXPECT_EQ(queued->GetRefCount(), kRefCountBias);
  EXPECT_EQ(waiting->GetRefCount(), kRefCountBias);
  EXPECT_EQ(incoming->GetRefCount(), kRefCountBias);
  EXPECT_EQ(a_->GetRefCount(), kRefCountBias);
}

// The upper bits are cut off, so 0x1234567 keeps 0x234567, and -1, with all bits set, gives
// 0xFFFFFF. The argument does not go into the key field, which stays 0. The size check fails if a
// change to the fields alters the 24-byte layout.
TEST(CommandTokenTest, OrderIsTheLow24BitsOfTheKey) {
  const CommandToken token(0x1234567);
  EXPECT_EQ(token.order, 0x234567);
  EXPECT_EQ(token.key, 0);
  EXPECT_EQ(token.flags, 0);
  EXPECT_EQ(CommandToken(-1).order, 0xFFFFFF);
  EXPECT_EQ(sizeof(CommandToken), 24u);
}

}  // namespace
}  // namespace vitrel
