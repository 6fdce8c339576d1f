// The lane grid of one lane grid key and render mode, and its grid
// resources: the full-mode resource (render mode 15) and the low-level
// navigation resource (render mode 31), where the geometry builder puts the
// render elements of one lane tile.
//
// Threads: the logic thread (update, hand-over) and the render thread
// (upload); the extents, the tile bounds and the resource's elements are
// written by the expand task on a worker thread while the resource is in
// state 6, before the logic thread hands anything over.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "map_base/core/effect/label_batch.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/grid/lane_draw_params.h"
#include "map_lane/render/grid/lane_mesh_batch.h"
#include "map_lane/render/lane_element_block.h"
#include "map_lane/render/lane_element_records.h"
#include "map_lane/render/lane_kd_tree.h"
#include "map_lane/render/lane_model_info.h"
#include "render/base/ref_counted.h"

namespace lane {

// Render modes of lane grids.
inline constexpr int32_t kLaneRenderModeNone = 0;
inline constexpr int32_t kLaneRenderModeFull = 15;
inline constexpr int32_t kLaneRenderModeLowLevel = 31;

// What one build hands its resource: the tile origin in world units and
// the builder's vertex bytes, index bytes (32-bit, relative to each
// element's first vertex), vertex values and element records.
struct LaneBuiltTile {
  int64_t origin[2] = {0, 0};
  LaneBlock vertexBytes;
  LaneBlock indexBytes;
  LaneBlock vertexValues;
  std::vector<LaneElementRecord> records;
};

// The curb line kind whose ids make no link node ('F').
inline constexpr uint8_t kLaneCurbKindNoLink = 70;

// A link of the tile: one id list of an id group.
struct LaneLinkNode {
  uint64_t listId = 0;
  uint64_t groupId = 0;
  // The member ids, without the direction bit.
  std::unordered_set<uint64_t> members;
  uint8_t flagA = 1;
  uint8_t flagB = 0;
};

// No element record yet.
inline constexpr uint32_t kLaneNoLinkElement = 0xFFFFFFFFu;

// One element drawn for a link (a strip or a mark of a special lane),
// under the link's state entry: its value, the two flags (0 and 1 when
// added), the direction flag (bit 31 of the link id) and the element record
// it was submitted as.
struct LaneLinkElement {
  float value = 0.0f;
  uint16_t flags[2] = {0, 1};
  uint8_t direction = 0;
  uint32_t element = kLaneNoLinkElement;
  // As an element build context begins it: the state level, the flag
  // byte, whether it is registered with its entry, the vertex count.
  int32_t level = 0;
  uint8_t flag = 0;
  uint8_t registered = 0;
  uint32_t vertexCount = 0;
};

// The state entry of a flagged link: its link elements (the first one
// added is the entry's first element) and its state values, which the
// host's navigation sets; the engine leaves them as they start (none).
struct LaneLinkState {
  uint64_t linkId = 0;
  int32_t first = -1;
  std::vector<LaneLinkElement> elements;
  std::vector<float> values;
};

// The per-tile index of lane links that the creators query.
struct LaneLinkIndex {
  uint32_t tileId = 0;
  // Link ids of lane groups that carry the direction bit, stored without it.
  std::unordered_set<uint64_t> flagged;
  // Link ids (without the direction bit) that occur more than once.
  std::unordered_set<uint64_t> repeated;

  // List id to its link node.
  std::unordered_map<uint64_t, LaneLinkNode> nodes;
  // Flagged link (without the direction bit) to its state entry.
  std::unordered_map<uint64_t, LaneLinkState> states;

