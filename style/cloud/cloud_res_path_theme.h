// A theme whose resources are plain files in a directory tree given by the
// host, or are read through the engine's resource proxy; it has no bundles
// to download.
#pragma once

#include <stdint.h>

#include <string>

#include "style/cloud/cloud_res_theme.h"

namespace style_cloud {

class CZvPathResTheme : public CZvResThemeBase {
 public:
  // `storageMode` 1 reads through the proxy, any other value from `path`.
  CZvPathResTheme(const std::string& themeID, int32_t storageMode, const std::string& path);
  ~CZvPathResTheme() override = default;

  // By proxy: the proxy function's answer. By path: the first file whose
  // name holds `name`, searched in the path and then depth first below it;
  // its whole bytes (plus a NUL not counted) and the version of its name.
  int32_t loadCloudResource(const int8_t* name, uint32_t resType, uint8_t** buffer, uint64_t& version, bool& readBackup,
                            const std::string& prefix, const RequiceResProxyFunc* request) override;
  bool checkCloudResource(const int8_t* name, uint32_t resType, const RequiceResProxyFunc* request) override;
  // 2 by proxy, or by path with a path; else 1.
  int32_t getBundleStatus(uint32_t resType) override;
  int32_t isPathTheme() override { return 1; }
  void checkBundlesStatus() override {}

 private:
  // The directory holding the first match of `name` below `path` and the
  // matched file name; false when nothing matches.
  static bool findFile(const std::string& path, const std::string& name, std::string& directory, std::string& file);
};

}  // namespace style_cloud
