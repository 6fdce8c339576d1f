// The record of setter calls that the least forms of the overlay kinds keep:
// the name of each setter in call order, so that what a reader handed over,
// and in which order, can be read back from the options and overlays.
#pragma once

#include <stddef.h>
#include <string.h>

#include <vector>

class GLSetterLog {
 public:
  // `name` must be a string literal (it is kept, not copied).
  void Note(const char* name) { calls_.push_back(name); }
  const std::vector<const char*>& Calls() const { return calls_; }
  size_t CountOf(const char* name) const {
    size_t n = 0;
    for (const char* call : calls_) n += strcmp(call, name) == 0 ? 1 : 0;
    return n;
  }
  void ClearCalls() { calls_.clear(); }

 private:
  std::vector<const char*> calls_;
};
