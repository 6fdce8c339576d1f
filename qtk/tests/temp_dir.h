// Scratch directories for tests that work on real files: a fresh directory
// below $TMPDIR (or /tmp) per object, removed with everything below it when
// the object goes.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "qtk/path.h"

namespace qtk_test {

class TempDir {
 public:
  // Makes <tmp>/<prefix>-XXXXXX; path() is empty when that failed.
  explicit TempDir(const char* prefix = "engine-test") {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) qtk::Path(path_).RemoveAll();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // A path below the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }

 private:
  std::string path_;
};

// Writes `bytes` to a new file at `path` (replacing one that is there).
inline bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace qtk_test
