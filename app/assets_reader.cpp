/*
 * Turns asset names into paths below the context's root directory and serves the files found
 * there. Both exists and open go through ResolveAssetPath first, so a refused name never reaches
 * the file system. An opened file becomes a FileAsset that owns the stream and locks each read.
 */
#include "app/assets_reader.h"

#include <sys/stat.h>

#include "app/app_context.h"

namespace orvo_app {

// With root "/data", the name "a//./b.png" loses its empty and "." components and gives
// "/data/a/b.png"; *path is written only on success.
bool ResolveAssetPath(const std::string& root, const char* name, std::string* path) {
  if (name == nullptr || name[0] == '\0' || name[0] == '/' || path == nullptr) return false;
  std::string relative;
  const char* p = name;
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && *end != '/') ++end;
    std::string part(p, static_cast<size_t>(end - p));
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!relative.empty()) relative += '/';
      relative += part;
    }
    p = *end == '/' ? end + 1 : end;
  }
  // Names such as "." or "./" leave nothing, and accepting them would yield the root directory
  // itself.
  if (relative.empty()) return false;
  if (root.empty()) {
    *path = relative;
  } else if (root.back() == '/') {
    *path = root + relative;
  } else {
    *path = root + "/" + relative;
  }
  return true;
}

FileAsset::FileAsset(FILE* stream, int64_t length) : length_(length), stream_(stream) {}

FileAsset::~FileAsset() {
  if (stream_ != nullptr) fclose(stream_);
}

int64_t FileAsset::read(void* buffer, int64_t offset, int64_t count) {
  if (buffer == nullptr || offset < 0 || count <= 0) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // Moving the shared stream position and reading from it must not interleave between threads.
  if (fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return static_cast<int64_t>(fread(buffer, 1, static_cast<size_t>(count), stream_));
}

bool FileAssetsReader::resolve(const char* name, std::string* path) const {
  return ResolveAssetPath(context_ != nullptr ? context_->rootDirectory() : std::string(), name, path);
}

// A directory also counts as existing here, though open refuses it.
bool FileAssetsReader::exists(const char* name) {
  std::string path;
  if (!resolve(name, &path)) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

IAssetFile* FileAssetsReader::open(const char* name) {
  std::string path;
  if (!resolve(name, &path)) return nullptr;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  FILE* stream = fopen(path.c_str(), "rb");
  if (stream == nullptr) return nullptr;
  // The length comes from the open file, so it is the file that is read.
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<int64_t>(st.st_size) > kMaxAssetLength) {
    fclose(stream);
    return nullptr;
  }
  return new FileAsset(stream, static_cast<int64_t>(st.st_size));
}

}  // namespace orvo_app
