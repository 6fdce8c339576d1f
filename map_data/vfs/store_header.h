// The engine's page-1 header of store files.
//
// Store files are SQLite 3 files except for the first 100 bytes: an 8-byte
// magic "VELD-JQ\0", the standard fields in an order of their own, and eight
// single-byte fields stored XOR-masked (the masks are stored at 92..99).
// Layout (big-endian; "std" is the offset in the standard header):
//   0  8  magic                       (std 0, 16 bytes there)
//   8  1  write version, masked        (std 18)
//   9  1  read version, masked         (std 19)
//  10  1  reserved bytes per page, masked (std 20)
//  11  3  payload fractions 64/32/32, masked (plain values accepted) (std 21)
//  14  4  file change counter          (std 24)
//  18  4  database size in pages       (std 28)
//  22  4  first freelist trunk page    (std 32)
//  26  1  page size bits 8-15, masked  (std 16)
//  27  1  page size bits 16-23, masked (std 17; 65536 is 1 here, 0 in 26)
//  28 56  meta values 0-13             (std 36..91)
//  84  4  version-valid-for            (std 92)
//  88  4  writer's version number      (std 96; always kStoreWriterVersion)
//  92  8  the masks: page size low, high, write version, read version,
//         reserved, fraction 1, 2, 3
// The file layer translates these bytes to and from the standard header at
// offset 0 of the main database file; journals and logs stay standard.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace fsdata {

constexpr size_t kStoreHeaderSize = 100;
constexpr size_t kStoreMagicSize = 8;
extern const uint8_t kStoreMagic[kStoreMagicSize];

enum class StoreHeaderKind {
  kEmpty,    // all zero (a new or empty file)
  kStore,    // our magic
  kForeign,  // anything else: SQLite is shown a header it refuses
};

// Translates our header (`stored`, 100 bytes) into the standard header
// (`standard`, 100 bytes). An empty header stays zero; a foreign one becomes
// a header whose magic SQLite refuses (SQLITE_NOTADB), as do fraction bytes
// that are neither masked nor plain.
StoreHeaderKind storeHeaderToStandard(const uint8_t* stored, uint8_t* standard);

// Translates the standard header into ours; the writer's version is always
// kStoreWriterVersion and the masks are written at 92..99.
void standardHeaderToStore(const uint8_t* standard, uint8_t* stored);

// The page size recorded in our header (0 when unset or invalid).
uint32_t storeHeaderPageSize(const uint8_t* stored);
// The database size in pages at offset 18.
uint32_t storeHeaderPageCount(const uint8_t* stored);

}  // namespace fsdata
