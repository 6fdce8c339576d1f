#include "storage/storage_module.h"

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

bool StorageModule::start(int32_t /*serviceId*/) { return true; }

void StorageModule::setContainerFactory(StorageManager::ContainerFactory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  factory_ = std::move(factory);
}

StorageManager* StorageModule::storageManager() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (storage_ == nullptr) {
    const std::string root = context_->getAppInfo().rootPath;
    StorageEnvironment environment;
    if (ThreadService* threads = context_->getServices().messageThreadFactory) {
      environment.storageExecutor = threads->namedThread(kStorageThreadIndex);
      environment.secondThread = threads->namedThread(kSecondThreadIndex);
    }
    storage_.reset(new StorageManager(root, root, environment, factory_));
  }
  return storage_.get();
}

}  // namespace orvo_app
