// The page codec of the application-data databases: a VFS over SQLite's
// default one that enciphers every page of a keyed main database and of its
// rollback journal with AES-128, block by block, and deciphers it on the way
// back. Page 1 keeps its bytes 16-23 (page size, format versions, payload
// fractions) in the clear so a reader can size pages before it has a key.
//
// This obfuscates the files; it does not protect them. The key is derived
// from a text the application knows (see the database sources), blocks are
// enciphered independently (equal blocks give equal output) and nothing is
// authenticated. The layout is kept because stored files rely on it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <string>

struct sqlite3;

namespace fsdata {

// The key buffer: the caller's key bytes cut or filled up to this length;
// its first kPageCipherKeySize bytes are the AES-128 key.
constexpr size_t kPageKeyBufferSize = 44;
constexpr size_t kPageCipherKeySize = 16;
constexpr size_t kPageCipherBlock = 16;
// The filler after a short key.
constexpr uint8_t kPageKeyFiller = 0x5A;
// The largest page SQLite uses.
constexpr size_t kPageCodecMaxPage = 65536;

std::array<uint8_t, kPageKeyBufferSize> makePageKeyBuffer(const void* key, size_t length);

// The name of the codec's VFS, registered (not as the default) on first use.
const char* pageCodecVfsName();

// Keys the main database of `db`, which must have been opened through
// pageCodecVfsName() and must not have run a statement yet. An empty key
// changes nothing. SQLITE_OK or an SQLite error code.
int pageCodecKey(sqlite3* db, const void* key, size_t length);

// Rewrites the main database of `*db` under a new key (empty: in the clear):
// the database is copied with VACUUM INTO to "<path>-rekey" under the new
// key, then renamed over the old file, and `*db` is reopened on it. A crash
// between the two steps leaves the old database whole under its old key
// (and at most a stray copy). No other connection may have the file open.
// `beforeRename`, when set, is asked between the copy and the rename; false
// stops there (the copy stays) and gives SQLITE_ABORT.
int pageCodecRekey(sqlite3** db, const void* key, size_t length,
                   const std::function<bool()>& beforeRename = std::function<bool()>());

}  // namespace fsdata
