// Replays fuzz inputs through the targets without libFuzzer: the program of
// the normal (sanitizer) build that CI runs over the seed corpus.
//
//   fuzz_replay <target> <file or directory>...
//
// Every regular file named (directories: every regular file directly in
// them, in name order) is read and passed once to the target's entry point.
// Exits 0 when all inputs ran (a fault aborts through the sanitizers), 2 for
// bad arguments or unreadable inputs.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_log.h"
#include "fuzz_replay_targets.h"  // generated: FUZZ_REPLAY_TARGETS(X)

namespace {

using FuzzEntry = int (*)(const uint8_t*, size_t);

struct FuzzTarget {
  const char* name;
  FuzzEntry entry;
};

#define FUZZ_REPLAY_DECLARE(name) extern "C" int name##_FuzzOne(const uint8_t*, size_t);
FUZZ_REPLAY_TARGETS(FUZZ_REPLAY_DECLARE)
#undef FUZZ_REPLAY_DECLARE

#define FUZZ_REPLAY_ENTRY(name) {#name, name##_FuzzOne},
const FuzzTarget kFuzzTargets[] = {FUZZ_REPLAY_TARGETS(FUZZ_REPLAY_ENTRY)};
#undef FUZZ_REPLAY_ENTRY

// Largest input replayed (seed files are small; this only bounds a mistake).
constexpr size_t kReplayMaxInputBytes = size_t{64} << 20;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  uint8_t chunk[4096];
  bool ok = true;
  for (;;) {
    const size_t got = fread(chunk, 1, sizeof(chunk), file);
    if (got == 0) break;
    if (bytes->size() + got > kReplayMaxInputBytes) {
      ok = false;
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  if (ferror(file)) ok = false;
  fclose(file);
  return ok;
}

// Appends the regular files of `path` (itself, or the files in it).
bool CollectInputs(const std::string& path, std::vector<std::string>* files) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  if (S_ISREG(info.st_mode)) {
    files->push_back(path);
    return true;
  }
  if (!S_ISDIR(info.st_mode)) return false;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string child = path + "/" + entry->d_name;
    struct stat child_info;
    if (stat(child.c_str(), &child_info) == 0 && S_ISREG(child_info.st_mode)) names.push_back(child);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  files->insert(files->end(), names.begin(), names.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::QuietEngineLog();
  if (argc < 3) {
    fprintf(stderr, "usage: %s <target> <file or directory>...\ntargets:", argv[0]);
    for (const FuzzTarget& target : kFuzzTargets) fprintf(stderr, " %s", target.name);
    fprintf(stderr, "\n");
    return 2;
  }
  const FuzzTarget* chosen = nullptr;
  for (const FuzzTarget& target : kFuzzTargets) {
    if (strcmp(target.name, argv[1]) == 0) chosen = &target;
  }
  if (chosen == nullptr) {
    fprintf(stderr, "fuzz_replay: unknown target %s\n", argv[1]);
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    if (!CollectInputs(argv[i], &files)) {
      fprintf(stderr, "fuzz_replay: cannot read %s\n", argv[i]);
      return 2;
    }
  }
  if (files.empty()) {
    fprintf(stderr, "fuzz_replay: no inputs for %s\n", chosen->name);
    return 2;
  }
  std::vector<uint8_t> bytes;
  for (const std::string& file : files) {
    if (!ReadWholeFile(file, &bytes)) {
      fprintf(stderr, "fuzz_replay: cannot read %s\n", file.c_str());
      return 2;
    }
    // An empty vector's data() may be null; libFuzzer passes a valid pointer.
    static const uint8_t kEmpty = 0;
    chosen->entry(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
  }
  printf("fuzz_replay: %s ran %zu inputs\n", chosen->name, files.size());
  return 0;
}
