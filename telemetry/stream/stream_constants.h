// The numbers of the stream recorder: limits of strategies, windows and
// files, the stream file layout, workspace folders and cleaning ages, flow
// windows, persisted section names and log levels.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace orvo_stream {

// ---- strategies and upload windows ----------------------------------------
inline constexpr uint32_t kFlowLimitPerDayMax = 104857600u;       // FLOW_LIMIT_PER_DAY_MAX, 100 MiB
inline constexpr uint64_t kFlowLimitPerMonthMax = 1073741824ull;  // FLOW_LIMIT_PER_MONTH_MAX, 1 GiB
inline constexpr uint32_t kFileMaxSize = 512000u;                 // FILE_MAX_SIZE
inline constexpr uint64_t kCacheMaxSize = 209715200ull;           // CACHE_MAX_SIZE, 200 MiB
inline constexpr size_t kMaxUserIdSize = 1024;                    // MAX_USERID_SIZE
inline constexpr size_t kMaxNaviIdSize = 1024;                    // MAX_NAVIID_SIZE
// Windows kept per stream; the oldest go first.
inline constexpr size_t kMaxUploadInfosPerStream = 100;
// `_actionType` values of a window.
inline constexpr int32_t kUploadActionAdd = 0;
inline constexpr int32_t kUploadActionEnd = 1;
// `_uploadMode` values of a group.
inline constexpr uint8_t kUploadModeAutomatic = 0;
inline constexpr uint8_t kUploadModeTriggered = 1;

// ---- stream file layout ----------------------------------------------------
inline constexpr size_t kFileHeaderSize = 32;
inline constexpr size_t kFrameHeaderSize = 32;
// A valid file holds its header and at least one frame header.
inline constexpr size_t kMinValidFileSize = kFileHeaderSize + kFrameHeaderSize;
inline constexpr uint8_t kFileMagic[4] = {'O', 'R', 'V', 'O'};
inline constexpr uint8_t kFileVersion = 1;
// `_plainFile`: written through a memory map, or through buffered output.
inline constexpr uint8_t kFileMapped = 0;
inline constexpr uint8_t kFilePlain = 1;
// `_closeState`: open (or closed at teardown), closed to start a new file.
inline constexpr uint8_t kFileOpen = 0;
inline constexpr uint8_t kFileClosedForRoll = 1;
// `_frameFormat`: two 16-bit values, each 1.
inline constexpr uint16_t kFrameFormatFirst = 1;
inline constexpr uint16_t kFrameFormatSecond = 1;
// Limits of a valid file and frame.
inline constexpr uint32_t kMaxFileLength = 512000u;
inline constexpr uint16_t kMaxFrameType = 512;
inline constexpr uint32_t kMaxFrameDataLength = 512000u;
// Offset of the checksummed part of a frame header (bytes 4 to 31).
inline constexpr size_t kFrameCrcCoveredOffset = 4;
// Mapped files have a capacity of whole pages.
inline constexpr uint32_t kMappedPageSize = 4096;
// zstd level of the upload content.
inline constexpr int kUploadCompressionLevel = 1;
// Length of the stream scramble key.
inline constexpr size_t kScrambleKeySize = 16;

// ---- file names and folders -------------------------------------------------
inline constexpr char kStreamFilePrefix[] = "orvostream_";
inline constexpr char kStreamFileSuffix[] = ".dat";
inline constexpr char kTrashFolderName[] = "trash";
inline constexpr size_t kTrashMaxCount = 30;  // TRASH_MAX_COUNT
// Files of this size or smaller hold no header; orphan cleaning deletes them.
inline constexpr uint64_t kOrphanInvalidMaxSize = 31;
inline constexpr mode_t kStreamDirMode = 0755;

// ---- times (microseconds) --------------------------------------------------
inline constexpr uint64_t kMicrosPerMinute = 60000000ull;
inline constexpr uint64_t kDayWindowMicros = 86400000000ull;              // one day
inline constexpr uint64_t kMonthWindowMicros = 2592000000000ull;          // 30 days
inline constexpr uint64_t kOrphanMaxAgeMicros = 604800000000ull;          // 7 days
inline constexpr uint64_t kZombieCleanIntervalMicros = 1209600000000ull;  // 14 days

// ---- trigger reasons of the upload scheduler --------------------------------
inline constexpr int kTriggerStart = 0;
inline constexpr int kTriggerForeground = 1;
inline constexpr int kTriggerNetChange = 2;
// No sender uses it; it acts like a listed file.
inline constexpr int kTriggerUnsent = 3;
inline constexpr int kTriggerFileListed = 4;
inline constexpr int kTriggerStrategySet = 5;
inline constexpr int kTriggerExplicit = 6;

