// Scratch folders for the tests that read real files: a fresh folder under
// /tmp per test, removed with everything below it afterwards.
#pragma once

#include <stdlib.h>

#include <string>

namespace orvo_app {
namespace testing {

// Creates a new folder /tmp/<prefix>_XXXXXX; empty when it cannot be made.
inline std::string MakeScratchDir(const char* prefix) {
  std::string path = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(&path[0]) == nullptr) return std::string();
  return path;
}

// Removes `dir` and everything below it; true when that succeeded.
inline bool RemoveScratchDir(const std::string& dir) {
  const std::string command = "rm -rf '" + dir + "'";
  return system(command.c_str()) == 0;
}

}  // namespace testing
}  // namespace orvo_app
