#include "storage/containers/telemetry_modules.h"

namespace opt {

std::unique_ptr<OptRecordGroupModule> OptRecordGroupModule::create() {
  return std::make_unique<OptRecordGroupModule>();
}

void* OptRecordGroupModule::serviceValue(int32_t index) {
  return index == 0 ? static_cast<void*>(manager_.recordManager()) : nullptr;
}

}  // namespace opt

namespace orvo_stream {

std::unique_ptr<OrvoStreamManager> OrvoStreamManager::create() {
  return std::unique_ptr<OrvoStreamManager>(new OrvoStreamManager());
}

}  // namespace orvo_stream
