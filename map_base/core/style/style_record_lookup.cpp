// The look-ups of style file records in a style manager's context
// (style_record_builders.h declares them): they sit over the manager, which
// builds its records with the builders, so that the builders stay below it.
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/style/style_ids.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_material_table.h"
#include "map_base/core/style/style_record_builders.h"

namespace maco {

// A null record fails the cast just as another record type does; both, like a null context, leave
// the record unmarked. In each level item a reference of 0 means none and keeps the field as it
// is, while a non-zero one overwrites the field with what FindEntry returns, null included.
void ResolveStyleRecord(StyleRecord* record, StyleManager* context) {
  StyleFileRecord* built = dynamic_cast<StyleFileRecord*>(record);
  if (built == nullptr || context == nullptr) return;
  std::shared_ptr<StyleTable> table = context->GetStyleTable();
  CZvStyleMaterialTable* materials = context->GetMaterialTable();
  const int32_t count = built->GetRecordCount();
  for (int32_t i = 0; i < count; ++i) {
    StyleLevelItem* item = dynamic_cast<StyleLevelItem*>(built->GetRecordList(i));
    if (item == nullptr) continue;
    if (table != nullptr) {
      if (item->propertyRef != 0) item->property = table->FindEntry(StyleTableCategory::kProperty, item->propertyRef);
      if (item->styleRef != 0) item->style = table->FindEntry(StyleTableCategory::kStyle, item->styleRef);
      if (item->fontRef != 0) item->font = table->FindEntry(StyleTableCategory::kFont, item->fontRef);
      if (item->materialRef != 0) {
        item->material = table->FindEntry(StyleTableCategory::kMaterial, item->materialRef);
      }
    }
    // Comes after the style table so that the table's entry wins, and outside the null check above
    // so that the material table still serves a context without a style table.
    if (item->materialRef != 0 && item->material == nullptr && materials != nullptr) {
      item->material = materials->FindMaterial(item->materialRef);
    }
  }
  // Set even when some look-ups gave null: the mark says that the pass was made, not that every
  // reference was found.
  built->SetResolved(true);
}

// Prefers the registered record and decodes the raw contents of the kind only when the id is not
// registered. A decoded record is not filed here, so the next miss decodes again.
vitrel::SmartPtr<StyleFileRecord> FindStyleFileRecord(StyleManager* style, int32_t styleId, int32_t subId,
                                                      int32_t kind) {
  if (style == nullptr) return nullptr;
  const uint64_t id = MakeStyleRecordId(styleId, subId);
  StyleRecordRegistry* registry = style->GetRecordSet();
  vitrel::SmartPtr<StyleRecord> found;
  if (registry != nullptr) found = registry->GetRefById(id, kStyleRecordSetMain);
  if (!found && kind >= 0 && kind < kStyleKindCount && (style->GetStyleKindMask() & StyleKindBit(kind)) != 0) {
    std::shared_ptr<StyleTable> styles = style->GetStyleTable();
    std::shared_ptr<const std::string> raw = styles != nullptr ? styles->GetRawContents(kind) : nullptr;
    std::vector<vitrel::SmartPtr<StyleRecord>> built;
    if (raw != nullptr && !raw->empty()) {
      DecodeContainerRecords(reinterpret_cast<const uint8_t*>(raw->data()), raw->size(), kind, nullptr, &built);
    }
    for (vitrel::SmartPtr<StyleRecord>& record : built) {
      // There is no early exit, so of several decoded records with this id the last one is taken.
      if (record->GetId() == id) found = record;
    }
  }
  auto* table = dynamic_cast<StyleFileRecord*>(found.Get());
  // A registered record of another kind ends here as null, having also kept the decoding above
  // from running.
  if (table == nullptr || table->GetKind() != kind) return nullptr;
  return vitrel::SmartPtr<StyleFileRecord>(table);
}

}  // namespace maco
