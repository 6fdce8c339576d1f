// The business values a view's framework keeps for the business-data reads:
// for each of the business types whose value the host reads back (60, 61,
// 62, 65, 66, 68, 76, 80, 85, 95 and 96), the last MapParameter a message
// of that type applied. A type never set reads as zeros.
//
// Threads: written on the view's logic thread as the messages are applied;
// read from any thread (the business-data facet's get runs on its caller's
// thread). A read takes a whole record, never half of one write: the table's
// lock is held only to copy one record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>

#include "map_modules/business/map_business_data_types.h"

class CZvBusinessValues {
 public:
  // The business types the table keeps.
  static constexpr size_t kKeptTypeCount = 11;
  static const int32_t kKeptTypes[kKeptTypeCount];

  CZvBusinessValues() = default;
  CZvBusinessValues(const CZvBusinessValues&) = delete;
  CZvBusinessValues& operator=(const CZvBusinessValues&) = delete;

  // Whether `type` is one of the kept types.
  static bool IsKept(int32_t type);

  // Logic thread: keeps the record of `size` bytes (a MapParameter) as the
  // value of `type`. False, nothing kept, for a type the table does not
  // keep, a null record or one shorter than a MapParameter.
  bool Keep(int32_t type, const void* record, size_t size);
  // Any thread: the value of `type` (zeros when never set) into `out`.
  // False, nothing written, for a type the table does not keep or a null
  // `out`.
  bool Read(int32_t type, veld::MapParameter* out) const;

 private:
  static int32_t SlotOf(int32_t type);

  mutable std::mutex m_mutex;
  veld::MapParameter m_values[kKeptTypeCount];  // guarded by m_mutex
};
