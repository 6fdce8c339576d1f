/*
 * Finds style records in a registry by style id and sub-id, either from the ids themselves or
 * through a key record that already carries its row. The two framework entry points fetch the
 * default registry and turn a flag into a slot, while the others take registry and slot from the
 * caller. The cached forms try a held record first and then let only one wanted style id through
 * to the registry. The uncached forms call them with no held record, which keeps the default style
 * id behind the flag while other ids go on to the registry.
 */
#include "map_base/core/style/style_lookup.h"

#include "map_base/core/style/style_record_component.h"

namespace maco {

namespace {

// Slot 1 when the slot flag is clear, 0 when it is set.
int32_t SlotOf(bool slotFlag) { return slotFlag ? 0 : 1; }

// A null held record never matches, which is how the uncached forms skip this step.
bool SameHalves(const StyleRecord* held, int32_t styleId, int32_t subId) {
  return held != nullptr && held->GetStyleId() == styleId && held->GetSubId() == subId;
}

vitrel::SmartPtr<StyleRecord> RegistryLookup(StyleRecordRegistry* registry, int32_t styleId, int32_t subId,
                                             int32_t hint, int32_t slot, uint16_t extra) {
  int32_t row = registry->FindIndex(MakeStyleRecordId(styleId, subId), hint);
  return registry->GetRefAt(row, slot, extra);
}

}  // namespace

vitrel::SmartPtr<StyleRecord> GetStyleRecordRef(vitrel::Framework* framework, int32_t styleId, int32_t subId,
                                                int32_t hint, bool slotFlag, uint16_t extra) {
  StyleRecordRegistry* registry = GetDefaultStyleRegistry(framework);
  if (registry == nullptr) return nullptr;
  return RegistryLookup(registry, styleId, subId, hint, SlotOf(slotFlag), extra);
}

vitrel::SmartPtr<StyleRecord> GetStyleRecordRefByKey(vitrel::Framework* framework, int32_t slot, StyleKeyRecord* key,
                                                     int32_t hint, bool slotFlag) {
  (void)slot;
  if (key == nullptr) return nullptr;
  StyleRecordRegistry* registry = GetDefaultStyleRegistry(framework);
  if (registry == nullptr) return nullptr;
  // The row is written back so that the by-key finders can later go to GetRefAt without another
  // FindIndex.
  key->row = registry->FindIndex(MakeStyleRecordId(key->styleId, key->subId), hint);
  return registry->GetRefAt(key->row, SlotOf(slotFlag), key->extra);
}

vitrel::SmartPtr<StyleRecord> FindStyleRecordCached(StyleRecord* held, StyleRecordRegistry* registry, int32_t slot,
                                                    int32_t styleId, int32_t subId, int32_t wantedId, int32_t hint,
                                                    bool flag, uint16_t extra) {
  if (registry == nullptr) return nullptr;
  // A match returns at once, before flag, slot or extra are considered.
  if (SameHalves(held, styleId, subId)) return vitrel::SmartPtr<StyleRecord>(held);
  // The test against kNoWantedStyleId matters when both ids are -1: they are equal, yet must not
  // reach the registry.
  if (styleId == wantedId && wantedId != kNoWantedStyleId && flag) {
    return RegistryLookup(registry, styleId, subId, hint, slot, extra);
  }
  return nullptr;
}

vitrel::SmartPtr<StyleRecord> FindStyleRecord(StyleRecordRegistry* registry, int32_t slot, int32_t styleId,
                                              int32_t subId, bool flag, uint16_t extra) {
  if (registry == nullptr) return nullptr;
  vitrel::SmartPtr<StyleRecord> found =
      FindStyleRecordCached(nullptr, registry, slot, styleId, subId, kDefaultStyleId, 0, flag, 0);
  // Null from the gate is not final for other ids: 12000 never equals the wanted 11000, so it is
  // looked up here whatever the flag, while 11000 with the flag clear stays null.
  if (!found && styleId != kDefaultStyleId) return RegistryLookup(registry, styleId, subId, 0, slot, extra);
  return found;
}

vitrel::SmartPtr<StyleRecord> FindStyleRecordByKeyCached(StyleRecord* held, StyleRecordRegistry* registry, int32_t slot,
                                                         const StyleKeyRecord* key, int32_t wantedId, bool flag) {
  if (registry == nullptr || key == nullptr) return nullptr;
  if (SameHalves(held, key->styleId, key->subId)) return vitrel::SmartPtr<StyleRecord>(held);
  if (wantedId != kNoWantedStyleId && flag && key->styleId == wantedId) {
    // Takes the row as the key holds it, so the key must have been resolved against this same
    // registry beforehand.
    return registry->GetRefAt(key->row, slot, key->extra);
  }
  return nullptr;
}

vitrel::SmartPtr<StyleRecord> FindStyleRecordByKey(StyleRecordRegistry* registry, int32_t slot,
                                                   const StyleKeyRecord* key, bool flag) {
  if (registry == nullptr || key == nullptr) return nullptr;
  vitrel::SmartPtr<StyleRecord> found = FindStyleRecordByKeyCached(nullptr, registry, slot, key, kDefaultStyleId, flag);
  if (!found && key->styleId != kDefaultStyleId) return registry->GetRefAt(key->row, slot, key->extra);
  return found;
}

}  // namespace maco
