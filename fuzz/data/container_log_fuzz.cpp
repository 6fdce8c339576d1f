// Logs of compressed store containers from disk: the bytes are a
// container's log file beside a small container file. The log is scanned
// (twice: from scratch and again as another connection's append), every
// block it answers read, and it is checkpointed into the container file.
// Nothing may read outside the log, a block read answers whole blocks, and
// after the checkpoint the log is empty and the file has the logged size.
#include <sqlite3.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/vfs/container_log.h"

namespace {

constexpr size_t kFuzzLogMaxBytes = 512 * 1024;
constexpr uint32_t kFuzzBlockSize = 4096;
constexpr uint64_t kFuzzBlocksRead = 64;
// Checkpoints write the container file up to the logged size: kept small.
constexpr uint64_t kFuzzMaxCheckpointBytes = 16 * 1024 * 1024;

char g_log_dir[64] = "";

void RemoveLogDir() {
  unlink((std::string(g_log_dir) + "/c.kpz").c_str());
  unlink((std::string(g_log_dir) + "/c.kpz-clog").c_str());
  rmdir(g_log_dir);
}

const char* LogDir() {
  if (g_log_dir[0] == '\0') {
    snprintf(g_log_dir, sizeof(g_log_dir), "/tmp/container-log-fuzz-XXXXXX");
    if (mkdtemp(g_log_dir) == nullptr) abort();
    atexit(RemoveLogDir);
  }
  return g_log_dir;
}

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

struct FileCloser {
  void operator()(sqlite3_file* f) const {
    if (f->pMethods) f->pMethods->xClose(f);
    sqlite3_free(f);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzLogMaxBytes) return 0;
  const std::string file = std::string(LogDir()) + "/c.kpz";
  const std::string log = file + "-clog";
  const uint8_t head[16] = {'J', 'Q', '-', 'z', 's', 't', 'd'};
  if (!WriteWhole(file, head, sizeof(head)) || !WriteWhole(log, data, size)) abort();
  sqlite3_vfs* os = sqlite3_vfs_find(nullptr);
  if (os == nullptr) abort();
  std::unique_ptr<sqlite3_file, FileCloser> real(static_cast<sqlite3_file*>(sqlite3_malloc(os->szOsFile)));
  if (!real) abort();
  memset(real.get(), 0, static_cast<size_t>(os->szOsFile));
  if (os->xOpen(os, file.c_str(), real.get(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, nullptr) != SQLITE_OK) {
    abort();
  }
  fsdata::ContainerLog reader(os, real.get(), log, kFuzzBlockSize);
  bool changed = false;
  if (reader.scan(&changed) != SQLITE_OK) return 0;
  if (changed != reader.hasCommits()) abort();
  std::vector<uint8_t> block(kFuzzBlockSize);
  for (uint64_t b = 0; b < kFuzzBlocksRead; ++b) {
    bool found = false;
    if (reader.readBlock(b, block.data(), &found) != SQLITE_OK) abort();
  }
  // Read again: nothing new.
  if (reader.scan(&changed) != SQLITE_OK || changed) abort();
  const uint64_t logged = reader.committedSize();
  const bool commits = reader.hasCommits();
  if (logged > kFuzzMaxCheckpointBytes) return 0;
  if (reader.checkpoint(false) != SQLITE_OK) return 0;
  sqlite3_int64 fileSize = 0;
  if (real->pMethods->xFileSize(real.get(), &fileSize) != SQLITE_OK) abort();
  if (commits && static_cast<uint64_t>(fileSize) != logged) abort();
  if (reader.hasCommits()) abort();
  return 0;
}
