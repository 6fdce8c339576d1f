// The reference of the store benchmarks: random rows of one blob column read
// with plain sqlite3_blob_read through the stores' own file layer, so that a
// ratio against it measures only what the engine's read path adds. With
// `crc` the reference also takes the CRC-32 of each row's bytes after its
// 4-byte prefix, the work a checked read cannot leave out.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdlib.h>

#include <random>
#include <string>

#include "map_data/vfs/store_vfs.h"
#include "qtk/checksum.h"

namespace benchsummary {

// Bytes of the CRC-32 ahead of a checked row's payload.
constexpr int kPlainBlobCrcPrefix = 4;

// Reads rows 1..rows of `table`.`column` of the store file `path` in a
// random order drawn from `seed`, one row per iteration.
inline void PlainBlobReads(benchmark::State& state, const std::string& path, const char* table, const char* column,
                           int rows, uint32_t seed, bool crc = false) {
  sqlite3* db = nullptr;
  if (fsdata::registerStoreVfs() != SQLITE_OK ||
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, fsdata::kStoreVfsName) != SQLITE_OK) {
    state.SkipWithError("open failed");
    sqlite3_close_v2(db);
    return;
  }
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> key(1, rows);
  sqlite3_blob* blob = nullptr;
  int64_t bytes = 0;
  for (auto _ : state) {
    const int64_t row = key(random);
    const int rc =
        blob == nullptr ? sqlite3_blob_open(db, "main", table, column, row, 0, &blob) : sqlite3_blob_reopen(blob, row);
    if (rc != SQLITE_OK) {
      state.SkipWithError("blob open failed");
      break;
    }
    const int size = sqlite3_blob_bytes(blob);
    char* data = static_cast<char*>(malloc(static_cast<size_t>(size)));
    if (data == nullptr || sqlite3_blob_read(blob, data, size, 0) != SQLITE_OK) {
      free(data);
      state.SkipWithError("blob read failed");
      break;
    }
    bytes += size;
    if (crc && size > kPlainBlobCrcPrefix) {
      const uint32_t sum =
          qtk::Crc32Update(0, data + kPlainBlobCrcPrefix, static_cast<uint32_t>(size - kPlainBlobCrcPrefix));
      benchmark::DoNotOptimize(sum);
    }
    benchmark::DoNotOptimize(data);
    free(data);
  }
  if (blob != nullptr) sqlite3_blob_close(blob);
  sqlite3_close_v2(db);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(bytes);
}

}  // namespace benchsummary
