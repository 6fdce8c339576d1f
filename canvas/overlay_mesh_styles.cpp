/*
 * Fills one stencil description for both faces in a single loop, so front and back can't differ;
 * drawing with it only reads the stencil buffer, since every operation keeps what is stored.
 */
#include "canvas/overlay_mesh_styles.h"

namespace veld {

vitrel::DepthStencilDesc StencilEqualState(uint16_t ref) {
  vitrel::DepthStencilDesc desc;
  desc.depth_test = 0;
  desc.depth_write = 0;
  for (vitrel::StencilFaceDesc* face : {&desc.front, &desc.back}) {
    face->enable = 1;
    face->reference = ref;
    face->read_mask = kStencilEqualReadMask;
    face->compare = vitrel::kCompareGreaterEqual;
    face->stencil_fail_op = vitrel::kStencilOpKeep;
    face->depth_fail_op = vitrel::kStencilOpKeep;
    face->pass_op = vitrel::kStencilOpKeep;
  }
  return desc;
}

}  // namespace veld
