/*
 * Holds one process-wide source in function-local statics, built on first use, behind a mutex; the
 * getter returns a shared_ptr copy, so a source in use outlives its replacement.
 */
#include "OrvoCommon/shape/gl_building_tiles.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<BuildingTileSource>& Source() {
  static std::shared_ptr<BuildingTileSource> source;
  return source;
}

}  // namespace

void InstallBuildingTileSource(std::shared_ptr<BuildingTileSource> source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  Source() = std::move(source);
}

std::shared_ptr<BuildingTileSource> InstalledBuildingTileSource() {
  std::lock_guard<std::mutex> lock(SourceMutex());
  return Source();
}
