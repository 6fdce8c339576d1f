// The line label style service of a view over the map core's style records:
// the style set of a road name's source pair (a, b) is the style record of
// style id b and sub-id a in the view's style manager, each level of it a
// style file item whose font gives the size, its fill and stroke colours the
// text and border colours and its stroke width the border width. With a
// record finder (the view's label text styles) the record is the finder's;
// without one it is read from the record set of the view's style manager.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <utility>

#include "labels/line/line_label_style.h"

namespace maco {
class StyleRecordTable;
}  // namespace maco

namespace veld {

class MapCoreLineLabelStyles : public LineLabelStyleService {
 public:
  // The style record of (style id, sub-id); null for none.
  using RecordFinder = std::function<vitrel::SmartPtr<maco::StyleRecordTable>(int32_t styleId, int32_t subId)>;

  explicit MapCoreLineLabelStyles(vitrel::Framework* framework) : framework_(framework) {}
  ~MapCoreLineLabelStyles() override = default;

  // Empty: the records of the style manager's record set.
  void SetRecordFinder(RecordFinder finder) { finder_ = std::move(finder); }

  // The set of the pair's style record for the text table and for the 3D
  // road table (the record's levels, the set marked with its table); null
  // for another table and for a pair without a record.
  veld::LineLabelStyleSetRef LookUp(int32_t sourceA, int32_t sourceB, int32_t table) override;
  // The view's 3D road mode, the test the label scene's collector uses
  // (state 59 with bit 4 set and bit 2 clear).
  bool Is3DRoadMode() const override;

 private:
  vitrel::Framework* framework_;
  RecordFinder finder_;
};

}  // namespace veld
