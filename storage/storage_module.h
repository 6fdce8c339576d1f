// The local-storage module of the application context (module 1). It keeps
// the directory of its logs, the context's root path followed by "log/", and
// makes the storage manager the first time a module asks for it. Once
// started it answers the storage manager for the storage service id and the
// process-wide open storage for its own module id (the context asks the
// modules in ascending id order); every other id, and every id before start
// and after stop, answers null.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "app/app_context.h"
#include "storage/storage_manager.h"

namespace orvo_app {

class StorageModule : public IContextModule {
 public:
  // Takes the root path from the context's application information; the
  // context must outlive the module.
  explicit StorageModule(const AppContext& context);
  ~StorageModule() override;

  bool init(int32_t serviceId) override;
  bool start(int32_t serviceId) override;
  void* queryService(int32_t serviceId) override;
  // Answers null from now on (the services stay with their owners).
  void stop();

  const std::string& directory() const { return directory_; }

  // Makes the storage manager's database, custom and other parts'
  // containers; set it before the first storageManager call.
  void setContainerFactory(StorageManager::ContainerFactory factory);
  // The storage manager, made once on the first call with the context's
  // root path (twice) and the thread factory's message threads 1 (storage
  // work) and 0.
  StorageManager* storageManager();

 private:
  const AppContext* context_;
  std::string directory_;
  std::mutex mutex_;
  StorageManager::ContainerFactory factory_;
  std::unique_ptr<StorageManager> storage_;
  // Started for the storage service id and not stopped.
  std::atomic<bool> serving_{false};
};

}  // namespace orvo_app
