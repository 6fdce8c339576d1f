// Names of this process's threads as the kernel shows them, for tests that
// check which workers run.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

namespace qtktest {

// The names of this process's threads that start with `prefix` (all of them
// for an empty prefix); a thread whose name cannot be read is left out.
inline std::vector<std::string> ProcessThreadNames(const std::string& prefix = std::string()) {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (!std::getline(comm, name)) continue;
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace qtktest
