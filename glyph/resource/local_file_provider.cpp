/*
 * Maps "local" URIs to files under one resource directory and reads them whole. A URI passes two
 * gates: RelativePathOf judges the text alone, then Read resolves the directory and the joined
 * path with realpath and compares the results. The second gate is needed because a clean-looking
 * path can still lead elsewhere through a symbolic link. Read empties the output first and fills
 * it after all checks, so a false return leaves no partial data.
 */
#include "glyph/resource/local_file_provider.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "glyph/resource/resource_log.h"

namespace zrc {

namespace {

constexpr char kLocalFileLogTag[] = "local_file";
constexpr char kSchemeSeparator[] = "://";

bool LocalPrefixFolded(const std::string& text, const char* prefix) {
  const size_t n = strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The canonical absolute path of an existing file or directory, or empty.
std::string Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

LocalFileProvider::LocalFileProvider(std::string resourceDirectory) : m_directory(std::move(resourceDirectory)) {}

bool LocalFileProvider::RelativePathOf(const std::string& uri, std::string* relative) {
  const std::string prefix = std::string(kLocalUriScheme) + kSchemeSeparator;
  if (!LocalPrefixFolded(uri, prefix.c_str())) return false;
  // The host ("localpath") ends at the first '/'; the path follows it.
  const size_t hostStart = prefix.size();
  const size_t slash = uri.find('/', hostStart);
  if (slash == std::string::npos) return false;
  std::string path = uri.substr(slash + 1);
  const size_t tail = path.find_first_of("?#");
  if (tail != std::string::npos) path.resize(tail);
  if (path.empty() || path[0] == '/') return false;
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  // The bound is <= so that a trailing slash is seen: "a/" gives a last, empty segment at start 2
  // and is refused.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  if (relative != nullptr) *relative = path;
  return true;
}

bool LocalFileProvider::Read(const std::string& uri, std::vector<uint8_t>* bytes, size_t maxBytes) const {
  if (bytes == nullptr) return false;
  bytes->clear();
  std::string relative;
  if (!RelativePathOf(uri, &relative)) {
    ZRC_RES_LOGE(kLocalFileLogTag, "refused local uri (not a path inside the resource directory)");
    return false;
  }
  if (m_directory.empty()) return false;
  const std::string root = Canonical(m_directory);
  if (root.empty()) {
    ZRC_RES_LOGE(kLocalFileLogTag, "resource directory not found");
    return false;
  }
  const std::string file = Canonical(root + "/" + relative);
  // realpath also fails for a missing file, so that case ends here without a log line.
  if (file.empty()) return false;
  // A symbolic link may point elsewhere inside the directory, never out.
  if (file.size() <= root.size() + 1 || file.compare(0, root.size(), root) != 0 || file[root.size()] != '/') {
    ZRC_RES_LOGE(kLocalFileLogTag, "refused local uri (resolves outside the resource directory)");
    return false;
  }
  int fd;
  do {
    fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<uint64_t>(st.st_size) <= static_cast<uint64_t>(maxBytes);
  if (!ok) {
    ZRC_RES_LOGE(kLocalFileLogTag, "refused local file (not a regular file, empty or over %zu bytes)", maxBytes);
  } else {
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A result of 0 means the file became shorter after fstat; the count then falls short and
      // the read fails.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ok = done == bytes->size();
    if (!ok) bytes->clear();
  }
  close(fd);
  return ok;
}

}  // namespace zrc
