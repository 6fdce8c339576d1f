/*
 * Puts the operation-record manager and the stream recorder behind the log group's module
 * interface. The stream entry makes its recorder at construction but its thread only in start, so
 * a non-null thread_ marks an entry that was started. Start and the destructor both branch on that
 * pointer.
 */
#include "storage/containers/telemetry_modules.h"

#include "app/service_ids.h"
#include "app/thread_service.h"
#include "telemetry/stream/stream_manager.h"

namespace opt {

std::unique_ptr<OptRecordGroupModule> OptRecordGroupModule::create() {
  return std::make_unique<OptRecordGroupModule>();
}

void* OptRecordGroupModule::serviceValue(int32_t index) {
  return index == 0 ? static_cast<void*>(manager_.recordManager()) : nullptr;
}

}  // namespace opt

namespace orvo_stream {

std::unique_ptr<OrvoStreamModuleEntry> OrvoStreamModuleEntry::create() {
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<OrvoStreamModuleEntry>(new OrvoStreamModuleEntry());
}

OrvoStreamModuleEntry::OrvoStreamModuleEntry() : recorder_(std::make_unique<OrvoStreamManager>()) {}

OrvoStreamModuleEntry::~OrvoStreamModuleEntry() {
  if (thread_ != nullptr) {
    recorder_->stop();
    recorder_->release();
  }
  // The recorder was given a raw pointer to the thread, so it must go first.
  recorder_.reset();
  thread_.reset();
}

bool OrvoStreamModuleEntry::start(orvo_app::MessageThread* /*thread*/, int32_t /*value*/) {
  if (thread_ != nullptr) return true;
  thread_ = std::make_unique<orvo_app::FastMessageThread>(orvo_app::ModuleGroup::kStreamThreadName,
                                                          orvo_app::kServiceStream, nullptr);
  return recorder_->startFast(thread_.get(), nullptr);
}

void OrvoStreamModuleEntry::setRecordDirectory(const std::string& directory) {
  directory_ = directory;
  recorder_->initOrvoStream(directory.c_str());
}

orvo_app::IOrvoRecordStream* OrvoStreamModuleEntry::streamInterface() { return recorder_->streamInterface(); }

}  // namespace orvo_stream
