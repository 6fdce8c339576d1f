// Test support of the glyph databases: the runtime cache store on real
// SQLite-backed files in a scratch directory, seen through a loader that
// counts the batch writes and can be made to fail them; a settable clock;
// requests and bitmaps.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "glyph/cache/glyph_requests.h"
#include "glyph/cache/glyph_store_constants.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_manager.h"
#include "qtk/tests/temp_dir.h"

namespace glyph_test {

// The clock of the proxies under test (seconds).
inline std::atomic<int64_t> g_now{1000000};
inline int64_t FakeNow() { return g_now.load(); }

// Forwards to the real runtime cache store, counting the entries of every
// batch write per file; `failWrites` makes batch writes answer false.
class CountingLoader : public fsdata::IRuntimeCacheLoader {
 public:
  explicit CountingLoader(fsdata::IRuntimeCacheLoader* real) : real_(real) {}

  std::vector<std::pair<std::string, size_t>> batches;  // file, entries
  bool failWrites = false;

  bool getConfigData(veld::DataType t, const std::string& f, const std::string& k, std::string& v) override {
    return real_->getConfigData(t, f, k, v);
  }
  bool addConfigData(veld::DataType t, const std::string& f, const std::string& k, const std::string& v) override {
    return real_->addConfigData(t, f, k, v);
  }
  bool getConfigDataWithTable(veld::DataType t, const std::string& f, const std::string& n, const std::string& k,
                              std::string& v) override {
    return real_->getConfigDataWithTable(t, f, n, k, v);
  }
  bool getAllConfigKeyWithTable(veld::DataType t, const std::string& f, const std::string& n,
                                std::vector<std::string>& keys) override {
    return real_->getAllConfigKeyWithTable(t, f, n, keys);
  }
  bool addConfigDataWithTable(veld::DataType t, const std::string& f, const std::string& n, const std::string& k,
                              const std::string& v) override {
    return real_->addConfigDataWithTable(t, f, n, k, v);
  }
  bool removeConfigDataWithTable(veld::DataType t, const std::string& f, const std::string& n,
                                 const std::string& k) override {
    return real_->removeConfigDataWithTable(t, f, n, k);
  }
  bool removeAllConfigDataWithTable(veld::DataType t, const std::string& f, const std::string& n) override {
    return real_->removeAllConfigDataWithTable(t, f, n);
  }
  bool getBlobDataAbsPath(veld::DataType t, const std::string& f, uint64_t k, std::string& p) override {
    return real_->getBlobDataAbsPath(t, f, k, p);
  }
  bool getBlobData(veld::DataType t, const std::string& f, uint64_t k, veld::TileDataBuffer& out) override {
    return real_->getBlobData(t, f, k, out);
  }
  bool hasBlobData(veld::DataType t, const std::string& f, uint64_t k) override { return real_->hasBlobData(t, f, k); }
  bool addBlobData(veld::DataType t, const std::string& f, uint64_t k, const veld::TileDataBuffer& in) override {
    return real_->addBlobData(t, f, k, in);
  }
  bool getBlobDataWithSubDirectory(veld::DataType t, const std::string& s, const std::string& f, uint64_t k,
                                   veld::TileDataBuffer& out) override {
    return real_->getBlobDataWithSubDirectory(t, s, f, k, out);
  }
  bool addBlobDataWithSubDirectory(veld::DataType t, const std::string& s, const std::string& f, uint64_t k,
                                   const veld::TileDataBuffer& in) override {
    return real_->addBlobDataWithSubDirectory(t, s, f, k, in);
  }
  bool addBlobDatas(veld::DataType t, const std::string& f, const fsdata::TileDataBufferMap& buffers) override {
    batches.emplace_back(f, buffers.size());
    if (failWrites) return false;
    return real_->addBlobDatas(t, f, buffers);
  }
  bool flushBlobData(veld::DataType t, const std::string& f) override { return real_->flushBlobData(t, f); }
  bool readBinFile(veld::DataType t, const std::string& f, uint8_t* b, int32_t& s) override {
    return real_->readBinFile(t, f, b, s);
  }
  bool writeBinFile(veld::DataType t, const std::string& f, const uint8_t* d, int32_t s) override {
    return real_->writeBinFile(t, f, d, s);
  }
  bool deleteMapDataFile(veld::DataType t, const std::string& f) override { return real_->deleteMapDataFile(t, f); }
  bool deleteMapDataFileWithSubDirectory(veld::DataType t, const std::string& s, const std::string& f) override {
    return real_->deleteMapDataFileWithSubDirectory(t, s, f);
  }
  bool deleteMapDataFileAll(veld::DataType t) override { return real_->deleteMapDataFileAll(t); }
  bool deleteSubDirectory(veld::DataType t, const std::string& s) override { return real_->deleteSubDirectory(t, s); }
  int32_t getFileSize(veld::DataType t, const std::string& f) override { return real_->getFileSize(t, f); }
  std::string getDataTypePath(veld::DataType t) override { return real_->getDataTypePath(t); }
  std::string makeVersionedFileName(const std::string& n, uint32_t v) override {
    return real_->makeVersionedFileName(n, v);
  }