  // The tile id, the flagged links of its lane groups, and a node for every
  // id list of its id groups that has ids and whose id names neither a road
  // area nor a curb line of kind 'F'. The repeated links are the builder's
  // (it fills them before).
  void Reset(const veld::lnds::LndsTile& tile);
  bool IsFlaggedLink(uint64_t id) const { return flagged.count(LaneLinkBase(id)) != 0; }
  // The state entry of a link (either direction), null for a link that is
  // not flagged.
  LaneLinkState* FindLinkState(uint64_t id);
  // A new link element under `state` with flags 0 and 1 and the direction
  // flag of `linkId`; it becomes the entry's first element when it has
  // none. Its index in the entry's list.
  static size_t AddLinkElement(LaneLinkState& state, uint64_t linkId, float value);
};

// Where an extra area lies: its centre (longitude, latitude, height), its
// heading in degrees and its size in metres.
struct LaneExtraPlacement {
  int32_t code = -1;
  float heading = 0.0f;
  uint64_t areaId = 0;
  uint64_t mappedId = 0;
  std::string name;
  double position[3] = {0.0, 0.0, 0.0};
  double length = 0.0;
  double width = 0.0;
  double reserved = 0.0;
};

// What the builder records of a tile beside its elements.
struct LaneResourceTables {
  int32_t gridType = 12;
  int32_t tileX = 0;
  int32_t tileY = 0;
  uint32_t tileId = 0;
  int64_t originWorld[2] = {0, 0};
  double originMetres[2] = {0.0, 0.0};
  // Low-level road id (without the direction bit) to its 32-bit value.
  std::map<uint64_t, uint32_t> roadRegister;
  // Road id to (kind byte, 64-bit value), kind byte to road id.
  std::map<uint64_t, std::pair<uint8_t, uint64_t>> roadKinds;
  std::map<uint8_t, uint64_t> kindToRoad;
  // Element link id to the first ids of its lane group's two id lists.
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> linkFirstIds;
  std::set<float> values;
  // (link id, lane group id) of every lane group that got a surface style.
  std::set<std::pair<uint64_t, uint64_t>> builtLaneGroups;
  std::vector<uint64_t> primaryIds;
  std::vector<uint64_t> secondaryIds;
  LaneLinkIndex links;
  // The models the tile carries and the models of other tiles it refers
  // to (main grid only).
  LaneModelItems models;
  LaneModelRefs modelRefs;
  // Marking arrow groups (arrows at one place) by group number.
  std::map<int32_t, std::vector<uint64_t>> arrowGroups;
  // Extra area placements by reference id.
  std::map<uint64_t, LaneExtraPlacement> extraPlacements;
  // Full mode: the band ends and the band starts of the tile (3-d), which
  // the link pass meets element starts and ends with.
  LaneKdTree bandEndTree{kLaneKdMaxDimensions};
  LaneKdTree bandStartTree{kLaneKdMaxDimensions};
};

// The grid resource of one lane grid.
class CZvLRBaseResource : public CZvCommonGridResource {
 public:
  explicit CZvLRBaseResource(int32_t renderMode);
  ~CZvLRBaseResource() override;

  int32_t GetRenderMode() const { return m_renderMode; }
  // The last build failed or its data was empty: the resource draws
  // nothing.
  bool IsFailed() const { return m_failed != 0; }
  void SetFailed(bool failed) { m_failed = failed ? 1 : 0; }

  // Forgets everything an earlier build left: elements and their totals,
  // geometry records, element states, buffers, tables, batches and render
  // items, so that a rebuild holds only its own elements.
  void ResetBuild();
  // Appends a submitted element: its index, vertex and index counts and
  // level code.
  void AddElement(uint32_t element, uint32_t vertexCount, uint32_t indexCount, int32_t levelCode);
  const std::vector<uint32_t>& GetElements() const { return m_elements; }
  uint64_t GetVertexTotal() const { return m_vertexTotal; }
  uint64_t GetIndexTotal() const { return m_indexTotal; }
  int32_t GetTopLevel() const { return m_topLevel; }

  // Objects that creators attach and that the grid visits each frame.
  void AttachRenderItem(vitrel::RefCounted* item);
  // The label batches of the tile's lane texts (one per label source).
  void AttachLabelBatch(maco::LabelBatch* batch) { m_labelBatches.emplace_back(batch); }
  const std::vector<vitrel::SmartPtr<maco::LabelBatch>>& GetLabelBatches() const { return m_labelBatches; }
  const std::vector<vitrel::SmartPtr<maco::LabelBatch>>* GetLabelBatchList() const override { return &m_labelBatches; }
  const std::vector<vitrel::SmartPtr<vitrel::RefCounted>>& GetRenderItems() const { return m_renderItems; }

  // Cuts the elements into mesh batches; the base has none to cut (true).
  virtual bool BuildBatches() { return true; }
  const std::vector<vitrel::SmartPtr<CZvLaneMeshBatch>>& GetBatches() const { return m_batches; }
  std::vector<vitrel::SmartPtr<CZvLaneMeshBatch>>& GetBatches() { return m_batches; }
  // Whether the render system draws 32-bit indexes (OpenGL ES 3, or ES 2
  // with OES_element_index_uint); without them an element of 65,536
  // vertices or more gets no batch. True until told otherwise.
  bool HasWideIndexes() const { return m_wideIndexes; }
  void SetWideIndexes(bool wide) { m_wideIndexes = wide; }
  // The per-frame draw parameters (logic thread writes, render thread
  // reads).
  LaneDrawParams& GetDrawParams() { return m_drawParams; }
  // Render thread: every batch uploads its buffers (true when all have
  // them), or releases them.
  bool CreateGpuObjects(vitrel::RenderSystem* renderSystem);
  bool ReleaseGpuObjects();
  // The resource queue's creation on the render thread: the batches'
  // buffers (a failed or batchless build has none to make and completes
  // drawing nothing). False while a buffer could not be made, so that the
  // queue asks again; the GPU bytes gained go to the parameter.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  // Releases the batches' buffers and the renderers kept with them.
  bool Destroy(vitrel::MemoryUsageParameter* parameter) override;

  // The element geometry records of the build under way: a new record with
  // its defaults (its index), a record by index (null beyond the table).
  uint32_t AddGeometry();
  LaneElementGeometry* GetGeometry(uint32_t index);
  size_t GetGeometryCount() const { return m_geometry.size(); }
  // Drops the records and their memory (after the batches are built).
  void ClearGeometry();

  // The element-state entry of an element record (by its index).
  void SetElementState(uint32_t element, const LaneElementStateEntry& entry) { m_elementStates[element] = entry; }
  std::unordered_map<uint32_t, LaneElementStateEntry>& GetElementStates() { return m_elementStates; }

