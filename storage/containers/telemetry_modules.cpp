#include "storage/containers/telemetry_modules.h"

namespace opt {

std::unique_ptr<OptRecordManagerImpl> OptRecordManagerImpl::create() {
  return std::unique_ptr<OptRecordManagerImpl>(new OptRecordManagerImpl());
}

}  // namespace opt

namespace orvo_stream {

std::unique_ptr<OrvoStreamManager> OrvoStreamManager::create() {
  return std::unique_ptr<OrvoStreamManager>(new OrvoStreamManager());
}

}  // namespace orvo_stream
