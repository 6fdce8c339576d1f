// A line style look-up for tests: one style record for every pair of style
// words; the style id is the first word without its top bit.
#pragma once

#include <stdint.h>

#include "map_base/core/layout/layout_rule.h"
#include "map_base/roads/road/road_line_expand.h"

namespace maco {
namespace testing_support {

inline constexpr uint32_t kOneLineStyleIdMask = 0x7fffffffu;

class OneLineStyle : public RoadLineStyleLookup {
 public:
  explicit OneLineStyle(const LayoutStyleRecord& record) : record_(record) {}
  bool FindLineStyle(uint32_t word0, uint32_t /*word1*/, RoadExpandStyle* style) override {
    ++asked;
    style->styleId = static_cast<int32_t>(word0 & kOneLineStyleIdMask);
    style->record = &record_;
    return true;
  }
  const LayoutStyleRecord* Record() const { return &record_; }
  // Look-ups so far.
  int32_t asked = 0;

 private:
  LayoutStyleRecord record_;
};

}  // namespace testing_support
}  // namespace maco
