// Names that come from data (registered data sources, filled-in file-name
// templates) and are joined into store paths.
#pragma once

#include <string>

namespace data_engine {

// True for a name that stays one component of a path: not empty, no "/",
// not "." and not "..".
bool isSafePathName(const std::string& name);

}  // namespace data_engine
