#include "map_base/core/layout/creator_tables.h"

#include "render/system/technique.h"

namespace maco {

int32_t GetCreatorDelegateHolderId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

// --- CreatorTable -----------------------------------------------------------------------

CreatorTable::CreatorTable(vitrel::Framework* framework) : framework_(framework) { table_.max_load_factor(1.0f); }

CreatorTable::~CreatorTable() = default;

void CreatorTable::Install(CreatorMap& table) { table_.swap(table); }

vitrel::SmartPtr<vitrel::RefCounted> CreatorTable::Create(int32_t type, int32_t variant) const {
  auto it = table_.find(type);
  if (it == table_.end() || !it->second) return nullptr;
  return it->second(variant);
}

// --- CreatorDelegateHolder ------------------------------------------------------------

CreatorDelegateHolder::~CreatorDelegateHolder() = default;

vitrel::SmartPtr<vitrel::RefCounted> CreatorDelegateHolder::Call(int32_t type, int32_t variant) const {
  return target_ ? target_->Create(type, variant) : nullptr;
}

vitrel::SmartPtr<CreatorDelegateHolder> CreatorDelegateHolder::Find(vitrel::Framework* framework) {
  vitrel::ObjectRegistry* registry = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (registry == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::RegistryObject> found = registry->Find(GetCreatorDelegateHolderId());
  return vitrel::SmartPtr<CreatorDelegateHolder>(dynamic_cast<CreatorDelegateHolder*>(found.Get()));
}

// --- kind 8 ---------------------------------------------------------------------------

bool CreatorTableKind8::Setup() {
  vitrel::ObjectRegistry* registry = GetFramework() != nullptr ? GetFramework()->GetObjectRegistry() : nullptr;
  if (registry == nullptr) return false;
  vitrel::SmartPtr<CreatorDelegateHolder> holder = vitrel::MakeSmart<CreatorDelegateHolder>();
  return registry->Add(GetCreatorDelegateHolderId(), holder.Get());
}

void CreatorTableKind8::Install(CreatorMap& table) {
  CreatorTable::Install(table);
  vitrel::SmartPtr<CreatorDelegateHolder> holder = CreatorDelegateHolder::Find(GetFramework());
  if (holder) holder->SetTarget(this);
}

bool RegisterCreatorTable(vitrel::Framework* framework, int32_t id, CreatorTable* table, CreatorMap& factories) {
  vitrel::ObjectRegistry* registry = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (registry == nullptr || table == nullptr || !registry->Add(id, table)) return false;
  if (auto* kind8 = dynamic_cast<CreatorTableKind8*>(table)) kind8->Setup();
  table->Install(factories);
  return true;
}

}  // namespace maco
