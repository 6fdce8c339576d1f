// Labels along paths of the view's map-core label component (the road
// names of the lane tiles in the low-level navigation mode): a path label
// source holds a label's text, its label type and priority; laid out along
// a path of world points it becomes one road-name line label with the
// candidate anchors of the path, styled as the view's road names are.
//
// Threads: made and laid out on the expand task's workers; a laid-out
// label is handed to the label frame with the tile (logic thread) and not
// touched here again.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "labels/line/line_label_item.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// The style source pair of path labels: the text style of the road names.
inline constexpr int32_t kPathLabelStyleSourceA = 1;
inline constexpr int32_t kPathLabelStyleSourceB = 20001;
// The label type of a source asked for without one: a road name.
inline constexpr uint32_t kPathLabelDefaultType = 0x20001;
// The anchor style class of path labels: an ordinary road's, so that they
// take the road names' text styles and show at the levels those have.
// (The lane-level classes 12 to 15 and 56 read the 3D road style table,
// which the view's line label styles do not offer yet.)
inline constexpr int32_t kPathLabelAnchorStyleClass = 0;
// The most points of a path laid out (the anchor builder's polylines).
inline constexpr size_t kPathLabelMaxPoints = 4096;

class PathLabelSource : public vitrel::RefCounted {
 public:
  PathLabelSource(std::string text, uint32_t type, int32_t priority)
      : text_(std::move(text)), type_(type), priority_(priority) {}
  const std::string& Text() const { return text_; }
  uint32_t Type() const { return type_; }
  int32_t Priority() const { return priority_; }

 private:
  std::string text_;
  uint32_t type_;
  int32_t priority_;
};

// The source of a request: its first text that is not empty, its code as
// the label type (0: a road name) and its value as the priority; null
// without a text.
vitrel::SmartPtr<PathLabelSource> MakePathLabelSource(const maco::PathLabelSourceRequest& request);

// The line label of `source` along `path` (world units, at least two
// points): its anchors along the path at the levels its style shows; null
// when the path is too short for a label or the style never shows.
// `placement` gets the path's bounds (x, y, width, height).
vitrel::SmartPtr<LineLabelItem> LayOutPathLabel(vitrel::Framework* framework, const PathLabelSource& source,
                                                const std::vector<maco::PathLabelPoint>& path, double placement[4]);

}  // namespace veld
