/*
 * Stores per-id values in four deques and tells an entry's observers when its value changes. Setup
 * calls build or replace entries silently, while the Set calls go through a validity check, an
 * equality test, the store, a revision step and then the notification. Reads with an id outside
 * the table fall back to a shared default entry instead of failing. The revision counter is shared
 * by the four tables, so StateSnapshot can tell from one number that its copy is stale. Entries
 * have to be set up before a Set call or an observer registration can succeed.
 */
#include "render/base/state_machine.h"

#include <atomic>

namespace vitrel {

namespace {

// Grows the table one entry at a time: id 3 on an empty table creates entries 0 to 3, and 0 to 2
// keep the defaults. Growing at the back of a deque leaves references to existing entries usable.
template <class T>
bool StateSetupEntry(std::deque<StateEntry<T>>& table, int32_t id, const T& value) {
  if (id < 0 || id == kInvalidIndex) return false;
  while (table.size() <= static_cast<size_t>(id)) table.emplace_back();
  StateEntry<T>& entry = table[static_cast<size_t>(id)];
  entry.value = value;
  // Assigning a new list drops the observers registered so far, so they have to be added again
  // after a setup.
  entry.observers = ObserverList(1);
  return true;
}

template <class T>
bool StateIsValid(const std::deque<StateEntry<T>>& table, int32_t id) {
  return id >= 0 && id != kInvalidIndex && static_cast<size_t>(id) < table.size();
}

template <class T>
const StateEntry<T>& StateLookUp(const std::deque<StateEntry<T>>& table, int32_t id) {
  // One default per value type, allocated once and not deleted, so the returned reference stays
  // usable even during static destruction.
  static const StateEntry<T>* const kDefault = new StateEntry<T>();
  return StateIsValid(table, id) ? table[static_cast<size_t>(id)] : *kDefault;
}

uint64_t NextStateMachineSerial() {
  // Counting starts at 1, so the serial 0 of a fresh StateSnapshot matches no machine. Relaxed
  // order is enough because the number only has to be unique.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// For floats, == decides: setting NaN over NaN counts as a change, while -0.0 over 0.0 does not
// and leaves 0.0 stored.
template <class T>
bool StateSetPlain(std::deque<StateEntry<T>>& table, int32_t id, T value, uint64_t& revision) {
  if (!StateIsValid(table, id)) return false;
  StateEntry<T>& entry = table[static_cast<size_t>(id)];
  if (entry.value == value) return true;
  entry.value = value;
  // The revision moves before the observers run, so one that reads through StateSnapshot gets the
  // new value. Observers that set further states push it up again, which StateSnapshot::SetBool
  // detects by comparing with its earlier revision plus one.
  ++revision;
  entry.observers.Notify(static_cast<void*>(&entry.value));
  return true;
}

}  // namespace

StateMachine::StateMachine() : serial_(NextStateMachineSerial()) {}
StateMachine::~StateMachine() = default;

void StateMachine::SetupEntries() {
  ++revision_;
  // Without the clear, resize would keep the values and observers of existing entries.
  bools_.clear();
  ints_.clear();
  floats_.clear();
  values_.clear();
  bools_.resize(kBoolStateCount);
  ints_.resize(kIntStateCount);
  floats_.resize(kFloatStateCount);
  values_.resize(kValueStateCount);
}

bool StateMachine::SetupBool(int32_t id, bool value) {
  // Counted before the id is checked, so a refused setup also makes snapshots copy again.
  ++revision_;
  return StateSetupEntry(bools_, id, value);
}
bool StateMachine::SetupInt(int32_t id, int32_t value) {
  ++revision_;
  return StateSetupEntry(ints_, id, value);
}
bool StateMachine::SetupFloat(int32_t id, float value) {
  ++revision_;
  return StateSetupEntry(floats_, id, value);
}
bool StateMachine::SetupValue(int32_t id, const Value& value) {
  ++revision_;
  return StateSetupEntry(values_, id, value);
}

int32_t StateMachine::GetEntryCount(StateTable table) const {
  switch (table) {
    case kStateTableBool:
      return static_cast<int32_t>(bools_.size());
    case kStateTableInt:
      return static_cast<int32_t>(ints_.size());
    case kStateTableFloat:
      return static_cast<int32_t>(floats_.size());
    case kStateTableValue:
      return static_cast<int32_t>(values_.size());
  }
  // Reached for a table number outside the enum; the count of 0 then makes IsValidId refuse its
  // ids.
  return 0;
}

bool StateMachine::IsValidId(StateTable table, int32_t id) const {
  return id >= 0 && id != kInvalidIndex && id < GetEntryCount(table);
}

const StateEntry<bool>& StateMachine::GetBoolEntry(int32_t id) const { return StateLookUp(bools_, id); }
const StateEntry<int32_t>& StateMachine::GetIntEntry(int32_t id) const { return StateLookUp(ints_, id); }
const StateEntry<float>& StateMachine::GetFloatEntry(int32_t id) const { return StateLookUp(floats_, id); }
const StateEntry<Value>& StateMachine::GetValueEntry(int32_t id) const { return StateLookUp(values_, id); }

bool StateMachine::SetBool(int32_t id, bool value) { return StateSetPlain(bools_, id, value, revision_); }
bool StateMachine::SetInt(int32_t id, int32_t value) { return StateSetPlain(ints_, id, value, revision_); }
bool StateMachine::SetFloat(int32_t id, float value) { return StateSetPlain(floats_, id, value, revision_); }

bool StateMachine::SetValue(int32_t id, const Value& value) {
  if (!StateIsValid(values_, id)) return false;
  StateEntry<Value>& entry = values_[static_cast<size_t>(id)];
  if (entry.value.Equals(value)) return true;
  entry.value = value;
  ++revision_;
  entry.observers.Notify(static_cast<void*>(&entry.value));
  return true;
}

// The pointer leads into the deque entry: it survives growth of the table but not SetupEntries.
ObserverList* StateMachine::FindObservers(StateTable table, int32_t id) {
  if (!IsValidId(table, id)) return nullptr;
  size_t i = static_cast<size_t>(id);
  switch (table) {
    case kStateTableBool:
      return &bools_[i].observers;
    case kStateTableInt:
      return &ints_[i].observers;
    case kStateTableFloat:
      return &floats_[i].observers;
    case kStateTableValue:
      return &values_[i].observers;
  }
  return nullptr;
}

bool StateMachine::AddObserver(StateTable table, int32_t id, const StateObserver& entry, const void* /*owner*/) {
  if (!entry.IsValid()) return false;
  ObserverList* list = FindObservers(table, id);
  return list != nullptr && list->Add(entry);
}

bool StateMachine::RemoveObserver(StateTable table, int32_t id, const StateObserver& entry, const void* /*owner*/) {
  if (!entry.IsValid()) return false;
  ObserverList* list = FindObservers(table, id);
  return list != nullptr && list->Remove(entry);
}

}  // namespace vitrel
