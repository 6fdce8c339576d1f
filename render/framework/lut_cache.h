// The framework's cache of colour-grading tables, one per distinct colour
// adjustment; the framework asks it to purge unused tables once per
// committed frame.
#pragma once

#include <stdint.h>

namespace vitrel {

class Framework;

// Placeholder: counts purges; holds no tables yet.
class LutCache {
 public:
  explicit LutCache(Framework* framework) : framework_(framework) {}
  ~LutCache() {}
  LutCache(const LutCache&) = delete;
  LutCache& operator=(const LutCache&) = delete;

  // Once per committed frame while the framework runs; counts the call.
  void Purge() { ++purge_count_; }

  int64_t GetPurgeCount() const { return purge_count_; }
  Framework* GetFramework() const { return framework_; }

 private:
  Framework* framework_;
  int64_t purge_count_ = 0;
};

}  // namespace vitrel
