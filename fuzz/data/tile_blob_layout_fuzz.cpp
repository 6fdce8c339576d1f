// Stored tile values as they come back from store files: the CRC-prefixed
// check, the four-part header and part extraction (whole values and 17-byte
// heads read through a blob handle), the named-blob list and the packed tile
// record. Every part found must lie inside the value, behind the header, in
// increasing order.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "map_data/sqlite/binary_data_buffer.h"
#include "map_data/tile/tile_key.h"

namespace {

void checkHeader(const veld::MultiPartHeader& h, int32_t present, int64_t blobSize) {
  int32_t count = 0;
  uint64_t previousEnd = 0;
  for (const veld::MultiPartEntry& e : h.parts) {
    if (!e.present) {
      if (e.offset != 0 || e.length != 0) __builtin_trap();
      continue;
    }
    ++count;
    if (e.offset < previousEnd || e.length == 0) __builtin_trap();
    previousEnd = static_cast<uint64_t>(e.offset) + e.length;
    if (previousEnd > static_cast<uint64_t>(blobSize)) __builtin_trap();
  }
  if (count != present) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const auto blobSize = static_cast<int32_t>(size);
  veld::checkBlobCrc(data, static_cast<uint32_t>(size));

  veld::MultiPartHeader whole;
  const int32_t present = veld::parseMultiPartHeader(data, blobSize, whole);
  checkHeader(whole, present, blobSize);
  for (uint32_t part = 0; part <= veld::kMultiPartCount; ++part) {
    BinaryDataBuffer buffer;
    if (veld::extractBlobPart(data, blobSize, buffer, part)) {
      const veld::MultiPartEntry& e = whole.parts[part];
      if (buffer.getLength() != e.length || memcmp(buffer.getData(), data + e.offset, e.length) != 0) {
        __builtin_trap();
      }
      free(buffer.getData());
    }
  }
  // The head of a value as read through a blob handle: the first 17 bytes,
  // offsets checked against the whole value.
  if (size >= veld::kMultiPartMinHeaderBytes) {
    const int32_t headBytes = blobSize < 17 ? blobSize : 17;
    veld::MultiPartHeader head;
    const int32_t n = veld::parseMultiPartHeader(data, headBytes, blobSize, head);
    checkHeader(head, n, blobSize);
    for (uint32_t i = 0; i < veld::kMultiPartCount; ++i) {
      if (head.parts[i].present != whole.parts[i].present || head.parts[i].length != whole.parts[i].length) {
        __builtin_trap();
      }
    }
  }

  // Named-blob list: byte 0 gives the name's length (0-7), the name follows,
  // then the message.
  if (size > 0) {
    const size_t nameLen = static_cast<size_t>(data[0] % 8) < size - 1 ? data[0] % 8 : size - 1;
    const char* name = reinterpret_cast<const char*>(data + 1);
    const uint8_t* message = data + 1 + nameLen;
    const size_t messageLen = size - 1 - nameLen;
    const uint8_t* found = nullptr;
    size_t foundLen = 0;
    if (veld::findNamedBlob(message, messageLen, name, nameLen, found, foundLen)) {
      if (found < message || found + foundLen > message + messageLen) __builtin_trap();
    }
  }

  if (size >= veld::kPackedTileBytes) {
    int32_t level = 0, row = 0, column = 0;
    if (veld::decodePackedTile(data, level, row, column) != (data[7] <= veld::kPackedTileMaxLevel)) __builtin_trap();
    char text[24];
    veld::tileKeyText(text, static_cast<int32_t>(data[0] % sizeof(text)), static_cast<uint32_t>(level),
                      static_cast<uint32_t>(column), static_cast<uint32_t>(row), (data[1] & 1) != 0);
    if (data[0] % sizeof(text) != 0 && text[data[0] % sizeof(text) - 1] != '\0') __builtin_trap();
  }
  return 0;
}
