/*
 * Turns the style codes of a junction's items and cards into a table of colours, values and image
 * texts, read from the map style the view shows. Refresh finds the current style, gathers the
 * codes and has ReadJunctionStyleTable look them up. The table is kept with the style's address,
 * its version and the junction's serial, and is read again when one of them differs.
 */
#include "junction/cross_style_source.h"

#include <memory>
#include <set>
#include <string>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_table.h"

CrossStyleCodes JunctionStyleCodes(const std::vector<const CrossMeshItemList*>& lists, const CrossStyleCodes& more) {
  CrossStyleCodes codes;
  std::set<std::pair<int32_t, int32_t>> seen;
  for (const CrossMeshItemList* list : lists) {
    if (list == nullptr) continue;
    for (const auto& item : *list) {
      if (!item) continue;
      const std::pair<int32_t, int32_t> code(item->classCode, item->subCode);
      // The set settles whether a pair is new and the vector keeps the order: (3, 1), (3, 2), (3,
      // 1) gives two codes.
      if (seen.insert(code).second) codes.push_back(code);
    }
  }
  for (const auto& code : more) {
    if (seen.insert(code).second) codes.push_back(code);
  }
  return codes;
}

CrossStyleCodes CardStyleCodes(const CrossCardDataList& cards) {
  CrossStyleCodes codes;
  for (const auto& card : cards) {
    if (!card) continue;
    for (const CrossCardStyleItem& item : card->styleItems) codes.emplace_back(item.codeA, item.codeB);
  }
  return codes;
}

vitrel::SmartPtr<CrossStyleTable> ReadJunctionStyleTable(maco::StyleManager* style, int32_t level,
                                                         const std::vector<std::pair<int32_t, int32_t>>& codes) {
  if (style == nullptr) return vitrel::SmartPtr<CrossStyleTable>();
  auto table = vitrel::MakeSmart<CrossStyleTable>();
  std::shared_ptr<maco::StyleTable> definitions = style->GetStyleTable();
  for (const auto& code : codes) {
    vitrel::SmartPtr<maco::StyleFileRecord> record =
        maco::FindStyleFileRecord(style, code.first, code.second, kCrossStyleKind);
    const maco::StyleLevelItem* item = maco::StyleLevelItemAt(record.Get(), level);
    if (item == nullptr) continue;
    CrossStyleEntry entry;
    entry.argb = item->fillColor;
    entry.value = item->textureId;
    std::shared_ptr<const maco::StyleTableEntry> definition = item->style;
    // The item's own definition wins; the shared table is asked when the item has none and its
    // styleRef is not 0.
    if (!definition && item->styleRef != 0 && definitions)
      definition = definitions->FindEntry(maco::StyleTableCategory::kStyle, item->styleRef);
    if (definition) entry.image = definition->value;
    table->Put(code.first, code.second, entry);
  }
  return table;
}

maco::StyleManager* CurrentViewStyle(const vitrel::Framework* framework) {
  // The cast gives null for a null pointer and for services of another type alike, so both end as
  // no style.
  auto* user = dynamic_cast<::CoreUserParameter*>(maco::GetCullServices(framework));
  maco::StyleProvider* provider = user != nullptr ? user->GetZoomColorStore().GetStyleProvider() : nullptr;
  return provider != nullptr ? provider->GetCurrentStyle() : nullptr;
}

CrossStyleTable* CrossViewStyleSource::Refresh(const vitrel::Framework* framework, int32_t level, uint64_t serial,
                                               std::initializer_list<const CrossMeshItemList*> lists,
                                               const CrossCardDataList& cards) {
  maco::StyleManager* style = CurrentViewStyle(framework);
  if (style == nullptr) {
    Reset();
    return nullptr;
  }
  // The address alone would miss a style changed in place, hence the version. Codes are gathered
  // inside the branch, so an unchanged junction costs a few comparisons.
  if (!table_ || style != style_ || style->GetVersion() != version_ || serial != serial_) {
    table_ = ReadJunctionStyleTable(
        style, level, JunctionStyleCodes(std::vector<const CrossMeshItemList*>(lists), CardStyleCodes(cards)));
    style_ = style;
    version_ = style->GetVersion();
    serial_ = serial;
  }
  // The caller gets a plain pointer; the reference stays here until the next re-read or Reset
  // drops it.
  return table_.Get();
}

void CrossViewStyleSource::Reset() {
  style_ = nullptr;
  version_ = 0;
  serial_ = 0;
  table_.Reset();
}
