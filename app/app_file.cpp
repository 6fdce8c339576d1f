/*
 * Joins a path to a root copied under the service's lock, opens it with stdio and wraps the stream
 * in an AppFile, which then serves reads at an offset and closes the stream when deleted.
 */
#include "app/app_file.h"

#include <sys/stat.h>

#include <limits>

namespace orvo_app {

std::unique_ptr<AppFile> AppFile::open(const std::string& path) {
  if (path.empty()) return nullptr;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  struct stat st;
  // fopen can succeed on a directory, so the type is checked on the open stream, which also ties
  // the size to the file actually read.
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > std::numeric_limits<uint32_t>::max()) {
    fclose(file);
    return nullptr;
  }
  return std::unique_ptr<AppFile>(new AppFile(file, static_cast<uint32_t>(st.st_size)));
}

AppFile::~AppFile() {
  if (file_) fclose(file_);
}

size_t AppFile::read(void* buffer, int32_t offset, size_t length) {
  if (!buffer || offset < 0) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // The lock keeps seek and read together, because all readers share one file position.
  if (fseek(file_, offset, SEEK_SET) != 0) return 0;
  return fread(buffer, 1, length, file_);
}

std::string AppFileService::joinRoot(const std::string& root, const std::string& path) {
  if (root.empty()) return path;
  if (root.back() == '/' || (!path.empty() && path.front() == '/')) return root + path;
  return root + "/" + path;
}

void AppFileService::setRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(mutex_);
  root_ = root;
}

std::string AppFileService::root() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return root_;
}

IAppFile* AppFileService::open(const std::string& path) { return AppFile::open(joinRoot(root(), path)).release(); }

}  // namespace orvo_app
