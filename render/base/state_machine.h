// Per-framework state tables: boolean, integer, float and value states
// addressed by numeric state id, each with its own list of change
// observers. Setters run on the view's logic thread; the tables take no lock.
#pragma once

#include <stdint.h>

#include <deque>

#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"
#include "render/base/state_ids.h"
#include "render/base/value.h"

namespace vitrel {

enum StateTable : int32_t {
  kStateTableBool = 0,
  kStateTableInt = 1,
  kStateTableFloat = 2,
  kStateTableValue = 3,
};

// Entry counts the map framework sets up for a view.
inline constexpr int32_t kBoolStateCount = 350;
inline constexpr int32_t kIntStateCount = 109;
inline constexpr int32_t kFloatStateCount = 106;
inline constexpr int32_t kValueStateCount = 46;

template <class T>
struct StateEntry {
  T value{};
  ObserverList observers{1};
};

class StateMachine {
 public:
  StateMachine();
  ~StateMachine();
  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;

  // Creates the standard entries (350 boolean false, 109 integer 0, 106 float
  // 0.0, 46 empty values), replacing existing ones; notifies nobody.
  void SetupEntries();
  // Sets up one entry: the table grows to hold `id` (new entries take the
  // default value); the entry's value and observer list are replaced;
  // nobody is notified. False for a negative id or kInvalidIndex.
  bool SetupBool(int32_t id, bool value);
  bool SetupInt(int32_t id, int32_t value);
  bool SetupFloat(int32_t id, float value);
  bool SetupValue(int32_t id, const Value& value);

  int32_t GetEntryCount(StateTable table) const;
  // A valid id is not negative, not kInvalidIndex and below the table's
  // entry count.
  bool IsValidId(StateTable table, int32_t id) const;

  // Entry of a valid id, else a static default entry (false, 0, 0.0,
  // empty). The default entries must not be written to.
  const StateEntry<bool>& GetBoolEntry(int32_t id) const;
  const StateEntry<int32_t>& GetIntEntry(int32_t id) const;
  const StateEntry<float>& GetFloatEntry(int32_t id) const;
  const StateEntry<Value>& GetValueEntry(int32_t id) const;

  bool GetBool(int32_t id) const { return GetBoolEntry(id).value; }
  int32_t GetInt(int32_t id) const { return GetIntEntry(id).value; }
  float GetFloat(int32_t id) const { return GetFloatEntry(id).value; }
  const Value& GetValue(int32_t id) const { return GetValueEntry(id).value; }

  // True for a valid id. A value different from the stored one (exact
  // comparison) is stored and the state's observers are notified with a
  // pointer to the new value; an equal value notifies nobody.
  bool SetBool(int32_t id, bool value);
  bool SetInt(int32_t id, int32_t value);
  bool SetFloat(int32_t id, float value);
  // Values compare by kind, size and bytes.
  bool SetValue(int32_t id, const Value& value);

  // Adds `entry` to the state's list unless an equal entry is there. False
  // for an invalid id, an entry that is not valid, or an entry already
  // present. `owner` is the registering object (not used by the tables).
  bool AddObserver(StateTable table, int32_t id, const StateObserver& entry, const void* owner = nullptr);
  // Removes the first equal entry; true when one was removed.
  bool RemoveObserver(StateTable table, int32_t id, const StateObserver& entry, const void* owner = nullptr);

  // A number of its own for every machine of the process (never reused),
  // and a count that grows by one whenever a stored value changes or
  // entries are set up: a copy of the values taken at (serial, revision)
  // is current while both are unchanged.
  uint64_t Serial() const { return serial_; }
  uint64_t Revision() const { return revision_; }

 private:
  ObserverList* FindObservers(StateTable table, int32_t id);

  // A deque keeps entries in place while a table grows.
  std::deque<StateEntry<bool>> bools_;
  std::deque<StateEntry<int32_t>> ints_;
  std::deque<StateEntry<float>> floats_;
  std::deque<StateEntry<Value>> values_;
  const uint64_t serial_;
  uint64_t revision_ = 0;
};

}  // namespace vitrel
