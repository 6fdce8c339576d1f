/*
 * Constructs the containers over one root and one executor pointer and returns them as owning
 * pointers, so they live as long as the caller keeps the vector.
 */
#include "storage/containers/storage_containers.h"

#include <utility>

#include "storage/containers/database_container.h"

namespace orvo_app {

std::vector<std::unique_ptr<ICacheContainer>> makeStorageContainers(const std::string& root, ITaskTarget* executor) {
  std::vector<std::unique_ptr<ICacheContainer>> made;
  made.emplace_back(new db_container::DatabaseContainer(root, root, root, executor));
  made.emplace_back(new CustomContainer(root, root, executor));
  made.emplace_back(new ThirdPartyContainer(root, root, executor));
  return made;
}

}  // namespace orvo_app
