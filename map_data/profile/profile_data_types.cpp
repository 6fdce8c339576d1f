#include "map_data/profile/profile_data_types.h"

#include <stddef.h>

#include <iterator>

namespace data_profiler {

namespace {

struct TypeValue {
  int32_t dataType;
  int32_t value;
};

// Low bytes of the data types whose tile accesses are not counted.
constexpr int32_t kUncountedLowBytes[] = {57, 58, 67,  77,  78,  79,  81,  91,  95,  96, 97,
                                          98, 99, 100, 101, 102, 103, 106, 108, 109, 122};
constexpr uint32_t kLowByteMask = 0xff;

// Data types reported under their own number.
constexpr uint32_t kSelfReportedTypes[] = {1,  2,  4,  8,  36, 37, 39, 54, 62, 63, 72,  73,  74,
                                           76, 82, 83, 91, 92, 93, 94, 95, 96, 98, 119, 122, 123};
// Data types reported under another type's number.
constexpr TypeValue kMappedReportTypes[] = {{9, 8},   {10, 8},  {53, 8},    {65, 64},   {66, 64},   {68, 62},
                                            {69, 63}, {70, 71}, {110, 111}, {112, 113}, {115, 116}, {117, 118}};
constexpr uint32_t kNoReportType = 0;

constexpr int32_t kDefaultFrequencyRatio = 1;
constexpr TypeValue kFrequencyRatios[] = {{1, 50},  {2, 50},  {4, 20},  {54, 20}, {62, 20}, {63, 20},
                                          {64, 10}, {65, 50}, {66, 50}, {73, 10}, {74, 10}, {76, 10}};

constexpr int32_t kDefaultCleanupPriority = 3;
constexpr TypeValue kCleanupPriorities[] = {{1, 9},  {2, 9},  {4, 7},  {36, 5}, {37, 5}, {39, 1}, {54, 1}, {62, 7},
                                            {63, 7}, {64, 5}, {65, 9}, {66, 9}, {73, 5}, {74, 5}, {93, 1}, {94, 1}};

int32_t LookUp(const TypeValue* begin, const TypeValue* end, int64_t dataType, int32_t fallback) {
  for (const TypeValue* entry = begin; entry != end; ++entry) {
    if (entry->dataType == dataType) return entry->value;
  }
  return fallback;
}

}  // namespace

bool isProfileDataType(int64_t dataType) { return dataType >= 0 && dataType < kProfileDataTypeCount; }

bool isAccessCountedType(int32_t dataType) {
  const int32_t lowByte = static_cast<int32_t>(static_cast<uint32_t>(dataType) & kLowByteMask);
  for (int32_t uncounted : kUncountedLowBytes) {
    if (uncounted == lowByte) return false;
  }
  return true;
}

uint32_t getFileIOType(uint32_t dataType) {
  for (uint32_t type : kSelfReportedTypes) {
    if (type == dataType) return type;
  }
  for (const TypeValue& entry : kMappedReportTypes) {
    if (static_cast<uint32_t>(entry.dataType) == dataType) return static_cast<uint32_t>(entry.value);
  }
  return kNoReportType;
}

int32_t frequencyRatio(int64_t dataType) {
  return LookUp(std::begin(kFrequencyRatios), std::end(kFrequencyRatios), dataType, kDefaultFrequencyRatio);
}

int32_t cleanupPriority(int64_t dataType) {
  return LookUp(std::begin(kCleanupPriorities), std::end(kCleanupPriorities), dataType, kDefaultCleanupPriority);
}

}  // namespace data_profiler
