// The line effect of the line batches (data types 500 and 502): the layout
// rules of a line batch reach the batch's effect through LayoutEffect and
// hand it one geometry group at a time. The effect maps the group to the
// line effect's render data (its vertices and indexes in the tile's shared
// buffers, its world box), lays it out for the rule's pass and commits the
// items into the rule's queue set. Every item keeps the batch's line
// parameter buffer, which the effect refreshes from the camera once per
// frame (UpdateFrame) and the items read when they draw.
//
// A road node lays its batches out twice a frame, casing pass (2) then fill
// pass (4), each pass into a queue set of its own: a group is laid out as a
// single-pass line (line kind 0), so the casing pass makes its casing item
// and the fill pass its fill item, and every casing of the node lies under
// every fill.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/core/layout/layout_rule.h"
#include "map_base/roads/effect/line_param_blocks.h"
#include "map_base/roads/effect/line_render_effect.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/graphics_resource.h"

namespace vitrel {
class RenderTexture;
}  // namespace vitrel

namespace maco {

class LineBatchLayoutEffect : public LineRenderEffect, public LayoutEffect {
 public:
  // `type`: 500 or 502; `lit`: table B.
  LineBatchLayoutEffect(int32_t type, bool lit);
  ~LineBatchLayoutEffect() override;

  // Line items have no item parent: null.
  vitrel::SmartPtr<vitrel::RefCounted> PrepareItemParent(vitrel::Framework* framework, int32_t entry_index,
                                                         int32_t effect_type) override;
  // Lays group `group` of a line batch out for the parameter's pass into
  // its current queue set. Nothing for another kind of batch, a group
  // without vertices or indexes, a batch not yet merged into its tile's
  // buffers, or a style that is not a line style.
  void LayoutGroup(RuleBatch* batch, size_t group, MapLayoutParameter* parameter) override;
  // Once per logic frame (a second pass of the same frame changes nothing):
  // the line parameter buffer's block for the current camera and the
  // batch's tile origin, published.
  void UpdateFrame(RuleBatch* batch, MapLayoutParameter* parameter) override;

  // The batch's parameter buffer (null before the first layout).
  LineParamBuffer* GetParamBuffer() const { return buffer_.Get(); }

 private:
  vitrel::SmartPtr<LineParamBuffer> buffer_;
  vitrel::Framework* texture_framework_ = nullptr;
  int64_t updated_frame_ = -1;
};

}  // namespace maco
