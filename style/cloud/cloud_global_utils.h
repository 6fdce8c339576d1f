// Process-wide helpers of the cloud resources: package information, resource
// names and keys, the bundle list's text records, file and directory look-ups,
// and the process's by-pack version and local cloud-resource directory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "style/cloud/cloud_bundle_constants.h"

namespace fsdata {
class IRuntimeCacheLoader;
}  // namespace fsdata

namespace style_cloud {

class CZvCloudGlobalUtils {
 public:
  // Inflates assets_info (zlib or gzip header, at most kEntryCapInfo bytes)
  // and reads "packageType" (1..4) and "version". False when inflating or
  // parsing fails or either key is missing or wrong (the other is still
  // filled when present).
  static bool parseAssetInfo(const uint8_t* bytes, uint32_t size, MapCloudResPackageType& type, std::string& version);

  // Inflates a zlib or gzip stream (header detected) into `out`; false for
  // a broken or cut stream or more than `cap` bytes.
  static bool inflateCapped(const uint8_t* bytes, size_t size, size_t cap, std::vector<uint8_t>& out);

  // The bundle-list record at `key` of (subDirectory, storeName): lines
  // "key=value\n"; empty lines and lines that do not split into exactly two
  // non-empty parts are skipped, the first value of a repeated key is kept.
  static void readKeyValueList(const std::string& subDirectory, const std::string& storeName, uint64_t key,
                               std::map<std::string, std::string>& out);
  // The same over a record's text.
  static void parseKeyValueText(const std::string& text, std::map<std::string, std::string>& out);

  // The number between the last "_" and the last "." of a name (at most 255
  // characters, read as atol reads them); 0 when either is missing, the
  // point does not follow the underscore, or the number is not positive.
  static uint64_t versionFromFileName(const std::string& name);
  // The name without every "_" + 8 to 10 digits + any character + "data".
  static std::string stripVersionSuffix(const std::string& name);
  // The resource key of a name: with `strip` the version suffix goes first;
  // with `fold` a name with directories becomes its first part, "_" and its
  // last part. 0 for an empty text.
  static uint64_t resourceKeyOfName(const std::string& name, bool strip, bool fold);

  // Whether a version or theme id may become part of a file name: 1 to
  // kSafeNameMaxChars characters of [A-Za-z0-9._-], and no "..".
  static bool isSafeNamePart(const std::string& text);

  // True when directory + subPath + name is an existing regular file.
  static bool fileExists(const std::string& directory, const std::string& subPath, const std::string& name);
  // True when the theme's bundle list exists, lists a version for
  // `resType`, and the store dbPrefix + version + ".kpz" exists.
  static bool bundleStoreExists(const std::string& rootDir, const std::string& themeID, MapCloudResType resType,
                                const std::string& dbPrefix);
  // Reads directory + name whole into a malloc'ed buffer one byte longer,
  // NUL-terminated; returns the size, 0 with a null buffer on failure (a
  // null pointer, a missing, empty, unreadable file or one above kPackageCap).
  static size_t readWholeFile(const char* directory, const char* name, uint8_t** buffer);
  // The first entry of `directory` (names cut to 63 characters) holding
  // `pattern`; its name is copied into `name` (at most length - 1
  // characters) when a buffer is given.
  static bool findEntryInDir(const std::string& directory, const std::string& pattern, char* name, size_t length);
  // findEntryInDir in `directory`, then in its subdirectories, depth first
  // in listing order, at most kFindDirMaxDepth levels down; symbolic links
  // are not followed. `found` is the directory that holds the entry.
  static bool findDirContaining(const std::string& directory, const std::string& pattern, char* name, size_t length,
                                std::string& found);

  static std::string getByPackVersion();
  static void setByPackVersion(const std::string& version);
  static std::string getLocalCloudResDir();
  static void setLocalCloudResDir(const std::string& directory);

  // The data engine's runtime cache loader that holds the bundle stores
  // (not owned); none until the data layer sets it.
  static fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader();
  static void setRuntimeCacheLoader(fsdata::IRuntimeCacheLoader* loader);
};

}  // namespace style_cloud
