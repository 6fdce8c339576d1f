#include "qtk/elementary_any.h"

#include <map>

#include "qtk/lock.h"

namespace {

// Process-wide registry of custom types, guarded by a spin lock.
volatile int32_t g_elementary_registry_lock = 0;

std::map<uint64_t, ElementaryCustomType>& ElementaryRegistry() {
  static std::map<uint64_t, ElementaryCustomType>* registry = new std::map<uint64_t, ElementaryCustomType>();
  return *registry;
}

void ElementaryDestroy(ElementaryAny* value) {
  switch (value->TypeCode()) {
    case ElementaryAny::kTypeCustom: {
      ElementaryCustomType type = {nullptr};
      bool found = false;
      if (value->custom_type_id != 0) {
        qtk::SpinLockGuard guard(&g_elementary_registry_lock);
        auto& registry = ElementaryRegistry();
        auto it = registry.find(value->custom_type_id);
        if (it != registry.end()) {
          type = it->second;
          found = true;
        }
      }
      // The callback runs outside the spin lock: it may take time or touch
      // the registry itself.
      if (found && type.release != nullptr) type.release(value);
      break;
    }
    case ElementaryAny::kTypeObject:
      if (value->IsShared()) {
        delete static_cast<ElementaryObjectHolder*>(value->payload.ptr);
        value->tag &= ~ElementaryAny::kSharedBit;
      } else if (value->payload.ptr != nullptr) {
        static_cast<ElementaryObject*>(value->payload.ptr)->ReleaseValue(value);
      }
      break;
    case ElementaryAny::kTypeText:
      if (value->IsShared()) {
        delete static_cast<ElementaryTextHolder*>(value->payload.ptr);
        value->tag &= ~ElementaryAny::kSharedBit;
      } else {
        delete static_cast<std::string*>(value->payload.ptr);
      }
      break;
    default:
      break;
  }
  value->payload.u64 = 0;
  value->tag = ElementaryAny::kEmptyTag;
  value->custom_type_id = 0;
}

// Drops one reference of the shared holder behind `value`; true when it was
// the last one.
bool ElementaryDropShared(ElementaryAny* value) {
  void* holder = value->payload.ptr;
  if (holder == nullptr) return true;
  switch (value->TypeCode()) {
    case ElementaryAny::kTypeText:
      return static_cast<ElementaryTextHolder*>(holder)->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1;
    case ElementaryAny::kTypeObject:
      return static_cast<ElementaryObjectHolder*>(holder)->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1;
    default:
      // A shared custom value: its holder, too, starts with the count.
      return static_cast<std::atomic<int32_t>*>(holder)->fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
}

}  // namespace

void ElementaryAny::Release(ElementaryAny* value) {
  if (value == nullptr || value->IsEmpty()) return;
  const uint32_t code = value->TypeCode();
  const bool has_holder = code == kTypeText || code == kTypeObject || code == kTypeCustom;
  if (value->IsShared() && has_holder) {
    if (ElementaryDropShared(value)) {
      ElementaryDestroy(value);
    } else {
      // Other copies still hold the content: this copy lets go of it.
      value->payload.u64 = 0;
      value->tag = kEmptyTag;
      value->custom_type_id = 0;
    }
    return;
  }
  if (code > kLastScalarType) ElementaryDestroy(value);
}

bool ElementaryAny::RegisterCustomType(uint64_t id, const ElementaryCustomType& type) {
  if (id == 0) return false;
  qtk::SpinLockGuard guard(&g_elementary_registry_lock);
  ElementaryRegistry()[id] = type;
  return true;
}

void ElementaryAny::UnregisterCustomType(uint64_t id) {
  qtk::SpinLockGuard guard(&g_elementary_registry_lock);
  ElementaryRegistry().erase(id);
}
