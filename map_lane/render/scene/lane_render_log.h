// The log lines of lane rendering (information level, module "laneengine").
#pragma once

#include "map_lane/service/lane_service_log.h"

// Stays a macro so that __func__ and __LINE__ expand where the log line is written; inside a
// wrapper function they would name the wrapper. The arguments are printf-style, so callers turn a
// bool into 1 or 0 for %d.
#define LANE_RENDER_LOG(tag, ...) ::lane::laneServiceLog(tag, __func__, __LINE__, __VA_ARGS__)

namespace lane {

inline constexpr char kLaneStatusTag[] = "LaneRenderStatus";
inline constexpr char kLaneSceneTag[] = "CZvLaneRenderScene";
inline constexpr char kLaneStyleTag[] = "LaneRender Style";
inline constexpr char kLaneSceneCreateTag[] = "LaneRenderScene";
inline constexpr char kLaneCloudResTag[] = "updateCloudResCanUse";
inline constexpr char kLaneGpuCacheTag[] = "LaneRender GpuCache";
inline constexpr char kLaneTilesTag[] = "LaneRender Tiles";
inline constexpr char kLaneMemoryTag[] = "LaneRender memory";
inline constexpr char kLaneShowStateTag[] = "scene showState";
inline constexpr char kLaneOfflineTag[] = "vebk2";
inline constexpr char kLanePerfInitTag[] = "init";

}  // namespace lane
