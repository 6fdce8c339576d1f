/*
 * Builds the storage manager lazily under a mutex and gates the service lookup on one atomic flag.
 * The flag goes up only when start gets the storage id, although start reports success for other
 * ids too; queryService reads it before answering either pointer. storageManager itself does not
 * look at the flag, so a direct call works before start and after stop.
 */
#include "storage/storage_module.h"

#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"
#include "app/service_ids.h"
#include "app/thread_service.h"

namespace orvo_app {

namespace {
constexpr int32_t kStorageThreadIndex = 1;
constexpr int32_t kSecondThreadIndex = 0;
}  // namespace

StorageModule::StorageModule(const AppContext& context)
    : context_(&context), directory_(context.getAppInfo().rootPath + "log/") {}

StorageModule::~StorageModule() = default;

bool StorageModule::init(int32_t /*serviceId*/) { return true; }

bool StorageModule::start(int32_t serviceId) {
  if (serviceId == kServiceStorage) serving_.store(true, std::memory_order_release);
  return true;
}

void StorageModule::stop() { serving_.store(false, std::memory_order_release); }

void* StorageModule::queryService(int32_t serviceId) {
  if (!serving_.load(std::memory_order_acquire)) return nullptr;
  if (serviceId == kServiceStorage) return storageManager();
  if (serviceId == AppContext::kModuleStorage) return &OpenStorage::instance();
  return nullptr;
}

void StorageModule::setContainerFactory(StorageManager::ContainerFactory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  factory_ = std::move(factory);
}

StorageManager* StorageModule::storageManager() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (storage_ == nullptr) {
    const std::string root = context_->getAppInfo().rootPath;
    StorageEnvironment environment;
    // Without a thread factory both executors stay null and the manager is made all the same.
    if (ThreadService* threads = context_->getServices().messageThreadFactory) {
      environment.storageExecutor = threads->namedThread(kStorageThreadIndex);
      environment.secondThread = threads->namedThread(kSecondThreadIndex);
    }
    // The lock is held while the manager is built, so the container factory must not call
    // storageManager or setContainerFactory: the mutex is not recursive.
    storage_ = std::make_unique<StorageManager>(root, root, environment, factory_);
  }
  return storage_.get();
}

}  // namespace orvo_app
