/*
 * Fixes the log directory once at construction; init and start succeed for every service id.
 */
#include "app/storage_module.h"

namespace orvo_app {

StorageModule::StorageModule(const AppContext& context) : directory_(context.getAppInfo().rootPath + "log/") {}

bool StorageModule::init(int32_t /*serviceId*/) { return true; }

bool StorageModule::start(int32_t /*serviceId*/) { return true; }

}  // namespace orvo_app
