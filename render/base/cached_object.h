// Cached-object base of engine objects that live in caches: a lifetime, a
// last-use time, a 64-bit id and an optional source object it forwards
// updates and notifications to.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace vitrel {

// Source of a cached object.
class CachedSource : public RefCounted {
 public:
  virtual void Notify(void* argument) = 0;
  virtual void Update() = 0;
};

class CachedObject : public RefCounted {
 public:
  static constexpr uint64_t kNoId = 4294967295u;
  static constexpr int32_t kDefaultLifetimeMs = 1000;

  // Lifetime 1000 ms, last use now (wall clock), id 4,294,967,295.
  CachedObject();
  ~CachedObject() override;

  virtual void SetId(uint64_t id) { id_ = id; }
  virtual uint64_t GetId() const { return id_; }
  // Overridable query; false here.
  virtual bool Query() const { return false; }
  // Forwards to the source's Update when the state is 0 and a source exists.
  virtual void SourceUpdate();
  // Forwards to the source's Notify when a source exists.
  virtual void SourceNotify(void* argument);
  virtual void SetLastUseTime(int64_t ms) { last_use_ms_ = ms; }
  virtual void SetLifetime(int32_t ms) { lifetime_ms_ = ms; }
  // (now - last use) * factor > lifetime.
  virtual bool IsExpired(int64_t now_ms, float factor) const;
  // The source (a new reference) or null.
  virtual SmartPtr<CachedSource> GetSource() const { return source_; }

  void SetSource(CachedSource* source) { source_ = source; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  int64_t GetLastUseTime() const { return last_use_ms_; }
  int32_t GetLifetime() const { return lifetime_ms_; }

 protected:
  CachedObject(const CachedObject& other) = default;

 private:
  int32_t state_ = 0;
  int32_t lifetime_ms_ = kDefaultLifetimeMs;
  int64_t last_use_ms_;
  uint64_t id_ = kNoId;
  SmartPtr<CachedSource> source_;
};

}  // namespace vitrel
