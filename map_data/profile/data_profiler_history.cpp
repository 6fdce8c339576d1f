// The data profiler's daily file-IO history: saving the day's file-IO
// record into the history slots and the user read frequencies derived from
// the slots.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "map_data/base/data_log.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/profile/profile_data_types.h"

namespace data_profiler {

namespace {

// Moves file-IO statistics between the current period and a short daily history, and turns both
// into read frequencies. When a period ends, its serialized statistics get a day number, are
// checked against today and go to the history slots. Later the current table and the stored slots
// are folded, with older reads weighted by age, into one frequency per owner data type. Day
// numbers are wall seconds divided by 86400 throughout, so the writing and the reading side must
// keep the same unit.
constexpr const char* kSavedHistoryTag = "data.model";
constexpr uint32_t kSavedHistoryDaySeconds = 86400;

}  // namespace

// Picks the day the finished period is filed under, then leaves the storing to
// saveDailyFileIOData. Works only in cloud mode.
void DataProfiler::trySaveUserDataForWeightCalculation(const std::string& fileIO, uint32_t uploadTime) {
  if (!cloudMode() || fileIO.empty()) return;
  if (uploadTime == 0) {
    DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag, "lastUploadTime is 0 (first upload), skip save");
    return;
  }
  const uint32_t now = clock_.seconds();
  const uint32_t today = now / kSavedHistoryDaySeconds;
  const uint32_t uploadDay = uploadTime / kSavedHistoryDaySeconds;
  // The guard comes before the unsigned subtraction: an upload day ahead of today, as after the
  // clock was set back, would wrap to a huge age. Example: now 1000000 is day 11 and an upload at
  // 900000 is day 10, so the age is 1.
  const uint32_t age = (today < uploadDay || uploadTime < kSavedHistoryDaySeconds) ? 0 : today - uploadDay;
  uint32_t saveDay = 0;
  if (age == 0) {
    // Today can't be a history day, so data uploaded today is filed under yesterday: on day 11 it
    // is saved as day 10. Within the clock's first day there is no yesterday, and 0 marks that.
    saveDay = now < kSavedHistoryDaySeconds ? 0 : today - 1;
    DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag,
            "data is from today (uploadTime=%u, day=%u), use yesterday (day=%u) as save day", uploadTime, uploadDay,
            saveDay);
  } else if (age == 1) {
    saveDay = uploadDay;
    DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag,
            "data is from yesterday (uploadTime=%u, day=%u), save as yesterday", uploadTime, uploadDay);
  } else if (age <= static_cast<uint32_t>(veld::mapdata::kDailyHistorySlots)) {
    saveDay = uploadDay;
    DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag,
            "data is from %u days ago (uploadTime=%u, day=%u), save as actual day", age, uploadTime, uploadDay);
  } else {
    DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag,
            "data is too old (uploadTime=%u, day=%u, diff=%u days, max=%d), skip save (only keep last %d days)",
            uploadTime, uploadDay, age, veld::mapdata::kDailyHistorySlots, veld::mapdata::kDailyHistorySlots);
    return;
  }
  // Day 0 stands for no usable day; it arises only from the age 0 branch, when today is 0 or 1.
  if (saveDay > 0 && saveDay < today) {
    saveDailyFileIOData(fileIO, saveDay);
  } else {
    DBL_LOG(data_engine::kDataLogWarning, kSavedHistoryTag, "invalid saveDay=%u (>= currentDay=%u), skip save", saveDay,
            today);
  }
}

// Checks the day range itself because it is public and can be called without the day selection
// above.
void DataProfiler::saveDailyFileIOData(const std::string& fileIO, uint32_t day) {
  if (dataProvider_.load() == nullptr || fileIO.empty()) return;
  const uint32_t current = static_cast<uint32_t>(static_cast<double>(clock_.seconds()) / kSavedHistoryDaySeconds);
  if (day >= current) {
    DBL_LOG(data_engine::kDataLogWarning, kSavedHistoryTag, "invalid yesterdayDay=%u (>= currentDay=%u), skip save",
            day, current);
    return;
  }
  // The subtraction can't wrap, since day is below current here. A difference equal to
  // kDailyHistorySlots is still accepted; one more is rejected.
  if (current - day >= static_cast<uint32_t>(veld::mapdata::kDailyHistorySlots) + 1) {
    DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag,
            "yesterdayDay=%u too far from currentDay=%u (diff=%u, max=%d), skip save", day, current, current - day,
            veld::mapdata::kDailyHistorySlots);
    return;
  }
  dailySlots_.save(fileIO, day, current);
}

