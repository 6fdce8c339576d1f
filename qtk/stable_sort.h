// A stable sort for per-frame lists that does not allocate once its scratch
// buffer has grown to the longest list it sorted (std::stable_sort takes a
// temporary buffer from the heap on every call). Short lists are sorted by
// insertion; longer ones by a bottom-up merge through the scratch buffer.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace qtk {

inline constexpr size_t kStableSortInsertionLimit = 32;

// Sorts `items` by `less`, keeping the order of elements that compare equal.
// `scratch` is the caller's buffer kept between calls; it is left empty with
// its capacity.
template <typename T, typename Less>
void StableSort(std::vector<T>* items, std::vector<T>* scratch, Less less) {
  const size_t n = items->size();
  if (n < 2) return;
  if (n <= kStableSortInsertionLimit) {
    for (size_t i = 1; i < n; ++i) {
      T value = std::move((*items)[i]);
      size_t j = i;
      for (; j > 0 && less(value, (*items)[j - 1]); --j) (*items)[j] = std::move((*items)[j - 1]);
      (*items)[j] = std::move(value);
    }
    return;
  }
  scratch->resize(n);
  std::vector<T>* from = items;
  std::vector<T>* to = scratch;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      // std::merge takes from the first range on ties: stable.
      std::merge(std::make_move_iterator(from->begin() + lo), std::make_move_iterator(from->begin() + mid),
                 std::make_move_iterator(from->begin() + mid), std::make_move_iterator(from->begin() + hi),
                 to->begin() + lo, less);
    }
    std::swap(from, to);
  }
  if (from != items) std::move(from->begin(), from->end(), items->begin());
  scratch->clear();
}

}  // namespace qtk