 private:
  fsdata::IRuntimeCacheLoader* real_;
};

// The engine's runtime cache store with its files below a scratch directory
// (the glyph data type keeps index-mode lmkv stores on SQLite).
class ScratchStore {
 public:
  ScratchStore() {
    dataManager_.getURFileNameHelper()->setOnlineRoot(dir_.path().c_str());
    real_ = std::make_unique<fsdata::RuntimeCacheLoaderImp>(&dataManager_);
    counting_ = std::make_unique<CountingLoader>(real_.get());
  }
  CountingLoader* loader() { return counting_.get(); }
  std::string directory() { return real_->getDataTypePath(maco::kGlyphStoreDataType); }

 private:
  qtk_test::TempDir dir_;  // outlives the stores
  veld::DataManagerImp dataManager_;
  std::unique_ptr<fsdata::RuntimeCacheLoaderImp> real_;
  std::unique_ptr<CountingLoader> counting_;
};

// A request for the unnamed font of `size` and `faceWord`: its glyph key is
// the character code.
inline glyph::GlyphDataRequest Request(uint32_t charCode, float size = 32.0f, uint32_t faceWord = 400) {
  glyph::GlyphDataRequest request;
  request.key = charCode;
  request.font = glyph::Font(nullptr, glyph::FontStyle(faceWord), size);
  return request;
}

// Metrics w, h, l, t, ad, ld = base, base + 1, ... base + 5.
inline glyph::GlyphMetrics Metrics(float base) {
  glyph::GlyphMetrics metrics;
  metrics.w = base;
  metrics.h = base + 1.0f;
  metrics.l = base + 2.0f;
  metrics.t = base + 3.0f;
  metrics.ad = base + 4.0f;
  metrics.ld = base + 5.0f;
  return metrics;
}

inline std::vector<float> Values(const glyph::GlyphMetrics& m) { return {m.w, m.h, m.l, m.t, m.ad, m.ld}; }

// A pixel-mode-0 bitmap whose bytes follow from `seed` (none for an empty
// size).
inline glyph::GlyphRasterData Bitmap(int32_t width, int32_t height, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  glyph::GlyphRasterData raster;
  raster.bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
  raster.bitmap->setData(bytes.data(), static_cast<uint32_t>(bytes.size()), static_cast<uint16_t>(width),
                         static_cast<uint16_t>(height), glyph::kPixelModeCoverage);
  return raster;
}

inline std::vector<uint8_t> Bytes(const glyph::GlyphRasterData& raster) {
  if (raster.bitmap == nullptr || !raster.bitmap->hasData()) return {};
  return std::vector<uint8_t>(raster.bitmap->data(), raster.bitmap->data() + raster.bitmap->size());
}

}  // namespace glyph_test
