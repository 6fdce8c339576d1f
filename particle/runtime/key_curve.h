// Key curves: sampled value tracks of the node records, evaluated per frame.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace bmd {
class ByteCursor;
}

namespace particle {

class KeyCurve {
 public:
  // Clears the fields and sets the value returned while there are no keys.
  void Init(float defaultValue);
  // Reads one curve record at the cursor. False (and the cursor failed) when
  // the record runs past the bytes left, has more keys than allowed, or has
  // keys with a length or step of 0.
  bool Read(bmd::ByteCursor& cursor);
  // The curve's value at an integer frame.
  float Evaluate(int32_t frame) const;
  // Negates the offset bounds and every key (a flipped Z axis).
  void Negate();
  // Multiplies the offset bounds and every key (magnification).
  void Scale(float factor);

  int32_t startFrame = 0;
  int32_t length = 0;
  int32_t step = 0;
  int32_t before = 0;
  int32_t after = 0;
  std::vector<float> keys;
  float defaultValue = 0.0f;
  float offsetMin = 0.0f;
  float offsetMax = 0.0f;
};

// Curve groups: two, three or four curves read one after the other.
struct KeyCurveVec2 {
  KeyCurve x, y;
  void Init();
  bool Read(bmd::ByteCursor& cursor);
};

struct KeyCurveVec3 {
  KeyCurve x, y, z;
  void Init();
  bool Read(bmd::ByteCursor& cursor);
};

struct KeyCurveColour {
  KeyCurve r, g, b, a;
  void Init();
  bool Read(bmd::ByteCursor& cursor);
};

}  // namespace particle
