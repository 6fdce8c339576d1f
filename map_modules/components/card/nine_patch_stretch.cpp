/*
 * Stores a stretch description as raw values and turns it into absolute segments once an image
 * size is known. Of the two stretch setters, the one called last decides which form resolve()
 * reads, because each switches m_segmentsForm. Padding is independent of that choice and is
 * resolved even when no segments come out. Resolving changes no member, so one object can serve
 * several image sizes.
 */
#include "map_modules/components/card/nine_patch_stretch.h"

#include <stddef.h>

namespace veld {

namespace {

constexpr int64_t kPercent = 100;
constexpr size_t kGroup = 4;
enum InsetIndex { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

// Percent of a size, truncated; 64-bit so that no product overflows.
int32_t PercentOf(int32_t value, int32_t size) {
  return static_cast<int32_t>(static_cast<int64_t>(value) * size / kPercent);
}

// Top and bottom scale with the height, right and left with the width: {10, 20, 30, 40} percent of
// 200 x 100 becomes {10, 40, 30, 80}.
NinePatchStretch::Insets FromPercent(const NinePatchStretch::Insets& insets, int32_t width, int32_t height) {
  return {PercentOf(insets[kTop], height), PercentOf(insets[kRight], width), PercentOf(insets[kBottom], height),
          PercentOf(insets[kLeft], width)};
}

}  // namespace

void NinePatchStretch::setStyleValues(const std::vector<int32_t>& values, bool percent) {
  m_set = true;
  m_styleValues = values;
  m_stylePercent = percent;
  m_segmentsForm = false;
}

void NinePatchStretch::setSegments(const std::vector<int32_t>& xSegments, const std::vector<int32_t>& ySegments) {
  m_set = true;
  m_xSegments = xSegments;
  m_ySegments = ySegments;
  m_segmentsForm = true;
}

void NinePatchStretch::setPadding(const std::vector<Insets>& padding, bool percent) {
  m_set = true;
  m_padding = padding;
  m_paddingPercent = percent;
}

bool NinePatchStretch::resolve(int32_t width, int32_t height, std::vector<int32_t>& segments, Insets& padding) const {
  segments.clear();
  bool produced = false;
  if (m_segmentsForm) {
    const std::vector<int32_t>& x = m_xSegments;
    const std::vector<int32_t>& y = m_ySegments;
    if (x.size() == 4 && y.size() == 2) {
      // The y pair is flipped to count from the bottom and swapped to stay ascending: with height
      // 100, y {10, 30} becomes 70, 90.
      segments = {x[0], x[1], x[2], x[3], height - y[1], height - y[0]};
      produced = true;
    } else if (x.size() == 2 && y.size() == 2) {
      segments = {x[0], x[1], height - y[1], height - y[0]};
      produced = true;
    }
  } else {
    // A copy, so the stored percentages survive for the next size.
    std::vector<int32_t> values = m_styleValues;
    if (m_stylePercent) {
      for (size_t i = 0; i + kGroup <= values.size(); i += kGroup) {
        const Insets group = FromPercent({values[i], values[i + 1], values[i + 2], values[i + 3]}, width, height);
        for (size_t k = 0; k < kGroup; ++k) values[i + k] = group[k];
      }
    }
    if (values.size() == 2 * kGroup) {
      // Two groups give two horizontal stretches, but the vertical one comes from the first group
      // alone.
      segments = {values[kLeft],   width - values[kRight], values[kGroup + kLeft], width - values[kGroup + kRight],
                  values[kBottom], height - values[kTop]};
      produced = true;
    } else if (values.size() == kGroup) {
      // In pixels, {10, 20, 30, 40} for 200 x 100 gives {40, 180, 30, 90}.
      segments = {values[kLeft], width - values[kRight], values[kBottom], height - values[kTop]};
      produced = true;
    }
  }
  // With no padding record, or several, the caller's padding keeps its old value.
  if (m_padding.size() == 1) padding = m_paddingPercent ? FromPercent(m_padding[0], width, height) : m_padding[0];
  return produced;
}

}  // namespace veld
