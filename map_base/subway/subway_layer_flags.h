// The subway layers' flag word: which geometry the subway tiles build (bit 1
// lines, bit 2 station areas, and the points bit). The subway source keeps
// it; the layers add bits on the logic thread, the parse and its expanders
// read it on the expansion workers.
#pragma once

#include <stdint.h>

#include <atomic>

namespace maco {

class SubwayLayerFlags {
 public:
  // The layers only add bits.
  void AddFlags(uint32_t bits) { flags_.fetch_or(bits, std::memory_order_acq_rel); }
  uint32_t GetFlags() const { return flags_.load(std::memory_order_acquire); }
  // Whether the chapter type's layer is switched on: the flag word ANDed
  // with the type's mask (lines 2, polygons 4, points 1, others 0).
  bool IsChapterOn(int chapter) const;

 protected:
  SubwayLayerFlags() = default;
  ~SubwayLayerFlags() = default;

 private:
  std::atomic<uint32_t> flags_{0};
};

}  // namespace maco
