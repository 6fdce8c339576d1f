// Lane-level traffic tile reads: getTmcTile over 100 stored, current tiles
// (store read, time-stamp and age check, unpack, copy, version rule) against
// plain sqlite3_blob reads of the same 100 rows through the stores' own file
// layer, each into a buffer of its own as getTmcTile hands them out (the
// goal's reference), and, for information, into one reused buffer.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_data/lnds_online/tests/lnds_test_support.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "map_data/provider/tile_service.h"
#include "map_data/vfs/store_vfs.h"
#include "qtk/tests/temp_dir.h"

namespace {

constexpr uint32_t kTiles = 100;
constexpr uint32_t kFirstTile = 0x9c630000u;
constexpr size_t kTrafficBytes = 600;
// getTmcTile is to take at most this many times the plain reads.
constexpr double kReadRatioGoal = 1.5;

// 100 traffic tiles stored through the online service's answer path, the
// service's clock held at their packing time (so they stay current).
struct StoredTiles {
  StoredTiles() : provider(dir, veld::DATA_SOURCE_LNDS) {
    service = dynamic_cast<veld::lnds::LndsTileServiceImpl*>(provider.getLndsTileService());
    service->setClock(clock.clock());
    service->setMainThreadFactory([this](const char*) {
      auto made = std::make_unique<lnds_test::ManualThread>();
      thread = made.get();
      return made;
    });
    service->setNetworkFactory(
        [this](const veld::lnds::LndsNetworkConfig&) { return std::make_unique<lnds_test::FakeNetwork>(&sent); });
    veld::LndsTileRequestConfig config;
    config.tileHost = "http://lnds.bench/";
    service->init(config, nullptr);
    manager = provider.getMapLndsDBManager();
    for (uint32_t i = 0; i < kTiles; ++i) ids.push_back(kFirstTile + i);
    std::vector<veld::lnds::LndsTileBlob> blobs;
    manager->getTmcTile(ids, blobs);
    manager->releaseLndsTileBlobs(blobs);
    thread->runAll();
    for (const lnds_test::SentRequest& request : sent) {
      std::vector<veld::lnds::TmcRecordValues> records;
      for (uint32_t id : lnds_test::IdsOf(request)) records.push_back({id, 1, std::string(kTrafficBytes, 'T'), 3});
      std::string list;
      std::string body;
      veld::lnds::EncodeLndsTmcTileList(records, list);
      veld::lnds::EncodeLndsTileResponse(veld::lnds::kLndsResponseCodeOk, {list}, body);
      request.listener->onProcessHttpData(request.id, fsdata::kRequestTileTmc, request.param,
                                          reinterpret_cast<const uint8_t*>(body.data()),
                                          static_cast<uint32_t>(body.size()));
    }
    // Each tile is stamped with the wall clock's second when it was packed,
    // and the stamps of the 100 may span a second boundary (often so on a
    // loaded machine). The service's clock is held at the newest: a stamp
    // ahead of the clock counts as overdue, one a second behind is current.
    uint32_t newest = 0;
    for (uint32_t id : ids) {
      veld::OnlineTileDataKey key;
      key.tileId = id;
      key.dataType = veld::lnds::kLndsTmcStoreDataType;
      key.dataSourceId = provider.getDataOnlineManager()->getDataSourceId("LNDS_TMC");
      veld::TileDataBuffer out;
      provider.getDataOnlineManager()->getOnlineTileData(key, out, nullptr);
      uint32_t stamp = 0;
      if (out.data != nullptr &&
          veld::lnds::LndsMappingBlobHolder::readTimeStamp(out, stamp) == veld::lnds::kLndsBlobOk && stamp > newest) {
        newest = stamp;
      }
      free(out.data);
    }
    clock.nowMs = static_cast<uint64_t>(newest) * 1000;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (entry.path().filename() == "tmc_v6.kpz") storeFile = entry.path().string();
    }
  }

  qtk_test::TempDir dir;
  online_test::OnlineTestProvider provider;
  lnds_test::TestClock clock;
  veld::lnds::LndsTileServiceImpl* service = nullptr;
  lnds_test::ManualThread* thread = nullptr;
  std::vector<lnds_test::SentRequest> sent;
  veld::lnds::LndsDataManagerImpl* manager = nullptr;
  std::vector<uint32_t> ids;
  std::string storeFile;
};

StoredTiles& Stored() {
  static StoredTiles* tiles = new StoredTiles();  // lives to the end of the process
  return *tiles;
}

void BM_GetTmcTile100(benchmark::State& state) {
  StoredTiles& tiles = Stored();
  std::vector<veld::lnds::LndsTileBlob> blobs;
  int64_t current = 0;
  for (auto _ : state) {
    blobs.clear();
    tiles.manager->getTmcTile(tiles.ids, blobs);
    for (const veld::lnds::LndsTileBlob& blob : blobs) current += blob.status == veld::lnds::kLndsStatusPresent;
    tiles.manager->releaseLndsTileBlobs(blobs);
  }
  if (current != static_cast<int64_t>(state.iterations()) * kTiles) state.SkipWithError("tiles not current");
  state.SetItemsProcessed(state.iterations() * kTiles);
}

