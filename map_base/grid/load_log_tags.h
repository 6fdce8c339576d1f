// Log tags of tile loading.
#pragma once

namespace maco {

inline constexpr char kLogTagLoad[] = "load";

}  // namespace maco