  // The builder's buffers, handed over at the end of a build.
  void TakeBuild(LaneBuiltTile&& built) { m_built = std::move(built); }
  const LaneBuiltTile& GetBuilt() const { return m_built; }
  LaneBuiltTile& GetBuilt() { return m_built; }
  LaneResourceTables& GetTables() { return m_tables; }
  const LaneResourceTables& GetTables() const { return m_tables; }
  // What the last build registered in the view's element list (an opaque
  // registration: it takes the elements out of the list when it goes).
  void SetNamedElements(vitrel::SmartPtr<vitrel::RefCounted> registration) {
    m_namedElements = std::move(registration);
  }
  const vitrel::RefCounted* GetNamedElements() const { return m_namedElements.Get(); }
  // Set when the resource replaces a drawn one (the grid's second one).
  bool IsUpdateResource() const { return m_update != 0; }
  void SetUpdateResource(bool update) { m_update = update ? 1 : 0; }

 private:
  int32_t m_renderMode;
  uint8_t m_update = 0;
  bool m_wideIndexes = true;
  std::vector<vitrel::SmartPtr<CZvLaneMeshBatch>> m_batches;
  LaneDrawParams m_drawParams;
  std::vector<LaneElementGeometry> m_geometry;
  std::unordered_map<uint32_t, LaneElementStateEntry> m_elementStates;
  LaneBuiltTile m_built;
  LaneResourceTables m_tables;
  vitrel::SmartPtr<vitrel::RefCounted> m_namedElements;
  uint8_t m_failed = 0;
  std::vector<uint32_t> m_elements;
  uint64_t m_vertexTotal = 0;
  uint64_t m_indexTotal = 0;
  int32_t m_topLevel = 0;
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> m_renderItems;
  std::vector<vitrel::SmartPtr<maco::LabelBatch>> m_labelBatches;
};

// Full lane-level rendering (render mode 15).
class CZvLRFullResource : public CZvLRBaseResource {
 public:
  CZvLRFullResource() : CZvLRBaseResource(kLaneRenderModeFull) {}
  // Sorts the elements into groups by drawing kind (models, lit, lit of
  // types 40 to 43, plain, the four quadrants of type 18, lit with extra
  // vectors, the rest), cuts each group into surface batches and fills
  // them; false without elements.
  bool BuildBatches() override;
};

// Low-level navigation roads (render mode 31).
class CZvLRLowLevelResource : public CZvLRBaseResource {
 public:
  CZvLRLowLevelResource() : CZvLRBaseResource(kLaneRenderModeLowLevel) {}
  // As the full-mode resource's, into model batches: elements with an
  // element state, lit, plain, lit with extra vectors, the rest.
  bool BuildBatches() override;
};

// One lane tile that a lane grid's tile references, as the parser found
// it: its grid key, world rectangle and height range.
struct LaneTileExtent {
  uint64_t key = 0;
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
  float maxHeight = 0.0f;
  float minHeight = 0.0f;
};

class CZvLaneRenderGrid : public CZvCommonGrid {
 public:
  // Data type 12, render mode `renderMode` (the data source's).
  CZvLaneRenderGrid(maco::TileSource* source, int32_t renderMode);
  ~CZvLaneRenderGrid() override;

  int32_t GetRenderMode() const { return m_renderMode; }
  // True when there is a resource to load into.
  bool AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) override;

  // The replacement resource, made on first use; GetSecondResourceIfAny
  // answers it as it is.
  CZvLRBaseResource* GetSecondResource();
  CZvLRBaseResource* GetSecondResourceIfAny() const { return m_second.Get(); }

  // The extents of the lane tiles the tile references (the parser clears
  // and refills them at each parse). The key of an extent is the lane
  // tile's packed id decoded into level, column and row, with the grid's
  // data type; an id that does not decode is not added (false).
  void ClearExtents() { m_extents.clear(); }
  bool AddExtent(uint32_t laneTileId, double minX, double minY, double maxX, double maxY, float maxHeight,
                 float minHeight);
  const std::vector<LaneTileExtent>& GetExtents() const { return m_extents; }

  // The bounds and height of the built geometry (copied from the builder).
  void SetTileBounds(const int64_t bounds[4], double height);
  const int64_t* GetTileBounds() const { return m_tileBounds; }
  double GetHeightValue() const { return m_height; }

  // Road id to flag set; the low-level road creator copies it.
  const std::map<uint64_t, uint8_t>& GetLowLevelWidths() const { return m_lowLevelWidths; }

 protected:
  // By render mode: full, low-level navigation, or none.
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;

 private:
  vitrel::SmartPtr<CZvLRBaseResource> MakeResource() const;

  int32_t m_renderMode;
  int64_t m_tileBounds[4] = {0, 0, 0, 0};
  double m_height = 0.0;
  std::vector<LaneTileExtent> m_extents;
  std::map<uint64_t, uint8_t> m_lowLevelWidths;
  vitrel::SmartPtr<CZvLRBaseResource> m_second;
};

}  // namespace lane
