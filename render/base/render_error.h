// The render system's last-error record: the code and formatted text of the
// most recent failure of a render-system operation (the last one wins), with
// the wall-clock time it happened. Other subsystems poll the code.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include <atomic>
#include <string>

#include "qtk/lock.h"

namespace vitrel {

class RenderErrorRecord {
 public:
  // Size of the text buffer a message is formatted into (longer texts are
  // cut to it).
  static constexpr size_t kTextBufferSize = 512;

  RenderErrorRecord();
  ~RenderErrorRecord();
  RenderErrorRecord(const RenderErrorRecord&) = delete;
  RenderErrorRecord& operator=(const RenderErrorRecord&) = delete;

  // Stores `code`, the current time and the printf-formatted message (at most
  // kTextBufferSize characters). A code of 0 or a disabled record changes
  // nothing. Thread-safe.
  void Set(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void SetV(int32_t code, const char* format, va_list args);

  // The last code (0 = none). Thread-safe.
  int32_t GetCode();
  // The last message and time (wall-clock microseconds; 0 = none). Thread-safe.
  std::string GetMessage();
  int64_t GetTime();

  // Code 0, empty message, time 0. Thread-safe.
  void Clear();

  void SetEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
  bool IsEnabled() const { return enabled_.load(std::memory_order_relaxed); }

 private:
  qtk::RWLock lock_;
  std::atomic<bool> enabled_;
  std::string text_;  // 512-byte formatting buffer
  int32_t code_ = 0;
  std::string message_;
  int64_t time_ = 0;
};

}  // namespace vitrel
