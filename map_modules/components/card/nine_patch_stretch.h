// The stretch description of a nine-patch card image: the stretch segments
// of a bitmap's nine-patch data, or the insets of a card style value in
// pixels or percent; resolved for an image size into the segments and the
// content padding that image drawing uses. Segments are y-up: y values are
// measured from the bottom edge.
//
// A value type; any thread.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

namespace veld {

class NinePatchStretch {
 public:
  // Top, right, bottom, left.
  using Insets = std::array<int32_t, 4>;

  void init() { *this = NinePatchStretch(); }
  bool isSet() const { return m_set; }
  // Groups of four insets (top, right, bottom, left), in pixels or percent.
  void setStyleValues(const std::vector<int32_t>& values, bool percent);
  void setSegments(const std::vector<int32_t>& xSegments, const std::vector<int32_t>& ySegments);
  void setPadding(const std::vector<Insets>& padding, bool percent);
  // The segments (and, with exactly one padding record, the padding) for
  // a w x h image; true when segments were produced.
  bool resolve(int32_t width, int32_t height, std::vector<int32_t>& segments, Insets& padding) const;

 private:
  bool m_set = false;
  std::vector<int32_t> m_styleValues;
  bool m_stylePercent = false;
  std::vector<Insets> m_padding;
  bool m_paddingPercent = false;
  std::vector<int32_t> m_xSegments;
  std::vector<int32_t> m_ySegments;
  bool m_segmentsForm = false;
};

}  // namespace veld
