// Log lines of the skeleton runtime: module "skeleton", information under
// the tag "skeleton tool log" at level 8, errors under "skeleton tool error"
// at level 16.
#pragma once

#include <stdint.h>

#include "model/model_log.h"

namespace Skeleton {

inline constexpr uint32_t kSkeletonLogInfoLevel = 8;
inline constexpr uint32_t kSkeletonLogErrorLevel = 16;
inline constexpr char kSkeletonLogModule[] = "skeleton";
inline constexpr char kSkeletonLogTag[] = "skeleton tool log";
inline constexpr char kSkeletonErrorTag[] = "skeleton tool error";

}  // namespace Skeleton

#define SKELETON_LOGI(...)                                                                                       \
  ::md::ModelLog(::Skeleton::kSkeletonLogInfoLevel, ::Skeleton::kSkeletonLogModule, ::Skeleton::kSkeletonLogTag, \
                 __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define SKELETON_LOGE(...)                                                                                          \
  ::md::ModelLog(::Skeleton::kSkeletonLogErrorLevel, ::Skeleton::kSkeletonLogModule, ::Skeleton::kSkeletonErrorTag, \
                 __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
