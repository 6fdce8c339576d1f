/*
 * Splits a style text into trimmed, non-empty lines and keeps them under a mutex, so one thread
 * can replace the list while another copies it.
 */
#include "engine/custom_layer_style_holder.h"

#include <utility>

namespace {

bool StyleHolderIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

void CustomLayerStyleHolder::setCustomThirdLayerStyle(const char* style, int32_t length) {
  std::vector<std::string> parsed;
  if (style != nullptr && length > 0) {
    const size_t size = static_cast<size_t>(length);
    size_t start = 0;
    while (start <= size) {
      size_t end = start;
      while (end < size && style[end] != '\n') ++end;
      size_t first = start;
      size_t last = end;
      while (first < last && StyleHolderIsBlank(style[first])) ++first;
      while (last > first && StyleHolderIsBlank(style[last - 1])) --last;
      if (last > first) parsed.emplace_back(style + first, last - first);
      start = end + 1;
    }
  }
  // Parsing is done before the lock, which covers just the swap; null or empty input swaps in an
  // empty list.
  qtk::AutoLock lock(mutex_);
  entries_.swap(parsed);
}

std::vector<std::string> CustomLayerStyleHolder::entries() {
  qtk::AutoLock lock(mutex_);
  return entries_;
}
