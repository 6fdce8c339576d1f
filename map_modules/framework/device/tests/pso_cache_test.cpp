// The pipeline-state cache file and the render-pass split file: the file
// layout, the checks of a read file, the save tasks on the framework's
// worker pool and what happens without one.
#include "map_modules/framework/device/pso_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/framework/device/render_pass_split_config.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "render/system/render_system.h"

namespace veld {
namespace {

// Files by (module, name), in memory; written from the worker pool.
class PsoTestStore : public HostFileStore {
 public:
  // The caller gets its own malloc'ed copy and has to free it, so later writes to the store cannot
  // change bytes already read. An empty file still asks for one byte, because malloc(0) may return
  // null; its length is reported as 0. A missing file returns false and leaves both outputs
  // untouched.
  bool read(int32_t module, const char* name, int32_t, void** data, int64_t* length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find({module, name});
    if (it == files_.end()) return false;
    *data = malloc(it->second.empty() ? 1 : it->second.size());
    memcpy(*data, it->second.data(), it->second.size());
    *length = static_cast<int64_t>(it->second.size());
    return true;
  }
  // The bytes are copied under the lock, so a reader on another thread sees a whole file or none.
  // With handOver the buffer belongs to the store, which releases it with free(), so it must come
  // from malloc; otherwise the caller keeps it.
  bool write(int32_t module, const char* name, int32_t, void* data, int64_t size, bool handOver) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    files_[{module, name}].assign(bytes, bytes + size);
    ++writes_;
    if (handOver) free(data);
    return true;
  }
  // Plants a file without raising writes_, so the count covers only files saved through write().
  void put(int32_t module, const std::string& name, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[{module, name}] = std::move(bytes);
  }
  bool get(int32_t module, const std::string& name, std::vector<uint8_t>* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find({module, name});
    if (it == files_.end()) return false;
    *out = it->second;
    return true;
  }
  int writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }
  // Waits (generously) until `name` exists.
  bool waitFor(int32_t module, const std::string& name, std::vector<uint8_t>* out) {
    // Up to 2000 polls 5 ms apart give at least 10 seconds. The lock is held only inside get(), so
    // a worker can write between polls.
    for (int i = 0; i < 2000; ++i) {
      if (get(module, name, out)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<int32_t, std::string>, std::vector<uint8_t>> files_;
  int writes_ = 0;
};

class PsoTestSource : public IPipelineCacheSource {
 public:
  bool exportCache(std::vector<uint8_t>* out) override {
    *out = exported;
    // An empty cache counts as a failed export; this is how the save test gets its refused save.
    return !exported.empty();
  }
  bool importCache(const uint8_t* data, size_t size) override {
    // The bytes are recorded before the verdict, so they can be inspected even when accept is
    // false.
    imported.assign(data, data + size);
    return accept;
  }
  std::vector<uint8_t> exported;
  std::vector<uint8_t> imported;
  bool accept = true;
};

// A framework with a started worker pool under key 0.
class PsoTestFramework {
 public:
  PsoTestFramework() {
    framework_.Init();
    pool_ = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework_);
    framework_.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool_.Get());
    vitrel::AsyncState::Start(pool_.Get());
    pool_->CreateThreadPool(std::vector<zrc::ThreadAttribute>(1), nullptr, nullptr, 1);
    pool_->StartThreadPool();
  }
  // Teardown mirrors the constructor: the pool is stopped and destroyed while the framework its
  // proxy points to is still initialised.
  ~PsoTestFramework() {
    pool_->Shut();
    pool_->DestroyThreadPool();
    framework_.Uninit();
  }
  vitrel::Framework* get() { return &framework_; }

 private:
  // Declared before pool_, and so destroyed after it: the proxy was given this object's address.
  vitrel::Framework framework_;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> pool_;
};

// Builds the expected file independently of the code under test: two 32-bit lengths in native byte
// order, the version with its terminating zero, then the cache. The first length includes that
// zero. Version "1.0" with 4 cache bytes gives lengths 4 and 4 and a file of 8 + 4 + 4 = 16 bytes.
std::vector<uint8_t> PsoTestFile(const std::string& version, const std::vector<uint8_t>& cache) {
  std::vector<uint8_t> out(8);
  const uint32_t versionLength = static_cast<uint32_t>(version.size() + 1);
  const uint32_t cacheSize = static_cast<uint32_t>(cache.size());
  memcpy(out.data(), &versionLength, 4);
  memcpy(out.data() + 4, &cacheSize, 4);
  out.insert(out.end(), version.begin(), version.end());
  out.push_back(0);
  out.insert(out.end(), cache.begin(), cache.end());
  return out;
}

class PsoCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { SetHostFileStore(&store_); }
  // Unregisters the store before the fixture destroys it, so no pointer to a dead object stays
  // behind for the next test.
  void TearDown() override { SetHostFileStore(nullptr); }
  PsoTestStore store_;
};

TEST_F(PsoCacheTest, TheWrittenFileReadsBackByteExact) {
  std::vector<uint8_t> cache;
  // The 300 bytes run through every byte value, zeros included, and the length does not fit in one
  // byte of the size field.
  for (int i = 0; i < 300; ++i) cache.push_back(static_cast<uint8_t>(i * 7));
  ASSERT_TRUE(PSOCache::WritePSOToFile(cache));
  std::vector<uint8_t> file;
  ASSERT_TRUE(store_.get(kPsoCacheStorageModule, kPsoCacheFileName, &file));
  EXPECT_EQ(PsoTestFile(kMapEngineVersion, cache), file);

  PsoTestSource source;
  EXPECT_FALSE(PSOCache::LoadPSOCache(&source));  // accepted: no save needed
  EXPECT_EQ(cache, source.imported);
  // The result is true when a new save is needed, so a refused import turns it round.
  source.accept = false;
  EXPECT_TRUE(PSOCache::LoadPSOCache(&source));
}

