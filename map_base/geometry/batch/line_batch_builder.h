// The line batch builders: when a tile's expansion ends they turn a line
// batch's road lines into vertex data through the render effect its style
// names. The 2D builder works group by group; the 3D builder hands the whole
// batch to the effect. Each lives for one call.
#pragma once

#include <stdint.h>

#include "map_base/geometry/batch/line_batch_constants.h"

namespace vitrel {
class Framework;
}

namespace maco {

class LineBatchLayoutNode;

class LineBatchBuilder {
 public:
  // Builder word 0 for subway batches, 1 for road and standard batches.
  explicit LineBatchBuilder(uint16_t builderWord) : builderWord_(builderWord) {}

  // Builds every group of the batch (types 1, 3 and 4); nothing without
  // groups or a render-effect factory. Each group's bounds are then moved by
  // the batch's origin.
  void Build(LineBatchLayoutNode* batch, vitrel::Framework* framework) const;
  uint16_t BuilderWord() const { return builderWord_; }

 private:
  uint16_t builderWord_;
};

class Line3DBatchBuilder {
 public:
  // Hands the batch to the effect of its style.
  void Build(LineBatchLayoutNode* batch, vitrel::Framework* framework) const;
};

}  // namespace maco
