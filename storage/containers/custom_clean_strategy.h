// Chooses what a clean, a least-recently-used collection or an expiry may
// delete from one cache folder, from its scanned tree and its collect
// strategy. Touches no file and keeps no state between calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <list>
#include <vector>

#include "storage/containers/cache_container.h"
#include "storage/storage_core.h"

namespace orvo_app {

// Units of filterTopLevelFile.
enum class FiltOption : int32_t {
  kEachChild = 0,   // each child of the node is one unit
  kNodeItself = 1,  // the node is the only unit
};

class CustomCleanStrategy {
 public:
  // `appStart` gives the wall-clock ms at which the process started; by
  // default the library's load time.
  explicit CustomCleanStrategy(std::function<int64_t()> appStart = libraryLoadTimeMs);

  // Appends the regular files below `node` that the strategy gives up,
  // oldest first within each rule (clean, then LRU, then expiry).
  void filterFile(FileNode* node, const CollectStrategy& strategy, std::list<BizFileInfo>& out);
  // The same with whole units (the node, or each of its children): a
  // selected unit is appended as one entry, possibly a directory.
  void filterTopLevelFile(FiltOption option, FileNode* node, const CollectStrategy& strategy,
                          std::list<BizFileInfo>& out);

 private:
  struct Candidate {
    FileNode* node = nullptr;
    int64_t count = 1;  // regular files it stands for
    int64_t time = 0;   // latest time of the node and the files below it
  };

  // Runs the three rules over `candidates` (sorted oldest first); the
  // selection in order.
  std::vector<Candidate> applyRules(std::vector<Candidate> candidates, int64_t size, int64_t count,
                                    const CollectStrategy& strategy, bool topLevel);

  std::function<int64_t()> appStart_;
};

}  // namespace orvo_app
