// Cloud bundle packages from downloads. The bytes are read as a zip archive
// (every entry listed and read under its cap, the package checked against
// its md5.json) and unpacked by a bundle that has no store to write to; the
// same bytes are also parsed as a digest list and as package information.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "style/cloud/cloud_bundle_zip.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/cloud/cloud_res_bundle.h"

namespace {

// Packages larger than this are not looked at (a deflate stream inflates at
// most about 1032 times, which keeps a bomb within the entry caps' reach).
constexpr size_t kFuzzBundleMaxInput = 256 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzBundleMaxInput) return 0;
  using namespace style_cloud;

  std::map<std::string, std::string> digests;
  if (ParseBundleMd5List(data, size, digests)) {
    for (const auto& pair : digests) {
      if (pair.second.size() != 32) abort();
    }
  }
  MapCloudResPackageType type = 0;
  std::string version;
  if (CZvCloudGlobalUtils::parseAssetInfo(data, static_cast<uint32_t>(size), type, version)) {
    if (type < 1 || type > 4) abort();
  }

  CloudBundleZip zip;
  if (zip.open(data, size, nullptr)) {
    std::vector<std::string> names;
    if (zip.listEntries(names)) {
      std::vector<uint8_t> bytes;
      for (const std::string& name : names) {
        CZvCloudGlobalUtils::versionFromFileName(name);
        CZvCloudGlobalUtils::resourceKeyOfName(name, true, true);
        const size_t cap = BundleEntryCap(name);
        if (zip.locate(name) && zip.readCurrent(cap, bytes) == BundleEntryRead::kOk && bytes.size() > cap) abort();
      }
    }
    VerifyBundleEntries(zip, nullptr);
  }

  // The whole unpack, with no runtime cache loader: nothing can be stored.
  CZvCloudGlobalUtils::setByPackVersion("20240101");
  CloudBundleSettings config;
  config.engineVer = "16.10.0";
  config.dbPrefix = "main_bundle_";
  config.themeID = "fuzz_theme";
  config.resType = 1;
  CZvCloudResBundle bundle(nullptr, 1, config, 0, 0);
  std::vector<std::string> changed;
  if (size > 0 && size <= static_cast<size_t>(INT32_MAX)) {
    bundle.writeBundleDB(reinterpret_cast<const int8_t*>(data), static_cast<int32_t>(size), "20240102",
                         "bundle_list.kpz", changed);
  }
  return 0;
}
