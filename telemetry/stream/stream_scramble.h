// The stream scramble: an obfuscation of frame payloads and persisted
// section texts (it hides bytes from a casual look, it protects nothing),
// and the CRC-32 of stream frames.
//
// The 16-byte key is built once per process, on first use, from a table of
// 16 printable characters: the obfuscation-table setting, whose default is
// kDefaultStreamObfuscationTable. Every writer and reader of scrambled data,
// the receiver of uploads included, must use the same table.
#pragma once

#include <stdint.h>

#include <array>

#include "telemetry/stream/stream_constants.h"

namespace orvo_stream {

// The default obfuscation table (16 printable characters, no terminator).
inline constexpr char kDefaultStreamObfuscationTable[kScrambleKeySize + 1] = "Orv0Str3amK3y#16";

using StreamScrambleKey = std::array<uint8_t, kScrambleKeySize>;

// Sets the obfuscation table the key is built from. Only before the key was
// first used: false (nothing changes) afterwards, or when `table` does not
// hold 16 printable characters.
bool setStreamObfuscationTable(const char* table);

// The key of this process, built on first use (thread-safe).
const StreamScrambleKey& buildStreamScrambleKey();

// Key byte i from byte 15 - i of a table and from i.
StreamScrambleKey streamScrambleKeyOf(const char* table);

// Scramble / unscramble `length` bytes in place; return the length.
uint32_t scrambleStreamBytes(char* data, uint32_t length);
uint32_t unscrambleStreamBytes(char* data, uint32_t length);
// The same with an explicit key.
void scrambleStreamBytesWithKey(uint8_t* data, uint32_t length, const StreamScrambleKey& key);
void unscrambleStreamBytesWithKey(uint8_t* data, uint32_t length, const StreamScrambleKey& key);

// CRC-32 (zlib's) of the first range followed by the second, continued from
// `seed` (0 for a fresh checksum). Null ranges count as empty.
uint32_t streamCrc32(uint32_t seed, const void* first, uint32_t firstLength, const void* second, uint32_t secondLength);

}  // namespace orvo_stream
