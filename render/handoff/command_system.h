// Command system: commands posted from any thread, run once per frame by
// typed executors on the thread that drives the system.
//
// AddCommand pushes onto a lock-free incoming list whose nodes are
// preallocated and recycled, and the pending list keeps its storage, so a
// steady stream of commands allocates nothing. ProcessCommands (driving
// thread) moves the incoming commands to the pending list, schedules every
// pending command by its timing mode (every frame, a number of times, for a
// duration), dispatches it to all executors, to the executors of one type or
// to one executor, and finally lets every executor update the commands it
// tracks until they report done.
//
// CommandToken is unrelated: the draw-order token layout code gives each
// render object.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"

namespace vitrel {

class CommandExecutor;

// Target modes of a command.
inline constexpr int32_t kCommandTargetAll = 0;   // every registered executor
inline constexpr int32_t kCommandTargetType = 1;  // the executors of one type
inline constexpr int32_t kCommandTargetOne = 2;   // one executor of one type (by id)

// Flag bits of a command.
inline constexpr int32_t kCommandTracked = 0x1;   // executors keep it until done
inline constexpr int32_t kCommandBarrier = 0x10;  // later commands wait behind it
inline constexpr int32_t kCommandTimingMask = 0x11110000;
inline constexpr int32_t kCommandRepeat = 0x00010000;    // `remaining` firings
inline constexpr int32_t kCommandDuration = 0x00100000;  // for `remaining` ms
inline constexpr int32_t kCommandInterval = 0x01000000;  // every `interval_ms` until done

// Incoming-list nodes a command system allocates up front; beyond this many
// commands in flight at once a node is allocated and kept for reuse.
inline constexpr int32_t kCommandSystemReservedNodes = 256;

// Schedule states of a pending command.
enum CommandScheduleState : int32_t {
  kCommandDiscard = 0,       // gone (tracking executors only)
  kCommandHold = 1,          // barrier not done: tracking only, stop the pass
  kCommandFire = 2,          // execute, keep
  kCommandWait = 3,          // keep for a later pass
  kCommandFireLast = 4,      // execute (and track), remove
  kCommandFireLastStop = 5,  // execute (and track), remove, stop the pass
};

class CommandBase : public RefCounted {
 public:
  CommandBase() = default;
  ~CommandBase() override = default;

  // Called each frame by an executor that tracks the command.
  virtual void Update(CommandExecutor* executor) { (void)executor; }

  // Switches to repeat mode with `count` firings.
  void SetRepeat(int32_t count) {
    flags = (flags & ~kCommandTimingMask) | kCommandRepeat;
    remaining = count;
  }
  // Switches to duration mode for `ms` milliseconds.
  void SetDuration(int32_t ms) {
    flags = (flags & ~kCommandTimingMask) | kCommandDuration;
    remaining = ms;
  }
  void SetDone(bool value = true) { done = value; }
  bool IsDone() const { return done; }
  bool IsTracked() const { return (flags & kCommandTracked) != 0; }

  int32_t id = -1;
  int32_t kind = 9999;
  int32_t user_a = 0;
  int32_t target_mode = kCommandTargetAll;
  int32_t flags = kCommandInterval;
  int32_t user_b = 0;
  int32_t executor_type = 0;  // target modes 1 and 2
  int32_t executor_id = -1;   // target mode 2
  int32_t interval_ms = 0;
  int64_t first_fire_ms = 0;  // 0: not fired yet
  bool done = false;
  int32_t remaining = 0;     // repeat count or remaining milliseconds
  int64_t last_fire_ms = 0;  // previous firing (duration countdown)
};

// A command that fires once (repeat mode with a count of 1).
class RepeatCommand : public CommandBase {
 public:
  RepeatCommand() { SetRepeat(1); }
};

class CommandExecutor : public RefCounted {
 public:
  CommandExecutor(int32_t executor_id, int32_t executor_type) : id_(executor_id), type_(executor_type) {}
  // Releases the tracked commands.
  ~CommandExecutor() override = default;

  // Runs a command. The result is the executor's own.
  virtual bool OnExecute(CommandBase* command) = 0;
  // A tracked command is done and leaves the executor.
  virtual bool OnFinish(CommandBase* command) {
    (void)command;
    return true;
  }
  // Once per frame after the tracked commands were updated.
  virtual bool OnUpdate(int64_t time) {
    (void)time;
    return true;
  }

  // OnExecute for a command that is not done; false (nothing called) when it
  // is done.
  bool Execute(CommandBase* command);
  // Keeps a tracked command (one reference). True for null or untracked
  // commands (nothing to do) and when appended; false when already kept.
  bool Track(CommandBase* command);
  // Finishes and drops done commands, updates the others, then OnUpdate.
  bool Update(int64_t time);

  int32_t GetId() const { return id_; }
  int32_t GetType() const { return type_; }
  size_t TrackedCount() const { return tracked_.size(); }

 private:
  int32_t id_;
  int32_t type_;
  std::vector<SmartPtr<CommandBase>> tracked_;
};

class CommandSystem : public RefCounted {
 public:
  explicit CommandSystem(int32_t reserved_nodes = kCommandSystemReservedNodes);
  // Releases queued and pending commands and the executors.
  ~CommandSystem() override = default;
  CommandSystem(const CommandSystem&) = delete;
  CommandSystem& operator=(const CommandSystem&) = delete;

  // Any thread. Queues `command` with a reference of its own (null: nothing).
  void AddCommand(CommandBase* command);

  // Driving thread only from here on.
  bool RegisterExecutor(CommandExecutor* executor);
  bool UnregisterExecutor(CommandExecutor* executor);
  // Appends the incoming commands, oldest first, to `list`; commands already
  // done are released instead. The consumer side: one thread at a time, not
  // necessarily the driving thread.
  void Drain(std::vector<SmartPtr<CommandBase>>& list);
  // Runs `command` at once on the executors its target names, without
  // scheduling: for a list taken with Drain that its owner runs in order.
  // Nothing for null or done commands; tracked commands are also tracked.
  void DispatchNow(CommandBase* command);
  // One frame: drain, schedule and dispatch the pending commands, then run
  // the executors. `time` is the frame time in milliseconds.
  void ProcessCommands(int64_t time);
  void RunExecutors(int64_t time);

  // Schedule state of `command` at `now` (advances its timing).
  static int32_t ScheduleState(CommandBase* command, int64_t now);

  size_t PendingCount() const { return pending_.size(); }
  // Free nodes of the incoming list (a snapshot while other threads add).
  int32_t FreeIncomingNodes() const { return incoming_.Pool().FreeCount(); }

 private:
  void Dispatch(CommandBase* command, bool execute, bool track);

  LockFreeList<SmartPtr<CommandBase>> incoming_;
  std::map<int32_t, std::vector<SmartPtr<CommandExecutor>>> executors_;
  std::vector<SmartPtr<CommandBase>> pending_;
};

// Draw-order token of a render object: the order is the low 24 bits of the
// order key.
struct CommandToken {
  explicit CommandToken(int64_t order_key = 0) : order(order_key & 0xFFFFFF) {}

  int64_t key = 0;
  int64_t order;
  int64_t flags = 0;
};

}  // namespace vitrel
