/*
 * Turns a card item record into a point label: the item's names resolve to a style key, the key
 * selects a style record, and the label the factory makes from that record is filled from the item
 * and its parsed properties. The item is an output too, since its key is replaced and given
 * properties overwrite some of its fields. Key lookup and record source are passed in as
 * functions, so the same steps work with a view's provider or the framework's own records. The
 * remaining methods take a base label and act only if it is a point label.
 */
#include "labels/point/standard_card_labels.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <utility>

#include "glyph/text/string_hash_key.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/component/map_label_component.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/point_label_item.h"
#include "map_base/core/keys/base36.h"
#include "map_base/core/keys/style_category.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_modules/components/standard_card_states.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace veld {
namespace {

constexpr char kLogModule[] = "map";
constexpr vitrel::LogChannel kComponentChannel = {2, kLogModule, 1024};
constexpr char kLogTag[] = "component";
constexpr uint64_t kLowWordMask = 0xFFFFFFFFull;
constexpr int kHighWordShift = 32;

// Declared apart from its definition because GCC does not accept the attribute on a function
// definition; it lets the compiler check the arguments from the fourth on against the format.
void ComponentLog(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

void ComponentLog(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kComponentChannel, vitrel::kLogLevelInfo, kLogTag, function, line, format, args);
  va_end(args);
}

// A style key packs the code in its upper 32 bits and the sub id in its lower 32: code 10024 with
// sub id 21 is 0x0000272800000015.
uint32_t HighWord(uint64_t key) { return static_cast<uint32_t>(key >> kHighWordShift); }
uint32_t LowWord(uint64_t key) { return static_cast<uint32_t>(key & kLowWordMask); }

// Whether `record` styles `level`: a style file record through its level
// items, any other record through its per-level styles.
bool LevelStyleOf(maco::StyleRecord* record, int32_t level) {
  // A table without a record for the level is still asked for its per-level style below.
  if (auto* table = dynamic_cast<maco::StyleRecordTable*>(record)) {
    if (table->GetRecord(level) != nullptr) return true;
  }
  // The narrowing wraps, so level 65537 would be read as 1; the caller checks the range first.
  return record->GetStyle(static_cast<uint16_t>(level)) != nullptr;
}

}  // namespace

// The returned function holds the bare provider pointer, so the provider must outlive it. The
// output words are written only when a record is found.
CardStyleKeyLookup ViewCardStyleKeys(maco::LabelStyleProvider* provider) {
  return [provider](uint32_t code, uint32_t subId, CardStyleKeyWords* out) {
    if (provider == nullptr || out == nullptr) return false;
    if (!provider->FindTextStyleRecord(static_cast<int32_t>(code), static_cast<int32_t>(subId))) return false;
    out->high = code;
    out->low = subId;
    return true;
  };
}

CardStyleRecordSource ViewCardStyleRecords(maco::LabelStyleProvider* provider) {
  return [provider](vitrel::Framework*, uint64_t key) {
    // The empty reference makes createCardLabel log a style error and return null.
    if (provider == nullptr) return vitrel::SmartPtr<maco::StyleRecord>();
    vitrel::SmartPtr<maco::StyleFileRecord> record =
        provider->FindTextStyleRecord(static_cast<int32_t>(HighWord(key)), static_cast<int32_t>(LowWord(key)));
    return vitrel::SmartPtr<maco::StyleRecord>(record.Get());
  };
}

uint64_t ResolveCardStyleKey(const CardItemRecord& item, const CardStyleKeyLookup& lookup, bool* exact) {
  if (exact != nullptr) *exact = false;
  // Without names there is nothing to look up: the item's key is used as it is, and exact stays
  // false.
  if (item.categoryName.empty() && item.subName.empty()) return item.styleMapKey;
  const uint32_t code = maco::StyleCategoryCode(item.categoryName);
  const uint32_t sub = maco::StyleSubNameValue(item.subName);
  CardStyleKeyWords words;
  // The exact pair is tried first, then the code with sub id 0. Only the first sets exact, so a
  // caller can tell a true match from the category's general style.
  if (lookup && lookup(code, sub, &words)) {
    if (exact != nullptr) *exact = true;
  } else if (!lookup || !lookup(code, 0, &words)) {
    // Discards whatever a failed lookup may have left in the words.
    words = CardStyleKeyWords();
  }
  uint32_t high = words.high;
  // A high word in the item's own key wins over the looked-up code, but its low word is dropped:
  // key 0x500000007 with a lookup result of (10024, 21) gives 0x500000015.
  if (item.styleMapKey > kLowWordMask) high = HighWord(item.styleMapKey);
  return (static_cast<uint64_t>(high) << kHighWordShift) | words.low;
}

