// Per-data-type tables of the data profiler: which data types are access
// counted, the report type their file statistics are grouped under, and how
// much a read of each type weighs.
#pragma once

#include <stdint.h>

namespace data_profiler {

// Every per-data-type table has this many entries, indexed by the type.
constexpr int32_t kProfileDataTypeCount = 124;

// True for a data type the per-type tables cover (0..123).
bool isProfileDataType(int64_t dataType);

// True when tile accesses of the type are counted (by its low byte).
bool isAccessCountedType(int32_t dataType);

// The type under which the file statistics of `dataType` are reported; 0
// for types without a report type of their own.
uint32_t getFileIOType(uint32_t dataType);

// What one file read of the type counts as (1 for types outside the table).
int32_t frequencyRatio(int64_t dataType);

// The clean-up priority of the type (3 for types outside the table).
int32_t cleanupPriority(int64_t dataType);

}  // namespace data_profiler
