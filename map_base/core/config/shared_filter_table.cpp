#include "map_base/core/config/shared_filter_table.h"

#include <vector>

#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace maco {

namespace {

// Lives in the view's object registry; its end (the framework's teardown)
// takes the view's entries out of the table.
class SharedFilterViewLink : public vitrel::RegistryObject {
 public:
  explicit SharedFilterViewLink(const vitrel::Framework* view) : view_(view) {}
  ~SharedFilterViewLink() override { SharedFilterTable::Get()->RemoveView(view_); }

 private:
  const vitrel::Framework* view_;
};

// The link's slot in the view's service table. An id drawn from the
// engine's id counter would be a small number too, and could meet the slot
// of another service of the same registry.
constexpr int32_t ViewLinkId() { return static_cast<int32_t>(vitrel::ServiceSlot::kSharedFilterViewLink); }

}  // namespace

SharedFilterTable* SharedFilterTable::Get() {
  // Never destroyed: a framework torn down while the process exits may
  // still reach it.
  static SharedFilterTable* table = new SharedFilterTable();
  return table;
}

bool SharedFilterTable::Record(vitrel::Framework* view, const char* id, vitrel::Visitor* filter) {
  if (view == nullptr || id == nullptr || filter == nullptr) return false;
  vitrel::ObjectRegistry* registry = view->GetObjectRegistry();
  if (registry == nullptr) return false;
  vitrel::SmartPtr<SharedFilterViewLink> link = registry->FindOrAdd<SharedFilterViewLink>(
      ViewLinkId(), [view] { return vitrel::MakeSmart<SharedFilterViewLink>(view); });
  if (!link) return false;
  std::lock_guard<std::mutex> guard(lock_);
  Entry entry;
  entry.order = next_order_;
  entry.filter = filter;
  if (!entries_.emplace(Key(view, filter->GetId(), id), std::move(entry)).second) return false;
  ++next_order_;
  return true;
}

vitrel::SmartPtr<vitrel::Visitor> SharedFilterTable::Find(const vitrel::Framework* view, const char* id) const {
  if (view == nullptr || id == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = entries_.lower_bound(Key(view, INT32_MIN, std::string())); it != entries_.end(); ++it) {
    if (std::get<0>(it->first) != view) break;
    if (std::get<2>(it->first) == id) return it->second.filter;
  }
  return nullptr;
}

vitrel::SmartPtr<vitrel::Visitor> SharedFilterTable::Find(const vitrel::Framework* view, int32_t kind,
                                                          const char* id) const {
  if (view == nullptr || id == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(Key(view, kind, id));
  return it != entries_.end() ? it->second.filter : nullptr;
}

vitrel::SmartPtr<vitrel::Visitor> SharedFilterTable::FindFirstOfKind(const vitrel::Framework* view,
                                                                     int32_t kind) const {
  if (view == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  const Entry* first = nullptr;
  for (auto it = entries_.lower_bound(Key(view, kind, std::string())); it != entries_.end(); ++it) {
    if (std::get<0>(it->first) != view || std::get<1>(it->first) != kind) break;
    if (first == nullptr || it->second.order < first->order) first = &it->second;
  }
  return first != nullptr ? first->filter : nullptr;
}

size_t SharedFilterTable::Count(const vitrel::Framework* view) const {
  std::lock_guard<std::mutex> guard(lock_);
  size_t count = 0;
  for (auto it = entries_.lower_bound(Key(view, INT32_MIN, std::string())); it != entries_.end(); ++it) {
    if (std::get<0>(it->first) != view) break;
    ++count;
  }
  return count;
}

void SharedFilterTable::RemoveView(const vitrel::Framework* view) {
  // The filters go outside the lock: a filter's end may reach other tables.
  std::vector<vitrel::SmartPtr<vitrel::Visitor>> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = entries_.lower_bound(Key(view, INT32_MIN, std::string()));
    while (it != entries_.end() && std::get<0>(it->first) == view) {
      gone.push_back(std::move(it->second.filter));
      it = entries_.erase(it);
    }
  }
}

}  // namespace maco
