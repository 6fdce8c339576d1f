// Zip archives from downloads. The bytes are checked as one entry name, then
// unpacked as an archive into a scratch directory with small limits, and
// what the extraction leaves is held against the archive's own central
// directory, read here with minizip: nothing may appear outside the
// destination and no link below it; every directory must lie on the path of
// an entry, and every file must be a plain stored or deflated entry of that
// name holding exactly the size and CRC the directory declares for it. A
// temporary file left behind is no entry of its name and is found that way,
// whatever the names the extractor gives them or the archive holds.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unzip.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "map_data/archive/fs_data_unzipper.h"
#include "map_data/archive/zip_entry_name.h"
#include "qtk/checksum.h"
#include "qtk/path.h"

namespace {

// Scratch limits: small enough that a bomb costs little time.
constexpr uint64_t kFuzzZipEntryBytes = 256 * 1024;
constexpr uint64_t kFuzzZipTotalBytes = 1024 * 1024;
constexpr uint64_t kFuzzZipEntries = 64;

// The relative path of the destination below the work directory.
constexpr char kDestPrefix[] = "a/b/dest/";
constexpr size_t kDestPrefixLength = sizeof(kDestPrefix) - 1;

// <work>/in.zip and <work>/a/b/dest: a name that climbs lands in a/b, a or
// the work directory itself.
// Held in a plain array: the exit handler that removes it runs after static
// objects are gone.
char g_work_dir[64] = "";

void RemoveWorkDir() { qtk::Path(g_work_dir).RemoveAll(); }

std::string WorkDir() {
  if (g_work_dir[0] == '\0') {
    snprintf(g_work_dir, sizeof(g_work_dir), "/tmp/zip-extract-fuzz-XXXXXX");
    if (mkdtemp(g_work_dir) == nullptr) abort();
    const std::string made = g_work_dir;
    if (mkdir((made + "/a").c_str(), 0755) != 0 || mkdir((made + "/a/b").c_str(), 0755) != 0) abort();
    atexit(RemoveWorkDir);
  }
  return g_work_dir;
}

// Appends every path below `dir`, relative, directories with "/", links
// with "@"; never follows a link.
void ListTree(const std::string& dir, const std::string& prefix, std::vector<std::string>* out) {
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
      ListTree(full, prefix + name + "/", out);
    } else {
      out->push_back(prefix + name);
    }
  }
  closedir(d);
}

// What the archive's central directory allows below the destination.
struct ArchiveEntries {
  struct Declared {
    uint64_t size;
    uint32_t crc;
  };
  // Plain stored or deflated file entries, by name (a name may repeat).
  std::multimap<std::string, Declared> files;
  // Every directory on the path of any entry, with its trailing "/".
  std::set<std::string> directories;
};

ArchiveEntries ReadArchiveEntries(const std::string& zip) {
  ArchiveEntries entries;
  unzFile file = unzOpen64(zip.c_str());
  if (file == nullptr) return entries;
  for (int rc = unzGoToFirstFile(file); rc == UNZ_OK; rc = unzGoToNextFile(file)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    std::string name(static_cast<size_t>(info.size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo64(file, &info, &name[0], static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      break;
    }
    name.resize(static_cast<size_t>(info.size_filename));
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      entries.directories.insert(name.substr(0, slash + 1));
    }
    const bool plain =
        (info.compression_method == 0 || info.compression_method == Z_DEFLATED) && (info.flag & 0x41) == 0;
    if (plain && !name.empty() && name.back() != '/') {
      entries.files.emplace(name, ArchiveEntries::Declared{info.uncompressed_size, static_cast<uint32_t>(info.crc)});
    }
  }
  unzClose(file);
  return entries;
}

// True when the file at `path` holds the size and CRC of one entry of its
// name.
bool MatchesAnEntry(const std::string& path, const std::string& name, const ArchiveEntries& entries) {
  auto range = entries.files.equal_range(name);
  if (range.first == range.second) return false;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint64_t size = 0;
  uint32_t crc = 0;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
    size += n;
    crc = qtk::Crc32Update(crc, buffer, static_cast<uint32_t>(n));
  }
  fclose(f);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.size == size && it->second.crc == crc) return true;
  }
  return false;
}

bool Allowed(const std::string& work, const std::string& path, const ArchiveEntries& entries) {
  if (path == "in.zip" || path == "a/" || path == "a/b/" || path == kDestPrefix) return true;
  if (path.compare(0, kDestPrefixLength, kDestPrefix) != 0 || path.back() == '@') return false;
  const std::string name = path.substr(kDestPrefixLength);
  if (name.back() == '/') return entries.directories.count(name) != 0;
  return MatchesAnEntry(work + "/" + path, name, entries);
}

void CheckName(const uint8_t* data, size_t size) {
  fsdata::ZipEntryPath path;
  if (fsdata::CheckZipEntryName(reinterpret_cast<const char*>(data), size, &path) != fsdata::ZipNameVerdict::kOk) {
    return;
  }
  if (path.components.empty()) __builtin_trap();
  for (const std::string& c : path.components) {
    if (c.empty() || c == "." || c == "..") __builtin_trap();
    for (const char ch : c) {
      if (ch == '/' || ch == '\\' || ch == ':' || static_cast<unsigned char>(ch) < 0x20) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckName(data, size);

  const std::string work = WorkDir();
  const std::string zip = work + "/in.zip";
  FILE* f = fopen(zip.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);

  const std::string dest = work + "/a/b/dest";
  fsdata::FsDataUnzipper unzipper(1, nullptr);
  fsdata::ZipLimits limits;
  limits.maxEntryBytes = kFuzzZipEntryBytes;
  limits.maxTotalBytes = kFuzzZipTotalBytes;
  limits.maxEntries = kFuzzZipEntries;
  unzipper.setLimits(limits);
  unzipper.unzipFile(zip, dest, true, nullptr);

  const ArchiveEntries entries = ReadArchiveEntries(zip);
  std::vector<std::string> tree;
  ListTree(work, "", &tree);
  for (const std::string& path : tree) {
    if (!Allowed(work, path, entries)) {
      fprintf(stderr, "zip_extract: stray path %s\n", path.c_str());
      __builtin_trap();
    }
  }
  qtk::Path(dest).RemoveAll();
  return 0;
}