// Opens the stored tiles' file read-only through the store's file layer and
// lists its rows; null (the run skipped) when it cannot be opened.
sqlite3* OpenStoreRows(benchmark::State& state, std::vector<int64_t>* rowids) {
  StoredTiles& tiles = Stored();
  sqlite3* db = nullptr;
  if (tiles.storeFile.empty() || fsdata::registerStoreVfs() != SQLITE_OK ||
      sqlite3_open_v2(tiles.storeFile.c_str(), &db, SQLITE_OPEN_READONLY, fsdata::kStoreVfsName) != SQLITE_OK) {
    state.SkipWithError("open failed");
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(db, "select rowid from sfcTable", -1, &rows, nullptr) == SQLITE_OK) {
    while (sqlite3_step(rows) == SQLITE_ROW) rowids->push_back(sqlite3_column_int64(rows, 0));
  }
  sqlite3_finalize(rows);
  return db;
}

void BM_PlainStoreReads100(benchmark::State& state) {
  std::vector<int64_t> rowids;
  sqlite3* db = OpenStoreRows(state, &rowids);
  if (db == nullptr) return;
  sqlite3_blob* blob = nullptr;
  std::vector<uint8_t> buffer;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int64_t row : rowids) {
      const int rc = blob == nullptr ? sqlite3_blob_open(db, "main", "sfcTable", "blob", row, 0, &blob)
                                     : sqlite3_blob_reopen(blob, row);
      if (rc != SQLITE_OK) {
        state.SkipWithError("blob open failed");
        break;
      }
      buffer.resize(static_cast<size_t>(sqlite3_blob_bytes(blob)));
      sqlite3_blob_read(blob, buffer.data(), static_cast<int>(buffer.size()), 0);
      bytes += static_cast<int64_t>(buffer.size());
    }
  }
  benchmark::DoNotOptimize(bytes);
  if (blob != nullptr) sqlite3_blob_close(blob);
  sqlite3_close_v2(db);
  if (rowids.size() != kTiles) state.SkipWithError("rows missing");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rowids.size()));
}

// The same blob reads, each into a buffer of its own that the caller frees
// after the batch: what getTmcTile hands out (one malloc block per tile,
// released with the batch), with SQLite's part the same as above.
void BM_OwnedStoreReads100(benchmark::State& state) {
  std::vector<int64_t> rowids;
  sqlite3* db = OpenStoreRows(state, &rowids);
  if (db == nullptr) return;
  sqlite3_blob* blob = nullptr;
  std::vector<void*> owned;
  owned.reserve(rowids.size());
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int64_t row : rowids) {
      const int rc = blob == nullptr ? sqlite3_blob_open(db, "main", "sfcTable", "blob", row, 0, &blob)
                                     : sqlite3_blob_reopen(blob, row);
      if (rc != SQLITE_OK) {
        state.SkipWithError("blob open failed");
        break;
      }
      const int size = sqlite3_blob_bytes(blob);
      void* data = malloc(static_cast<size_t>(size));
      sqlite3_blob_read(blob, data, size, 0);
      owned.push_back(data);
      bytes += size;
    }
    for (void* data : owned) free(data);
    owned.clear();
  }
  benchmark::DoNotOptimize(bytes);
  if (blob != nullptr) sqlite3_blob_close(blob);
  sqlite3_close_v2(db);
  if (rowids.size() != kTiles) state.SkipWithError("rows missing");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rowids.size()));
}

BENCHMARK(BM_GetTmcTile100);
BENCHMARK(BM_PlainStoreReads100);
BENCHMARK(BM_OwnedStoreReads100);

class TmcReadReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_GetTmcTile100");
    const benchsummary::RunFigures* plain = Find("BM_PlainStoreReads100");
    const benchsummary::RunFigures* owned = Find("BM_OwnedStoreReads100");
    if (ours == nullptr || plain == nullptr || plain->cpu_time <= 0) return;
    char line[200];
    if (owned != nullptr && owned->cpu_time > 0) {
      const double ratio = ours->cpu_time / owned->cpu_time;
      snprintf(line, sizeof(line),
               "lane traffic reads: getTmcTile at %.2fx the store reads into own buffers (goal <= %.1fx) %s\n", ratio,
               kReadRatioGoal, ratio <= kReadRatioGoal ? "met" : "MISSED");
      out << line;
    }
    snprintf(line, sizeof(line), "lane traffic reads: getTmcTile at %.2fx the bare blob reads into one buffer\n",
             ours->cpu_time / plain->cpu_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TmcReadReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
