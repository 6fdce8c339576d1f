// Helpers of the style and icon resource loading: decompression with a cap
// per asset type, the style icon list's text, file-name versions, usage
// keys, resource-name checks and the custom resource directories.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "qtk/lock.h"

namespace style_service {

// The inflated-size cap of an asset type.
size_t InflateCapForAsset(int32_t assetType);

// Inflates `*buffer` (`*size` bytes, malloc'ed) as a zlib or gzip stream.
// On success the input is freed and replaced by the malloc'ed output and
// its length. On failure (empty input, a broken stream, output beyond
// `cap`) the input is freed and `*buffer` becomes null, `*size` 0.
bool InflateResource(uint8_t** buffer, int32_t* size, size_t cap);

// The style icon list: the count token first, then up to that many names,
// tokens separated by runs of "\r" and "\n". Names are cut to 63
// characters. False when the count is not a decimal number, is negative,
// above kIconListMaxCount or larger than the number of names present.
struct StyleIconList {
  int32_t count = 0;
  std::vector<std::string> names;
};
bool ParseStyleIconList(const uint8_t* data, int32_t length, StyleIconList* out);

// The decimal digits between the last "_" and the last "." of a file name;
// 0 when either is missing, nothing lies between them or it is no number.
uint64_t VersionFromFileName(const std::string& name);

// The usage key of a resource name: the name without its first 6 and last
// 3 characters; empty for names of 9 characters or fewer.
std::string UsageKey(const std::string& name);

// djb2 string hash (seed 5381).
uint32_t Djb2Hash(const char* text);

// Whether a resource name may be used as a file name inside a directory: no
// "/" or "\\", no "..", not empty.
bool IsPlainFileName(const std::string& name);

// The name with a trailing "/" added when it is not empty and lacks one.
std::string NormaliseDirectory(const char* path);

// Reads a whole file with a zero byte appended (not counted in `*size`);
// false for a missing, unreadable or empty file or one above `cap`.
bool ReadWholeFile(const std::string& path, size_t cap, uint8_t** out, int32_t* size);

}  // namespace style_service

// The process's custom resource directories by resource kind.
class CCustomResPathManager {
 public:
  static CCustomResPathManager& Instance();

  // Stores the normalised directory of `kind` (replacing).
  void SetCusResPath(const char* path, int32_t kind);
  // The stored directory, else "" (a missing kind other than 0 is logged).
  std::string GetCusResPath(int32_t kind);
  // The first file of the kind's directory whose name contains `setName`
  // followed by "_", read whole; 0 when there is none. Holds the mutex
  // while listing the directory.
  int32_t ReadFirstMatching(int32_t kind, const std::string& setName, size_t cap, uint8_t** out);
  // The file `name` of the kind's directory, read whole (no decompression).
  // Names with "/" or ".." are refused. 0 when there is none.
  int32_t ReadExact(int32_t kind, const std::string& name, size_t cap, uint8_t** out);
  void Clear();

 private:
  CCustomResPathManager() {}
  qtk::Mutex m_mutex;
  std::map<int32_t, std::string> m_paths;
};
