/*
 * Gathers a response body in one growing heap block: Append writes behind the gathered bytes,
 * Consume shifts the remainder to the front. Parse and Process are plain defaults for subclasses
 * to replace.
 */
#include "map_base/core/data_access/http_receiver.h"

#include <string.h>

#include "map_base/core/util/load_log_tags.h"
#include "render/base/log.h"

namespace maco {

namespace {
// The buffer grows by this many times the appended length.
constexpr int64_t kGrowthFactor = 2;
}  // namespace

HttpReceiver::HttpReceiver(DataProviderBase* provider) : m_provider(provider) {}

HttpReceiver::~HttpReceiver() {
  m_buffer.reset();
  m_length = 0;
  m_capacity = 0;
}

bool HttpReceiver::Parse() { return true; }

bool HttpReceiver::Append(const void* data, int32_t length) {
  if (length < 0 || (data == nullptr && length > 0)) return false;
  if (length == 0) return true;
  // Summed in 64 bits, since two int32_t values could overflow; passing this check makes the
  // 32-bit sums below fit.
  if (static_cast<int64_t>(m_length) + length > kMaxCapacity) return false;
  if (m_capacity < m_length + length) {
    // Held to the largest capacity; the body still fits (checked above).
    const int64_t wanted = m_capacity + kGrowthFactor * length;
    // From an empty buffer, appending 100 bytes gives capacity 200; with 200 gathered, 50 more
    // give 300.
    const int32_t capacity = wanted > kMaxCapacity ? kMaxCapacity : static_cast<int32_t>(wanted);
    auto* grown = static_cast<uint8_t*>(realloc(m_buffer.get(), static_cast<size_t>(capacity)));
    if (grown == nullptr) {
      VITREL_FATAL(kLogTagLoad, "[this=%p]no memory for a response body of %d bytes", static_cast<void*>(this),
                   capacity);
    }
    (void)m_buffer.release();
    // realloc has already taken over the old block, so it is released above without being freed a
    // second time.
    m_buffer.reset(grown);
    memset(grown + m_length, 0, static_cast<size_t>(capacity - m_length));
    m_capacity = capacity;
  }
  memcpy(m_buffer.get() + m_length, data, static_cast<size_t>(length));
  m_length += length;
  return true;
}

bool HttpReceiver::Finish() {
  m_done = true;
  return true;
}

bool HttpReceiver::Process() { return false; }

void HttpReceiver::Consume(uint32_t count) {
  if (count < static_cast<uint32_t>(m_length)) {
    memmove(m_buffer.get(), m_buffer.get() + count, static_cast<size_t>(m_length) - count);
    // Capacity is kept, so later appends reuse the room.
    m_length -= static_cast<int32_t>(count);
  } else {
    m_length = 0;
  }
}

}  // namespace maco
