// Limits of zip extraction. Archives come from the network: every size and
// count they declare is held to these before anything is written, and the
// bytes actually written are counted against them again.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace fsdata {

// Bytes read from an entry and written per step.
constexpr size_t kZipReadChunkBytes = 4096;
// Largest uncompressed size of one entry.
constexpr uint64_t kZipMaxEntryBytes = uint64_t{512} << 20;
// Largest sum of the uncompressed sizes of all entries of one archive.
constexpr uint64_t kZipMaxTotalBytes = uint64_t{2} << 30;
// Most entries of one archive.
constexpr uint64_t kZipMaxEntries = 65536;
// Longest entry name in bytes, deepest entry path and longest component.
constexpr size_t kZipMaxNameBytes = 1024;
constexpr size_t kZipMaxNameDepth = 32;
constexpr size_t kZipMaxComponentBytes = 255;
// Attempts at a fresh temporary file name per entry.
constexpr int kZipTempNameAttempts = 16;

// Error codes recorded by the extraction (beside minizip's negative codes
// and system error numbers).
constexpr int kZipErrorEmptyDestination = -1001;
constexpr int kZipErrorHostileEntry = -1002;
constexpr int kZipErrorTooLarge = -1003;
constexpr int kZipErrorDestination = -1004;
// An entry of a method other than stored or deflate, or enciphered without
// a password to decipher it (or with strong encryption).
constexpr int kZipErrorUnsupportedEntry = -1005;
// An entry that yields another number of bytes than its declared size.
constexpr int kZipErrorSizeMismatch = -1006;

}  // namespace fsdata
