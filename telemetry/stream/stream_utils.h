// File helpers of the stream recorder: listing stream files and group
// folders, file sizes, directory creation and the time in a file name.
#pragma once

#include <stdint.h>

#include <set>
#include <string>

namespace orvo_stream {

class OrvoStreamUtils {
 public:
  // Every regular file of `folder` whose name begins with "orvostream_", as
  // folder + "/" + name (ordered by path). False when the folder cannot be
  // opened.
  static bool getRecordFileList(const std::string& folder, std::set<std::string>& files);
  // Every directory two levels below `root` (root/a/b). False, with the
  // set possibly partly filled, when the root or a first-level directory
  // cannot be opened.
  static bool getSubFolderList(const std::string& root, std::set<std::string>& folders);
  // Size of the file (lstat); 0 when it cannot be examined.
  static uint64_t getFileSize(const std::string& path);
  // `path` names a regular file.
  static bool fileExists(const std::string& path);
  // 0 when `path` exists (a file counts) or was created as a directory, -1
  // on failure.
  static int prepareDir(const char* path);
  // Creates `path` and every missing parent, outermost first. False when a
  // level could not be created.
  static bool prepareDirs(const std::string& path);
  // The decimal number between the last "_" and the next "." of `name`;
  // 0 when either is missing, nothing lies between or no digit starts it.
  static uint64_t getFileTimeFromName(const std::string& name);
  // The part of `path` after its last "/" (the whole path without one).
  static std::string baseName(const std::string& path);
};

}  // namespace orvo_stream
