/*
 * Enciphers SQLite pages with AES-128 between the pager and the VFS below. pageCodecKey sends the
 * key through a file control to KeyFile, after which xRead deciphers and xWrite enciphers whole
 * pages. The registry shares keys by file name: a journal takes the key of its open main database,
 * and a VACUUM INTO copy the one pageCodecRekey leaves for it. Open through pageCodecVfsName() and
 * key the connection before its first read, since an unkeyed file passes through as stored.
 */
#include "storage/vfs/page_codec_vfs.h"

#include <openssl/evp.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/vfs/passthrough_vfs.h"

namespace fsdata {

namespace page_codec {

constexpr char kVfsName[] = "orvo-page-codec";
// The file-control opcode that keys an open main database.
constexpr int kKeyFileControl = 0x4F524B31;
constexpr char kJournalSuffix[] = "-journal";
constexpr char kRekeySuffix[] = "-rekey";
constexpr char kMagic[16] = "SQLite format 3";  // with its NUL: 16 bytes
constexpr size_t kPlainHeaderAt = 16;           // bytes 16-23 stay in the clear
constexpr size_t kPlainHeaderSize = 8;
constexpr size_t kMinPage = 512;
// The SQLite file format fixes these three fractions at 64, 32 and 32, so they serve as a mark of
// a header left in the clear.
constexpr uint8_t kMaxPayloadFraction = 64;
constexpr uint8_t kMinPayloadFraction = 32;
constexpr uint8_t kLeafPayloadFraction = 32;
constexpr int kPageNumberBytes = 4;

using Key = std::array<uint8_t, kPageCipherKeySize>;

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// The codec of one keyed file.
struct CodecState {
  Cipher encrypt;
  Cipher decrypt;
  // Pages are enciphered in this copy because the buffer given to xWrite is const and still
  // belongs to SQLite. Its size covers whatever IsPageSize accepts.
  std::vector<uint8_t> out = std::vector<uint8_t>(kPageCodecMaxPage);  // enciphered pages on their way out
  std::string mainName;                                                // the main database this file belongs to
};

enum FileKind { kOther = 0, kMainDb = 1, kJournal = 2 };

// Lives in memory that SQLite allocates, so no constructor runs: vOpen sets the fields and xClose
// frees the state. base must stay first, because SQLite's sqlite3_file pointer is cast to this
// type.
struct CodecFile {
  sqlite3_file base;
  sqlite3_file* below;
  int kind;
  const char* name;      // valid until close
  CodecState* state;     // null: not keyed
  bool registered;       // counted among the keyed open main databases
  sqlite3_int64 pageAt;  // journal: where the page after the last page number goes
  uint32_t pageNumber;   // journal: that page's number
};

CodecFile* self(sqlite3_file* f) { return reinterpret_cast<CodecFile*>(f); }
sqlite3_file* below(sqlite3_file* f) { return self(f)->below; }

// Keys of keyed main databases that are open (for their journals) and of
// copies about to be made (for VACUUM INTO), by file name.
struct Registry {
  std::mutex mutex;
  // Number of keyed open files and the current key. The count keeps the key until the last file
  // counted under that name closes.
  std::map<std::string, std::pair<int, Key>> open;
  std::map<std::string, Key> pending;
};

Registry& registry() {
  static Registry* instance = new Registry();  // lives for the process: files may close at exit
  return *instance;
}

bool IsPageSize(int amount) {
  return amount >= static_cast<int>(kMinPage) && amount <= static_cast<int>(kPageCodecMaxPage) &&
         (amount & (amount - 1)) == 0;
}

CodecState* MakeState(const Key& key, const std::string& mainName) {
  auto state = std::make_unique<CodecState>();
  state->encrypt.reset(EVP_CIPHER_CTX_new());
  state->decrypt.reset(EVP_CIPHER_CTX_new());
  if (!state->encrypt || !state->decrypt ||
      EVP_EncryptInit_ex(state->encrypt.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_DecryptInit_ex(state->decrypt.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1) {
    return nullptr;
  }
  // With padding on, OpenSSL would hold back the last block when deciphering, and Transform would
  // see fewer bytes than it put in. ECB carries nothing from block to block, so one context serves
  // pages in whatever order they come.
  EVP_CIPHER_CTX_set_padding(state->encrypt.get(), 0);
  EVP_CIPHER_CTX_set_padding(state->decrypt.get(), 0);
  state->mainName = mainName;
  return state.release();  // owned by the file until it closes
}

// Runs every 16-byte block of data[0, length) through `ctx` in place.
bool Transform(EVP_CIPHER_CTX* ctx, uint8_t* data, size_t length) {
  int produced = 0;
  // ctx decides the direction. length must be a multiple of 16; page sizes are, and so is the rest
  // of page 1 from byte 16 on.
  return EVP_CipherUpdate(ctx, data, &produced, data, static_cast<int>(length)) == 1 &&
         produced == static_cast<int>(length);
}

// Enciphers a page copy in place, page 1 with its clear bytes 16-23.
bool EncipherPage(CodecState* state, uint8_t* page, size_t size, uint32_t pageNumber) {
  uint8_t plain[kPlainHeaderSize];
  if (pageNumber == 1) memcpy(plain, page + kPlainHeaderAt, kPlainHeaderSize);
  if (!Transform(state->encrypt.get(), page, size)) return false;
  if (pageNumber == 1) {
    // The ciphertext of bytes 16-23 moves to 8-15 to make room for the clear ones. What it
    // overwrites is half of the first enciphered block, which is not needed: that block is the
    // constant kMagic, and DecipherPage puts it back.
    memcpy(page + kPlainHeaderSize, page + kPlainHeaderAt, kPlainHeaderSize);
    memcpy(page + kPlainHeaderAt, plain, kPlainHeaderSize);
  }
  return true;
}

// Whether bytes 16-23 of a stored page 1 look like SQLite's own.
bool LooksLikePlainHeader(const uint8_t* page) {
  // Reads the big-endian page size with its bytes swapped, so 512 to 65536 become 2 to 256: 4096
  // is stored as 10 00 and gives 16, 65536 as 00 01 gives 256. h + 511 is h - 1 plus 512, so the
  // mask is zero just for powers of two: 16 & 527 is 0, but 6 & 517 is 4.
  const unsigned h = page[kPlainHeaderAt] | (page[kPlainHeaderAt + 1] << 8);
  return h >= 2 && h <= 256 && (h & (h + 511)) == 0 && page[21] == kMaxPayloadFraction &&
         page[22] == kMinPayloadFraction && page[23] == kLeafPayloadFraction;
}

bool DecipherPage(CodecState* state, uint8_t* page, size_t size, uint32_t pageNumber) {
  if (pageNumber == 1 && LooksLikePlainHeader(page)) {
    uint8_t plain[kPlainHeaderSize];
    memcpy(plain, page + kPlainHeaderAt, kPlainHeaderSize);
    // Undoes EncipherPage: the ciphertext parked in bytes 8-15 returns to 16-23, then everything
    // from byte 16 on is deciphered, leaving the first block out.
    memcpy(page + kPlainHeaderAt, page + kPlainHeaderSize, kPlainHeaderSize);
    if (!Transform(state->decrypt.get(), page + kPlainHeaderAt, size - kPlainHeaderAt)) return false;
    // A wrong key leaves the first bytes as stored, and SQLite refuses the
    // file as not a database.
    if (memcmp(page + kPlainHeaderAt, plain, kPlainHeaderSize) == 0) memcpy(page, kMagic, sizeof(kMagic));
    return true;
  }
  return Transform(state->decrypt.get(), page, size);
}

// The page size of a keyed main database from its clear bytes 16-17; 0
// when the file holds no valid one yet.
int StoredPageSize(sqlite3_file* b) {
  uint8_t raw[2];
  if (b->pMethods->xRead(b, raw, 2, kPlainHeaderAt) != SQLITE_OK) return 0;
  const int size = raw[0] << 8 | raw[1];
  // Bytes 10 00 give 4096. 65536 does not fit in two bytes, and SQLite stores it as 1.
  const int pageSize = size == 1 ? static_cast<int>(kPageCodecMaxPage) : size;
  return IsPageSize(pageSize) ? pageSize : 0;
}

// Gives the file its first key or replaces the one it has. The first key of a main database raises
// the open count; a later one just changes the key in the entry, which journals opened afterwards
// pick up.
void KeyFile(CodecFile* file, const Key& key) {
  const std::string mainName = file->name != nullptr ? file->name : "";
  CodecState* state = MakeState(key, mainName);
  if (state == nullptr) return;
  std::unique_ptr<CodecState> old(file->state);
  file->state = state;
  if (file->kind == kMainDb && !file->registered && !mainName.empty()) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto& entry = r.open[mainName];
    ++entry.first;
    entry.second = key;
    file->registered = true;
  } else if (file->kind == kMainDb && file->registered) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.open[mainName].second = key;
  }
}

int xClose(sqlite3_file* f) {
  CodecFile* file = self(f);
  sqlite3_file* b = below(f);
  int rc = b->pMethods ? b->pMethods->xClose(b) : SQLITE_OK;
  if (file->registered) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.open.find(file->state->mainName);
    if (it != r.open.end() && --it->second.first <= 0) r.open.erase(it);
  }
  std::unique_ptr<CodecState> state(file->state);
  file->state = nullptr;
  f->pMethods = nullptr;
  return rc;
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  CodecFile* file = self(f);
  sqlite3_file* b = below(f);
  CodecState* state = file->state;
  if (state == nullptr || file->kind == kOther) return b->pMethods->xRead(b, buf, amount, offset);
  auto* data = static_cast<uint8_t*>(buf);
  if (file->kind == kJournal) {
    const int rc = b->pMethods->xRead(b, buf, amount, offset);
    if (rc != SQLITE_OK) return rc;
    // In a rollback journal each page follows its 4-byte page number. A number read at 512 sets
    // pageAt to 516, so a page-sized read at 516 is deciphered. Checksums are 4 bytes too and move
    // pageAt, but the next number sets it again.
    if (amount == kPageNumberBytes) {
      file->pageAt = offset + kPageNumberBytes;
      file->pageNumber = static_cast<uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    } else if (IsPageSize(amount) && offset == file->pageAt) {
      if (!DecipherPage(state, data, static_cast<size_t>(amount), file->pageNumber)) return SQLITE_IOERR_READ;
    }
    return SQLITE_OK;
  }
  if (IsPageSize(amount) && offset % amount == 0) {
    const int rc = b->pMethods->xRead(b, buf, amount, offset);
    if (rc != SQLITE_OK) return rc;  // a short read is zero-filled: a page not written yet
    const uint32_t pageNumber = static_cast<uint32_t>(offset / amount) + 1;
    return DecipherPage(state, data, static_cast<size_t>(amount), pageNumber) ? SQLITE_OK : SQLITE_IOERR_READ;
  }
  // A part of page 1 (the header, the change counter): decipher the whole
  // page and hand out the part.
  const int pageSize = StoredPageSize(b);
  // No page size is known yet, or the range goes beyond page 1: the bytes go out as stored.
  if (pageSize == 0 || offset < 0 || offset + amount > pageSize) return b->pMethods->xRead(b, buf, amount, offset);
  std::vector<uint8_t> page(static_cast<size_t>(pageSize));
  const int rc = b->pMethods->xRead(b, page.data(), pageSize, 0);
  if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? b->pMethods->xRead(b, buf, amount, offset) : rc;
  if (!DecipherPage(state, page.data(), page.size(), 1)) return SQLITE_IOERR_READ;
  memcpy(buf, page.data() + offset, static_cast<size_t>(amount));
  return SQLITE_OK;
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  CodecFile* file = self(f);
  sqlite3_file* b = below(f);
  CodecState* state = file->state;
  if (state == nullptr || file->kind == kOther) return b->pMethods->xWrite(b, buf, amount, offset);
  const auto* data = static_cast<const uint8_t*>(buf);
  uint32_t pageNumber = 0;
  if (file->kind == kJournal) {
    if (amount == kPageNumberBytes) {
      file->pageAt = offset + kPageNumberBytes;
      file->pageNumber = static_cast<uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    }
    // The page number itself goes out in the clear, and so does a journal header at offset 0,
    // since pageAt starts at -1. Only a page-sized block right behind the last 4-byte write is
    // enciphered.
    if (!IsPageSize(amount) || offset != file->pageAt) return b->pMethods->xWrite(b, buf, amount, offset);
    pageNumber = file->pageNumber;
  } else {
    // The pager writes whole pages of a main database; anything else would
    // reach the disk in the clear.
    if (!IsPageSize(amount) || offset % amount != 0) return SQLITE_IOERR_WRITE;
    pageNumber = static_cast<uint32_t>(offset / amount) + 1;
  }
  memcpy(state->out.data(), buf, static_cast<size_t>(amount));
  if (!EncipherPage(state, state->out.data(), static_cast<size_t>(amount), pageNumber)) return SQLITE_IOERR_WRITE;
  return b->pMethods->xWrite(b, state->out.data(), amount, offset);
}

int xFileControl(sqlite3_file* f, int op, void* arg) {
  if (op == kKeyFileControl) {
    CodecFile* file = self(f);
    if (file->kind != kMainDb) return SQLITE_MISUSE;
    KeyFile(file, *static_cast<const Key*>(arg));
    return file->state != nullptr ? SQLITE_OK : SQLITE_NOMEM;
  }
  return below(f)->pMethods->xFileControl(below(f), op, arg);
}

constexpr sqlite3_io_methods kCodecMethods = PassthroughFileOps<below>::Methods(xClose, xRead, xWrite, xFileControl);

// The file of the VFS below follows CodecFile in the same allocation, rounded up to 8 bytes for
// alignment: a size of 60 would give (60 + 7) & ~7 = 64.
size_t belowOffset() { return (sizeof(CodecFile) + 7) & ~size_t(7); }

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

int vOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  CodecFile* file = self(f);
  file->below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + belowOffset());
  file->kind = (flags & SQLITE_OPEN_MAIN_DB) ? kMainDb : (flags & SQLITE_OPEN_MAIN_JOURNAL) ? kJournal : kOther;
  file->name = name;
  file->state = nullptr;
  file->registered = false;
  file->pageAt = -1;
  file->pageNumber = 0;
  // SQLite calls xClose even after a failed open if pMethods is set, so it stays null until the
  // open below has succeeded.
  f->pMethods = nullptr;
  // The key a file of a keyed database gets at once: a journal its main
  // database's, a copy being made its pending one.
  bool keyed = false;
  Key key{};
  std::string mainName;
  if (name != nullptr && file->kind != kOther) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const std::string text = name;
    // The journal a.db-journal looks up a.db. If no keyed file is open under that name, the
    // journal stays unkeyed.
    if (file->kind == kJournal && EndsWith(text, kJournalSuffix)) {
      mainName = text.substr(0, text.size() - strlen(kJournalSuffix));
      auto it = r.open.find(mainName);
      if (it != r.open.end()) {
        keyed = true;
        key = it->second.second;
      }
    } else if (file->kind == kMainDb) {
      auto it = r.pending.find(text);
      if (it != r.pending.end()) {
        keyed = true;
        key = it->second;
        // A pending key serves one open, so a later file of the same name does not inherit it.
        r.pending.erase(it);
      }
    }
  }
  if ((flags & SQLITE_OPEN_WAL) && name != nullptr) {
    // A write-ahead log would hold pages in the clear: refused for a keyed
    // database.
    std::string text = name;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (EndsWith(text, "-wal") && r.open.count(text.substr(0, text.size() - 4)) != 0) return SQLITE_CANTOPEN;
  }
  sqlite3_vfs* b = passthroughBelow(vfs);
  // Zeroed so that after a failed open pMethods tells whether the file below has to be closed
  // here; SQLite will not do it, since our own pMethods is null.
  memset(file->below, 0, static_cast<size_t>(b->szOsFile));
  const int rc = b->xOpen(b, name, file->below, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (file->below->pMethods) file->below->pMethods->xClose(file->below);
    return rc;
  }
  f->pMethods = &kCodecMethods;
  if (keyed) {
    if (file->kind == kJournal) {
      file->state = MakeState(key, mainName);
    } else {
      // The registry lock is released by now, which KeyFile needs because it takes the same
      // non-recursive mutex.
      KeyFile(file, key);
    }
  }
  return SQLITE_OK;
}

