// The parts of the cloud resource packages the tests build as zips: the
// zlib-wrapped assets_info document and the md5.json that lists the
// package's entries.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "map_data/archive/tests/zip_test_support.h"
#include "qtk/checksum.h"
#include "style/cloud/cloud_bundle_constants.h"

namespace cloud_test {

// zlib-compressed bytes of `text`.
inline std::string ZlibOf(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
  out.resize(size);
  return out;
}

// A zlib-wrapped assets_info document.
inline std::string AssetsInfoOf(int packageType, const std::string& version) {
  return ZlibOf("{\"packageType\":" + std::to_string(packageType) + ",\"version\":\"" + version + "\"}");
}

// `entries` and the "md5.json" that lists them all.
inline std::vector<fsdata_test::ZipEntrySpec> WithMd5List(std::vector<fsdata_test::ZipEntrySpec> entries) {
  std::string json = "{";
  for (const auto& e : entries) {
    char digest[33];
    qtk::Md5OfBytes(e.data.data(), e.data.size(), digest);
    if (json.size() > 1) json += ",";
    json += "\"" + e.name + "\":\"" + digest + "\"";
  }
  entries.push_back({style_cloud::kMd5ListName, json + "}"});
  return entries;
}

}  // namespace cloud_test
