/*
 * Draws the buildings the app has styled, tile by tile, and holds the settings of contour lines.
 * Draw asks the owner engine for the visible tile keys, looks up the four finer tiles below each
 * in the tile source, and hands those with buildings to DrawTile, which takes their batches from
 * the cache or builds them and submits each through DrawBatch. A batch refers to its item by
 * position in buildings_, so SetBuildings and Release empty the cache whenever that list changes.
 * The contour setters only log and store, without asking for a redraw.
 */
#include "OrvoCommon/gl_shape_kinds.h"

#include <algorithm>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_tile_keys.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"

GLBuildingOverlay::GLBuildingOverlay()
    : source_(InstalledBuildingTileSource()),
      batches_(std::make_unique<LruCache<uint64_t, const BatchList>>(kBuildingBatchCacheLimit)) {}

GLBuildingOverlay::~GLBuildingOverlay() = default;

void GLBuildingOverlay::SetBuildings(std::vector<std::shared_ptr<BuildingItem>> buildings) {
  Note("SetBuildings");
  // The clamp writes through the shared pointers, so the caller's own items change: a height of 0
  // becomes 1, 5000 becomes 1000. Null items are skipped but stay in the list, which keeps the
  // positions as given.
  for (const auto& item : buildings) {
    if (!item || item->height == kBuildingKeepHeight) continue;
    item->height = std::clamp(item->height, kBuildingMinHeight, kBuildingMaxHeight);
    item->heightScale = 1;
  }
  buildings_ = std::move(buildings);
  // Kept batches name items by index; in a new list the same index could mean another item.
  batches_->Clear();
  RequestRedraw();
}

void GLBuildingOverlay::Release() {
  buildings_.clear();
  batches_->Clear();
}

void GLBuildingOverlay::Draw() {
  // Reset before any early return, so a frame that draws nothing reports zeros rather than the
  // last frame's counts.
  tilesDrawn_ = 0;
  batchesDrawn_ = 0;
  batchBuilds_ = 0;
  GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr || IsHidden()) return;
  OverlayContainerOwner* owner = context->GetOwnerEngine();
  keys_.clear();
  if (owner == nullptr || !owner->GetVisibleTileKeys(&keys_, kBuildingTileKeyKind) || keys_.empty()) return;
  if (!source_ || buildings_.empty()) return;
  GLRenderContext* render = context->GetRenderContext();
  if (render == nullptr || render->GetRenderDevice() == nullptr || render->GetShaderManager() == nullptr) return;
  render->GetShaderManager()->GetProgram(gl_program_name::kBuilding);
  for (uint64_t key : keys_) {
    if (key == 0) continue;
    uint32_t level = 0, column = 0, row = 0;
    UnpackTileKey(key, &level, &column, &row);
    // Keys of another level end the frame's buildings.
    if (level != kBuildingVisibleLevel) return;
    // One level deeper, a tile splits in two along both axes: column 5, row 3 gives columns 10 and
    // 11, rows 6 and 7.
    const uint32_t children[4][2] = {
        {2 * column, 2 * row}, {2 * column + 1, 2 * row}, {2 * column, 2 * row + 1}, {2 * column + 1, 2 * row + 1}};
    for (const auto& child : children) {
      const uint64_t childKey = PackTileKey(kBuildingDataLevel, child[0], child[1]);
      const std::shared_ptr<const TileBuildings> tile = source_->Query(context, childKey);
      if (tile && !tile->groups.empty()) DrawTile(*tile, childKey);
    }
  }
}

void GLBuildingOverlay::DrawTile(const TileBuildings& tile, uint64_t key) {
  const double* centre = GetMapContext()->GetMapCenter();
  // The subtraction runs in double and drops the fraction (100.75 becomes 100, -100.75 becomes
  // -100) before narrowing; large world coordinates turned to float first would lose whole units.
  const float offsetX = static_cast<float>(static_cast<int64_t>(tile.originX - centre[0]));
  const float offsetY = static_cast<float>(static_cast<int64_t>(tile.originY - centre[1]));
  std::shared_ptr<const BatchList> kept = batches_->Get(key);
  if (!kept || kept->empty()) {
    meshes_.clear();
    for (const TileBuildingGroup& group : tile.groups) {
      meshes_.insert(meshes_.end(), group.meshes.begin(), group.meshes.end());
    }
    // The build takes the tile's origin and the items, not the map centre, so the batches stay
    // usable while the map moves; only the offsets change. The local pointer keeps the list alive
    // while it is drawn, whatever the cache drops.
    kept = std::make_shared<const BatchList>(BatchBuildings(meshes_, tile.originX, tile.originY, buildings_));
    batches_->Put(key, kept);
    ++batchBuilds_;
  }
  for (const BuildingBatch& batch : *kept) DrawBatch(batch, offsetX, offsetY);
  ++tilesDrawn_;
}

void GLBuildingOverlay::DrawBatch(const BuildingBatch& batch, float offsetX, float offsetY) {
  if (batch.style < 0 || static_cast<size_t>(batch.style) >= buildings_.size() || batch.vertices.empty()) return;
  // Colours, heights and visibility are read from the item at draw time, so changing them needs a
  // redraw but no new batches.
  const BuildingItem& style = *buildings_[batch.style];
  if (!style.visible) return;
  GLOverlayMapContext* context = GetMapContext();
  GLDrawCommand command;
  command.primitive = kGLPrimitiveTriangles;
  command.programName = gl_program_name::kBuilding;
  command.vertexCount = static_cast<int32_t>(batch.vertices.size());
  command.indexKind = kGLIndex16;
  command.indices16 = std::make_shared<std::vector<uint16_t>>(batch.indexes);
  command.SetAttribute("aPosition", batch.vertices.data(), static_cast<int32_t>(sizeof(BuildingVertex)));
  command.SetUniform("offsetPosition", GLUniformValue::Vec4(offsetX, offsetY, 0.0f, 0.0f));
  command.SetVec4("aTopColor", style.topColor[0], style.topColor[1], style.topColor[2], style.topColor[3]);
  command.SetVec4("aSideColor", style.sideColor[0], style.sideColor[1], style.sideColor[2], style.sideColor[3]);
  command.SetFloat("hight", static_cast<float>(style.height));
  command.SetFloat("scale", static_cast<float>(style.heightScale));
  command.SetMat4("aViewMatrix", context->GetViewMatrix());
  command.SetMat4("aProjMatrix", context->GetProjectionMatrix());
  command.depthTest = true;
  command.depthWrite = true;
  context->GetRenderContext()->GetRenderDevice()->draw(command);
  ++batchesDrawn_;
}

GLContourLineOptions::GLContourLineOptions() : GLOverlayOptions(orvo_common::kTypeContourLine) {}

// The maximum comes first here, unlike in SetAltitudeRange; both are floats, so swapped arguments
// compile and are stored as given.
void GLContourLineOptions::SetZoomRange(float maxZoom, float minZoom) {
  Note("SetZoomRange");
  maxZoom_ = maxZoom;
  minZoom_ = minZoom;
}

void GLContourLineOptions::SetAltitudeRange(float minAltitude, float maxAltitude) {
  Note("SetAltitudeRange");
  minAltitude_ = minAltitude;
  maxAltitude_ = maxAltitude;
}

void GLContourLineOptions::SetAltitudeStep(float step) {
  Note("SetAltitudeStep");
  altitudeStep_ = step;
}

void GLContourLineOptions::SetColor(int32_t argb) {
  Note("SetColor");
  color_ = argb;
}

void GLContourLineOptions::SetLineWidth(double width) {
  Note("SetLineWidth");
  lineWidth_ = width;
}
