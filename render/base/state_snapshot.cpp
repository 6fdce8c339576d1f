#include "render/base/state_snapshot.h"

namespace vitrel {

namespace {

StateSnapshot& ThreadSnapshot() {
  static thread_local StateSnapshot snapshot;
  return snapshot;
}

}  // namespace

const StateSnapshot* StateSnapshot::Current(const StateMachine* states) {
  if (states == nullptr) return nullptr;
  StateSnapshot& snapshot = ThreadSnapshot();
  if (states != snapshot.machine_ || states->Serial() != snapshot.serial_ || states->Revision() != snapshot.revision_) {
    snapshot.Take(states);
  }
  return &snapshot;
}

void StateSnapshot::Take(const StateMachine* states) {
  machine_ = states;
  serial_ = states != nullptr ? states->Serial() : 0;
  revision_ = states != nullptr ? states->Revision() : 0;
  bools_.clear();
  ints_.clear();
  floats_.clear();
  if (states == nullptr) return;
  const int32_t boolCount = states->GetEntryCount(kStateTableBool);
  const int32_t intCount = states->GetEntryCount(kStateTableInt);
  const int32_t floatCount = states->GetEntryCount(kStateTableFloat);
  bools_.resize(static_cast<size_t>(boolCount));
  ints_.resize(static_cast<size_t>(intCount));
  floats_.resize(static_cast<size_t>(floatCount));
  for (int32_t i = 0; i < boolCount; ++i) bools_[static_cast<size_t>(i)] = states->GetBool(i) ? 1 : 0;
  for (int32_t i = 0; i < intCount; ++i) ints_[static_cast<size_t>(i)] = states->GetInt(i);
  for (int32_t i = 0; i < floatCount; ++i) floats_[static_cast<size_t>(i)] = states->GetFloat(i);
}

bool StateSnapshot::SetBool(StateMachine* states, int32_t id, bool value) {
  if (states == nullptr) return false;
  StateSnapshot& snapshot = ThreadSnapshot();
  const bool current =
      snapshot.machine_ == states && snapshot.serial_ == states->Serial() && snapshot.revision_ == states->Revision();
  // An equal value changes nothing and tells nobody: the answer is the
  // machine's (true for a valid id, the copy's ids while it is current).
  if (current && IndexOk(id, snapshot.bools_.size()) && (snapshot.bools_[static_cast<size_t>(id)] != 0) == value) {
    return true;
  }
  const uint64_t before = states->Revision();
  const bool ok = states->SetBool(id, value);
  // One change (this one, its observers changed nothing): the copy takes
  // the value instead of being taken again at the next read.
  if (current && states->Revision() == before + 1 && IndexOk(id, snapshot.bools_.size())) {
    snapshot.bools_[static_cast<size_t>(id)] = value ? 1 : 0;
    snapshot.revision_ = states->Revision();
  }
  return ok;
}

}  // namespace vitrel
