// Enciphered column values of the stores, and their deciphered-value cache.
//
// A column value (text or blob) is stored enciphered when its bytes begin
// with the 4-byte marker "VEC1": the rest is the value enciphered with
// AES-128 in CFB-8 mode (one byte of feedback per step) under the engine's
// key and vector. Values without the marker are plain. SQLite's stored bytes
// are never changed by reading: the connection wrapper hands the bytes it
// read to ColumnDecipher::value(), which answers the plain value.
//
// Deciphered values are cached per connection by (table, rowid, column):
// bounded by count and bytes (least recently used first out), and emptied
// whenever the database changes (this connection's change count or SQLite's
// data version moves), so a rewritten row is never answered from the cache.
// A read whose row is unknown (rowid < 0) is deciphered without caching.
//
// One thread at a time, like the connection it serves.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace fsdata {

constexpr size_t kColumnKeySize = 16;
constexpr size_t kColumnMarkerSize = 4;
extern const uint8_t kColumnMarker[kColumnMarkerSize];

// AES-128-CFB8 over `length` bytes (direction 0 deciphers, 1 enciphers).
// 1 on success, 2 when its working memory cannot be had, 3 when the key
// cannot be set up, 4 when the mode's counter is not 0 afterwards.
int cfb8Cipher(const uint8_t* in, uint8_t* out, size_t length, const uint8_t* key, const uint8_t* iv, int direction);

struct ColumnCell {
  std::string table;
  int64_t rowid = -1;
  int column = 0;
  bool operator==(const ColumnCell& o) const { return rowid == o.rowid && column == o.column && table == o.table; }
};

struct ColumnCellHash {
  size_t operator()(const ColumnCell& c) const;
};

class ColumnDecipher {
 public:
  static constexpr size_t kDefaultMaxEntries = 256;
  static constexpr size_t kDefaultMaxBytes = 1 << 20;

  ColumnDecipher(const uint8_t* key, const uint8_t* iv, size_t maxEntries = kDefaultMaxEntries,
                 size_t maxBytes = kDefaultMaxBytes);

  // Stored bytes of an enciphered value for `plain` (writers, tools, tests).
  std::string encipher(const std::string& plain) const;
  static bool isEnciphered(const void* stored, size_t length);

  // The plain value of a cell read from `db`: the stored bytes themselves
  // when they carry no marker, else the deciphered value (cached). Result 0,
  // or 7 (out of memory) / 1 when deciphering fails; *out is then empty.
  int value(sqlite3* db, const ColumnCell& cell, const void* stored, size_t length, std::string* out);

  // The cell of column `column` of the statement's current row: its table
  // as SQLite names it, and `rowid` when the caller knows it (else -1).
  static ColumnCell cellOf(sqlite3_stmt* stmt, int column, int64_t rowid = -1);

  // The plain value of the statement's column on its current row (text or
  // blob bytes as stored; "" for null or on failure, which is logged).
  std::string columnValue(sqlite3_stmt* stmt, int column, int64_t rowid = -1);

  // Drops every cached value (the owner calls it when it knows of a change
  // the counters cannot see, e.g. the file was replaced).
  void invalidate();

  size_t cachedEntries() const { return index_.size(); }
  size_t cachedBytes() const { return bytes_; }
  uint64_t decipherCount() const { return deciphered_; }

 private:
  struct Entry {
    ColumnCell cell;
    std::string plain;
  };
  void checkForChange(sqlite3* db);
  void evict();

  uint8_t key_[kColumnKeySize];
  uint8_t iv_[kColumnKeySize];
  size_t maxEntries_;
  size_t maxBytes_;
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<ColumnCell, std::list<Entry>::iterator, ColumnCellHash> index_;
  size_t bytes_ = 0;
  sqlite3* stampDb_ = nullptr;
  int64_t stampChanges_ = -1;
  int64_t stampVersion_ = -1;
  uint64_t deciphered_ = 0;
};

}  // namespace fsdata