Key KeyOf(const void* key, size_t length) {
  const auto buffer = makePageKeyBuffer(key, length);
  Key aes;
  memcpy(aes.data(), buffer.data(), aes.size());
  return aes;
}

}  // namespace page_codec

std::array<uint8_t, kPageKeyBufferSize> makePageKeyBuffer(const void* key, size_t length) {
  std::array<uint8_t, kPageKeyBufferSize> buffer;
  buffer.fill(kPageKeyFiller);
  if (key != nullptr) memcpy(buffer.data(), key, length < buffer.size() ? length : buffer.size());
  return buffer;
}

const char* pageCodecVfsName() {
  static const bool registered = [] {
    // SQLite keeps the pointer, so the struct must live as long as the process. The initialiser
    // around it runs once, also when threads race here.
    static sqlite3_vfs vfs;
    sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
    makePassthroughVfs(&vfs, page_codec::kVfsName, below, sizeof(page_codec::CodecFile), page_codec::vOpen,
                       passthroughDelete, passthroughAccess);
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  }();
  return registered ? page_codec::kVfsName : nullptr;
}

int pageCodecKey(sqlite3* db, const void* key, size_t length) {
  if (db == nullptr) return SQLITE_MISUSE;
  if (key == nullptr || length == 0) return SQLITE_OK;
  page_codec::Key aes = page_codec::KeyOf(key, length);
  return sqlite3_file_control(db, "main", page_codec::kKeyFileControl, &aes);
}

