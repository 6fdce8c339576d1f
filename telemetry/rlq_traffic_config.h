// The daily mobile-traffic budget of the log uploader: per upload name (a
// log group or a Pn level name) the bytes it may send over a mobile network
// per day and the bytes sent today, kept in "tra.cfg" in the service's save
// directory with the month and day of the counters. The counters reset when
// the day changes.
//
// "tra.cfg" is one line of compact JSON, names in order:
//   {"date":{"month":5,"day":4},"traffic":[{"name":"a","maxSize":1000,"uploaded":900},...]}
// Sizes are 64-bit; negative ones are refused.
//
// Used on the service's worker thread only.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rlq {

// Name of the budget file in the save directory.
inline constexpr char kTrafficFileName[] = "tra.cfg";
// A budget file longer than this is not read (it holds a line per name).
inline constexpr size_t kTrafficFileMaxBytes = 1 << 20;

struct TrafficItem {
  std::string name;
  uint64_t maxSize = 0;   // bytes per day
  uint64_t uploaded = 0;  // bytes sent since the counters were reset
};

class TrafficConfig {
 public:
  struct MonthDay {
    int32_t month = 0;  // 1-12
    int32_t day = 0;    // 1-31
  };
  // Today's local month and day.
  using TodayClock = std::function<MonthDay()>;

  explicit TrafficConfig(TodayClock clock = TodayClock());

  // Reads saveDir/tra.cfg (once) and resets the counters of another day.
  void init(const std::string& saveDir);
  // Inserts or updates the budgets of the names given (others keep theirs)
  // and saves.
  void updateMaxSizes(const std::vector<std::pair<std::string, uint64_t>>& budgets);
  // True when `size` more bytes do not fit the name's budget today, and for
  // a name without a budget. `refresh` resets the counters of a new day first.
  bool isExceeded(const std::string& name, uint64_t size, bool refresh);
  // Counts bytes sent under a name with a budget, and saves.
  void addUploaded(const std::string& name, uint64_t size);
  // The bytes the name may still send today (0 without a budget).
  uint64_t getRemainSize(const std::string& name) const;
  // Resets the counters when the day changed since they were dated; true
  // then.
  bool refreshDate();

  const std::map<std::string, TrafficItem>& items() const { return items_; }
  MonthDay date() const { return date_; }
  const std::string& path() const { return path_; }
  // The file's text for the current table.
  std::string toJson() const;

 private:
  void load();
  // Reads the text's date and items; false when either is malformed.
  bool parse(const std::string& content);
  void save();
  MonthDay today() const;

  TodayClock clock_;
  MonthDay date_;
  std::map<std::string, TrafficItem> items_;
  std::string path_;
};

}  // namespace rlq
