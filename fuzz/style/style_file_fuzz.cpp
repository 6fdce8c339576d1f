// Style file bytes as the style service hands them over: parsed with every
// kind built, and with every kind kept raw and built later by a style
// manager; the card styles of the raw card kind are read as a view reads
// them when it installs the style (with their child sheets, each read once).
#include <stddef.h>
#include <stdint.h>

#include <limits>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "render/base/ref_counted.h"
#include "style/card/card_style_table.h"
#include "style/framework/card_style_loader.h"
#include "style/framework/map_style_pb_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const int32_t length = static_cast<int32_t>(size);
  {
    CMapStylePBParser parser(nullptr, maco::kStyleKindAllBits, nullptr);
    parser.SetStamp(3);
    if (parser.Parse(25, data, length)) {
      if ((parser.GetKindsPresent() & ~maco::kStyleKindAllBits) != 0) __builtin_trap();
      if (parser.GetSpecialRecords().size() > parser.GetRecords().size()) __builtin_trap();
      for (const auto& record : parser.GetRecords()) {
        if (record == nullptr || record->GetType() < 0 || record->GetType() >= maco::kStyleKindCount) __builtin_trap();
      }
    } else if (!parser.GetRecords().empty()) {
      __builtin_trap();
    }
  }
  CMapStylePBParser raw(nullptr, 0, nullptr);
  if (!raw.Parse(25, data, length)) return 0;
  if (!raw.GetRecords().empty()) __builtin_trap();
  if (raw.GetStyleTable()->GetKindMask() != raw.GetKindsPresent()) __builtin_trap();
  std::shared_ptr<const CZvCardStyleTable> cards = veld::LoadCardStyles(raw.GetStyleTable().get());
  if (cards) {
    for (uint16_t id = 1; id < 8; ++id) {
      std::shared_ptr<CZvCardStyleTable> child = cards->childTable(id, true);
      if (cards->childTable(id, true) != child) __builtin_trap();
    }
    if (cards->childLoadCount() > 7) __builtin_trap();
  }
  vitrel::SmartPtr<maco::StyleManager> manager = vitrel::MakeSmart<maco::StyleManager>(nullptr);
  manager->TakeStyleTable(raw.GetStyleTable());
  manager->RebuildKind(maco::kStyleKindEvery);
  return 0;
}
