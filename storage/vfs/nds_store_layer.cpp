/*
 * Keeps one process-wide chooser in an atomic pointer, stored with release and loaded with
 * acquire, so readers on other threads need no lock.
 */
#include "storage/vfs/nds_store_layer.h"

#include <atomic>

namespace fsdata {

namespace {
std::atomic<NdsVfsChooser> gChooser{nullptr};
}  // namespace

void setNdsVfsChooser(NdsVfsChooser chooser) { gChooser.store(chooser, std::memory_order_release); }

NdsVfsChooser ndsVfsChooser() { return gChooser.load(std::memory_order_acquire); }

}  // namespace fsdata