void DataProfiler::getRecordLocalIO(int32_t days, veld::mapdata::UserFrequencyTable& out) {
  // Held to the end, slot reads included, because the shared userFrequency_ table is rebuilt in
  // place and copied out last.
  qtk::AutoLock hold(lock_);
  if (days < veld::mapdata::kMinFrequencyDays) {
    DBL_LOG(data_engine::kDataLogWarning, kSavedHistoryTag, "invalid days parameter: %d, use default 1", days);
    days = veld::mapdata::kMinFrequencyDays;
  } else if (days > veld::mapdata::kMaxFrequencyDays) {
    DBL_LOG(data_engine::kDataLogWarning, kSavedHistoryTag, "days parameter too large: %d, limit to 30", days);
    days = veld::mapdata::kMaxFrequencyDays;
  }
  const uint32_t now = clock_.seconds();
  // Starts again from the base so that repeated calls don't add up. The keys stay, and they decide
  // which owners can receive reads below.
  for (auto& entry : userFrequency_) {
    entry.second.lastAccessTime = 0;
    entry.second.frequency = veld::mapdata::kBaseUserFrequency;
  }

  // Adds one record's reads, last read at `last`, to its owner's entry.
  auto add = [this, now](const FileIORecord& record, uint32_t ageFrom, uint32_t last, int32_t slot) {
    if (!veld::mapdata::isProfiledCacheType(record.dataType) || !isProfileDataType(record.dataType)) return;
    const int32_t type = static_cast<int32_t>(record.dataType);
    int32_t ratio = frequencyRatio(type);
    if (ratio < 1) {
      DBL_LOG(data_engine::kDataLogWarning, kSavedHistoryTag, "freqRatio is 0 for dataType=%d, use default 1", type);
      ratio = 1;
    }
    // Types with the same owner add into one entry, each after division by its own ratio. Example:
    // 600 reads at ratio 3 give 200, and a decay ratio of 0.5 would add 100.
    const int32_t owner = host_ != nullptr ? host_->ownerDataType(type) : type;
    auto found = userFrequency_.find(owner);
    if (found == userFrequency_.end()) {
      DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag, "not find type = %d", owner);
      return;
    }
    // An access time in the future counts as age 0 instead of wrapping.
    const uint32_t age = ageFrom < now ? now - ageFrom : 0;
    const float original = static_cast<float>(record.totalReadCnt) / static_cast<float>(ratio);
    const float decayRatio = veld::mapdata::frequencyDecayRatio(age);
    const float decayed = decayRatio > 0 ? original * decayRatio : 0;
    if (slot == 0) {
      DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag,
              "today,dataType=%d, decayedFreq=%f,originalFreq=%f,decayRatio=%f", type, decayed, original, decayRatio);
    } else {
      DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag,
              "slotIndex=%d,dataType=%d, decayedFreq=%f,originalFreq=%f,decayRatio=%f", slot, type, decayed, original,
              decayRatio);
    }
    found->second.frequency += decayed;
    found->second.lastAccessTime = std::max(found->second.lastAccessTime, last);
  };

  for (const auto& entry : fileIO_) {
    // A record without an access time counts as read now.
    const uint32_t last = entry.second.lastAccessTime;
    // The raw time goes in as the third argument, so a record without one decays as fresh but
    // leaves the owner's lastAccessTime unchanged.
    add(entry.second, last != 0 ? last : now, last, 0);
  }

  if (days > 1) {
    const uint32_t today = now / kSavedHistoryDaySeconds;
    // Visits every slot, since the stored day and not the slot number decides the age.
    for (int32_t slot = 1; slot <= veld::mapdata::kDailyHistorySlots; ++slot) {
      std::string data;
      if (!read(DailyFileIOSlots::dataKey(slot), data) || data.empty()) continue;
      std::string dayText;
      read(DailyFileIOSlots::dayKey(slot), dayText);
      const int32_t day = dayText.empty() ? 0 : atoi(dayText.c_str());
      // Text that atoi can't parse gives 0 and is dropped here too. Past this check the offset is
      // at least 1 and can't wrap.
      if (day <= 0 || static_cast<uint32_t>(day) >= today) {
        DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag, "slotDay=%d,currentDay=%d ", day,
                static_cast<int32_t>(today));
        continue;
      }
      const uint32_t offset = today - static_cast<uint32_t>(day);
      if (offset >= static_cast<uint32_t>(veld::mapdata::kDailyHistorySlots) + 1) {
        DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag,
                "skip expired slot %d data (day=%u, offset=%u, threshold=%d)", slot, static_cast<uint32_t>(day), offset,
                veld::mapdata::kDailyHistorySlots);
        continue;
      }
      // With today 100 and days 3, slots of days 97 to 99 count and day 96 is skipped. Values of
      // days above kDailyHistorySlots reach no further back, because of the previous check.
      if (offset > static_cast<uint32_t>(days)) continue;
      FileIOTable records;
      readFileIORecord(data, records);
      if (records.empty()) {
        DBL_LOG(data_engine::kDataLogInfo, kSavedHistoryTag, "slot %d data is empty or invalid, skip", slot);
        continue;
      }
      for (const auto& entry : records) {
        // A stored record without an access time is dated to the start of its slot's day, and
        // unlike in the current table that time also reaches lastAccessTime.
        const uint32_t last = entry.second.lastAccessTime != 0 ? entry.second.lastAccessTime
                                                               : static_cast<uint32_t>(day) * kSavedHistoryDaySeconds;
        add(entry.second, last, last, slot);
      }
    }
  }
  out = userFrequency_;
}

}  // namespace data_profiler
