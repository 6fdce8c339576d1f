// LRHDLaneTextCreator: road names along lane-level paths in the low-level
// mode. Each text record names a chain of low-level roads (kind 0) or curb
// lines (kind 1); their centre lines (in builder metres, the roads' taken
// from degrees) are joined into one path, given the
// heights of the lane surfaces they run over, simplified, and handed with
// the record's texts to the view's map-core label component, whose label
// items go into one label batch per label source of the grid resource.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "map_base/core/effect/label_batch.h"
#include "map_base/poi/point_label_services.h"
#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_mesh_helpers.h"

namespace lane {

class LRHDCreator;

inline constexpr uint32_t kLaneTextKindRoads = 0;
inline constexpr uint32_t kLaneTextKindCurbs = 1;
// The label source arguments of lane texts.
inline constexpr uint32_t kLaneTextLabelCode = 0x20020;
inline constexpr int32_t kLaneTextLabelValue = 50;
// Lane texts are laid out at the data level of the lane data at zoom 20.
inline constexpr uint32_t kLaneTextDataType = 12;
inline constexpr uint32_t kLaneTextZoom = 20;
inline constexpr double kLaneTextSimplifyTolerance = 1.0;

// One label of a text record.
struct LaneTextLabel {
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  uint32_t extraValue = 0;
  std::string name;
  std::string tailText;
  maco::PathLabelTextMap texts;
  maco::PathLabelTextMap tails;
};

class LRHDLaneTextCreator {
 public:
  using Path = std::vector<LaneVec3f>;

  explicit LRHDLaneTextCreator(LRHDCreator& creator);
  ~LRHDLaneTextCreator();

  // False without text records.
  bool Create(veld::lnds::LndsTile& tile);

  // The paths of a record (true when more than one point).
  bool BuildRoadTextPath(const veld::lnds::LaneTextRecord& record, Path& path);
  bool BuildCurbTextPath(const veld::lnds::LaneTextRecord& record, Path& path);
  // The heights of `boundary` at the same length fractions along `road`;
  // false when either line has no length.
  static bool TakeBoundaryHeights(Path& road, const Path& boundary);
  // Makes the label of a path; false without a style, a label source or
  // laid-out items.
  bool CreateTextLabel(const LaneTextLabel& label, const Path& path);

  // The batches made, by label source.
  const std::vector<vitrel::SmartPtr<maco::LabelBatch>>& Batches() const { return m_batches; }

 private:
  void Index(const veld::lnds::LndsTile& tile);
  maco::MapCoreLabelComponent* LabelComponent() const;

  LRHDCreator& m_creator;
  std::unordered_map<uint64_t, const veld::lnds::LaneLowLevelRoad*> m_roads;
  std::unordered_map<uint64_t, const veld::lnds::LaneGroup*> m_groups;
  std::unordered_map<uint64_t, const veld::lnds::LaneCurbLine*> m_curbs;
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> m_sources;
  std::vector<vitrel::SmartPtr<maco::LabelBatch>> m_batches;
  Path m_path;
  Path m_simplified;
  // A low-level road's points in builder metres.
  std::vector<veld::lnds::LaneVec3d> m_local;
};

}  // namespace lane
