/*
 * Judges expiry by the time since the last use and passes updates and notifications on to an
 * optional source.
 */
#include "render/base/cached_object.h"

#include "qtk/clock.h"

namespace vitrel {

CachedObject::CachedObject() : last_use_ms_(qtk::WallClockMillis()) {}

CachedObject::~CachedObject() = default;

void CachedObject::SourceUpdate() {
  if (state_ == 0 && source_) source_->Update();
}

void CachedObject::SourceNotify(void* argument) {
  if (source_) source_->Notify(argument);
}

bool CachedObject::IsExpired(int64_t now_ms, float factor) const {
  // With lifetime 1000 and factor 2, an age of 500 ms is still valid and 501 ms is expired.
  return static_cast<double>(now_ms - last_use_ms_) * factor > static_cast<double>(lifetime_ms_);
}

}  // namespace vitrel
