// Where a view's road names show, by name: a road that crosses several road
// tiles brings one road-name label per tile, all with the same text. A label
// does not take an anchor within the repeat distance of a label of the same
// name that shows there already; of two such labels that both show, the one
// with the lower label key keeps its place.
//
// Each line label reports, when it chooses its candidate anchors, where it
// shows (or that it does not); a report holds for that frame and the next,
// so that the order in which the labels of a frame choose does not matter
// and a label that is gone stops counting.
//
// Threads: the view's logic thread (candidate selection).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "render/framework/framework.h"

namespace vitrel {
class Framework;
}

namespace veld {

// The framework registry id of a view's table.
inline constexpr int32_t kRoadNameRepeatsId = 20027;
// Frames a report keeps counting after the frame it was made in.
inline constexpr uint32_t kRoadNameReportFrames = 1;

class RoadNameRepeats : public vitrel::RegistryObject {
 public:
  // The table of `framework`, made on first use; null without a registry.
  static vitrel::SmartPtr<RoadNameRepeats> Of(vitrel::Framework* framework);

  // Label `labelKey` of name `nameKey` shows at world point (x, y) in
  // `frame`.
  void ReportShown(uint64_t nameKey, uint64_t labelKey, double x, double y, uint32_t frame);
  // Label `labelKey` of name `nameKey` does not show.
  void ReportHidden(uint64_t nameKey, uint64_t labelKey);
  // Whether another label of the name, reported shown in `frame` or in the
  // frame before, stands less than `distance` from (x, y); with
  // `lowerKeysOnly` only labels with a key below `labelKey` count.
  bool IsRepeat(uint64_t nameKey, uint64_t labelKey, double x, double y, double distance, uint32_t frame,
                bool lowerKeysOnly) const;
  // Reports held for a name (tests).
  size_t ReportCount(uint64_t nameKey) const;

 private:
  struct Shown {
    uint64_t labelKey;
    double x;
    double y;
    uint32_t frame;
    bool shown;
  };
  static bool Current(const Shown& s, uint32_t frame);
  std::unordered_map<uint64_t, std::vector<Shown>> names_;
};

}  // namespace veld
