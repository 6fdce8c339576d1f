// Small zip archives for the extraction tests, written with minizip's zip
// writer into a temporary directory that the fixture removes.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

#include "qtk/path.h"
#include "qtk/tests/temp_dir.h"

namespace fsdata_test {

struct ZipEntrySpec {
  std::string name;
  std::string data;
  // Unix mode for the upper half of the external attributes (0: none).
  uint32_t unixMode = 0;
  bool deflate = true;
  // Stored date: year (full), month 0-11, day, hour, minute, second.
  uint32_t year = 2021, month = 4, day = 9, hour = 13, minute = 30, second = 20;
};

// Host "Unix" in the upper byte of "version made by", version 3.0.
constexpr uLong kMadeByUnix = (3u << 8) | 30u;

inline bool WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
  zipFile zip = zipOpen64(path.c_str(), 0);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const ZipEntrySpec& e : entries) {
    zip_fileinfo info = {};
    info.tmz_date.tm_year = e.year;
    info.tmz_date.tm_mon = e.month;
    info.tmz_date.tm_mday = e.day;
    info.tmz_date.tm_hour = e.hour;
    info.tmz_date.tm_min = e.minute;
    info.tmz_date.tm_sec = e.second;
    info.external_fa = static_cast<uLong>(e.unixMode) << 16;
    const int method = e.deflate ? Z_DEFLATED : 0;
    if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0,
                                0) != ZIP_OK) {
      ok = false;
      break;
    }
    if (!e.data.empty() && zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK) {
      ok = false;
    }
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  return ok;
}

inline std::string ReadFileText(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

inline bool WriteFileText(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// A fresh directory below $TMPDIR (or /tmp), removed by the destructor.
using qtk_test::TempDir;

}  // namespace fsdata_test

#include <dirent.h>

#include <algorithm>

namespace fsdata_test {

// Every path below `dir` (relative, sorted), directories with a trailing
// "/", symbolic links with a trailing "@"; never follows a link.
inline void ListTreeInto(const std::string& dir, const std::string& prefix, std::vector<std::string>* out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = dir + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      out->push_back(prefix + name + "@");
    } else if (S_ISDIR(st.st_mode)) {
      out->push_back(prefix + name + "/");
      ListTreeInto(full, prefix + name + "/", out);
    } else {
      out->push_back(prefix + name);
    }
  }
  closedir(d);
}

inline std::vector<std::string> ListTree(const std::string& dir) {
  std::vector<std::string> out;
  ListTreeInto(dir, "", &out);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace fsdata_test
