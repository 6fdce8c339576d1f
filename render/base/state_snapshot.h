// A copy of the plain values (boolean, integer, float) of one state
// machine, for code that reads the same states many times a frame (every
// label of a frame asks for the zoom, the pitch and a dozen switches):
// reading the copy is an array index, and the copy is taken again only when
// the machine's revision says a value changed. Writes that go through
// the copy keep it current when nothing else changed meanwhile.
//
// Reads answer what the machine would: an id outside a table gives the
// default (false, 0, 0.0). Value states (tagged values) are not copied.
//
// One copy per thread (Current); the machine must be used by that
// thread only while it reads through the copy.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/state_machine.h"

namespace vitrel {

class StateSnapshot {
 public:
  // The copy of the calling thread, brought up to date with `states`;
  // null for a null machine.
  static const StateSnapshot* Current(const StateMachine* states);

  bool GetBool(int32_t id) const { return IndexOk(id, bools_.size()) && bools_[static_cast<size_t>(id)] != 0; }
  int32_t GetInt(int32_t id) const { return IndexOk(id, ints_.size()) ? ints_[static_cast<size_t>(id)] : 0; }
  float GetFloat(int32_t id) const { return IndexOk(id, floats_.size()) ? floats_[static_cast<size_t>(id)] : 0.0f; }

  // Sets the boolean on the machine (observers are told as by SetBool);
  // the calling thread's copy follows when this was the only change.
  static bool SetBool(StateMachine* states, int32_t id, bool value);

 private:
  static bool IndexOk(int32_t id, size_t size) { return id >= 0 && static_cast<size_t>(id) < size; }
  void Take(const StateMachine* states);

  const StateMachine* machine_ = nullptr;
  uint64_t serial_ = 0;
  uint64_t revision_ = 0;
  std::vector<uint8_t> bools_;
  std::vector<int32_t> ints_;
  std::vector<float> floats_;
};

}  // namespace vitrel