// ---- the upload request ---------------------------------------------------------
inline constexpr char kUploadHostKey[] = "ozk.xurl";
inline constexpr char kUploadPath[] = "/ws/shield/orvostream/upload?is_bin=1";
inline constexpr char kUploadContentType[] = "application/octet-streams;charset=utf8";
inline constexpr char kUploadCompressValue[] = "zstd-content";
inline constexpr char kHeaderContentType[] = "Content-Type";
inline constexpr char kHeaderCompress[] = "X-OrvoStream-Compress";
inline constexpr char kHeaderCrc32[] = "X-OrvoStream-Crc32";
inline constexpr char kHeaderMainType[] = "X-OrvoStream-MainType";
inline constexpr char kHeaderSubType[] = "X-OrvoStream-SubType";
inline constexpr char kHeaderNaviId[] = "X-OrvoStream-NaviId";
// Common parameters the host's proxy adds to the request.
inline constexpr const char* kUploadCommonParams[] = {"diu", "div", "_ozkmd5"};
// The request record's leading field and the send call's caller tag.
inline constexpr int32_t kUploadRequestKind = 0;
inline constexpr int kUploadSendTag = 332;
// The answer's member and the value that accepts the file.
inline constexpr char kUploadAnswerCode[] = "code";
inline constexpr long long kUploadAcceptedCode = 1;
// First capacity of the body buffer (doubled as it fills).
inline constexpr size_t kUploadBodyInitialCapacity = 256;
// Kinds of upload task.
inline constexpr int kUploadTaskAuto = 0;
inline constexpr int kUploadTaskTrigger = 1;

// ---- the recorder module ---------------------------------------------------------
inline constexpr uint32_t kMaxRecordSize = 500000u;  // MAX_RECORD_SIZE
// The blocks records on their way to the recorder's thread are copied into:
// a task and up to 224 bytes of record each, in chunks of 1,024 blocks
// (256 KiB) allocated as bursts need them and kept, at most 128 chunks
// (32 MiB, a burst of 131,072 records). Larger records, and a burst past
// the chunks, take the heap.
inline constexpr uint32_t kRecordPoolBlockBytes = 256;
inline constexpr uint32_t kRecordPoolChunkBlocks = 1024;
inline constexpr uint32_t kRecordPoolMaxChunks = 128;
inline constexpr char kRecorderModuleName[] = "OrvoStream";
inline constexpr char kRecorderModuleVersion[] = "16.10.0.787";
inline constexpr uint64_t kRecorderModuleIdentifier = 0x4f7276537472ee18ull;

// ---- stream status of the workspace -----------------------------------------
inline constexpr int kStatusInitial = 0;
inline constexpr int kStatusStarted = 1;
inline constexpr int kStatusStopped = 2;

// ---- persisted sections ----------------------------------------------------
inline constexpr char kSectionFolderName[] = "35E7BA1884044E408DDFB36A39CDDA60";
inline constexpr char kSectionFlowRecords[] = "3B74440071B543DDAE48A1239ED51F7C";
inline constexpr char kSectionCleanZombie[] = "849BF7418DA74422A13120E3E4F3DEF7";
inline constexpr char kSectionUploadInfos[] = "C573568BDD7B4774A892DC09AA224391";
// Selection flags of serializeToLocal / serializeFromLocal.
inline constexpr int kSerializeFlowRecords = 4;
inline constexpr int kSerializeCleanZombie = 8;
inline constexpr int kSerializeUploadInfos = 16;
inline constexpr int kSerializeAll = 30;
// The largest stream key a windows section may name.
inline constexpr uint64_t kMaxStreamKey = 4294967295ull;

// ---- logging -----------------------------------------------------------------
inline constexpr uint64_t kStreamLogGroupId = 0x80002711ull;
inline constexpr char kStreamLogName[] = "orvostream";
inline constexpr char kStreamLogWorkspaceTag[] = "OrvoStreamWorkspace";
inline constexpr int kStreamLogInfo = 8;
inline constexpr int kStreamLogPost = 16;
inline constexpr int kStreamLogRefusal = 32;
inline constexpr int kStreamLogSevere = 64;
// Level of severe refusals in the host's log sink.
inline constexpr int kHostSinkErrorLevel = 4;

}  // namespace orvo_stream
