#include "app/file_container.h"

namespace orvo_app {

IFile* FileContainer::getFile(const TraceInfo& trace, const std::string& moduleDir, const std::string& path) {
  if (moduleDir.empty() || pathClimbsOut(path)) return nullptr;
  return new OrvoFile(trace, moduleDir, path);  // handed to the caller, given back through releaseFile
}

}  // namespace orvo_app
