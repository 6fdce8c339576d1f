/*
 * Keeps a process-wide table from a view framework to its junction-view service and operator, and
 * counts the operator's notices. The setters and finders share the table under one mutex, while
 * each operator guards its own counters with a separate one. An entry lives as long as either of
 * its two halves is set.
 */
#include "junction/vector_cross_interface.h"

#include <map>

namespace {

struct Entry {
  vitrel::SmartPtr<IVectorCrossInterface> service;
  vitrel::SmartPtr<veld::CrossViewOperator> op;
};

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}

// The map is allocated on first use and not deleted, so references still in it are not released at
// process exit. Callers hold TableMutex().
std::map<vitrel::Framework*, Entry>& Table() {
  static std::map<vitrel::Framework*, Entry>* table = new std::map<vitrel::Framework*, Entry>();
  return *table;
}

// Call with TableMutex() held; the iterator must not be used afterwards, as the entry may be gone.
void DropIfEmpty(std::map<vitrel::Framework*, Entry>::iterator it) {
  if (!it->second.service && !it->second.op) Table().erase(it);
}

}  // namespace

VectorCrossOverlayData::VectorCrossOverlayData() : labelMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

CrossViewParams::CrossViewParams()
    : viewMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, projectionMatrix{1, 0, 0, 0, 0, 1, 0, 0,
                                                                                   0, 0, 1, 0, 0, 0, 0, 1} {}

namespace veld {

void CrossViewOperator::notify(int32_t code, const void* data) {
  if (code < 0 || code >= kCodeCount) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_[code];
  // Any non-null `data` is read as an int32, whatever the code; null stores 0.
  values_[code] = data != nullptr ? *static_cast<const int32_t*>(data) : 0;
}

int32_t CrossViewOperator::count(int32_t code) const {
  if (code < 0 || code >= kCodeCount) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_[code];
}

int32_t CrossViewOperator::lastValue(int32_t code) const {
  if (code < 0 || code >= kCodeCount) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return values_[code];
}

void SetVectorCrossService(vitrel::Framework* framework, IVectorCrossInterface* service) {
  if (framework == nullptr) return;
  std::lock_guard<std::mutex> lock(TableMutex());
  // emplace returns the present entry if there is one, so setting the service keeps the operator.
  // A null service for an unknown framework makes an entry that is dropped again below.
  auto it = Table().emplace(framework, Entry()).first;
  it->second.service = service;
  DropIfEmpty(it);
}

vitrel::SmartPtr<IVectorCrossInterface> FindVectorCrossService(vitrel::Framework* framework) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(framework);
  // The reference is copied under the lock, so the caller's service survives a later replacement.
  return it != Table().end() ? it->second.service : vitrel::SmartPtr<IVectorCrossInterface>();
}

void SetCrossViewOperator(vitrel::Framework* framework, CrossViewOperator* op) {
  if (framework == nullptr) return;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().emplace(framework, Entry()).first;
  it->second.op = op;
  DropIfEmpty(it);
}

vitrel::SmartPtr<CrossViewOperator> FindCrossViewOperator(vitrel::Framework* framework) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(framework);
  return it != Table().end() ? it->second.op : vitrel::SmartPtr<CrossViewOperator>();
}

}  // namespace veld
