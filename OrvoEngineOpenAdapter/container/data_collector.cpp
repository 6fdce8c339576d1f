#include "OrvoEngineOpenAdapter/container/data_collector.h"

#include <utility>

namespace orvo_app {
namespace db_container {

DataCollector::DataCollector(std::shared_ptr<AccessRecorder> recorder, ITaskTarget* executor)
    : recorder_(std::move(recorder)), executor_(executor) {}

void DataCollector::answer(size_t fileSize, const CollectorCallback& done) {
  ScanResult::Size size;
  size.bytes = static_cast<int64_t>(fileSize);
  done(size);
}

void DataCollector::clean(RecordableDatabase*, const CacheItem&, size_t fileSize, const CollectorCallback& done) {
  answer(fileSize, done);
}

void DataCollector::gc(RecordableDatabase*, const CacheItem&, size_t fileSize, const CollectorCallback& done) {
  answer(fileSize, done);
}

void DataCollector::calculateClean(const CacheItem&, size_t fileSize, const CollectorCallback& done) {
  answer(fileSize, done);
}

void DataCollector::calculateGC(const CacheItem&, size_t fileSize, const CollectorCallback& done) {
  answer(fileSize, done);
}

}  // namespace db_container
}  // namespace orvo_app
