// The lmkv stores that a data type's loader keeps: one shared store per key
// (the loader's "<data type>_<file name>"), created once on first use, and
// the store parameters of each data type.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/lmkv/lmkv.h"
#include "qtk/lock.h"

namespace lmkv {

struct StoreParams {
  bool indexMode = false;
  Options options;
  uint64_t version = 0;
  int32_t flushInterval = 0;
  int32_t capacity = 0;
  int64_t maxFileSize = 0;
};

// Parameters of the stores of `dataType` under loader storage kind 2 (plain)
// or 3 (index); false for any other kind.
bool storeParamsFor(int32_t storageKind, int32_t dataType, StoreParams* out);

// The store of `params` for the file dir/name.
std::unique_ptr<ILMKV> createStore(const StoreParams& params, const std::string& dir, const std::string& name);

class StoreSet {
 public:
  using Factory = std::function<std::unique_ptr<ILMKV>()>;

  StoreSet();
  ~StoreSet();
  StoreSet(const StoreSet&) = delete;
  StoreSet& operator=(const StoreSet&) = delete;

  std::shared_ptr<ILMKV> find(const std::string& key);
  // The store under `key`; when there is none, `make` is called once (under
  // the set's write lock, so concurrent first users share one store) and its
  // store entered. Null when `make` gives none.
  std::shared_ptr<ILMKV> findOrCreate(const std::string& key, const Factory& make);
  // Takes the store out of the set; callers holding it keep it alive.
  std::shared_ptr<ILMKV> remove(const std::string& key);
  std::vector<std::shared_ptr<ILMKV>> removeAll();
  bool contains(const std::string& key);

 private:
  qtk::RWLock lock_;
  std::unordered_map<std::string, std::shared_ptr<ILMKV>> stores_;
};

}  // namespace lmkv
