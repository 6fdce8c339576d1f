// The render data of one indoor floor and level bucket: the indoor
// building meshes of the floor (source meshes) merged into one vertex block
// and the index blocks of its floor data, one sub-building record per
// source mesh, and the floor's area polygons in an area batch group. The
// CPU data moves into the tile's shared GPU buffers when the tile's
// geometry is created.
//
// Threads: filled and merged by the indoor data layer's loading task before
// the mesh is published; geometry creation and the effects' reads run on
// the logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/indoor/indoor_floor_data.h"
#include "map_base/indoor/meshes/indoor_building_mesh.h"
#include "map_base/indoor/meshes/polygon_batch_node.h"
#include "render/base/ref_counted.h"
#include "render/scene/bounded_node.h"

namespace vitrel {
class RenderGeometry;
}

namespace maco {

class RenderBatch;
class RenderBatchSet;

// One source mesh as merged.
struct IndoorSubBuilding {
  int64_t created_micros = 0;
  uint64_t source_id = 0;
  int64_t group_value = kIndoorNoGroup;
  uint32_t unique_id = 0;
  // Maximum corner (x, y, z), then the minimum corner, offsets added.
  int32_t box[6] = {0, 0, 0, 0, 0, 0};
  uint32_t fill_count = 0;
  uint32_t fill_start = 0;
  uint32_t line_count = 0;
  uint32_t line_start = 0;
  uint32_t second_count = 0;
  uint32_t second_start = 0;
  float height = 0.0f;
};

// Where a source mesh's vertices lie in the merged block.
struct IndoorSourceRange {
  uint32_t first_base = 0;
  uint32_t first_count = 0;
  uint32_t second_base = 0;
  uint32_t second_count = 0;
  uint64_t id = 0;
  int64_t group_value = kIndoorNoGroup;
};

class IndoorFloorMesh : public vitrel::BoundedNode {
 public:
  // Draw parts of the uploaded geometry.
  static constexpr uint16_t kPartFill = 0;
  static constexpr uint16_t kPartLines = 1;
  static constexpr uint16_t kPartSecond = 2;
  static constexpr uint16_t kPartCount = 3;

  IndoorFloorMesh();
  ~IndoorFloorMesh() override;

  // Copies the CPU data into the tile's shared buffers once (the CPU
  // vertex block is kept when the parameter's keep flag is set), then lets
  // the area batch group create its geometry (shared variant); the uploaded
  // byte.
  virtual bool CreateGeometryShared(const GeometryCreateParameter& parameter);
  // Moves the CPU data (the vertex block is freed) and lets the group
  // create its geometry. True.
  virtual bool CreateGeometry(const GeometryCreateParameter& parameter);
  virtual void AddMemoryUsage(uint32_t* vertex_bytes, uint32_t* index_bytes) const;
  // Regroups the floor data; when it did, copies the new index starts of
  // the matching draw records into the sub-building records.
  virtual bool RefreshDrawRecords(const IndoorStyleRequest& request);

  // n plus the vertices held stays below 65,535.
  bool HasRoom(uint32_t n) const;
  // Takes the source mesh (its vertex bases are the totals before it) and
  // adds its counts to the totals. False, leaving the mesh with the caller,
  // when its vertices do not fit (HasRoom) or there is none.
  bool AddSourceMesh(std::unique_ptr<IndoorBuildingMesh>* mesh);
  // Merges the source meshes (then frees them); the world offsets are added
  // to the sub-building boxes, the base colour gives the pieces' base key.
  void Merge(double offset_x, double offset_y, const float base_color[4]);

  IndoorFloorData* FloorData() const { return floor_data_.get(); }
  RenderBatchSet* BufferSet() const { return buffer_set_; }
  MergedPolygonBatchNode* AreaGroup() const { return area_group_.Get(); }
  // The merged CPU vertex block (until uploaded).
  RenderBatch* CpuGeometry() const { return cpu_geometry_.Get(); }
  // The geometry in the shared buffers (after upload).
  vitrel::RenderGeometry* Geometry() const { return geometry_.Get(); }
  const std::vector<IndoorSubBuilding>& SubBuildings() const { return sub_buildings_; }
  const std::vector<IndoorSourceRange>& SourceRanges() const { return source_ranges_; }
  size_t SourceMeshCount() const { return sources_.size(); }
  uint32_t VertexTotal() const { return vertex_total_; }
  uint32_t SecondRegionTotal() const { return second_total_; }
  uint32_t FirstRegionTotal() const { return first_total_; }
  uint32_t FillTotal() const { return fill_total_; }
  uint32_t SecondIndexTotal() const { return second_index_total_; }
  uint32_t LineTotal() const { return line_total_; }
  uint16_t SecondRegionStride() const { return second_stride_; }
  uint16_t FirstRegionStride() const { return first_stride_; }
  uint32_t FirstRegionBytes() const { return first_region_bytes_; }
  bool IsUploaded() const { return uploaded_ != 0; }
  int32_t LastSourceValue() const { return last_source_value_; }
  void SetFloorKind(int32_t kind) { floor_kind_ = kind; }
  int32_t FloorKind() const { return floor_kind_; }
  void SetLevelBucket(int32_t bucket) { level_bucket_ = bucket; }
  int32_t LevelBucket() const { return level_bucket_; }
  void SetHasFloorArea(bool has) { floor_area_ = has ? 1 : 0; }
  bool HasFloorArea() const { return floor_area_ != 0; }

 private:
  bool Upload(const GeometryCreateParameter& parameter, bool keep_cpu);
  void RecordAreaRange();

  std::unique_ptr<IndoorFloorData> floor_data_;
  RenderBatchSet* buffer_set_ = nullptr;
  bool immediate_ = false;
  std::vector<std::unique_ptr<IndoorBuildingMesh>> sources_;
  std::vector<IndoorSubBuilding> sub_buildings_;
  uint32_t vertex_total_ = 0;
  uint32_t second_total_ = 0;
  uint32_t first_total_ = 0;
  uint32_t fill_total_ = 0;
  uint32_t second_index_total_ = 0;
  uint32_t line_total_ = 0;
  uint16_t second_stride_ = 0;
  uint16_t first_stride_ = 0;
  uint32_t first_region_bytes_ = 0;
  uint8_t uploaded_ = 0;
  double offset_x_ = 0.0;
  double offset_y_ = 0.0;
  int32_t last_source_value_ = 0;
  int32_t floor_kind_ = 0;
  int32_t level_bucket_ = 0;
  uint8_t floor_area_ = 0;
  vitrel::SmartPtr<MergedPolygonBatchNode> area_group_;
  std::vector<IndoorSourceRange> source_ranges_;
  vitrel::SmartPtr<RenderBatch> cpu_geometry_;
  vitrel::SmartPtr<vitrel::RenderGeometry> geometry_;
};

}  // namespace maco
