/*
 * Lays out one geometry group of a line batch at a time and refreshes the camera block its items
 * draw with. LayoutGroup gathers style, vertex range, bounds and tile origin into locals, lends
 * them to the inherited line effect for one LayoutFields call, then takes the render data and
 * style back. The parameter buffer outlives the call: the first group laid out creates it, and
 * UpdateFrame does nothing until then. The two methods share updated_frame_, which a layout resets
 * so that the next UpdateFrame publishes again even within the same logic frame.
 */
#include "map_base/roads/effect/line_batch_layout_effect.h"

#include "map_base/core/effect/map_core_images.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/layout/line_render_style.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/render_queue.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace maco {

namespace {

// Bytes per index: a group's index offset is in bytes, while a draw range starts at an index
// number.
constexpr uint32_t kIndexBytes = 2;

}  // namespace

// ---------------------------------------------------------------------------
// LineBatchLayoutEffect

LineBatchLayoutEffect::LineBatchLayoutEffect(int32_t type, bool lit) : LineRenderEffect(type, lit) {}

LineBatchLayoutEffect::~LineBatchLayoutEffect() = default;

vitrel::SmartPtr<vitrel::RefCounted> LineBatchLayoutEffect::PrepareItemParent(vitrel::Framework* framework,
                                                                              int32_t entry_index,
                                                                              int32_t effect_type) {
  (void)framework;
  (void)entry_index;
  (void)effect_type;
  return nullptr;
}

void LineBatchLayoutEffect::LayoutGroup(RuleBatch* batch, size_t group, MapLayoutParameter* parameter) {
  // The cast gives null for a null batch as well as for another kind, so one test covers both. The
  // group number is checked before Groups() is subscripted, which does no check itself.
  auto* lines = dynamic_cast<LineBatchLayoutNode*>(batch);
  if (lines == nullptr || parameter == nullptr || group >= lines->Groups().size()) return;
  const LineGeometryGroup* geometry = lines->Groups()[group].get();
  const LineVertexSet& set = geometry->Set0();
  RenderBatchSet* buffers = lines->BatchSet();
  if (set.vertexCount == 0 || set.indexCount == 0 || buffers == nullptr) return;
  // The rule state's style wins over the batch's own, which serves only when the parameter has no
  // state or that state has no style. A chosen style of another type ends the layout below; the
  // batch's style is not tried in its place.
  LayoutRenderStyle* layout_style =
      parameter->state != nullptr && parameter->state->render_style != nullptr
          ? parameter->state->render_style
          : (batch->GetRenderState() != nullptr ? batch->GetRenderState()->GetRenderStyle() : nullptr);
  auto* style = dynamic_cast<LineRenderStyle*>(layout_style);
  if (style == nullptr) return;
  SetStyle(style);
  vitrel::Framework* framework = parameter->GetFramework();
  // The lambda captures the framework pointer, so the source is installed again only when another
  // framework lays out, not for every group.
  if (framework != texture_framework_) {
    texture_framework_ = framework;
    // The line textures are the view's map-core textures by number.
    SetTextureSource([framework](int32_t id) {
      vitrel::SmartPtr<MapCoreTextureComponent> textures = GetMapCoreTextures(framework);
      vitrel::SmartPtr<vitrel::RenderTexture> texture;
      if (textures) textures->Get(framework, id, &texture);
      return vitrel::SmartPtr<vitrel::RefCounted>(texture.Get());
    });
  }
  if (!buffer_) buffer_ = vitrel::MakeSmart<LineParamBuffer>(kParamBufferLocked);

  // The group's vertices and indexes in the tile's shared buffers; its
  // index values count from its own first vertex.
  auto render_batch = vitrel::MakeSmart<RenderBatch>();
  render_batch->vertex_offset = set.vertexOffset;
  render_batch->vertex_stride = set.vertexSize;
  // For example, an index offset of 600 bytes starts the range at index 300; the count is already
  // in indexes.
  render_batch->ranges = {{vitrel::kPrimitiveTriangles, set.indexOffset / kIndexBytes, set.indexCount}};
  EffectRenderData data;
  data.batches.push_back(render_batch);
  const LineGroupBounds& bounds = geometry->Bounds();
  // Minimum corner first, then maximum corner, each as x, y, z.
  data.box[0] = bounds.minX;
  data.box[1] = bounds.minY;
  data.box[2] = bounds.minZ;
  data.box[3] = bounds.maxX;
  data.box[4] = bounds.maxY;
  data.box[5] = bounds.maxZ;

  CZvCommonGridResource* resource = lines->GridResource();
  LineRenderData line;
  line.line_kind = kLineKindSingle0;
  // Both conditions must hold: a group flagged 3D whose vertices have another stride is laid out
  // as flat.
  line.three_d = geometry->Flag3D() != 0 && set.vertexSize == static_cast<uint32_t>(kLineStride3D) ? 1 : 0;
  line.id = resource != nullptr ? resource->GetGuid() : 0;
  SetLineData(line);

  TileBatchRecord record;
  record.origin_x = lines->OriginX();
  record.origin_y = lines->OriginY();
  record.buffer_set = buffers;
  record.render_style = style;
  record.grid_key = line.id;
  // Same order of preference as for the style: the parameter's queue set, then the one of the
  // batch's state.
  vitrel::RefQueueSet* queue_set =
      parameter->current_queue_set != nullptr
          ? parameter->current_queue_set
          : (batch->GetRenderState() != nullptr ? &batch->GetRenderState()->GetQueueSet() : nullptr);
  QueueSetCommitter committer(framework, queue_set);
  EffectLayoutFields fields;
  fields.committer = &committer;
  fields.record = &record;
  fields.param_buffer = buffer_.Get();
  fields.pass_kind = parameter->pass;
  fields.framework = framework;
  fields.render_system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  // The data is a local, so the pointer is cleared right after the layout; left set, it would
  // dangle once this call returns.
  SetRenderData(&data);
  LayoutFields(&fields);
  SetRenderData(nullptr);
  // The style holds this effect: the effect holds the style only while it
  // lays out, so that the two do not keep each other alive.
  SetStyle(nullptr);
  // A fresh buffer carries the camera of this frame before its items draw.
  updated_frame_ = -1;
}

void LineBatchLayoutEffect::UpdateFrame(RuleBatch* batch, MapLayoutParameter* parameter) {
  auto* lines = dynamic_cast<LineBatchLayoutNode*>(batch);
  if (!buffer_ || lines == nullptr || parameter == nullptr) return;
  vitrel::Framework* framework = parameter->GetFramework();
  if (framework == nullptr) return;
  const int64_t frame = framework->GetFrameRecord().logic_frame_count;
  // With updated_frame_ at 7, a second call in frame 7 stops here. If a group is laid out between
  // the two calls, the field is back at -1 and the second call writes the block again.
  if (frame == updated_frame_) return;
  updated_frame_ = frame;
  EffectUpdaterParam update;
  update.framework = framework;
  update.origin_x = lines->OriginX();
  update.origin_y = lines->OriginY();
  buffer_->UpdateWriteBlock(&update);
  buffer_->Publish();
}

}  // namespace maco
