// Named numbers of the store file layer: the page-1 header, the compression
// modules, the record cipher and the compressed container.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace fsdata {
namespace vfsk {

// ---- page-1 header (store_header.h)
constexpr size_t kStdMagicSize = 16;
constexpr uint32_t kStoreWriterVersion = 3008005;
constexpr uint8_t kMaskPageSizeLow = 0x5A;
constexpr uint8_t kMaskPageSizeHigh = 0xA7;
constexpr uint8_t kMaskWriteVersion = 0x3C;
constexpr uint8_t kMaskReadVersion = 0xC3;
constexpr uint8_t kMaskReserved = 0x69;
constexpr uint8_t kMaskFraction1 = 0x96;
constexpr uint8_t kMaskFraction2 = 0x1E;
constexpr uint8_t kMaskFraction3 = 0xE1;
constexpr uint8_t kFractionMax = 64;
constexpr uint8_t kFractionMin = 32;
constexpr uint8_t kFractionLeaf = 32;

// Offsets in our header.
constexpr size_t kOurWriteVersion = 8;
constexpr size_t kOurReadVersion = 9;
constexpr size_t kOurReserved = 10;
constexpr size_t kOurFractions = 11;
constexpr size_t kOurChangeCounter = 14;
constexpr size_t kOurPageCount = 18;
constexpr size_t kOurFreelistTrunk = 22;
constexpr size_t kOurPageSizeLow = 26;
constexpr size_t kOurPageSizeHigh = 27;
constexpr size_t kOurMeta = 28;
constexpr size_t kMetaBytes = 56;
constexpr size_t kOurVersionValidFor = 84;
constexpr size_t kOurWriterVersion = 88;
constexpr size_t kOurMasks = 92;

// Offsets in the standard header.
constexpr size_t kStdPageSize = 16;
constexpr size_t kStdWriteVersion = 18;
constexpr size_t kStdReadVersion = 19;
constexpr size_t kStdReserved = 20;
constexpr size_t kStdFractions = 21;
constexpr size_t kStdChangeCounter = 24;
constexpr size_t kStdPageCount = 28;
constexpr size_t kStdFreelistTrunk = 32;
constexpr size_t kStdMeta = 36;
constexpr size_t kStdVersionValidFor = 92;
constexpr size_t kStdWriterVersion = 96;

constexpr uint32_t kMinPageSize = 512;
constexpr uint32_t kMaxPageSize = 65536;

// ---- compression modules and record cipher (compression_module.h)
constexpr size_t kModuleNameMax = 13;
constexpr int kDefaultLevel = -1;
constexpr int kZlibMaxLevel = 9;
constexpr int kZstdFallbackLevel = 1;
constexpr size_t kCipherKeySize = 16;
constexpr size_t kCipherBlockSize = 16;
constexpr size_t kCipherMaxBlocks = 4;
constexpr size_t kBsrPrefixBytes = 2;
constexpr uint32_t kBsrMaxPrefix = 0xFFFF;
constexpr int kModuleOk = 0;
constexpr int kModuleFailed = 1;
constexpr int kModuleNoMemory = 7;

// ---- compressed container (compressed_container.h)
constexpr size_t kContainerHeaderSize = 200;
constexpr size_t kContainerMagicSize = 16;
constexpr size_t kContainerPrefixSize = 3;  // "JQ-"
constexpr size_t kPageOneCopy = 16;         // bytes 8..83 of page 1
constexpr size_t kPageOneCopyFrom = 8;
constexpr size_t kPageOneCopySize = 76;
constexpr size_t kFieldFreeRoot = 100;
constexpr size_t kFieldRecordStart = 108;
constexpr size_t kFieldRecordEnd = 116;
constexpr size_t kFieldGapStart = 124;
constexpr size_t kFieldGapEnd = 132;
constexpr size_t kFieldDbSize = 140;
constexpr size_t kFieldFreeCount = 148;
constexpr size_t kFieldFreeBytes = 156;
constexpr size_t kFieldPadding = 164;
constexpr size_t kFieldPageSize = 172;
constexpr size_t kFieldVersion = 176;
constexpr uint32_t kContainerVersionJournal = 1;
constexpr uint32_t kContainerVersionLog = 2;
constexpr uint32_t kContainerVersionLimit = 3;
constexpr size_t kMapBase = 192;  // entry of page p at kMapBase + 8p
constexpr size_t kMapEntrySize = 8;
constexpr uint64_t kNewRecordArea = 456;
constexpr uint64_t kMapGrowStep = 128;
constexpr size_t kRecordHeaderSize = 6;
constexpr uint32_t kMinSlotContent = 37;
constexpr uint32_t kMaxCompressed = 131071;
constexpr uint32_t kPaddingCapped = 127;
constexpr uint64_t kMaxOffset40 = (uint64_t(1) << 40) - 1;
constexpr uint32_t kMaxPageNumber = (uint32_t(1) << 31) - 1;
constexpr uint32_t kExactFitBelow = 100;  // free slots needed before near fits are taken
constexpr uint32_t kWasteLimit = 200;     // bytes a reused slot may exceed the record
constexpr uint32_t kMaxIndexDepth = 64;
constexpr size_t kNodeHeaderLeaf = 4;
constexpr size_t kNodeHeaderInner = 9;
constexpr size_t kLeafEntrySize = 8;
constexpr size_t kInnerEntrySize = 13;
constexpr uint64_t kLockPageStart = 1073741824;
constexpr uint64_t kLockPageSize = 65536;

// The container's blocks and its journal (compressed_vfs.h): magic, old
// size, block size and count (8 bytes each but the magic), then per block
// its number and old bytes, then a checksum and an end magic.
constexpr uint32_t kBlockSize = 4096;
constexpr size_t kCleanBlockLimit = 1024;
constexpr size_t kJournalHeaderSize = 32;
constexpr size_t kJournalTrailerSize = 16;
constexpr size_t kJournalEntryIndex = 8;
constexpr size_t kJournalOldSize = 8;
constexpr size_t kJournalBlockSize = 16;
constexpr size_t kJournalCount = 24;
constexpr size_t kJournalEndMagicAt = 8;

// Offsets in a free-slot index node and its inner entries.
constexpr size_t kNodeRightMost = 4;
constexpr size_t kInnerEntryChild = 8;

constexpr int kErrNoWriteLock = 0x219010A;
constexpr int kErrPageSizeMismatch = 0x219020A;
constexpr int kErrSyncNoLock = 0x219050A;
constexpr int kErrSticky = 0x219060A;
constexpr int kErrCorrupt = 0x219070A;
constexpr int kErrTruncateUnaligned = 1546;
constexpr int kErrNoMemoryIo = 3082;

}  // namespace vfsk
}  // namespace fsdata
