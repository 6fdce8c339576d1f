// The daily file-IO history slots of the data profiler and the read
// frequency decay (the profiler's use of them: data_profiler_history.cpp).
#include "map_data/profile/daily_file_io.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "map_data/base/data_log.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/profile/monitor_data_store.h"
#include "map_data/profile/profile_data_types.h"
#include "map_data/profile/profile_records.h"
#include "map_data/profile/user_frequency.h"

namespace veld {
namespace mapdata {

float frequencyDecayRatio(uint32_t ageSeconds) {
  // The fall is linear from 1 at age 0 to 0 at the limit, so half the limit gives 0.5. The early
  // return also keeps the unsigned subtraction below from wrapping.
  if (ageSeconds >= kFrequencyDecaySeconds) return 0;
  return static_cast<float>((kFrequencyDecaySeconds - ageSeconds) / static_cast<double>(kFrequencyDecaySeconds));
}

}  // namespace mapdata
}  // namespace veld

namespace data_profiler {

namespace {

constexpr const char* kHistoryTag = "data.model";
// Enough for any 32-bit number, since 4294967295 has ten digits.
constexpr size_t kMaxDayTextLength = 10;
constexpr int32_t kFallbackSlot = 1;

std::string DayText(uint32_t day) {
  char text[16];
  snprintf(text, sizeof(text), "%u", day);
  return text;
}

}  // namespace

std::string DailyFileIOSlots::dataKey(int32_t slot) {
  char text[24];
  snprintf(text, sizeof(text), "%d_%d", static_cast<int32_t>(kProfileKeyDailyBase), slot);
  return text;
}

std::string DailyFileIOSlots::dayKey(int32_t slot) {
  char text[24];
  snprintf(text, sizeof(text), "%d_%d_day", static_cast<int32_t>(kProfileKeyDailyBase), slot);
  return text;
}

bool DailyFileIOSlots::readDay(int32_t slot, uint32_t currentDay, uint32_t& day) {
  std::string text;
  // The length is checked before parsing, so the value cannot overflow strtoull. `day` is left
  // untouched on each false return.
  if (!store_->read(dayKey(slot), text) || text.empty() || text.size() > kMaxDayTextLength) return false;
  // strtoull would also take leading spaces and a sign, so the text has to be digits only.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
  // The bound is summed in 64 bits so that it cannot wrap. With a current day of 20000, 20001
  // passes, while 0 or 20002 makes the slot invalid.
  if (value < 1 || value > static_cast<unsigned long long>(currentDay) + 1) return false;
  day = static_cast<uint32_t>(value);
  return true;
}

std::pair<bool, bool> DailyFileIOSlots::write(int32_t slot, const std::string& fileIO, uint32_t day) {
  // Both writes are tried even when the first fails. The returned pair tells how these two went,
  // not whether the clearing below worked; if both failed, nothing is cleared.
  const bool dataWritten = store_->write(dataKey(slot), fileIO);
  const bool dayWritten = store_->write(dayKey(slot), DayText(day));
  // A slot is complete or not counted: clear the half that was written.
  if (dataWritten && !dayWritten) store_->write(dataKey(slot), std::string());
  if (!dataWritten && dayWritten) store_->write(dayKey(slot), std::string());
  return {dataWritten, dayWritten};
}

void DailyFileIOSlots::save(const std::string& fileIO, uint32_t day, uint32_t current) {
  const int32_t kSlots = veld::mapdata::kDailyHistorySlots;
  int32_t firstEmpty = 0;
  int32_t existing = 0;
  int32_t oldest = 0;
  uint32_t oldestDay = 0;
  int32_t expired = 0;
  uint32_t expiredDay = 0;
  // One pass sorts the slots into candidates: the one holding `day`, the first empty one, the
  // lowest day outside the window and the lowest day inside it. A candidate of 0 means none was
  // found, as slots count from 1.
  for (int32_t slot = 1; slot <= kSlots; ++slot) {
    uint32_t slotDay = 0;
    const bool valid = readDay(slot, current, slotDay);
    std::string data;
    store_->read(dataKey(slot), data);
    // Tested before the data check, so a slot with the right day but empty data is reused instead
    // of a second slot being filled for the same day.
    if (valid && slotDay == day) existing = slot;
    if (!valid || data.empty()) {
      if (firstEmpty == 0) firstEmpty = slot;
      continue;
    }
    if (slotDay == day) continue;
    // The first test keeps the unsigned subtraction from wrapping for small days. With 7 slots and
    // a current day of 20000, day 19993 is in the window and day 19992 has expired.
    const bool inWindow = current < static_cast<uint32_t>(kSlots) || slotDay >= current - kSlots;
    if (inWindow) {
      // A slot dated one day ahead passes readDay but is no candidate for the oldest.
      if (slotDay <= current && (oldest == 0 || slotDay < oldestDay)) {
        oldest = slot;
        oldestDay = slotDay;
      }
    } else if (expired == 0 || slotDay < expiredDay) {
      expired = slot;
      expiredDay = slotDay;
    }
  }

  if (existing != 0) {
    const std::pair<bool, bool> written = write(existing, fileIO, day);
    if (written.first && written.second) {
      DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "updated existing slot %d for day %u (avoid duplicate)", existing,
              day);
    } else if (written.first) {
      DBL_LOG(data_engine::kDataLogWarning, kHistoryTag,
              "WARNING: failed to update day for existing slot %d, rollback data", existing);
    } else if (written.second) {
      DBL_LOG(data_engine::kDataLogWarning, kHistoryTag,
              "WARNING: failed to update data for existing slot %d, clean day", existing);
    } else {
      DBL_LOG(data_engine::kDataLogWarning, kHistoryTag, "failed to update existing slot %d for day %u", existing, day);
    }
    return;
  }

