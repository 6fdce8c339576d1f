// The container of cached files (type 1): hands out the files that modules
// keep in their cache directories.
#pragma once

#include <string>

#include "app/measuring_container.h"
#include "app/storage_manager.h"

namespace orvo_app {

// Placeholder: hands out files below a module directory and answers every
// pass at once with the total size of its items' nodes; deletes nothing yet.
class FileContainer : public MeasuringContainer<IFileCacheContainer> {
 public:
  FileContainer() : MeasuringContainer(kContainerFile) {}

  // Null when `path` is rooted or climbs out of `moduleDir`.
  IFile* getFile(const TraceInfo& trace, const std::string& moduleDir, const std::string& path) override;
};

}  // namespace orvo_app
