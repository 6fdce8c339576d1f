// Entry names of zip archives. A name is outside input: it decides where a
// file is written, so it is accepted only as a plain relative path that
// cannot leave the destination directory.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace fsdata {

enum class ZipNameVerdict {
  kOk = 0,
  kEmpty,          // no name
  kTooLong,        // longer than kZipMaxNameBytes, a component longer than kZipMaxComponentBytes,
                   // or deeper than kZipMaxNameDepth
  kControl,        // a NUL or another control byte
  kAbsolute,       // begins with "/"
  kBackslash,      // holds "\" (a Windows separator: "..\x", "C:\x", "\x")
  kDrive,          // holds ":" (drive letters, alternate streams)
  kDotComponent,   // a "." or ".." component
  kEmptyComponent  // "a//b"
};

// An accepted name: its components (none empty, ".", ".." or separator
// bearing) and whether it names a directory (it ended in "/").
struct ZipEntryPath {
  std::vector<std::string> components;
  bool directory = false;
};

// Checks the `length` bytes of `name` (which need not be NUL-terminated).
// Fills `path` only when the verdict is kOk.
ZipNameVerdict CheckZipEntryName(const char* name, size_t length, ZipEntryPath* path);

// A short text for a verdict (logs and test messages).
const char* ZipNameVerdictText(ZipNameVerdict verdict);

}  // namespace fsdata