  // Stays at the fallback only when each slot is complete and dated after the current day.
  int32_t target = kFallbackSlot;
  if (firstEmpty != 0) {
    target = firstEmpty;
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "selected empty slot %d", target);
  } else if (expired != 0) {
    target = expired;
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "selected expired slot %d (day=%u)", target, expiredDay);
  } else if (oldest != 0) {
    target = oldest;
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "selected oldest slot %d (day=%u)", target, oldestDay);
  } else {
    DBL_LOG(data_engine::kDataLogWarning, kHistoryTag, "no valid slot found, use slot 1 as fallback");
  }

  // Final check: the target may hold the day after all.
  uint32_t targetDay = 0;
  // Reads the target's day from the store again instead of relying on the scan.
  if (readDay(target, current, targetDay) && targetDay == day) {
    const std::pair<bool, bool> written = write(target, fileIO, day);
    if (written.first && written.second) {
      DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "updated target slot %d for day %u during final check", target,
              day);
    } else if (written.first) {
      DBL_LOG(data_engine::kDataLogWarning, kHistoryTag,
              "WARNING: failed to update day for target slot %d during final check, rollback data", target);
    } else if (written.second) {
      DBL_LOG(data_engine::kDataLogWarning, kHistoryTag,
              "WARNING: failed to update data for target slot %d during final check, clean day", target);
    }
    return;
  }

  // Replaces whatever the target held; for an expired or oldest slot this drops its earlier day
  // from the history.
  const std::pair<bool, bool> written = write(target, fileIO, day);
  if (written.first && written.second) {
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "save daily FileIO data to slot %d (day=%u, keep last %d days)",
            target, day, kSlots);
  } else if (written.first) {
    DBL_LOG(data_engine::kDataLogWarning, kHistoryTag,
            "WARNING: data saved but day not saved for slot %d, rollback data", target);
  } else if (written.second) {
    DBL_LOG(data_engine::kDataLogWarning, kHistoryTag, "WARNING: day saved but data not saved for slot %d, clean day",
            target);
  } else {
    DBL_LOG(data_engine::kDataLogWarning, kHistoryTag, "failed to save daily FileIO data to slot %d", target);
  }
}

}  // namespace data_profiler
