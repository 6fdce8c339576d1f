/*
 * Runs commands posted from any thread on registered executors, one pass per ProcessCommands call.
 * A pass drains the incoming list into pending_, asks ScheduleState what each command is due,
 * dispatches it accordingly and compacts the survivors in order. The executors then update the
 * commands they track and drop those marked done. Timing state lives in the command itself, so
 * asking for its schedule state also advances it and must happen once per pass.
 */
#include "render/handoff/command_system.h"

#include <algorithm>

namespace vitrel {

namespace {

// A duration command whose remaining time is below this fires a last time.
constexpr int32_t kCommandLastFrameMs = 17;

// 0 done (discard), 3 wait for the interval, 2 fire. The first test of a new
// command fires at once and records the first-fire time.
int32_t CommandFiringTest(CommandBase* command, int64_t now) {
  if (command->done) return kCommandDiscard;
  if (command->first_fire_ms != 0 && now - command->first_fire_ms < command->interval_ms) return kCommandWait;
  if (command->first_fire_ms == 0) {
    command->first_fire_ms = now;
    command->last_fire_ms = now;
  }
  return kCommandFire;
}

}  // namespace

// --- CommandExecutor ---------------------------------------------------------------

bool CommandExecutor::Execute(CommandBase* command) {
  if (command == nullptr || command->done) return false;
  OnExecute(command);
  return true;
}

bool CommandExecutor::Track(CommandBase* command) {
  if (command == nullptr || !command->IsTracked()) return true;
  // The same command can arrive repeatedly, as a tracked barrier on hold does every pass; a second
  // entry would update it twice per frame.
  for (const SmartPtr<CommandBase>& kept : tracked_) {
    if (kept.Get() == command) return false;
  }
  tracked_.emplace_back(command);
  return true;
}

bool CommandExecutor::Update(int64_t time) {
  // Index walk: a command's Update may track further commands.
  for (size_t i = 0; i < tracked_.size();) {
    CommandBase* command = tracked_[i].Get();
    // Tested before the update, so a command that becomes done inside its own Update is finished
    // on the next call.
    if (command->done) {
      OnFinish(command);
      // Released at the end of this step, after it left the list.
      SmartPtr<CommandBase> finished = std::move(tracked_[i]);
      // The index stays put because the next command slides into this position.
      tracked_.erase(tracked_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    command->Update(this);
    ++i;
  }
  OnUpdate(time);
  return true;
}

// --- CommandSystem -------------------------------------------------------------------

CommandSystem::CommandSystem(int32_t reserved_nodes) : incoming_(reserved_nodes) {
  pending_.reserve(static_cast<size_t>(reserved_nodes > 0 ? reserved_nodes : 0));
}

void CommandSystem::AddCommand(CommandBase* command) {
  if (command == nullptr) return;
  incoming_.Push(SmartPtr<CommandBase>(command));
}

bool CommandSystem::RegisterExecutor(CommandExecutor* executor) {
  if (executor == nullptr) return false;
  std::vector<SmartPtr<CommandExecutor>>& list = executors_[executor->GetType()];
  for (const SmartPtr<CommandExecutor>& registered : list) {
    if (registered.Get() == executor) return false;
  }
  list.emplace_back(executor);
  return true;
}

bool CommandSystem::UnregisterExecutor(CommandExecutor* executor) {
  if (executor == nullptr) return false;
  auto it = executors_.find(executor->GetType());
  if (it == executors_.end()) return false;
  std::vector<SmartPtr<CommandExecutor>>& list = it->second;
  for (auto pos = list.begin(); pos != list.end(); ++pos) {
    if (pos->Get() != executor) continue;
    // Moved out before the erase, so that if this was the last reference the executor is destroyed
    // once the list is consistent again.
    SmartPtr<CommandExecutor> removed = std::move(*pos);
    list.erase(pos);
    return true;
  }
  return false;
}

void CommandSystem::Drain(std::vector<SmartPtr<CommandBase>>& list) {
  // A command already done goes with its reference here.
  incoming_.TakeAll([&list](SmartPtr<CommandBase> command) {
    if (!command->done) list.push_back(std::move(command));
  });
}

int32_t CommandSystem::ScheduleState(CommandBase* command, int64_t now) {
  const int32_t timing = command->flags & kCommandTimingMask;
  const bool barrier = (command->flags & kCommandBarrier) != 0;
  const bool repeat = (timing & kCommandRepeat) != 0;
  // Repeat wins when both timing bits are set.
  const bool duration = !repeat && (timing & kCommandDuration) != 0;
  if (repeat || duration) {
    if (command->remaining >= 1) {
      // Saved first because the firing test overwrites last_fire_ms on the first firing, and zero
      // must still mean that no time has elapsed.
      const int64_t previous = command->last_fire_ms;
      const int32_t fired = CommandFiringTest(command, now);
      if (fired != kCommandFire) return fired;
      if (repeat) {
        command->remaining -= 1;
        // With a count of 3, two passes return kCommandFire and the third, reaching 0, returns a
        // last-fire state.
        if (command->remaining == 0) return barrier ? kCommandFireLastStop : kCommandFireLast;
        return kCommandFire;
      }
      // For 50 ms with no interval and passes every 16 ms from time 1000, remaining goes 50, 34,
      // 18, 2; the fifth pass finds 2, below 17, and fires the last time.
      if (command->remaining < kCommandLastFrameMs) {
        command->remaining = 0;
        return barrier ? kCommandFireLastStop : kCommandFireLast;
      }
      // The countdown runs from the first firing: each firing takes the time
      // since the previous one (nothing at the first).
      const int64_t elapsed = previous != 0 ? now - previous : 0;
      command->last_fire_ms = now;
      // A clock that steps back counts as no elapsed time, so it can't lengthen the countdown.
      const int64_t left = static_cast<int64_t>(command->remaining) - std::max<int64_t>(elapsed, 0);
      command->remaining = static_cast<int32_t>(std::max<int64_t>(left, 0));
      return kCommandFire;
    }
  } else if ((timing & kCommandInterval) != 0) {
    return CommandFiringTest(command, now);
  }
  // Untimed, or a repeat / duration command that has run out.
  if (barrier) return command->done ? kCommandDiscard : kCommandHold;
  return kCommandDiscard;
}

void CommandSystem::Dispatch(CommandBase* command, bool execute, bool track) {
  auto visit = [&](CommandExecutor* executor) -> bool {
    if (track) executor->Track(command);
    // Execute refuses a done command, so when one executor marks it done the walk ends and the
    // remaining executors don't run it.
    if (execute && !executor->Execute(command)) return false;
    return true;
  };
  switch (command->target_mode) {
    case kCommandTargetAll:
      for (auto& entry : executors_) {
        // Copy-free walk by index: an executor callback may register others.
        std::vector<SmartPtr<CommandExecutor>>& list = entry.second;
        for (size_t i = 0; i < list.size(); ++i) {
          if (!visit(list[i].Get())) return;
        }
      }
      break;
    case kCommandTargetType: {
      auto it = executors_.find(command->executor_type);
      if (it == executors_.end()) return;
      std::vector<SmartPtr<CommandExecutor>>& list = it->second;
      for (size_t i = 0; i < list.size(); ++i) {
        if (!visit(list[i].Get())) return;
      }
      break;
    }
    case kCommandTargetOne: {
      // An executor_id of -1, the default, addresses nobody.
      if (command->executor_id == -1) return;
      auto it = executors_.find(command->executor_type);
      if (it == executors_.end()) return;
      for (const SmartPtr<CommandExecutor>& executor : it->second) {
        if (executor->GetId() == command->executor_id) {
          visit(executor.Get());
          return;
        }
      }
      break;
    }
    default:
      break;
  }
}

void CommandSystem::DispatchNow(CommandBase* command) {
  if (command == nullptr || command->done) return;
  Dispatch(command, true, command->IsTracked());
}

void CommandSystem::ProcessCommands(int64_t time) {
  // Draining first lets commands posted since the last pass run in this one, behind those already
  // pending. Commands an executor adds during the walk stay in incoming_ until the next drain.
  Drain(pending_);
  // Kept commands are compacted towards the front in place; the storage
  // stays for the next frame.
  size_t kept_count = 0;
  size_t i = 0;
  for (; i < pending_.size(); ++i) {
    CommandBase* command = pending_[i].Get();
    const int32_t state = ScheduleState(command, time);
    bool keep = false;
    bool stop = false;
    switch (state) {
      case kCommandDiscard:
        // Tracking without executing still matters here: a command already marked done enters the
        // executors' lists and gets its OnFinish in RunExecutors below.
        if (command->IsTracked()) Dispatch(command, false, true);
        break;
      case kCommandHold:
        if (command->IsTracked()) Dispatch(command, false, true);
        stop = true;
        break;
      case kCommandFire:
        // Not tracked yet; a repeat or duration command is handed over for tracking with its last
        // firing.
        Dispatch(command, true, false);
        keep = true;
        break;
      case kCommandWait:
        keep = true;
        break;
      case kCommandFireLast:
        Dispatch(command, true, command->IsTracked());
        break;
      case kCommandFireLastStop:
        Dispatch(command, true, command->IsTracked());
        stop = true;
        break;
      default:
        keep = true;
        break;
    }
    if (keep) {
      // With A, B, C pending and B dropped, A stays at 0 and C moves from 2 to 1. The index check
      // avoids moving a pointer onto itself.
      if (kept_count != i) pending_[kept_count] = std::move(pending_[i]);
      ++kept_count;
    } else {
      pending_[i].Reset();
    }
    if (stop) {
      // The stopping command is already dealt with, so the tail loop must start behind it.
      ++i;
      break;
    }
  }
  // Commands behind a stop wait, in order, for a later pass.
  for (; i < pending_.size(); ++i) {
    if (kept_count != i) pending_[kept_count] = std::move(pending_[i]);
    ++kept_count;
  }
  // Cuts off the emptied slots left behind by compaction.
  pending_.resize(kept_count);
  // Runs after dispatch, so a command tracked in this pass gets its first update, or its finish,
  // in the same frame. A stop doesn't skip this step.
  RunExecutors(time);
}

void CommandSystem::RunExecutors(int64_t time) {
  for (auto& entry : executors_) {
    std::vector<SmartPtr<CommandExecutor>>& list = entry.second;
    for (size_t i = 0; i < list.size(); ++i) list[i]->Update(time);
  }
}

}  // namespace vitrel
