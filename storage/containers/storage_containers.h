// The cache containers that the storage manager makes for itself besides
// its file container: the database container (type 2), the custom container
// (type 4) and the container of other application parts' files (type 3).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/containers/custom_container.h"
#include "storage/containers/measuring_container.h"
#include "storage/containers/third_party_container.h"
#include "storage/storage_manager.h"

namespace orvo_app {

class ITaskTarget;

// The database, custom and other parts' containers, in that order, for a
// storage root and the storage executor (StorageManager::ContainerFactory).
std::vector<std::unique_ptr<ICacheContainer>> makeStorageContainers(const std::string& root, ITaskTarget* executor);

}  // namespace orvo_app
