// POI card markup from outside style data: the bytes are a control byte
// (side code choice, two-sided flags, colour mode) and then sections split
// by lines "---": the main template, a sub-card template, the style's item
// lines ("view|attribute=value|..."), the sub-card key and name, the
// marker's replacement markup and placeholder lines ("key=value"). The card
// is composed, inflated into a map card component and built again from the
// card cache. Whatever the texts, a card has at most two layouts named by a
// side suffix, the cached build hands back the same result (and the first
// card's cards, until a content change of the later card, which the first
// card never sees), a sub-card key
// or name holding markup characters never reaches an id, and nothing is
// read outside a buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_modules/components/card_poi/poi_card_markup.h"
#include "map_modules/components/map_card_component.h"
#include "style/card/card_style_table.h"

namespace {

constexpr size_t kPoiMarkupFuzzMaxBytes = 1 << 14;
constexpr int32_t kSideCodes[] = {0, 2, 8, 32, 128, 5, 32, 2};

void CheckPoiCardMarkupAt(bool ok, int line) {
  if (ok) return;
  fprintf(stderr, "poi_card_markup: check at line %d failed\n", line);
  abort();
}
#define CheckPoiCardMarkup(ok) CheckPoiCardMarkupAt((ok), __LINE__)

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::shared_ptr<veld::PoiCardStyle> ReadStyle(const std::string& name, const std::string& lines) {
  auto style = std::make_shared<veld::PoiCardStyle>();
  style->name = name;
  for (const std::string& line : Split(lines, "\n")) {
    const std::vector<std::string> parts = Split(line, "|");
    auto item = std::make_shared<veld::PoiCardStyleItem>();
    item->name = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
      const size_t eq = parts[i].find('=');
      if (eq == std::string::npos) continue;
      item->attributes[parts[i].substr(0, eq)] = parts[i].substr(eq + 1);
    }
    style->items.push_back(item);
  }
  return style;
}

bool KnownSuffix(const std::string& id) {
  return id == "_bottom" || id == "_top" || id == "_left" || id == "_right" || id == "_center";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kPoiMarkupFuzzMaxBytes) return 0;
  const uint8_t control = data[0];
  std::vector<std::string> sections = Split(fuzz::AsText(data + 1, size - 1), "\n---\n");
  sections.resize(6);

  CZvCardStyleTable table;
  table.addEntry("main", sections[0]);
  table.addEntry("sub", sections[1]);
  auto style = ReadStyle("main", sections[2]);
  style->twoSided = (control & 0x08) != 0;
  style->defaultSide = (control >> 6) & 0x03;

  veld::PoiCardBuildContext context;
  context.style = style;
  context.styleTable = &table;
  const std::vector<std::string> names = Split(sections[3], "\n");
  const std::string key = names[0];
  const std::string subName = names.size() > 1 ? names[1] : std::string();
  context.subCards[key] = ReadStyle("sub", sections[2]);
  context.subCardNames[key] = subName;
  context.widgetColours[key] = 0x00FF8800u;
  context.divReplacement = {"marker", sections[4]};
  for (const std::string& line : Split(sections[5], "\n")) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    context.placeholderKeys.push_back(line.substr(0, eq));
    context.placeholderValues.push_back(Split(line.substr(eq + 1), "|"));
  }
  context.sideCode = kSideCodes[control & 0x07];
  context.twoSidedAllowed = (control & 0x10) != 0;
  context.colourMode = (control & 0x20) != 0 ? veld::kPoiColourModeNone : 0;
  context.fillColour = 0x00123456u;
  context.cardMode = veld::kPoiCardModeHideUnresolved;
  context.cardId = 9;

  veld::CardCache cache;
  context.cache = &cache;
  auto card = vitrel::MakeSmart<veld::CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  context.card = card.Get();
  const veld::PoiCardResultRef built = veld::PoiCardMarkup::buildPoiCard(context, true);
  CheckPoiCardMarkup(built != nullptr);
  CheckPoiCardMarkup(built->layouts.size() <= 2);
  CheckPoiCardMarkup(built->presetIndex < static_cast<int32_t>(built->layouts.size()));
  const bool safePrefix = veld::IsSafePoiIdPart(key) && veld::IsSafePoiIdPart(subName);
  const std::string prefix = key + "." + subName + ".";
  // The same card composed without its sub-card: an id of the prefix's
  // form that its texts hold too the markup spelled out itself (around a
  // replaced div, say), not the composer from the key.
  veld::PoiCardBuildContext withoutSubCard = context;
  withoutSubCard.subCards.clear();
  withoutSubCard.subCardNames.clear();
  const std::shared_ptr<veld::PoiCardResult> plain = veld::PoiCardMarkup::compose(withoutSubCard);
  const auto spelled = [&plain, &prefix](size_t index) {
    return plain != nullptr && index < plain->layouts.size() &&
           plain->layouts[index].text.find("id=\"" + prefix) != std::string::npos;
  };
  for (size_t i = 0; i < built->layouts.size(); ++i) {
    const veld::PoiCardLayout& layout = built->layouts[i];
    CheckPoiCardMarkup(KnownSuffix(layout.id));
    if (!safePrefix && !key.empty() && !spelled(i)) {
      CheckPoiCardMarkup(layout.text.find("id=\"" + prefix) == std::string::npos);
    }
  }
  CheckPoiCardMarkup(card->layouts().wrappers().size() == built->layouts.size());

  auto again = vitrel::MakeSmart<veld::CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  context.card = again.Get();
  CheckPoiCardMarkup(veld::PoiCardMarkup::buildPoiCard(context, true) == built);
  CheckPoiCardMarkup(again->layouts().wrappers().size() == built->layouts.size());
  // The later card shares the first one's cards until its content changes;
  // the change is its own.
  if (!built->layouts.empty() && built->layout) {
    CheckPoiCardMarkup(again->layouts().firstWrapper() == card->layouts().firstWrapper());
    std::string before;
    const bool hadName = card->layouts().firstWrapper()->getText("name", before);
    again->updateContent("name", "text", "changed");
    CheckPoiCardMarkup(again->layouts().wrappers().size() == built->layouts.size());
    std::string after;
    CheckPoiCardMarkup(card->layouts().firstWrapper()->getText("name", after) == hadName && after == before);
  }
  return 0;
}
