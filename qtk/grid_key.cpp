#include "qtk/grid_key.h"

#include <string.h>

#include "qtk/strings.h"

namespace qtk {

size_t FormatGridKeyText(char* buffer, size_t length, uint32_t level, uint32_t x, uint32_t y, bool quadPath) {
  if (buffer == nullptr || length == 0) return 0;
  memset(buffer, 0, length);
  if (!quadPath) {
    const int n = FormatString(buffer, length, "%X-%X-%X", x, y, level);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  // One digit per level, the finest last; the last byte stays the
  // terminator.
  size_t written = 0;
  for (uint32_t bit = level; bit > 0 && written + 1 < length; --bit) {
    const uint32_t i = bit - 1;
    const uint32_t bx = i < 32 ? (x >> i) & 1u : 0u;
    const uint32_t by = i < 32 ? (y >> i) & 1u : 0u;
    buffer[written++] = static_cast<char>('0' + bx + 2u * by);
  }
  return written;
}

}  // namespace qtk
