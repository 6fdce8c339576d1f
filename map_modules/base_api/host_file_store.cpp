/*
 * Keeps one process-wide store pointer, null until set.
 */
#include "map_modules/base_api/host_file_store.h"

#include <atomic>

namespace {
std::atomic<HostFileStore*> g_hostFileStore{nullptr};
}  // namespace

// Release pairs with the getter's acquire, so a reader sees the store fully constructed.
void SetHostFileStore(HostFileStore* store) { g_hostFileStore.store(store, std::memory_order_release); }

HostFileStore* GetHostFileStore() { return g_hostFileStore.load(std::memory_order_acquire); }
