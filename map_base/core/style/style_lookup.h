// The look-ups of style records by a 64-bit style id made of a style id
// (high half) and a sub-id (low half), through the record registry of the
// view's style manager. The default style id 11000 reaches the registry
// only when the caller sets the flag; every other style id always does.
#pragma once

#include <stdint.h>

#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_registry.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

// The caller's key of a look-up; the keyed look-up writes the row.
struct StyleKeyRecord {
  int32_t subId = 0;
  int32_t styleId = 0;
  int32_t reserved = 0;
  int32_t row = kStyleNoIndex;
  uint16_t extra = 0;
};

// The 64-bit id of (style id, sub-id); the sub-id is sign-extended, as the
// registry's keys are formed.
inline uint64_t MakeStyleRecordId(int32_t styleId, int32_t subId) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(styleId)) << 32) |
         static_cast<uint64_t>(static_cast<int64_t>(subId));
}

// Through the default registry of the framework's style manager: the row of
// the id, then the record of slot 1 (slot flag clear) or 0 (set).
vitrel::SmartPtr<StyleRecord> GetStyleRecordRef(vitrel::Framework* framework, int32_t styleId, int32_t subId,
                                                int32_t hint, bool slotFlag, uint16_t extra);
// As above with the key record's id; stores the row in the key record and
// passes its extra.
vitrel::SmartPtr<StyleRecord> GetStyleRecordRefByKey(vitrel::Framework* framework, int32_t slot, StyleKeyRecord* key,
                                                     int32_t hint, bool slotFlag);
// The held record when its id halves match; else, only for the wanted id
// (not -1) with the flag set, the registry's record; else none.
vitrel::SmartPtr<StyleRecord> FindStyleRecordCached(StyleRecord* held, StyleRecordRegistry* registry, int32_t slot,
                                                    int32_t styleId, int32_t subId, int32_t wantedId, int32_t hint,
                                                    bool flag, uint16_t extra);
// The cached look-up for the default style id, then the registry for any
// other style id.
vitrel::SmartPtr<StyleRecord> FindStyleRecord(StyleRecordRegistry* registry, int32_t slot, int32_t styleId,
                                              int32_t subId, bool flag, uint16_t extra);
vitrel::SmartPtr<StyleRecord> FindStyleRecordByKeyCached(StyleRecord* held, StyleRecordRegistry* registry, int32_t slot,
                                                         const StyleKeyRecord* key, int32_t wantedId, bool flag);
vitrel::SmartPtr<StyleRecord> FindStyleRecordByKey(StyleRecordRegistry* registry, int32_t slot,
                                                   const StyleKeyRecord* key, bool flag);

}  // namespace maco
