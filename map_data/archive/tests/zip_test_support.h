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
  // Enciphered with the traditional zip cipher under this password (empty:
  // plain).
  std::string password{};
};

// Host "Unix" in the upper byte of "version made by", version 3.0.
constexpr uLong kMadeByUnix = (3u << 8) | 30u;

inline bool AddZip64EndRecords(const std::string& path);

// From 65,535 entries on, the archive gets the zip64 end records that
// minizip's writer leaves out (see AddZip64EndRecords).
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
    const char* password = e.password.empty() ? nullptr : e.password.c_str();
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, password, crc, kMadeByUnix,
                                0, 0) != ZIP_OK) {
      ok = false;
      break;
    }
    if (!e.data.empty() && zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK) {
      ok = false;
    }
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  if (ok && entries.size() >= 0xFFFF) ok = AddZip64EndRecords(path);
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

// minizip's writer puts at most 0xFFFF into the 16-bit entry count of the
// end record and writes no zip64 end records unless the archive passes
// 4 GiB; minizip's reader then takes 0xFFFF for "count unknown" and walks
// past the last entry into the end record. Inserts the zip64 end record
// and its locator in front of the end record, with the entries counted on
// the central directory, as other zip writers do.
inline bool AddZip64EndRecords(const std::string& path) {
  std::string bytes = ReadFileText(path);
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > bytes.size()) return false;
  auto get = [&bytes](size_t at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
  };
  auto put = [](std::string* out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  const uint64_t directorySize = get(end + 12, 4);
  const uint64_t directoryOffset = get(end + 16, 4);
  if (directoryOffset + directorySize != end) return false;
  uint64_t count = 0;
  for (size_t at = directoryOffset; at < end; ++count) {
    if (at + 46 > end || get(at, 4) != 0x02014b50) return false;
    at += 46 + get(at + 28, 2) + get(at + 30, 2) + get(at + 32, 2);
  }
  std::string records;
  put(&records, 0x06064b50, 4);  // zip64 end of central directory record
  put(&records, 44, 8);          // its size after this field
  put(&records, 45, 2);          // version made by
  put(&records, 45, 2);          // version needed
  put(&records, 0, 4);           // this disk
  put(&records, 0, 4);           // disk of the central directory
  put(&records, count, 8);       // entries on this disk
  put(&records, count, 8);       // entries
  put(&records, directorySize, 8);
  put(&records, directoryOffset, 8);
  put(&records, 0x07064b50, 4);  // its locator
  put(&records, 0, 4);           // disk of the record
  put(&records, end, 8);         // offset of the record
  put(&records, 1, 4);           // disks
  bytes.insert(end, records);
  return WriteFileText(path, bytes);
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
