// Single-file operations (qtk::File) and free functions over C paths:
// existence tests, sizes, the current directory, recursive creation and
// removal of directories, directory sizes and opening with retries. All are
// synchronous POSIX calls.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace qtk {

class Buffer;

class File {
 public:
  // Keeps `path`; the directory is the text before the last '/' or '\\'.
  // When `result` is given it receives -1 when there is no separator (the
  // directory is then empty), else 0.
  explicit File(const std::string& path, int* result = nullptr);
  // path = directory, a "/" when the directory is not empty and does not end
  // in '/', and the name; the directory is kept as given.
  File(const std::string& directory, const std::string& name);

  const std::string& path() const { return path_; }
  const std::string& directory() const { return directory_; }

  bool Exists() const;
  // st_size, 0 on failure.
  int64_t Size() const;
  // Reads the first `size` bytes into `buffer`, NUL-terminated. The buffer's
  // length becomes the number of bytes read. True only when all `size` bytes
  // were read (so an empty read is false); false also when the file cannot
  // be opened or the buffer cannot hold the bytes (the buffer is then left
  // as it was).
  bool ReadAll(uint64_t size, Buffer* buffer) const;
  // Text after the last '/' or '\\'; the whole path when there is none.
  std::string Name() const;
  // Text of the name after its last '.', or empty.
  std::string Extension() const;
  // Renames the file. A target without separator is placed in the file's
  // directory. False when the file does not exist or the rename fails.
  bool MoveTo(const std::string& target) const;
  // remove(path) == 0.
  bool Remove() const;

 private:
  std::string path_;
  std::string directory_;
};

// fopen, retried while it fails with EINTR (at most 11 attempts); every
// failed attempt sleeps 100 ms. Returns the file or null.
FILE* OpenFile(const char* path, const char* mode);
// fclose; -1 for null.
int CloseFile(FILE* file);

bool IsDirectory(const char* path);
bool PathExists(const char* path);
// st_size, 0 on failure.
int64_t FileSize(const char* path);

// The current working directory; empty when it cannot be read.
std::string CurrentDirectory();

// Creates a directory with mode 0755, with its missing parents when
// `with_parents` is set. With `set_umask` each directory made gets exactly
// mode 0755 whatever the process umask is (the umask itself is never
// changed). Returns 0, or -1 when the path exists already, is longer than 512
// bytes or a directory could not be made (errno then holds the failed
// mkdir's error).
int CreateDirectory(const char* path, bool with_parents, bool set_umask);

// Removes an empty directory, or with `recursive` the directory and
// everything below it. Symbolic links are removed themselves and never
// followed; a path that is itself a link is refused. Returns 0 when the
// directory is gone, -1 otherwise.
int RemoveDirectory(const char* path, bool recursive);

// Total st_size of all non-directory entries below `path` (symbolic links
// count with their own size and are not followed). 0, with a line on the
// standard error stream, when the directory cannot be opened.
int64_t DirectorySize(const char* path);

}  // namespace qtk
