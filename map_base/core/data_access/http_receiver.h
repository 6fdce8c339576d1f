// The base of the receivers that collect a streamed response body for a
// data provider: the body arrives in pieces (Append), the receiver's owner
// takes what it parsed from the front (Consume), and Finish marks the end.
// Subclasses parse and process what was gathered.
//
// Threads: a receiver belongs to the thread that delivers its response.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "render/base/ref_counted.h"

namespace maco {

class DataProviderBase;

class HttpReceiver : public vitrel::RefCounted {
 public:
  // `provider` (not referenced) is the provider the body is for.
  explicit HttpReceiver(DataProviderBase* provider);
  // Frees the buffer.
  ~HttpReceiver() override;
  HttpReceiver(const HttpReceiver&) = delete;
  HttpReceiver& operator=(const HttpReceiver&) = delete;

  // Parses what was gathered; true here.
  virtual bool Parse();
  // Appends `length` bytes of `data`. When they do not fit, the buffer grows
  // by twice `length` and the new bytes are zeroed; allocation failure is
  // fatal. False (nothing appended) for null data with a positive length, a
  // negative length, or a body that would pass kMaxLength bytes.
  virtual bool Append(const void* data, int32_t length);
  // Marks the body complete; true.
  virtual bool Finish();
  // Processes the parsed body; false here.
  virtual bool Process();

  // Drops the first `count` bytes (moving the rest to the front); all of
  // them when `count` is not below the length.
  void Consume(uint32_t count);

  DataProviderBase* GetProvider() const { return m_provider; }
  const uint8_t* GetData() const { return m_buffer.get(); }
  int32_t GetLength() const { return m_length; }
  int32_t GetCapacity() const { return m_capacity; }
  bool IsDone() const { return m_done; }

  // Longest body a receiver gathers (its capacity is a signed 32-bit count).
  static constexpr int32_t kMaxCapacity = 0x7FFFFFFF;

 private:
  struct FreeDeleter {
    void operator()(uint8_t* bytes) const { free(bytes); }
  };

  DataProviderBase* m_provider;
  std::unique_ptr<uint8_t, FreeDeleter> m_buffer;
  int32_t m_length = 0;
  int32_t m_capacity = 0;
  bool m_done = false;
};

}  // namespace maco
