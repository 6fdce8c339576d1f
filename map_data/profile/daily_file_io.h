// The daily file-IO history of the data profiler in its profile data file:
// slots 1 to 7, each a data key ("11_i", one day's file-IO record) and a day
// key ("11_i_day", that day as wall seconds / 86400). A slot is valid when
// its day text is 1 to 10 digits with a value from 1 to the current day + 1,
// and complete when it is valid and holds data.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>

namespace data_profiler {

class MonitorDataStore;

class DailyFileIOSlots {
 public:
  // `store` (not owned) outlives the slots.
  explicit DailyFileIOSlots(MonitorDataStore* store) : store_(store) {}

  static std::string dataKey(int32_t slot);
  static std::string dayKey(int32_t slot);

  // Stores one day's record (`day` before `currentDay`): in the slot that
  // holds the day already, else the first empty one, else the one whose
  // day lies furthest outside the last 7 days, else the oldest one, else
  // slot 1.
  void save(const std::string& fileIO, uint32_t day, uint32_t currentDay);

 private:
  // The day of a slot when its day text is valid.
  bool readDay(int32_t slot, uint32_t currentDay, uint32_t& day);
  // Writes the data, then the day; a half-written slot is rolled back.
  // Which of the two were written.
  std::pair<bool, bool> write(int32_t slot, const std::string& fileIO, uint32_t day);

  MonitorDataStore* store_;
};

}  // namespace data_profiler
