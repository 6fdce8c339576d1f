// The daily file-IO history of the data profiler and the user read
// frequencies derived from it.
#include "map_data/profile/daily_file_io.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "map_data/base/data_log.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/profile/profile_data_types.h"

namespace veld {
namespace mapdata {

float frequencyDecayRatio(uint32_t ageSeconds) {
  if (ageSeconds >= kFrequencyDecaySeconds) return 0;
  return static_cast<float>((kFrequencyDecaySeconds - ageSeconds) / static_cast<double>(kFrequencyDecaySeconds));
}

}  // namespace mapdata
}  // namespace veld

namespace data_profiler {

namespace {

constexpr const char* kHistoryTag = "data.model";
constexpr uint32_t kHistoryDaySeconds = 86400;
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
  if (!store_->read(dayKey(slot), text) || text.empty() || text.size() > kMaxDayTextLength) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
  if (value < 1 || value > static_cast<unsigned long long>(currentDay) + 1) return false;
  day = static_cast<uint32_t>(value);
  return true;
}

std::pair<bool, bool> DailyFileIOSlots::write(int32_t slot, const std::string& fileIO, uint32_t day) {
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
  for (int32_t slot = 1; slot <= kSlots; ++slot) {
    uint32_t slotDay = 0;
    const bool valid = readDay(slot, current, slotDay);
    std::string data;
    store_->read(dataKey(slot), data);
    if (valid && slotDay == day) existing = slot;
    if (!valid || data.empty()) {
      if (firstEmpty == 0) firstEmpty = slot;
      continue;
    }
    if (slotDay == day) continue;
    const bool inWindow = current < static_cast<uint32_t>(kSlots) || slotDay >= current - kSlots;
    if (inWindow) {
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

void DataProfiler::trySaveUserDataForWeightCalculation(const std::string& fileIO, uint32_t uploadTime) {
  if (!cloudMode() || fileIO.empty()) return;
  if (uploadTime == 0) {
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "lastUploadTime is 0 (first upload), skip save");
    return;
  }
  const uint32_t now = clock_.seconds();
  const uint32_t today = now / kHistoryDaySeconds;
  const uint32_t uploadDay = uploadTime / kHistoryDaySeconds;
  const uint32_t age = (today < uploadDay || uploadTime < kHistoryDaySeconds) ? 0 : today - uploadDay;
  uint32_t saveDay = 0;
  if (age == 0) {
    saveDay = now < kHistoryDaySeconds ? 0 : today - 1;
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag,
            "data is from today (uploadTime=%u, day=%u), use yesterday (day=%u) as save day", uploadTime, uploadDay,
            saveDay);
  } else if (age == 1) {
    saveDay = uploadDay;
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "data is from yesterday (uploadTime=%u, day=%u), save as yesterday",
            uploadTime, uploadDay);
  } else if (age <= static_cast<uint32_t>(veld::mapdata::kDailyHistorySlots)) {
    saveDay = uploadDay;
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag,
            "data is from %u days ago (uploadTime=%u, day=%u), save as actual day", age, uploadTime, uploadDay);
  } else {
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag,
            "data is too old (uploadTime=%u, day=%u, diff=%u days, max=%d), skip save (only keep last %d days)",
            uploadTime, uploadDay, age, veld::mapdata::kDailyHistorySlots, veld::mapdata::kDailyHistorySlots);
    return;
  }
  if (saveDay > 0 && saveDay < today) {
    saveDailyFileIOData(fileIO, saveDay);
  } else {
    DBL_LOG(data_engine::kDataLogWarning, kHistoryTag, "invalid saveDay=%u (>= currentDay=%u), skip save", saveDay,
            today);
  }
}

void DataProfiler::saveDailyFileIOData(const std::string& fileIO, uint32_t day) {
  if (dataProvider_.load() == nullptr || fileIO.empty()) return;
  const uint32_t current = static_cast<uint32_t>(static_cast<double>(clock_.seconds()) / kHistoryDaySeconds);
  if (day >= current) {
    DBL_LOG(data_engine::kDataLogWarning, kHistoryTag, "invalid yesterdayDay=%u (>= currentDay=%u), skip save", day,
            current);
    return;
  }
  if (current - day >= static_cast<uint32_t>(veld::mapdata::kDailyHistorySlots) + 1) {
    DBL_LOG(data_engine::kDataLogInfo, kHistoryTag,
            "yesterdayDay=%u too far from currentDay=%u (diff=%u, max=%d), skip save", day, current, current - day,
            veld::mapdata::kDailyHistorySlots);
    return;
  }
  dailySlots_.save(fileIO, day, current);
}