TEST_F(PsoCacheTest, BadFilesAreRejectedWithTheirReason) {
  const std::vector<uint8_t> cache = {1, 2, 3, 4};
  std::vector<uint8_t> extra = PsoTestFile(kMapEngineVersion, cache);
  extra.push_back(0);
  std::string sameLength = kMapEngineVersion;
  // Changes only the last character, so the length still matches and the version text alone can
  // fail the check.
  sameLength.back() = sameLength.back() == '9' ? '8' : '9';
  const std::vector<uint8_t> good = PsoTestFile(kMapEngineVersion, cache);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    PsoFileCheck check;
    const char* text;
  };
  // Each bad file breaks one rule, except the bare 8-byte header: its size is wrong too, so
  // expecting "too short" fixes that check as the earlier one. The "1.0" file has consistent
  // lengths, so it gets past the size check and fails on the version length.
  const Case cases[] = {
      {"good", good, kPsoFileOk, "ok"},
      {"one extra byte", extra, kPsoFileSize, "file size error!"},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), kPsoFileSize, "file size error!"},
      {"8 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 8), kPsoFileTooShort, "file size is too short!"},
      {"other version", PsoTestFile(sameLength, cache), kPsoFileVersion, "version changed!"},
      {"other version length", PsoTestFile("1.0", cache), kPsoFileVersionSize, "version size changed!"},
  };
  for (const Case& c : cases) {
    uint32_t header = 0;
    EXPECT_EQ(c.check, PSOCache::CheckFile(c.bytes.data(), c.bytes.size(), kMapEngineVersion, &header)) << c.what;
    EXPECT_STREQ(c.text, PSOCache::PsoFileCheckText(c.check)) << c.what;
    store_.put(kPsoCacheStorageModule, kPsoCacheFileName, c.bytes);
    std::vector<uint8_t> read;
    EXPECT_EQ(c.check == kPsoFileOk, PSOCache::ReadPSOFromFile(&read, &header)) << c.what;
  }
  // A huge cache size whose sum with the version length wraps 32 bits.
  std::vector<uint8_t> wrap = good;
  // The stored version length is strlen + 1, so the two lengths add up to exactly 0x100000000,
  // which is 0 in 32 bits. With a 5-character version that is 6 + 0xFFFFFFFA.
  const uint32_t huge = 0xFFFFFFFFu - static_cast<uint32_t>(strlen(kMapEngineVersion));
  memcpy(wrap.data() + 4, &huge, 4);
  EXPECT_EQ(kPsoFileSize, PSOCache::CheckFile(wrap.data(), wrap.size(), kMapEngineVersion, nullptr));
}

TEST_F(PsoCacheTest, TheSaveRunsOnAWorkerAndAnEmptyExportWritesNothing) {
  PsoTestFramework framework;
  PsoTestSource source;
  EXPECT_FALSE(PSOCache::SavePSOCache(framework.get(), &source));
  EXPECT_EQ(0, store_.writes());

  source.exported = {9, 8, 7, 6, 5};
  // A true result comes before the file is certain to exist, hence the wait below.
  ASSERT_TRUE(PSOCache::SavePSOCache(framework.get(), &source));
  std::vector<uint8_t> file;
  ASSERT_TRUE(store_.waitFor(kPsoCacheStorageModule, kPsoCacheFileName, &file));
  EXPECT_EQ(PsoTestFile(kMapEngineVersion, source.exported), file);

  // Without a worker pool nothing is emitted.
  vitrel::Framework bare;
  bare.Init();
  // The source still has bytes to export, so these refusals come from the framework argument and
  // not from an empty cache.
  EXPECT_FALSE(PSOCache::SavePSOCache(&bare, &source));
  EXPECT_FALSE(PSOCache::SavePSOCache(nullptr, &source));
  bare.Uninit();
  // Without a render system there is no pipeline cache to export.
  std::vector<uint8_t> none;
  RenderSystemPipelineCache noCache = FrameworkPipelineCache(nullptr);
  EXPECT_FALSE(noCache.exportCache(&none));
  EXPECT_FALSE(noCache.importCache(source.exported.data(), source.exported.size()));
}

TEST_F(PsoCacheTest, TheSplitFileIsSixteenStatedBytes) {
  // Spelled out as literals so that a change in BuildFile cannot also change the expectation.
  const uint8_t expected[kRenderPassSplitFileBytes] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  uint8_t built[kRenderPassSplitFileBytes];
  RenderPassSplitConfig::BuildFile(true, built);
  EXPECT_EQ(0, memcmp(expected, built, sizeof built));

  PsoTestFramework framework;
  // Without a render system, or with another status, nothing is written.
  EXPECT_FALSE(RenderPassSplitConfig::SaveConfig(framework.get()));
  EXPECT_FALSE(RenderPassSplitConfig::SaveConfig(nullptr));
  // The false passed here is not BuildFile's flag: the file expected below is the one
  // BuildFile(true) produces.
  EXPECT_TRUE(RenderPassSplitConfig::ToSaveConfig(framework.get(), false));
  std::vector<uint8_t> file;
  ASSERT_TRUE(store_.waitFor(kRenderPassSplitStorageModule, kRenderPassSplitFileName, &file));
  EXPECT_EQ(std::vector<uint8_t>(expected, expected + kRenderPassSplitFileBytes), file);
  EXPECT_FALSE(RenderPassSplitConfig::ToSaveConfig(nullptr, false));
}

}  // namespace
}  // namespace veld
