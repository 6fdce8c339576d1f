// A screen or world rectangle in the order left, right, top, bottom.
#pragma once

namespace veld {

// Valid when left < right and top < bottom.
template <class T>
struct Rect {
  T left = 0;
  T right = 0;
  T top = 0;
  T bottom = 0;
  bool isValid() const { return left < right && top < bottom; }
};

}  // namespace veld
