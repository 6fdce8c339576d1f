// Every number of the operation records: payload storage, MessagePack
// headers, the record-file layout and its read results, the manager's
// limits, the stream selection of an upload request and the log convention.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace opt {

// Payload storage: the inline area of record buffers and builders.
inline constexpr uint32_t kInlineStorageSize = 128;

// Builders start with a 5-byte array 32 / map 32 header of this count; the
// finished document gets the smallest header for the real count.
inline constexpr uint32_t kPlaceholderHeaderSize = 5;
inline constexpr uint32_t kPlaceholderHeaderCount = 131072;
// UTF-16 texts: at most three UTF-8 bytes per unit, a local buffer when it
// is large enough.
inline constexpr size_t kUtf8BytesPerUtf16Unit = 3;
inline constexpr size_t kLocalUtf8BufferSize = 128;

// Record files: the caller's header, the base time and the flags in it.
inline constexpr size_t kRecordFileHeaderSize = 22;
inline constexpr size_t kRecordFileBaseTimeOffset = 6;
inline constexpr size_t kRecordFileFlagsOffset = 14;
inline constexpr uint8_t kRecordFileFlagExtra = 4;  // every frame carries the extra value
// Frames: L is at most 5 LEB128 bytes and at most this value.
inline constexpr uint32_t kFrameLengthMaxBytes = 5;
inline constexpr uint32_t kFrameLengthMax = 5242880;
inline constexpr uint32_t kVarint64MaxBytes = 10;
// CRC-8 of frames: polynomial x^8 + x^5 + x^4 + 1, MSB first, initial 0.
inline constexpr uint8_t kFrameCrc8Polynomial = 0x31;
// readRecord / writeRecord failures (a byte count on success).
inline constexpr int kRecordFileFailed = -1;  // short read, malformed length or value, failed write
inline constexpr int kRecordFileBadChecksum = -2;

// File streams: the kind of the buffered file stream, the only kind the
// manager opens (openFileStream kind 0).
inline constexpr int kFileStreamOpenKindFile = 0;
inline constexpr int kFileStreamKindFile = 4;

// The manager hands on payloads of 1 to this many bytes.
inline constexpr uint32_t kRecordPayloadMax = 512000;

// Upload selection: main and sub types below 128, 64 per mask word.
inline constexpr uint32_t kSelectableTypes = 128;
inline constexpr uint32_t kMaskBits = 64;

// Module identity.
inline constexpr char kModuleName[] = "OptRecord";
inline constexpr char kModuleVersion[] = "10.0.10.1";
inline constexpr uint64_t kModuleIdentifier = 0x4f50545245433031ull;  // "OPTREC01"

// Module states.
inline constexpr int kStateCreated = 0;  // also after release
inline constexpr int kStateStarted = 1;
inline constexpr int kStateStopped = 4;

// Log convention: level bit 8 (debug), the telemetry group.
inline constexpr int kLogLevelDebug = 8;
inline constexpr uint64_t kLogGroupId = 0x80002711ull;
inline constexpr char kLogGroupName[] = "opt.record";
inline constexpr char kLogSubtag[] = "optrec";

// The call-site number of the start task posted to "OPT_THREAD".
inline constexpr int32_t kStartTaskSite = 1;

}  // namespace opt
