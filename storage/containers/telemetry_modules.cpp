#include "storage/containers/telemetry_modules.h"

namespace rlq {

RlqLogService& RlqLogService::instance() {
  static RlqLogService* service = new RlqLogService();  // lives until exit
  return *service;
}

void RlqLogService::open(const OpenParams& params) {
  params_ = params;
  open_ = true;
}

void RlqLogService::close() { open_ = false; }

}  // namespace rlq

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
