// What the storage layer knows of a file or directory, and the file-status
// and clock functions that the storage core, its slice tasks and the storage
// containers use.
#pragma once

#include <stdint.h>

#include <string>

namespace orvo_app {

// A file or directory and what the storage layer knows of it.
struct BizFileInfo {
  std::string path;
  int32_t module = 0;
  bool external = false;
  bool isDir = false;
  int64_t modifyTime = 0;  // ms
  int64_t accessTime = 0;  // ms
  uint64_t size = 0;       // bytes on disk
};

// A relative path that is rooted or has a ".." component.
bool pathClimbsOut(const std::string& path);
// Regular-file and directory tests (stat).
bool isRegularFile(const std::string& path);
bool isDirectory(const std::string& path);
// stat on `path`: the times in ms; a regular file also gets its size (512-byte
// blocks times 512) and `notFile` false, anything else keeps `*size` and gets
// `notFile` true. `status` (may be null) receives stat's result. True on
// success.
bool fileStatus(const std::string& path, int64_t* modifyTime, int64_t* accessTime, uint64_t* size, bool* notFile,
                int* status);
// Wall-clock ms when the library was loaded, and now.
int64_t libraryLoadTimeMs();
int64_t wallClockMs();
// Measures `path` at once (files: their status; directories: the total of
// the tree below). Times and size are zeroed first.
void measurePath(const std::string& path, BizFileInfo* info);

}  // namespace orvo_app
