// The process-wide map cache controller of the card layer: the views
// register their cache settings with it and tell it when a kind of map use
// (a navigation, a view's end) starts or ends.
// Placeholder: counts registrations and notices; caches nothing yet.
//
// Threads: any; one mutex guards the counts.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "qtk/lock.h"

class MapCacheController {
 public:
  // Kinds of notice, and their start and end flags.
  static constexpr int32_t kNotifyViewGone = 12;
  static constexpr int32_t kNotifyNavigation = 12;
  static constexpr int32_t kFlagStart = 0;
  static constexpr int32_t kFlagEnd = 1;

  static MapCacheController* getInstance();
  // Registers a view's cache settings.
  void Register(const void* settings);
  void Notify(int32_t type, int32_t flag);
  int32_t GetRegisterCount();
  int32_t GetNotifyCount(int32_t type, int32_t flag);

 private:
  qtk::Mutex m_mutex;
  int32_t m_registers = 0;
  std::unordered_map<int64_t, int32_t> m_notifies;
};
