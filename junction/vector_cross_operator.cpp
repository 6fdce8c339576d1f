/*
 * Finds a view's junction operator in two steps, the host by its id in the component table and
 * then the operator by its key inside the host.
 */
#include "junction/vector_cross_operator.h"

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/system/technique.h"

int32_t GetVectorCrossHostId() {
  // Drawn once per process, so hosts of different views share this id and are told apart by their
  // tables.
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> FindVectorCrossOperator(vitrel::ComponentTable* table) {
  if (table == nullptr) return vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase>();
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(GetVectorCrossHostId());
  return vitrel::QueryComponentAs<CZvVectorCrossSceneOperatorBase>(host.Get(), kVectorCrossOperatorKey);
}

vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> FindVectorCrossOperator(const vitrel::Framework* framework) {
  // A missing or different parameter object gives a null table, which the other overload answers
  // with null.
  auto* core = dynamic_cast<::CoreUserParameter*>(maco::GetCullServices(framework));
  return FindVectorCrossOperator(core != nullptr ? core->GetPointLights().GetComponentTable() : nullptr);
}
