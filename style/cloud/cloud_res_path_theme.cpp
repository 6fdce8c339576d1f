/*
 * Answers resource requests of a theme either by calling the proxy function or by searching a
 * directory tree, chosen at each call from the stored kind. Checking and loading both turn the
 * name into a string key, and by path both go through findFile, so they agree on which file
 * matches. Loading then reads that file whole and takes the version from its name. The caller owns
 * the malloc'ed bytes of a successful load.
 */
#include "style/cloud/cloud_res_path_theme.h"

#include <stdlib.h>

#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/framework/zv_style_log.h"

namespace style_cloud {

namespace {

// Room for a listed name (cut to kListedNameMaxChars) and its NUL.
constexpr size_t kPathThemeNameBuffer = kListedNameMaxChars + 1;

}  // namespace

CZvPathResTheme::CZvPathResTheme(const std::string& themeID, int32_t storageMode, const std::string& path)
    : CZvResThemeBase(themeID, path, storageMode) {
  STYLE_LOGI(kCloudLogTag, "[this=%p]themeID=%s, themeResPath=%s, mode=%d", static_cast<void*>(this), themeID.c_str(),
             path.c_str(), storageMode);
}

bool CZvPathResTheme::findFile(const std::string& path, const std::string& name, std::string& directory,
                               std::string& file) {
  // An empty key matches every name: nothing is looked for.
  if (path.empty() || name.empty()) return false;
  char found[kPathThemeNameBuffer] = {0};
  if (!CZvCloudGlobalUtils::findDirContaining(path, name, found, sizeof(found), directory)) return false;
  file = found;
  // The slash lets directory and file name be joined by plain concatenation: "/res/a" becomes
  // "/res/a/", and "/res/a/" stays as it is.
  if (!directory.empty() && directory.back() != '/') directory += "/";
  return !file.empty();
}

bool CZvPathResTheme::checkCloudResource(const int8_t* name, uint32_t /*resType*/, const RequiceResProxyFunc* request) {
  const std::string key = name != nullptr ? reinterpret_cast<const char*>(name) : "";
  const int32_t mode = kind();
  bool found = false;
  if (mode == kThemeStorageByProxy) {
    if (request != nullptr && *request && !key.empty()) {
      uint8_t* bytes = nullptr;
      uint64_t version = 0;
      // The proxy function can only read, so a check loads the whole resource and throws it away.
      const int32_t size = (*request)(themeID(), key, &bytes, version);
      found = size > 0 && bytes != nullptr;
      // Freed whatever the size says, since a buffer may come with a size of 0; free accepts null.
      free(bytes);
    }
  } else {
    std::string directory;
    std::string file;
    found = findFile(path(), key, directory, file);
  }
  STYLE_LOGI(kCloudLogTag, "[this=%p]themeID=%s, storageMode=%d, strResKey=%s, bFindResFile=%d",
             static_cast<void*>(this), themeID().c_str(), mode, key.c_str(), found ? 1 : 0);
  return found;
}

int32_t CZvPathResTheme::loadCloudResource(const int8_t* name, uint32_t /*resType*/, uint8_t** buffer,
                                           uint64_t& version, bool& /*readBackup*/, const std::string& /*prefix*/,
                                           const RequiceResProxyFunc* request) {
  const std::string key = name != nullptr ? reinterpret_cast<const char*>(name) : "";
  const int32_t mode = kind();
  int32_t size = 0;
  if (buffer != nullptr && !key.empty()) {
    if (mode == kThemeStorageByProxy) {
      // The proxy fills the caller's buffer and version itself; without a proxy function the size
      // stays 0.
      if (request != nullptr && *request) size = (*request)(themeID(), key, buffer, version);
    } else {
      std::string directory;
      std::string file;
      if (findFile(path(), key, directory, file)) {
        uint8_t* bytes = nullptr;
        const size_t read = CZvCloudGlobalUtils::readWholeFile(directory.c_str(), file.c_str(), &bytes);
        // The size is returned as int32_t, so a larger file is refused. An empty file gives 0, the
        // same answer as a missing one.
        if (bytes != nullptr && read > 0 && read <= static_cast<size_t>(INT32_MAX)) {
          *buffer = bytes;
          version = CZvCloudGlobalUtils::versionFromFileName(file);
          size = static_cast<int32_t>(read);
        } else {
          // Bytes that were not handed to the caller are still owned here.
          free(bytes);
        }
      }
    }
  }
  STYLE_LOGI(kCloudLogTag, "[this=%p]themeID=%s, storageMode=%d, strResKey=%s, dataSize=%d", static_cast<void*>(this),
             themeID().c_str(), mode, key.c_str(), size);
  return size;
}

int32_t CZvPathResTheme::getBundleStatus(uint32_t /*resType*/) {
  if (kind() == kThemeStorageByProxy) return kBundleStatusReady;
  return path().empty() ? kBundleStatusNotReady : kBundleStatusReady;
}

}  // namespace style_cloud
