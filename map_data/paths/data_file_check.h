// The data file check: a store file that has grown beyond its limit is
// deleted with its companion files (SQLite's "-journal", "-wal" and "-shm"
// files named after the whole file name), after its open handles were
// closed.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace veld {

class DataURFileNameHelper;

// The online store file of data type 1 is checked against 600 MiB.
constexpr int32_t kLargeDataCheckType = 1;
constexpr uint64_t kLargeDataMaxBytes = 629145600;

using CloseHandlesFn = std::function<bool(const std::string& path)>;

// Deletes `path` and its companions when it is larger than `maxSize` bytes
// (sizes compared in 64 bits). Answers whether the file was too large.
bool removeLargeFile(const std::string& path, uint64_t maxSize, const CloseHandlesFn& closeHandles);
// The same for the online store file of a data type.
bool checkAndRemoveLargeData(DataURFileNameHelper& names, int32_t dataType, uint64_t maxSize,
                             const CloseHandlesFn& closeHandles);

// The entries of the file's directory whose names begin with the file's
// name up to and including its last '.' (the file itself among them), as
// paths below that directory ("." for a bare name). None when the name has
// no '.' or the directory cannot be read.
std::vector<std::string> filesSharingStem(const std::string& path);

}  // namespace veld
