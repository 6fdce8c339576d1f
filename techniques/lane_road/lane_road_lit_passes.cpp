/*
 * Holds the single definitions of the pre-pass and shadow pixel texts that lit materials share,
 * and builds the stencil state that lets one road fragment through per pixel.
 */
#include "techniques/lane_road/lane_road_lit_passes.h"

#include "techniques/lane_road/lane_road_glsl.h"

namespace vitrel {

const char kLrLitPrezFragText3[] = LR_LIT_PREZ_FRAG_TEXT;
const char kLrLitShadowFragText3[] = LR_LIT_SHADOW_FRAG_TEXT;

namespace {

constexpr DepthStencilDesc MakeLrRoadStencil() {
  DepthStencilDesc d{};
  d.depth_test = 1;
  d.depth_write = 0;
  d.depth_compare = 1;  // less
  d.front.enable = 1;
  d.front.reference = kLrRoadStencilReference;
  d.front.read_mask = 0x00FF;
  d.front.write_mask = 0xFFFF;
  d.front.compare = 3;  // greater: reference > stored & read mask
  d.front.stencil_fail_op = 1;
  // A fragment hidden by depth leaves the stored value alone, so it does not use up the pixel's
  // one road fragment.
  d.front.depth_fail_op = 1;
  d.front.pass_op = 2;  // replace
  d.back.enable = 0;
  d.back.reference = 0;
  d.back.read_mask = 0xFFFF;
  d.back.write_mask = 0xFFFF;
  d.back.compare = 7;  // always
  d.back.stencil_fail_op = 1;
  d.back.depth_fail_op = 1;
  d.back.pass_op = 1;
  return d;
}

}  // namespace

const DepthStencilDesc kLrRoadStencil = MakeLrRoadStencil();

}  // namespace vitrel
