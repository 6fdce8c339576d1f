/*
 * Keeps the latest error's code, text and time under one read-write lock, so a writer replaces all
 * three together. Each getter locks separately, so values from two calls may belong to different
 * errors.
 */
#include "render/base/render_error.h"

#include <stdio.h>

#include "qtk/clock.h"

namespace vitrel {

RenderErrorRecord::RenderErrorRecord() : enabled_(true) {
  qtk::RWLockInit(&lock_);
  text_.resize(kTextBufferSize);
}

RenderErrorRecord::~RenderErrorRecord() { qtk::RWLockDestroy(&lock_); }

void RenderErrorRecord::Set(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetV(code, format, args);
  va_end(args);
}

void RenderErrorRecord::SetV(int32_t code, const char* format, va_list args) {
  // Tested before locking, so ignored calls never wait for the lock.
  if (code == 0 || !IsEnabled()) return;
  qtk::RWLockWriteLock(&lock_);
  code_ = code;
  time_ = qtk::WallClockMicros();
  int written = 0;
  if (format != nullptr) {
    // The buffer holds kTextBufferSize characters plus std::string's own
    // terminator, so the whole buffer can take formatted characters.
    written = vsnprintf(&text_[0], kTextBufferSize + 1, format, args);
  }
  // vsnprintf returns the length the full text would need, so 700 is cut to 512 here. A negative
  // result or a null format gives an empty message, but code and time are still stored.
  size_t length = written > 0 ? static_cast<size_t>(written) : 0;
  if (length > kTextBufferSize) length = kTextBufferSize;
  message_.assign(text_.data(), length);
  qtk::RWLockUnlock(&lock_);
}

int32_t RenderErrorRecord::GetCode() {
  qtk::RWLockReadLock(&lock_);
  int32_t code = code_;
  qtk::RWLockUnlock(&lock_);
  return code;
}

std::string RenderErrorRecord::GetMessage() {
  qtk::RWLockReadLock(&lock_);
  // Copied under the lock, so a later Set cannot change the caller's string.
  std::string message = message_;
  qtk::RWLockUnlock(&lock_);
  return message;
}

int64_t RenderErrorRecord::GetTime() {
  qtk::RWLockReadLock(&lock_);
  int64_t time = time_;
  qtk::RWLockUnlock(&lock_);
  return time;
}

void RenderErrorRecord::Clear() {
  qtk::RWLockWriteLock(&lock_);
  code_ = 0;
  message_.clear();
  time_ = 0;
  qtk::RWLockUnlock(&lock_);
}

}  // namespace vitrel
