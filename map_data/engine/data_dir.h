// Directory creation of the data layer: both names create the directory
// with every missing parent (mode 0755). False, with a line in the data log,
// when the path exists already, is longer than 512 bytes or a directory
// could not be made; callers test for existence first.
#pragma once

#include <string>

namespace fsdata {

bool path_createDir(const std::string& path);
bool path_createDirRecursion(const std::string& path);

}  // namespace fsdata
