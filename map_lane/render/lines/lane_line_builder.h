// LRHDLineBuilder: one polyline of creator-local points (a lane boundary
// segment, a crossing edge, a curb line) as a line element: a flat strip
// swept with one of the creator's line profiles, or a raised band when the
// memory warning, the first builder switch or a kerb grid asks for it,
// with end caps where the line asks for them. Constructed on the stack per
// use.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_profile.h"

namespace lane {

class LRHDCreator;
struct LaneProfile;

inline constexpr int32_t kLaneLineDefaultElementType = 37;
inline constexpr int32_t kLaneLineRefusedElementType = -1;
// Line codes the builder accepts: 47-49, or 9 and 29 under main key 71017.
inline constexpr uint32_t kLaneLineCodeFirst = 47;
inline constexpr uint32_t kLaneLineCodeLast = 49;
inline constexpr uint32_t kLaneLineObjectsCode = 9;
inline constexpr uint32_t kLaneLineObjectsRaisedCode = 29;
// Draw kinds of line elements.
inline constexpr uint32_t kLaneLineDrawPlain = 3;
inline constexpr uint32_t kLaneLineDrawData = 8;
inline constexpr uint32_t kLaneLineDrawCap = 13;
class LRHDLineBuilder {
 public:
  explicit LRHDLineBuilder(LRHDCreator& creator);
  LRHDLineBuilder(LRHDCreator& creator, const void* data);

  // True when the style key is drawn.
  bool BuildLine(uint32_t mainKey, uint32_t code, const std::vector<LaneVec3f>& points,
                 const std::vector<float>& pointValues, uint64_t linkId, int32_t shapeMode, int32_t elementType = 0);
  // True when the code is accepted and the style key is drawn.
  bool BuildSegmentLine(uint32_t mainKey, uint32_t code, const std::vector<LaneVec3f>& points,
                        const std::vector<float>& pointValues, uint64_t linkId, const veld::lnds::LaneCodedValue* span,
                        bool reversed, bool kindSwitch, bool closed);
  void BuildRaised(uint32_t mainKey, uint32_t code, const std::vector<LaneVec3f>& points,
                   const std::vector<float>& pointValues, uint64_t linkId, bool reversed, bool kindB, int32_t edgeType);
  void BuildFlat(uint32_t mainKey, uint32_t code, const std::vector<LaneVec3f>& points,
                 const std::vector<float>& pointValues, bool reversed, bool registerSwitch, bool closed,
                 int32_t morphMode);
  void AddCaps(const std::vector<LaneSweepFrame>& frames, size_t pointCount,
               const std::vector<veld::lnds::LaneFloat2>& outline, uint32_t mainKey, uint32_t subKey, float startValue,
               float endValue);

  static bool IsAcceptedCode(uint32_t mainKey, uint32_t code);

  uint32_t mainKey = 0;
  uint32_t code = 0;
  const veld::lnds::LaneGroup* laneGroup = nullptr;
  const void* data = nullptr;
  const veld::lnds::LaneCodedValue* span = nullptr;
  uint64_t linkId = 0;
  int32_t elementType = kLaneLineDefaultElementType;
  uint8_t offsetSwitch = 1;
  uint8_t profileValuesSwitch = 0;

 private:
  bool UseRaisedForm() const;

  LRHDCreator& m_creator;
};

}  // namespace lane
