// Zip archives from downloads. The bytes are checked as one entry name, then
// unpacked as an archive into a scratch directory with small limits: an
// accepted name holds no separator-bearing, "." or ".." component, nothing
// may appear outside the destination and no link may exist below it.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "map_data/archive/fs_data_unzipper.h"
#include "map_data/archive/zip_entry_name.h"
#include "qtk/path.h"

namespace {

// Scratch limits: small enough that a bomb costs little time.
constexpr uint64_t kFuzzZipEntryBytes = 256 * 1024;
constexpr uint64_t kFuzzZipTotalBytes = 1024 * 1024;
constexpr uint64_t kFuzzZipEntries = 64;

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

bool Allowed(const std::string& path) {
  if (path == "in.zip" || path == "a/" || path == "a/b/" || path == "a/b/dest/") return true;
  return path.compare(0, 9, "a/b/dest/") == 0 && path.back() != '@' && path.find("/.unzip-") == std::string::npos;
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

  std::vector<std::string> tree;
  ListTree(work, "", &tree);
  for (const std::string& path : tree) {
    if (!Allowed(path)) {
      fprintf(stderr, "zip_extract: stray path %s\n", path.c_str());
      __builtin_trap();
    }
  }
  qtk::Path(dest).RemoveAll();
  return 0;
}