StandardCardLabelMaker::StandardCardLabelMaker(maco::LabelStyleProvider* provider, CardStyleKeyLookup keys,
                                               CardStyleRecordSource records)
    : provider_(provider), keys_(std::move(keys)), records_(std::move(records)) {
  // An empty source is replaced here, so createCardLabel can call it without a test.
  if (!records_) {
    records_ = [](vitrel::Framework* framework, uint64_t key) {
      return maco::GetStyleRecordRef(framework, static_cast<int32_t>(HighWord(key)), static_cast<int32_t>(LowWord(key)),
                                     0, false, 0);
    };
  }
}

StandardCardLabelMaker::~StandardCardLabelMaker() = default;

BaseLabelItemRef StandardCardLabelMaker::createCardLabel(vitrel::Framework* framework, CardItemRecord& item,
                                                         int32_t level) {
  // The key is stored back in the item, so a later call with the same named item finds this high
  // word, if not zero, and keeps it over the looked-up code.
  item.styleMapKey = ResolveCardStyleKey(item, keys_);
  const uint64_t key = item.styleMapKey;
  vitrel::SmartPtr<maco::StyleRecord> record = records_(framework, key);
  // A missing record and one of another type are refused alike; the log shows type -1 for the
  // missing one.
  if (!record || record->GetType() != kCardLabelStyleRecordType) {
    ComponentLog(__func__, __LINE__,
                 "[this=%p]card style error styleMapKey:%" PRId64
                 ", %d:%d %s:%s styleRecord = %p, styleRecordType = %d",
                 static_cast<const void*>(this), static_cast<int64_t>(key), static_cast<int32_t>(HighWord(key)),
                 static_cast<int32_t>(LowWord(key)), item.categoryName.c_str(), item.subName.c_str(),
                 static_cast<void*>(record.Get()), record ? record->GetType() : -1);
    return nullptr;
  }
  // The range test must come before LevelStyleOf, which narrows the level to 16 bits. A level out
  // of range or without a style still gets a label, made at kPointLabelUnstyledLevel.
  const bool levelStyled = level >= 0 && level <= UINT16_MAX && LevelStyleOf(record.Get(), level);
  const int32_t styleLevel = levelStyled ? level : kPointLabelUnstyledLevel;
  // The ids come from the record that was found, not from the words of the key.
  vitrel::SmartPtr<PointLabelItem> label = PointLabelFactory::Create(
      framework, provider_, static_cast<uint32_t>(record->GetStyleId()), static_cast<uint32_t>(record->GetSubId()), 0,
      kCardLabelType, item.state, nullptr, 0, styleLevel, -1, -1);
  if (!label) {
    ComponentLog(__func__, __LINE__,
                 "[this=%p]card init error styleMapKey:%" PRId64
                 ", %d:%d %s:%s state:%d level:%d styleRecord = %p, styleRecordType = %d",
                 static_cast<const void*>(this), static_cast<int64_t>(key), static_cast<int32_t>(HighWord(key)),
                 static_cast<int32_t>(LowWord(key)), item.categoryName.c_str(), item.subName.c_str(), item.state,
                 styleLevel, static_cast<void*>(record.Get()), record->GetType());
    return nullptr;
  }
  setUp(*label, item, ReadStandardCardProperties(item.params));
  return BaseLabelItemRef(label.Get());
}

