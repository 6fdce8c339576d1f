#include "map_data/paths/path_name.h"

namespace data_engine {

bool isSafePathName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos;
}

}  // namespace data_engine
