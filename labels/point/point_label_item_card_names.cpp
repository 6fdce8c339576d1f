// The card names of PointLabelItem (PointCardNames, point_card_names.h): the
// part is declared below the item, which holds it by value; its body reads
// the item it belongs to.
#include <memory>
#include <utility>

#include "labels/point/point_card_names.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_label_view_states.h"
#include "labels/point/view_label_component.h"
#include "qtk/strings.h"
#include "render/base/state_ids.h"

namespace veld {

// Builds the name layout straight into the current binder, then copies the resulting name into the
// label's own text. On false the label's text and POI key stay as they were.
bool PointCardNames::ComposeNameFromCard(vitrel::Framework* framework, const std::vector<CardTextLine>& lines,
                                         const std::vector<std::string>& languages, int32_t nameIndex,
                                         bool multiNameEnabled) {
  MapLabelCardData& data = item_.component()->entries().binder;
  if (!data.buildNameLayout(lines, languages, ViewMultiNamesOf(framework), &item_.cardInfo()->keys,
                            item_.multiNameMode != 0, nameIndex, multiNameEnabled,
                            PointLabelMachineBoolState(framework, vitrel::kBoolStatePoiLocLang),
                            ViewChineseBreaksOf(framework))) {
    return false;
  }
  if (data.name.empty()) return false;
  // UTF-8 never takes fewer bytes than UTF-16 takes units, so the byte count is room enough: a
  // three-byte character needs one unit. The extra unit leaves space for a terminator.
  std::u16string units(data.name.size() + 1, u'\0');
  const int n = qtk::Utf8ToUtf16(data.name.c_str(), &units[0], static_cast<int>(units.size()), u'\uFFFD');
  // A conversion that yields nothing or fails gives an empty text, not a huge size from a negative
  // count.
  units.resize(static_cast<size_t>(n > 0 ? n : 0));
  std::vector<uint16_t> text(units.begin(), units.end());
  text.push_back(0);
  // The text label's own text: the card's name is already the binder's.
  item_.TextLabelItem::SetText(text.data(), nullptr);
  item_.poi().ForgetKey();
  return true;
}

// Adds a further sub card to a list that already holds one; an empty list is refused. The name is
// built in data of its own, so the binder's main name is not overwritten, and is then bound under
// an indexed key.
bool PointCardNames::AddSubCard(vitrel::Framework* framework, const std::vector<CardTextLine>& lines,
                                const std::vector<std::string>& languages) {
  LabelCardInfo& info = *item_.cardInfo();
  std::vector<LabelSubCard>& list = info.subCards;
  if (list.empty()) return false;
  // Taken before the push, so it is the new record's position: with one record present, the new
  // one gets index 1.
  const size_t n = list.size();
  auto data = std::make_shared<MapLabelCardData>();
  (void)framework;
  // Multi-name mode off, the second line appended.
  if (!data->buildNameLayout(lines, languages, nullptr, &info.keys, false, 0, false, true, false)) return false;
  const std::string index = std::to_string(n);
  // Copied now because the move below leaves `data` null.
  const std::string name = data->name;
  LabelSubCard record;
  record.data = std::move(data);
  list.push_back(std::move(record));
  MapLabelComponent& component = *item_.component();
  component.entries().updateDivStyle[kSubCardPrefix + index] = kSubCardAttributeValue;
  CardStringMap binding;
  binding[kSubCardKeyHead + index + kSubCardKeyTail] = name;
  component.entries().binder.updateProperties(binding);
  return true;
}

// Afterwards AddSubCard refuses until a first record is put in the list again.
void PointCardNames::ClearSubCards() { item_.cardInfo()->subCards.clear(); }

// `out` may be null to test only for a name; otherwise it is overwritten even when the name is
// empty.
bool PointCardNames::GetCardName(std::string* out) const {
  const std::string& name = item_.component()->entries().binder.name;
  if (out != nullptr) *out = name;
  return !name.empty();
}

bool IsUsableCardKey(const std::string& key) {
  // The limit counts bytes, not characters, and an embedded NUL is refused.
  return !key.empty() && key.size() <= kMaxCardKeyBytes && key.find('\0') == std::string::npos;
}

bool BindCardKey(PointLabelItem* item, const std::string& key) {
  // A refused key leaves both the binding and the dirty state untouched.
  if (item == nullptr || !IsUsableCardKey(key)) return false;
  CardStringMap binding;
  binding[kCardKeyTemplateKey] = key;
  item->component()->entries().binder.updateProperties(binding);
  item->SetDirty(kCardChanged);
  return true;
}

}  // namespace veld
