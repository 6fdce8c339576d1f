/*
 * Looks up a factory by type code and calls it with the variant, either on the table itself or
 * through a holder that forwards to the kind-8 table. Registration puts the table into the service
 * table, sets up the holder and only then installs the factories, because the kind-8 Install looks
 * for that holder.
 */
#include "map_base/core/layout/creator_tables.h"

namespace maco {

// --- CreatorTable -----------------------------------------------------------------------

CreatorTable::CreatorTable(vitrel::Framework* framework) : framework_(framework) { table_.max_load_factor(1.0f); }

CreatorTable::~CreatorTable() = default;

// The caller's map receives the table's former contents, which is an empty map on the first call.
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
  return vitrel::ServiceTable(framework).Find(kCreatorDelegateHolderService);
}

// --- kind 8 ---------------------------------------------------------------------------

bool CreatorTableKind8::Setup() {
  vitrel::ServiceTable services(GetFramework());
  if (!services.IsOpen()) return false;
  vitrel::SmartPtr<CreatorDelegateHolder> holder = vitrel::MakeSmart<CreatorDelegateHolder>();
  return services.Add(kCreatorDelegateHolderService, holder.Get());
}

void CreatorTableKind8::Install(CreatorMap& table) {
  CreatorTable::Install(table);
  // Without a holder the table is still filled and can be called directly, but is not published.
  vitrel::SmartPtr<CreatorDelegateHolder> holder = CreatorDelegateHolder::Find(GetFramework());
  if (holder) holder->SetTarget(this);
}

bool RegisterCreatorTable(vitrel::Framework* framework, vitrel::ServiceKey<CreatorTable> key, CreatorTable* table,
                          CreatorMap& factories) {
  if (table == nullptr || !vitrel::ServiceTable(framework).Add(key, table)) return false;
  // The result is not needed: if a holder is already registered, Setup adds none and Install
  // points the existing one at this table.
  if (auto* kind8 = dynamic_cast<CreatorTableKind8*>(table)) kind8->Setup();
  table->Install(factories);
  return true;
}

}  // namespace maco