// Changes the key by writing a copy with VACUUM INTO and renaming it over the original. The old
// key still deciphers what is read, while the copy takes the pending key at its open; without a
// key the copy is plain. On success *db is a new connection, so the caller must drop copies of the
// old pointer.
int pageCodecRekey(sqlite3** db, const void* key, size_t length, const std::function<bool()>& beforeRename) {
  if (db == nullptr || *db == nullptr) return SQLITE_MISUSE;
  const char* mainName = sqlite3_db_filename(*db, "main");
  if (mainName == nullptr || *mainName == '\0') return SQLITE_MISUSE;
  const std::string path = mainName;
  const std::string copy = path + page_codec::kRekeySuffix;
  // VACUUM INTO refuses a target that already has content, so what an earlier run left is removed
  // first.
  unlink(copy.c_str());
  unlink((copy + page_codec::kJournalSuffix).c_str());
  const bool keyed = key != nullptr && length > 0;
  page_codec::Registry& r = page_codec::registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (keyed) {
      r.pending[copy] = page_codec::KeyOf(key, length);
    } else {
      r.pending.erase(copy);
    }
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(*db, "VACUUM INTO ?1", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, copy.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // Taken back in case the statement failed before it opened the copy; a key left here would go
    // to a later file of that name.
    r.pending.erase(copy);
  }
  if (rc != SQLITE_OK) {
    unlink(copy.c_str());
    return rc;
  }
  // The copy is complete and the original untouched at this point. false ends the call with *db
  // still on the old file.
  if (beforeRename && !beforeRename()) return SQLITE_ABORT;
  if (rename(copy.c_str(), path.c_str()) != 0) {
    unlink(copy.c_str());
    return SQLITE_IOERR;
  }
  // The connection still reads the old file: reopen on the new one.
  sqlite3_close_v2(*db);
  *db = nullptr;
  rc = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, pageCodecVfsName());
  // A new connection starts unkeyed, so the key has to be given again.
  if (rc == SQLITE_OK && keyed) rc = pageCodecKey(*db, key, length);
  return rc;
}

}  // namespace fsdata
