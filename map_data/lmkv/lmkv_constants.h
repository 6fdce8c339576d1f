// Named numbers of the lmkv store: value buffer layout, file layout of the
// persisted index, defaults and the store parameters per data type.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace lmkv {

// Log tag of every line the store and its wrapper write.
constexpr const char* kLogTag = "lmkv";
// Level of the host application log sink for errors.
constexpr int kLogSinkErrorLevel = 4;

// Value buffer: 18 packed bytes, up to 16 data bytes inline.
constexpr size_t kBufferBytes = 18;
constexpr size_t kBufferInlineCapacity = 16;
constexpr uint8_t kBufferFormInline = 0;
constexpr uint8_t kBufferFormHeap = 1;
constexpr size_t kBufferFormOffset = 0;
constexpr size_t kBufferInlineLengthOffset = 1;
constexpr size_t kBufferInlineDataOffset = 2;
constexpr size_t kBufferBorrowedOffset = 1;
constexpr size_t kBufferHeapLengthOffset = 2;
constexpr size_t kBufferHeapPointerOffset = 10;

// Type codes of a bound statement value.
constexpr uint32_t kValueNull = 0;
constexpr uint32_t kValueInt32 = 1;
constexpr uint32_t kValueInt64 = 2;
constexpr uint32_t kValueDouble = 3;
constexpr uint32_t kValueText = 4;
constexpr uint32_t kValueBlob = 5;

// Blob handle flags of SQLiteWrapper::openBlob.
constexpr int32_t kBlobRead = 0;
constexpr int32_t kBlobWrite = 1;

// The one table of a store file.
constexpr const char* kTableName = "kv_table";
constexpr const char* kKeyColumn = "key";
constexpr const char* kDataColumn = "data";

// Persisted index (index mode): row 0 holds the header, row 1 the slots,
// values start at row 2.
constexpr int32_t kIndexHeaderRow = 0;
constexpr int32_t kIndexSlotsRow = 1;
constexpr int32_t kFirstValueRowIndexed = 2;
constexpr int32_t kFirstValueRowPlain = 0;
constexpr size_t kIndexHeaderBytes = 20;
constexpr size_t kIndexSlotBytes = 16;
constexpr size_t kIndexHeaderVersionOffset = 0;
constexpr size_t kIndexHeaderUsedOffset = 8;
constexpr size_t kIndexHeaderRingOffset = 12;
constexpr size_t kIndexHeaderNextRowOffset = 16;
constexpr size_t kIndexSlotKeyOffset = 0;
constexpr size_t kIndexSlotRowOffset = 8;
constexpr size_t kIndexSlotSizeOffset = 12;
// Largest ring the store accepts (slot array of 16 MiB).
constexpr int32_t kMaxIndexCapacity = 1 << 20;

// Defaults of a store.
constexpr int32_t kDefaultIndexCapacity = 10000;
constexpr int32_t kDefaultFlushInterval = 500;
constexpr int64_t kDefaultMaxFileSize = 209715200;  // 200 MiB
constexpr uint64_t kDefaultIndexVersion = 0;

// Memory cache of a store: the pool its values live in.
constexpr int32_t kMemCachePool = 100;

constexpr double kBytesPerMiB = 1048576.0;

// Loader storage kinds that use lmkv stores.
constexpr int32_t kStorageKindPlainLmkv = 2;
constexpr int32_t kStorageKindIndexLmkv = 3;

// Store parameters per data type (index mode).
constexpr int32_t kIndexSpecialDataType = 96;
constexpr uint64_t kIndexSpecialVersion = 1;
constexpr int32_t kIndexSpecialFlushInterval = 64;
constexpr int32_t kIndexSpecialCapacity = 5000;
constexpr uint64_t kIndexVersion = 0;
constexpr int32_t kIndexFlushInterval = 400;
constexpr int32_t kIndexCapacity = 10000;
constexpr int64_t kIndexMaxFileSize = 52428800;  // 50 MiB
// Store parameters per data type (plain mode).
constexpr int32_t kPlainSpecialDataType = 91;
constexpr int32_t kPlainSpecialMemCacheCapacity = 52428800;  // 50 MiB
constexpr int32_t kPlainSpecialMaxUsedBytes = 209715200;     // 200 MiB
constexpr int32_t kPlainMemCacheCapacity = 10485760;         // 10 MiB

}  // namespace lmkv
