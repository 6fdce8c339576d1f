/*
 * Builds database paths from a root directory, an area code and a file kind. The factory hands out
 * an engine only after setConfig has accepted its configuration, so the paths of such an engine
 * start from a non-empty root.
 */
#include "map_data/engine/local_db_engine.h"

#include <stdio.h>

#include "map_data/base/data_log.h"
#include "qtk/host_hooks.h"
#include "qtk/path.h"

namespace data_engine {

namespace {

class FsDataLocalDbEngine : public IFsDataLocalDbEngine {
 public:
  bool setConfig(const LocalDbConfig& config) override {
    if (config.rootDir.empty()) return false;
    config_ = config;
    return true;
  }

  const LocalDbConfig& getConfig() const override { return config_; }

  std::string getDbFilePath(uint32_t areaCode, uint32_t dbKind) const override {
    if (dbKind < kLocalDbKindFirst || dbKind > kLocalDbKindLast) return std::string();
    char area[16];
    // The cast turns codes above 2147483647 negative: 4294967295 gives "a-1". The longest result,
    // "a-2147483648", has 12 characters and fits the buffer.
    snprintf(area, sizeof(area), "a%d", static_cast<int32_t>(areaCode));
    qtk::Path path(config_.rootDir);
    path.append(std::string(area));
    // Kind 4 reads index 3, so area 110000 ends in a110000/m4_pro.kpz.
    path.append(std::string(kLocalDbFileNames[dbKind - kLocalDbKindFirst]));
    return path.ToString();
  }

 private:
  LocalDbConfig config_;
};

}  // namespace

std::unique_ptr<IFsDataLocalDbEngine> fsdata_createLocalDbEngine(const LocalDbConfig& config) {
  std::unique_ptr<IFsDataLocalDbEngine> engine(new FsDataLocalDbEngine());
  if (!engine->setConfig(config)) {
    if (qtk::IHostLogger* log = qtk::HostHooks::GetLogger()) {
      log->Log(kDataLogInfo, 0, kDataLogGroup, "dbl", "localdb", __PRETTY_FUNCTION__, __LINE__, "set config error");
    }
    return nullptr;
  }
  return engine;
}

}  // namespace data_engine
