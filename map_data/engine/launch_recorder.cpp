/*
 * Keeps the installed recorder in one atomic pointer, which each milestone call reads afresh.
 */
#include "map_data/engine/launch_recorder.h"

#include <atomic>

#include "qtk/clock.h"

namespace data_engine {

namespace {
std::atomic<ILaunchRecorder*> gLaunchRecorder{nullptr};
}  // namespace

void setLaunchRecorder(ILaunchRecorder* recorder) { gLaunchRecorder.store(recorder); }

ILaunchRecorder* getLaunchRecorder() { return gLaunchRecorder.load(); }

void recordLaunchMilestone(const char* key) {
  // One load serves both the check and the call, so a concurrent uninstall cannot turn the pointer
  // null in between.
  ILaunchRecorder* recorder = gLaunchRecorder.load();
  if (recorder == nullptr || key == nullptr) return;
  recorder->record(qtk::MonotonicMillis(), kLaunchCodeA, kLaunchCodeB, key, kLaunchGroupMap, 0, 0, 0);
}

}  // namespace data_engine
