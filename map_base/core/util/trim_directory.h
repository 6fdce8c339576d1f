// Keeps a directory of numbered or dated files (the debug pictures) below a
// count by deleting the files whose names sort first.
#pragma once

#include <stdint.h>

namespace maco {

// Deletes, oldest name first (ascending byte order), the regular files of
// `directory` whose names match the shell pattern `pattern` (fnmatch; a
// leading '.' must be matched by a '.' of the pattern) until fewer than
// `maxCount` such files remain. Subdirectories, links and other entries are
// never deleted and never counted; nothing outside the directory is
// touched. A file that cannot be deleted is passed over. Calls of the whole
// process are serialised.
// Returns the number of files deleted, or -1 when the directory cannot be
// read or `pattern` is null.
int32_t TrimDirectory(const char* directory, int32_t maxCount, const char* pattern);

}  // namespace maco