void DataProfiler::getRecordLocalIO(int32_t days, veld::mapdata::UserFrequencyTable& out) {
  qtk::AutoLock hold(lock_);
  if (days < veld::mapdata::kMinFrequencyDays) {
    DBL_LOG(data_engine::kDataLogWarning, kHistoryTag, "invalid days parameter: %d, use default 1", days);
    days = veld::mapdata::kMinFrequencyDays;
  } else if (days > veld::mapdata::kMaxFrequencyDays) {
    DBL_LOG(data_engine::kDataLogWarning, kHistoryTag, "days parameter too large: %d, limit to 30", days);
    days = veld::mapdata::kMaxFrequencyDays;
  }
  const uint32_t now = clock_.seconds();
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
      DBL_LOG(data_engine::kDataLogWarning, kHistoryTag, "freqRatio is 0 for dataType=%d, use default 1", type);
      ratio = 1;
    }
    const int32_t owner = host_ != nullptr ? host_->ownerDataType(type) : type;
    auto found = userFrequency_.find(owner);
    if (found == userFrequency_.end()) {
      DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "not find type = %d", owner);
      return;
    }
    const uint32_t age = ageFrom < now ? now - ageFrom : 0;
    const float original = static_cast<float>(record.totalReadCnt) / static_cast<float>(ratio);
    const float decayRatio = veld::mapdata::frequencyDecayRatio(age);
    const float decayed = decayRatio > 0 ? original * decayRatio : 0;
    if (slot == 0) {
      DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "today,dataType=%d, decayedFreq=%f,originalFreq=%f,decayRatio=%f",
              type, decayed, original, decayRatio);
    } else {
      DBL_LOG(data_engine::kDataLogInfo, kHistoryTag,
              "slotIndex=%d,dataType=%d, decayedFreq=%f,originalFreq=%f,decayRatio=%f", slot, type, decayed, original,
              decayRatio);
    }
    found->second.frequency += decayed;
    found->second.lastAccessTime = std::max(found->second.lastAccessTime, last);
  };

  for (const auto& entry : fileIO_) {
    // A record without an access time counts as read now.
    const uint32_t last = entry.second.lastAccessTime;
    add(entry.second, last != 0 ? last : now, last, 0);
  }

  if (days > 1) {
    const uint32_t today = now / kHistoryDaySeconds;
    for (int32_t slot = 1; slot <= veld::mapdata::kDailyHistorySlots; ++slot) {
      std::string data;
      if (!read(DailyFileIOSlots::dataKey(slot), data) || data.empty()) continue;
      std::string dayText;
      read(DailyFileIOSlots::dayKey(slot), dayText);
      const int32_t day = dayText.empty() ? 0 : atoi(dayText.c_str());
      if (day <= 0 || static_cast<uint32_t>(day) >= today) {
        DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "slotDay=%d,currentDay=%d ", day, static_cast<int32_t>(today));
        continue;
      }
      const uint32_t offset = today - static_cast<uint32_t>(day);
      if (offset >= static_cast<uint32_t>(veld::mapdata::kDailyHistorySlots) + 1) {
        DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "skip expired slot %d data (day=%u, offset=%u, threshold=%d)",
                slot, static_cast<uint32_t>(day), offset, veld::mapdata::kDailyHistorySlots);
        continue;
      }
      if (offset > static_cast<uint32_t>(days)) continue;
      FileIOTable records;
      readFileIORecord(data, records);
      if (records.empty()) {
        DBL_LOG(data_engine::kDataLogInfo, kHistoryTag, "slot %d data is empty or invalid, skip", slot);
        continue;
      }
      for (const auto& entry : records) {
        const uint32_t last = entry.second.lastAccessTime != 0 ? entry.second.lastAccessTime
                                                               : static_cast<uint32_t>(day) * kHistoryDaySeconds;
        add(entry.second, last, last, slot);
      }
    }
  }
  out = userFrequency_;
}

}  // namespace data_profiler
