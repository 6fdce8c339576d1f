#include "map_data/vfs/column_decipher.h"

#include <openssl/evp.h>
#include <sqlite3.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "map_data/base/data_log.h"

namespace fsdata {

const uint8_t kColumnMarker[kColumnMarkerSize] = {'V', 'E', 'C', '1'};

namespace column_cipher {

constexpr int kCipherOk = 1;
constexpr int kCipherNoMemory = 2;
constexpr int kCipherBadKey = 3;
constexpr int kCipherCounter = 4;
constexpr int kValueOk = 0;
constexpr int kValueFailed = 1;
constexpr int kValueNoMemory = 7;

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace column_cipher

int cfb8Cipher(const uint8_t* in, uint8_t* out, size_t length, const uint8_t* key, const uint8_t* iv, int direction) {
  using namespace column_cipher;
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return kCipherNoMemory;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cfb8(), nullptr, key, iv, direction == 1 ? 1 : 0) != 1) {
    return kCipherBadKey;
  }
  size_t done = 0;
  while (done < length) {
    // EVP counts in int; long values go in pieces.
    int piece = static_cast<int>(std::min<size_t>(length - done, 1 << 30));
    int n = 0;
    if (EVP_CipherUpdate(ctx.get(), out + done, &n, in + done, piece) != 1 || n != piece) return kCipherBadKey;
    done += static_cast<size_t>(piece);
  }
  if (EVP_CIPHER_CTX_num(ctx.get()) != 0) return kCipherCounter;
  return kCipherOk;
}

size_t ColumnCellHash::operator()(const ColumnCell& c) const {
  size_t h = std::hash<std::string>()(c.table);
  h ^= std::hash<int64_t>()(c.rowid) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= std::hash<int>()(c.column) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

ColumnDecipher::ColumnDecipher(const uint8_t* key, const uint8_t* iv, size_t maxEntries, size_t maxBytes)
    : maxEntries_(maxEntries), maxBytes_(maxBytes) {
  memcpy(key_, key, kColumnKeySize);
  memcpy(iv_, iv, kColumnKeySize);
}

bool ColumnDecipher::isEnciphered(const void* stored, size_t length) {
  return stored && length >= kColumnMarkerSize && memcmp(stored, kColumnMarker, kColumnMarkerSize) == 0;
}

std::string ColumnDecipher::encipher(const std::string& plain) const {
  std::string out(kColumnMarkerSize + plain.size(), '\0');
  memcpy(&out[0], kColumnMarker, kColumnMarkerSize);
  if (!plain.empty() &&
      cfb8Cipher(reinterpret_cast<const uint8_t*>(plain.data()), reinterpret_cast<uint8_t*>(&out[kColumnMarkerSize]),
                 plain.size(), key_, iv_, 1) != column_cipher::kCipherOk) {
    return std::string();
  }
  return out;
}

ColumnCell ColumnDecipher::cellOf(sqlite3_stmt* stmt, int column, int64_t rowid) {
  ColumnCell cell;
  const char* table = stmt ? sqlite3_column_table_name(stmt, column) : nullptr;
  if (table) cell.table = table;
  cell.rowid = rowid;
  cell.column = column;
  return cell;
}

std::string ColumnDecipher::columnValue(sqlite3_stmt* stmt, int column, int64_t rowid) {
  std::string out;
  if (!stmt || sqlite3_column_type(stmt, column) == SQLITE_NULL) return out;
  const void* bytes = sqlite3_column_blob(stmt, column);
  int n = sqlite3_column_bytes(stmt, column);
  if (!bytes || n <= 0) return out;
  int rc = value(sqlite3_db_handle(stmt), cellOf(stmt, column, rowid), bytes, static_cast<size_t>(n), &out);
  if (rc != column_cipher::kValueOk) {
    DBL_LOG(data_engine::kDataLogError, "sqlite3", "column value not deciphered: %d", rc);
    out.clear();
  }
  return out;
}

void ColumnDecipher::invalidate() {
  lru_.clear();
  index_.clear();
  bytes_ = 0;
}

void ColumnDecipher::checkForChange(sqlite3* db) {
  int64_t changes = db ? sqlite3_total_changes64(db) : -1;
  unsigned int dataVersion = 0;
  int64_t version = -1;
  if (db && sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) == SQLITE_OK) {
    version = dataVersion;
  }
  if (db != stampDb_ || changes != stampChanges_ || version != stampVersion_) {
    invalidate();
    stampDb_ = db;
    stampChanges_ = changes;
    stampVersion_ = version;
  }
}

void ColumnDecipher::evict() {
  while (!lru_.empty() && (index_.size() > maxEntries_ || bytes_ > maxBytes_)) {
    bytes_ -= lru_.back().plain.size();
    index_.erase(lru_.back().cell);
    lru_.pop_back();
  }
}

int ColumnDecipher::value(sqlite3* db, const ColumnCell& cell, const void* stored, size_t length, std::string* out) {
  using namespace column_cipher;
  out->clear();
  if (!isEnciphered(stored, length)) {
    if (length) out->assign(static_cast<const char*>(stored), length);
    return kValueOk;
  }
  checkForChange(db);
  const bool cacheable = cell.rowid >= 0;
  if (cacheable) {
    auto it = index_.find(cell);
    if (it != index_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second);
      *out = it->second->plain;
      return kValueOk;
    }
  }
  size_t n = length - kColumnMarkerSize;
  std::string plain(n, '\0');
  if (n) {
    int rc = cfb8Cipher(static_cast<const uint8_t*>(stored) + kColumnMarkerSize, reinterpret_cast<uint8_t*>(&plain[0]),
                        n, key_, iv_, 0);
    if (rc != kCipherOk) return rc == kCipherNoMemory ? kValueNoMemory : kValueFailed;
  }
  ++deciphered_;
  *out = plain;
  if (cacheable && plain.size() <= maxBytes_ && maxEntries_ > 0) {
    bytes_ += plain.size();
    lru_.push_front(Entry{cell, std::move(plain)});
    index_[cell] = lru_.begin();
    evict();
  }
  return kValueOk;
}

}  // namespace fsdata
