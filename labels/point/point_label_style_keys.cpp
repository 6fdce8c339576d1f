/*
 * Chooses two style keys for a set of depth entries, first by matching exactly two entries against
 * a constant table, then from the first name entry.
 */
#include "labels/point/point_label_style_keys.h"

namespace veld {

namespace {

struct PairKeys {
  int32_t firstCode;
  int32_t firstSubCode;
  int32_t secondCode;
  int32_t secondSubCode;
  int32_t keyA;
  int32_t keyB;
};

constexpr PairKeys kPairKeys[] = {
    {10024, 1, 80001, 1, 10024, 21},  {10024, 2, 80001, 1, 10024, 22},  {10024, 20, 80001, 1, 10024, 23},
    {10026, 2, 80001, 1, 10026, 21},  {10026, 20, 80001, 1, 10026, 23}, {10024, 10, 80001, 2, 10024, 24},
    {10024, 19, 80001, 2, 10024, 25}, {10024, 5, 80001, 2, 10024, 26},  {10024, 7, 80001, 2, 10024, 27},
    {10026, 19, 80001, 2, 10026, 24}, {10026, 5, 80001, 2, 10026, 25},
};

// The match depends on order, and a miss leaves both outputs untouched.
bool FindPairKeys(const PointLabelDepthInfo& first, const PointLabelDepthInfo& second, int32_t* keyA, int32_t* keyB) {
  for (const PairKeys& row : kPairKeys) {
    if (row.firstCode == first.code && row.firstSubCode == first.subCode && row.secondCode == second.code &&
        row.secondSubCode == second.subCode) {
      *keyA = row.keyA;
      *keyB = row.keyB;
      return true;
    }
  }
  return false;
}

}  // namespace

bool Pick3rdLabelKeys(const std::vector<PointLabelDepthInfo>& items, int32_t level, int32_t* keyA, int32_t* keyB) {
  *keyA = 0;
  *keyB = 0;
  if (level < kPointLabelMinLevel || level > kPointLabelMaxLevel) return false;
  // Entries (10024, 1) and (80001, 1) give keys 10024 and 21; swapped, they miss the table and the
  // name entry decides.
  if (items.size() != 2 || !FindPairKeys(items[0], items[1], keyA, keyB)) {
    for (const PointLabelDepthInfo& item : items) {
      if (item.type == kLabelInfoName) {
        *keyA = item.code;
        *keyB = item.subCode;
        break;
      }
    }
  }
  // A name entry (10024, 0) returns false although keyA then holds 10024.
  return *keyA > 0 && *keyB > 0;
}

}  // namespace veld
