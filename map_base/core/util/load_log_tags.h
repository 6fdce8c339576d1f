// Log tags of tile loading and of the data access.
#pragma once

namespace maco {

inline constexpr char kLogTagLoad[] = "load";
inline constexpr char kLogTagLoadData[] = "load.data";
inline constexpr char kLogTagLoadRenderData[] = "load.renderdata";
inline constexpr char kLogTagLabel[] = "label";

}  // namespace maco
