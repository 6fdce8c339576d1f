// The file provider of a view's "local" resources: a "local://<host>/<path>"
// URI names the file <path> inside the app's resource directory, and only
// there. A path that is empty, absolute, holds a ".." or "." segment, a
// backslash or a NUL, or that resolves (through symbolic links) outside the
// directory is refused with a log line; so is anything that is not a
// regular file or is larger than the caller's cap. The query and fragment
// of the URI are not part of the path.
//
// Threads: immutable after construction; Read may be called from any
// thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace zrc {

// The scheme of the resources this provider reads.
inline constexpr char kLocalUriScheme[] = "local";
// The prefix of the view's own "local" resources (a path follows).
inline constexpr char kLocalResourceUriPrefix[] = "local://localpath/";
// The default cap of one read (archives of animations and models).
inline constexpr size_t kLocalFileDefaultMaxBytes = 32u * 1024u * 1024u;

class LocalFileProvider {
 public:
  // An empty directory reads nothing.
  explicit LocalFileProvider(std::string resourceDirectory);

  const std::string& directory() const { return m_directory; }

  // The path inside the resource directory that `uri` names, or false (the
  // URI is not a "local" one, or its path is refused). Checks the text
  // only; Read also checks where the file really is.
  static bool RelativePathOf(const std::string& uri, std::string* relative);

  // Reads the whole file of `uri` into `bytes`; false (with `bytes` empty)
  // for a refused URI, a file outside the directory, a missing or
  // unreadable file, an empty one or one over `maxBytes`.
  bool Read(const std::string& uri, std::vector<uint8_t>* bytes, size_t maxBytes = kLocalFileDefaultMaxBytes) const;

 private:
  std::string m_directory;
};

}  // namespace zrc
