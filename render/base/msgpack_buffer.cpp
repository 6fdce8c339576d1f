/*
 * Builds packed records in one heap block that grows by reallocation and can be handed over
 * without a copy. The packer encodes a header in a small local array and passes it to Append in
 * one call, so a refused append leaves no partial header. Detach leaves a null block with capacity
 * 0, which the next Append treats as a fresh start.
 */
#include "render/base/msgpack_buffer.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "render/base/log.h"

namespace vitrel {

MsgPackBuffer::MsgPackBuffer() {
  data_ = static_cast<uint8_t*>(malloc(kInitialCapacity));
  if (data_ == nullptr) VITREL_FATAL(kLogTagUtility, "MsgPackBuffer allocation of %zu bytes failed", kInitialCapacity);
  capacity_ = kInitialCapacity;
}

MsgPackBuffer::~MsgPackBuffer() { free(data_); }

bool MsgPackBuffer::Append(const void* bytes, size_t length) {
  if (length == 0) return true;
  if (bytes == nullptr) return false;
  // Written as a subtraction so that the sum on the next line cannot wrap around.
  if (length > SIZE_MAX - size_) return false;
  size_t needed = size_ + length;
  if (needed > capacity_) {
    // With 200 bytes held and 900 more to add, 1,100 are needed and 256 doubles to 2,048.
    size_t grown = capacity_ != 0 ? capacity_ : kInitialCapacity;
    while (grown < needed && grown <= kDoublingLimit) grown *= 2;
    if (grown < needed) {
      // Whole 1 MiB steps past the doubling limit, counted at once.
      size_t missing = needed - grown;
      // Rounds up to whole steps. For 5.5 MiB doubling ends at 4 MiB, 1.5 MiB are missing, and two
      // steps give 6 MiB.
      size_t steps = missing / kLargeStep + (missing % kLargeStep != 0 ? 1 : 0);
      if (steps > (SIZE_MAX - grown) / kLargeStep) return false;
      grown += steps * kLargeStep;
    }
    // The block may move, so pointers from data() do not outlive this call, and `bytes` must not
    // point into this buffer.
    uint8_t* moved = static_cast<uint8_t*>(realloc(data_, grown));
    if (moved == nullptr) VITREL_FATAL(kLogTagUtility, "MsgPackBuffer reallocation to %zu bytes failed", grown);
    data_ = moved;
    capacity_ = grown;
  }
  memcpy(data_ + size_, bytes, length);
  size_ = needed;
  return true;
}

uint8_t* MsgPackBuffer::Detach(size_t* size) {
  uint8_t* bytes = data_;
  if (size != nullptr) *size = size_;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return bytes;
}

bool MsgPackPacker::PackArray(uint32_t count) {
  if (buffer_ == nullptr) return false;
  uint8_t header[5];
  size_t length = 0;
  if (count <= 15) {
    header[0] = static_cast<uint8_t>(0x90u | count);
    length = 1;
  } else if (count <= 0xFFFFu) {
    // A count of 300 is 0x012C and gives the bytes DC 01 2C; a count of 3 takes the short form,
    // 0x93.
    header[0] = 0xDC;
    header[1] = static_cast<uint8_t>(count >> 8);
    header[2] = static_cast<uint8_t>(count);
    length = 3;
  } else {
    header[0] = 0xDD;
    header[1] = static_cast<uint8_t>(count >> 24);
    header[2] = static_cast<uint8_t>(count >> 16);
    header[3] = static_cast<uint8_t>(count >> 8);
    header[4] = static_cast<uint8_t>(count);
    length = 5;
  }
  return buffer_->Append(header, length);
}

}  // namespace vitrel
