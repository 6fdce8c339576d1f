/*
 * Answers questions about overlay kinds by scanning two small constant arrays in order, so the
 * first matching row wins and an unknown name falls back to kTypeBase.
 */
#include "OrvoCommon/core/gl_overlay_type_table.h"

#include <algorithm>
#include <iterator>

namespace orvo_common {

const GLOverlayTypeRow* FindTypeRowOfJavaClass(const std::string& javaClass) {
  for (const GLOverlayTypeRow& row : kOverlayTypeTable) {
    // Rows made natively have a null name, which std::string must not be compared with.
    if (row.javaClass != nullptr && javaClass == row.javaClass) return &row;
  }
  return nullptr;
}

int32_t TypeCodeOfJavaClass(const std::string& javaClass) {
  const GLOverlayTypeRow* row = FindTypeRowOfJavaClass(javaClass);
  return row != nullptr ? row->typeCode : kTypeBase;
}

bool FactoryMakesOverlay(int32_t typeCode) {
  // A code may have several rows; one with an overlay kind is enough.
  return std::any_of(
      std::begin(kOverlayTypeTable), std::end(kOverlayTypeTable),
      [typeCode](const GLOverlayTypeRow& row) { return row.typeCode == typeCode && row.overlayKind != nullptr; });
}

bool IsDispatcherOwnType(int32_t typeCode) {
  return std::find(std::begin(kDispatcherOwnTypes), std::end(kDispatcherOwnTypes), typeCode) !=
         std::end(kDispatcherOwnTypes);
}

}  // namespace orvo_common
