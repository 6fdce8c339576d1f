// The host's launch recorder: start-up milestones of the data layer (a data
// provider made, its data paths prepared, ...). The data module installs
// the host's recorder; without one no milestone is recorded.
#pragma once

#include <stdint.h>

namespace data_engine {

class ILaunchRecorder {
 public:
  virtual ~ILaunchRecorder() {}
  // One milestone: monotonic milliseconds, the recorder's two codes, the
  // milestone's key, its group and three reserved values (0).
  virtual void record(int64_t timeMs, int32_t codeA, int32_t codeB, const char* key, const char* group,
                      int32_t reserved1, int32_t reserved2, int32_t reserved3) = 0;
};

// The codes and the group every data-layer milestone carries.
constexpr int32_t kLaunchCodeA = 3;
constexpr int32_t kLaunchCodeB = 1;
constexpr const char* kLaunchGroupMap = "orvo_launch_map";

// Process-wide register; null until the host's recorder is installed. The
// recorder must outlive its installation.
void setLaunchRecorder(ILaunchRecorder* recorder);
ILaunchRecorder* getLaunchRecorder();

// Records `key` now through the installed recorder; nothing without one.
void recordLaunchMilestone(const char* key);

}  // namespace data_engine
