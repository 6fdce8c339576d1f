// The storage manager as the log-collection service's file factory: the
// record directory becomes a custom cache item of the custom container, and
// the service's cleaner answers that item's recycle and cancel requests.
#pragma once

#include <stdint.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "telemetry/rlq_interfaces.h"

namespace orvo_app {

class StorageManager;

class RlqFileFactory : public rlq::IRecordFileFactory {
 public:
  // `manager` (not owned) must outlive every item made here.
  explicit RlqFileFactory(StorageManager* manager);
  ~RlqFileFactory() override;
  RlqFileFactory(const RlqFileFactory&) = delete;
  RlqFileFactory& operator=(const RlqFileFactory&) = delete;

  rlq::IRecordCacheItem* createCustomCacheItem(int64_t key, const std::string& directory, bool external,
                                               rlq::IRecordCleanHandler* handler) override;
  size_t itemCount();

 private:
  class Item;
  void release(Item* item);

  StorageManager* manager_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Item>> items_;
};

}  // namespace orvo_app
