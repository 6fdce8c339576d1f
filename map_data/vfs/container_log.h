// The write-ahead log of a compressed container ("<file>-clog"), in use
// while the container's format version is 2. A commit appends the blocks
// it changed, the last of them marked with the container's size after the
// commit; readers take a block's newest committed copy from the log and
// every other block from the container file. A checkpoint copies the logged
// blocks into the container file, cuts it to the logged size and empties
// the log; until the log is emptied a checkpoint cut short is simply done
// again.
//
// Log file (big-endian):
//     0   8  "VELDZL01"
//     8   8  block size
//    16   8  salt (new whenever the log starts again from empty)
//    24   8  CRC-32 of bytes 0..23
//    32      frames: block number (8), container size after the commit
//            (8; 0 in a frame that does not end a commit), CRC-32 chained
//            from the header's over the frame's first 16 bytes and the
//            block (8), then the block's bytes
// Frames after the last complete commit (a writer killed while appending)
// are ignored and overwritten by the next commit.
//
// The log is used under SQLite's locks of the container file: frames are
// appended and checkpoints run only while the writer holds the container
// exclusively, so readers rescan the log when they next lock the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3_vfs;
struct sqlite3_file;

namespace fsdata {

class ContainerLog {
 public:
  // `real` is the open container file; `path` the log's file name.
  ContainerLog(sqlite3_vfs* os, sqlite3_file* real, std::string path, uint32_t blockSize);
  ~ContainerLog();
  ContainerLog(const ContainerLog&) = delete;
  ContainerLog& operator=(const ContainerLog&) = delete;

  // Reads what other connections appended since the last scan (the whole
  // log when it was emptied or started again). *changed: the committed
  // state differs from before. A missing log is an empty one.
  int scan(bool* changed);
  // True when the log holds at least one commit; its size then replaces
  // the container file's.
  bool hasCommits() const { return committedSize_ != 0; }
  uint64_t committedSize() const { return committedSize_; }
  // Frames appended since the log was last emptied.
  uint64_t frames() const { return frames_; }
  // The newest committed copy of a block; *found false when the log holds
  // none.
  int readBlock(uint64_t block, uint8_t* out, bool* found);
  // Appends one commit: the changed blocks and the container's size after
  // it. `blocks` must not be empty.
  int append(const std::map<uint64_t, std::vector<uint8_t>>& blocks, uint64_t size, bool sync);
  // Copies the committed blocks into the container file, cuts it to the
  // logged size and empties the log.
  int checkpoint(bool sync);
  // Empties the log whatever it holds (a container entering the log mode
  // starts with an empty log). The log's file is never deleted: every
  // connection keeps the same file open.
  int clear();

 private:
  int openFile(bool create);
  int readHeader(uint64_t fileSize, bool* valid, uint64_t* salt, uint32_t* sum);
  int scanFrom(uint64_t offset, uint64_t fileSize, uint32_t sum, bool* changed);
  void forget();

  struct FileCloser {
    void operator()(sqlite3_file* f) const;
  };

  sqlite3_vfs* os_;
  sqlite3_file* real_;
  std::string path_;
  uint32_t blockSize_;
  std::unique_ptr<sqlite3_file, FileCloser> file_;
  // Block number → offset of its newest committed frame.
  std::unordered_map<uint64_t, uint64_t> index_;
  uint64_t salt_ = 0;
  uint32_t sum_ = 0;       // checksum at validEnd_
  uint64_t validEnd_ = 0;  // end of the last complete commit; 0: no header yet
  uint64_t committedSize_ = 0;
  uint64_t frames_ = 0;
  std::vector<uint8_t> frame_;
};

}  // namespace fsdata
