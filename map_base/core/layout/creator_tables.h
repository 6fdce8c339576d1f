// Creator tables: type-coded factories that a view installs at start-up and
// that create objects by type code on request. The kind-8 table's create
// operation is also published through a delegate holder in the framework's
// object registry; the kind-15 table is reached directly.
//
// Threads: a table is filled once by Install during the view's start-up and
// only read afterwards; Create takes no lock. The holder's delegate is set
// at start-up before any call through it.
#pragma once

#include <stdint.h>

#include <functional>
#include <unordered_map>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace maco {

class CreatorDelegateHolder;
class CreatorTable;

// Service table keys of the two tables.
inline constexpr vitrel::ServiceKey<CreatorTable> kCreatorTableKind8Service{vitrel::ServiceSlot::kCreatorTableKind8};
inline constexpr vitrel::ServiceKey<CreatorTable> kCreatorTableKind15Service{vitrel::ServiceSlot::kCreatorTableKind15};

// A factory: a new object for the variant, or null when it declines.
using CreatorFactory = std::function<vitrel::SmartPtr<vitrel::RefCounted>(int32_t variant)>;
using CreatorMap = std::unordered_map<int32_t, CreatorFactory>;

// The key of the delegate holder in every framework's service table.
inline constexpr vitrel::ServiceKey<CreatorDelegateHolder> kCreatorDelegateHolderService{
    vitrel::ServiceSlot::kCreatorDelegateHolder};

class CreatorTable : public vitrel::RegistryObject {
 public:
  explicit CreatorTable(vitrel::Framework* framework);
  ~CreatorTable() override;
  CreatorTable(const CreatorTable&) = delete;
  CreatorTable& operator=(const CreatorTable&) = delete;

  // Moves `table` in (the two are swapped).
  virtual void Install(CreatorMap& table);
  // The factory's answer for `type`, or null for a type without factory.
  vitrel::SmartPtr<vitrel::RefCounted> Create(int32_t type, int32_t variant) const;
  CreatorTable* Self() { return this; }
  bool Has(int32_t type) const { return table_.count(type) != 0; }
  size_t Count() const { return table_.size(); }
  vitrel::Framework* GetFramework() const { return framework_; }

 private:
  vitrel::Framework* framework_;
  CreatorMap table_;
};

// Publishes the kind-8 table's Create. The holder keeps a counted reference
// to its table, so a call through it never reaches a table that is gone.
class CreatorDelegateHolder : public vitrel::RegistryObject {
 public:
  CreatorDelegateHolder() = default;
  ~CreatorDelegateHolder() override;

  void SetTarget(CreatorTable* table) { target_ = table; }
  CreatorTable* GetTarget() const { return target_.Get(); }
  // The target's Create, or null without a target.
  vitrel::SmartPtr<vitrel::RefCounted> Call(int32_t type, int32_t variant) const;
  CreatorDelegateHolder* Self() { return this; }

  // The holder of `framework`'s object registry, or null.
  static vitrel::SmartPtr<CreatorDelegateHolder> Find(vitrel::Framework* framework);

 private:
  vitrel::SmartPtr<CreatorTable> target_;
};

class CreatorTableKind8 : public CreatorTable {
 public:
  explicit CreatorTableKind8(vitrel::Framework* framework) : CreatorTable(framework) {}
  // Registers a new delegate holder under kCreatorDelegateHolderService;
  // false when the framework has no registry or the id is taken.
  bool Setup();
  // Moves `table` in and points the framework's delegate holder at this
  // table.
  void Install(CreatorMap& table) override;
};

class CreatorTableKind15 : public CreatorTable {
 public:
  explicit CreatorTableKind15(vitrel::Framework* framework) : CreatorTable(framework) {}
};

// The start-up order of a table: registered under `key` first; only when the
// service table takes it is it set up (kind 8) and filled. False when the
// key is taken (the table is then left empty).
bool RegisterCreatorTable(vitrel::Framework* framework, vitrel::ServiceKey<CreatorTable> key, CreatorTable* table,
                          CreatorMap& factories);

}  // namespace maco
