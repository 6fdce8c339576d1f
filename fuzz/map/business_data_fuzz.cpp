// Bytes the host hands to a view's business data and tap tracking: a
// subway selection buffer read as whole 64-bit ids, a checked read at an
// offset and length taken from the input, a smart events text, and the
// typed records a host may hand as bytes (the sun's date, the texture
// limit, the POI selection, a screenshot region, hidden buildings by id)
// set and applied as their functors do. Whatever the bytes, a read answers
// true only for a range inside the buffer and copies exactly those bytes,
// the ids are the buffer's whole 8-byte words in order, a record is taken
// only when the input holds its whole layout, a screenshot rectangle lies
// inside the viewport, and nothing is read outside the input (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_modules/business/business_data_functors.h"
#include "map_modules/business/business_view_functors.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/track_utilities.h"

namespace {

constexpr size_t kBusinessFuzzMaxBytes = 1 << 16;

void BusinessCheck(bool ok) {
  if (!ok) abort();
}

// Takes the observer's notices (a screenshot needs one).
class BusinessFuzzObserver : public veld::IMapBusinessDataObserver {
 public:
  void onBusinessData(int32_t, int32_t, int32_t) override {}
  void onBusinessDataResult(int32_t, void*, void*) override {}
};

// The records a host may hand as bytes, set and then applied by their
// functors (on no view: the records' own checks and conversions only).
void BusinessTypedRecords(const std::vector<uint8_t>& rest) {
  static const int32_t kTypes[] = {veld::MAP_BUSINESSDATA_SET_SUN_DIRECTION, veld::MAP_BUSINESSDATA_SET_TEXMEM_LIMIT,
                                   veld::MAP_BUSINESSDATA_SELECT_ALL_POI, veld::MAP_BUSINESSDATA_SCREEN_SHOT,
                                   veld::MAP_BUSINESSDATA_BUILDINGS_HIDDEN};
  std::unordered_map<int32_t, veld::MsgFunctor> table;
  veld::RegisterAllBusinessDataFunctors(&table);
  BusinessFuzzObserver observer;
  for (int32_t type : kTypes) {
    veld::MapBusinessDataPayload record;
    record.type = type;
    veld::ScreenShotRecord shot;
    if (type == veld::MAP_BUSINESSDATA_SCREEN_SHOT) record.valueOut = &shot;
    const veld::MapBusinessDispatch dispatch = veld::PrepareBusinessRecord(
        nullptr, nullptr, type, rest.empty() ? nullptr : rest.data(), &observer, false, &record, rest.size());
    if (dispatch.kind != veld::kBusinessDispatchMessage) {
      BusinessCheck(record.valueIn == nullptr);
      continue;
    }
    // Some types take no input at all (the screenshot without a region).
    if (!rest.empty()) BusinessCheck(rest.size() >= veld::BusinessRecordLayoutSize(type, rest.data(), rest.size()));
    if (type == veld::MAP_BUSINESSDATA_SET_SUN_DIRECTION) {
      auto* sun = static_cast<veld::MsgDataSunDirection*>(record.valueIn);
      int32_t zone = 0;
      if (sun != nullptr && veld::SunZoneHours(sun->longitude, &zone)) veld::ShiftSunDateToUtc(sun, zone);
    } else if (type == veld::MAP_BUSINESSDATA_SCREEN_SHOT) {
      const auto* payload = static_cast<const veld::MsgDataScreenShot*>(record.valueIn);
      const int32_t viewport[4] = {0, 0, 512, 512};
      int32_t rect[4];
      veld::ScreenShotRectOf(viewport, payload->region, false, 1.0f, rect);
      BusinessCheck(rect[0] >= 0 && rect[1] >= 0 && rect[0] < rect[2] && rect[1] < rect[3] &&
                    rect[2] - rect[0] <= viewport[2] && rect[3] - rect[1] <= viewport[3]);
    } else {
      veld::IMapBusinessDataObserver* slot = &observer;
      table[type](&record, &slot);
    }
    veld::ReleaseBusinessRecord(&record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kBusinessFuzzMaxBytes) return 0;
  fuzz::FuzzReader reader(data, size);
  const uint32_t offset = reader.Take<uint32_t>();
  const uint32_t length = reader.Take<uint32_t>();
  const size_t head = size < 2 * sizeof(uint32_t) ? size : 2 * sizeof(uint32_t);
  // The rest of the input in a buffer of its own size, so that ASan sees
  // any read past it.
  std::vector<uint8_t> rest(data + head, data + size);
  const veld::ByteBufferRef buffer{rest.empty() ? nullptr : rest.data(), static_cast<uint32_t>(rest.size())};

  std::vector<uint8_t> out(length < kBusinessFuzzMaxBytes ? length : kBusinessFuzzMaxBytes);
  const bool read = !out.empty() ? veld::BufferReadAt(buffer, offset, out.data(), static_cast<uint32_t>(out.size()))
                                 : veld::BufferReadAt(buffer, offset, &out, 0);
  const uint64_t end = static_cast<uint64_t>(offset) + out.size();
  BusinessCheck(read == (buffer.data != nullptr && end <= buffer.size));
  if (read && !out.empty()) BusinessCheck(memcmp(out.data(), rest.data() + offset, out.size()) == 0);

  std::vector<int64_t> ids;
  veld::ReadSubwayIds(buffer, &ids);
  BusinessCheck(ids.size() == rest.size() / veld::kSubwayIdBytes);
  for (size_t i = 0; i < ids.size(); ++i) BusinessCheck(memcmp(&ids[i], rest.data() + 8 * i, 8) == 0);

  bool closed = true;
  int64_t cardId = 0;
  const std::string events = rest.empty() ? std::string() : fuzz::AsText(rest.data(), rest.size());
  veld::ReadSmartMapEvents(events, &closed, &cardId);

  BusinessTypedRecords(rest);
  return 0;
}