// Given properties are merged into the item first and the label reads the item afterwards, so the
// order matters: moving the scale or buildingAlpha steps below their use would apply the item's
// old values.
void StandardCardLabelMaker::setUp(PointLabelItem& label, CardItemRecord& item,
                                   const StandardCardProperties& properties) const {
  MapLabelComponent& component = *label.component();
  label.SetStyleProviderTag(provider_);
  label.SetUtf8Text(item.text.c_str(), properties.foreignName.empty() ? nullptr : properties.foreignName.c_str(), false,
                    nullptr);
  // The item's template values are the card's properties (the values its
  // card style's templates and rules read).
  if (!properties.templateValues.empty()) {
    // Skipped for an empty set, so the binder then keeps the properties it has.
    component.entries().binder.setProperties(
        CardStringMap(properties.templateValues.begin(), properties.templateValues.end()));
  }
  // The display id replaces only the component's POI id; the feature id below is still made from
  // item.poiId.
  component.poiId = item.displayId.empty() ? item.poiId : item.displayId;
  // A decoded value of 0 counts as no id. The text is then hashed if the item allows it, else the
  // feature id stays 0.
  uint64_t featureId = maco::DecodeBase36(item.poiId.c_str());
  if (featureId == 0 && item.hashPoiId && !item.poiId.empty()) featureId = StringToHashKey(item.poiId);
  label.SetFeatureId(static_cast<int64_t>(featureId));
  if (properties.hasScale) item.scaleFactor = properties.scale;
  if (properties.buildingAlpha.given) item.buildingAlpha = properties.buildingAlpha.on;
  if (properties.hasStyleWidgetIds) item.styleWidgetIds = properties.styleWidgetIds;
  if (properties.hasPoiInfo) {
    item.poiFlag = properties.poiFlag;
    item.poiId2 = properties.poiId2;
  }
  // Building and floor are taken only as a pair; one without the other leaves the item's values
  // alone. The given floor replaces the whole list.
  if (!properties.buildingIdText.empty() && !properties.floorNameText.empty()) {
    item.buildingId = maco::DecodeBase36(properties.buildingIdText.c_str());
    item.floorNames.assign(1, properties.floorNameText);
  }
  if (properties.hasMainFill) component.look().SetFillColor(static_cast<int32_t>(properties.mainFill));
  for (const auto& widget : properties.widgetFills) {
    component.look().SetWidgetFillColor(widget.first, static_cast<int32_t>(widget.second));
  }
  component.markStyle = properties.markStyle ? 1 : 0;
  component.animationToken = properties.animationToken;
  // Animations are on unless the properties turn them off, while billboard and earthBarrage are
  // off unless asked for.
  component.animationsEnabled = properties.animationEnable.or_(true) ? 1 : 0;
  // The conditional applies to the whole "or", so buildingAlpha alone is enough to make the card a
  // billboard.
  component.billboard = item.buildingAlpha || properties.billboard.or_(false) ? 1 : 0;
  component.earthBarrage = properties.earthBarrage.or_(false) ? 1 : 0;
  label.SetMinZoom(static_cast<float>(item.minZoom));
  label.SetMaxZoom(static_cast<float>(item.maxZoom));
  label.priority = StandardCardSortKey(item.sortKey, item.sortRank);
  label.cardScale = item.scaleFactor;
}

bool StandardCardLabelMaker::placeCardLabel(vitrel::Framework* framework, BaseLabelItem& label,
                                            const vitrel::Vector3d& world) {
  (void)framework;
  auto* point = dynamic_cast<PointLabelItem*>(&label);
  if (point == nullptr) return false;
  // Only the height is narrowed to float here.
  point->SetWorldPosition(world.x, world.y, static_cast<float>(world.z));
  return true;
}

bool StandardCardLabelMaker::labelHasIcon(const BaseLabelItem& label) const {
  const auto* point = dynamic_cast<const PointLabelItem*>(&label);
  if (point == nullptr) return false;
  const CardEntryTable& entries = point->component()->entries();
  // Either source of an icon is enough, a key or a URL.
  return entries.iconKey != 0 || !entries.iconUrl.empty();
}

CMapCardComponent* StandardCardLabelMaker::labelCard(BaseLabelItem& label) const {
  auto* point = dynamic_cast<PointLabelItem*>(&label);
  if (point == nullptr) return nullptr;
  MapLabelComponent& component = *point->component();
  // The card of the state the label shows, else of the one it goes to.
  CMapCardComponent* card = CardOfEntry(Find(component.entries(), component.modes().currentKey, false));
  return card != nullptr ? card : CardOfEntry(Find(component.entries(), component.modes().targetKey, false));
}

int32_t StandardCardLabelMaker::labelStyleState(const BaseLabelItem& label) const {
  const auto* point = dynamic_cast<const PointLabelItem*>(&label);
  return point != nullptr ? point->component()->modes().baseState : kCardLabelNoStyleState;
}

void StandardCardLabelMaker::queueDisplayStateChange(BaseLabelItem& label, int32_t elementId, int32_t value) {
  auto* point = dynamic_cast<PointLabelItem*>(&label);
  if (point == nullptr) return;
  // kCardLabelNoDisplayValue is queued as well, with the last argument false, rather than being
  // dropped.
  point->component()->commands().QueueDisplayUpdate(elementId, value, value != kCardLabelNoDisplayValue);
}

}  // namespace veld
