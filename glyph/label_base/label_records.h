// What a label's records tell the label frame (BaseLabelItem::StyleRecord
// and OcclusionRecord).
//
// Threads: as the label item's.
#pragma once

#include <stdint.h>

namespace veld {

// Style type of a label without a style record.
inline constexpr int32_t kLabelNoStyleType = -1;

// The label's style record: the label collector, the labels manager, the
// collision mediator, the custom style filter and the map view's selector
// read it.
class LabelStyleRecord {
 public:
  virtual ~LabelStyleRecord() = default;
  // Whether the record is there; a label without one has type -1, no 3D
  // flag and record value 0 (the defaults).
  virtual bool HasStyleRecord() const { return false; }
  virtual int32_t GetStyleType() const { return kLabelNoStyleType; }
  virtual bool IsStyle3D() const { return false; }
  virtual int32_t GetStyleRecordValue() const { return 0; }
};

// What the label's data record tells the occlusion filter and the labels
// manager: whether the label is tested for occlusion, the height of its
// anchor for that test, and the record id (a changed id makes the label
// leave). A label without one (OcclusionRecord answers null) is not
// tested, has record id 0 and uses its anchor height.
class LabelOcclusionRecord {
 public:
  virtual ~LabelOcclusionRecord() = default;
  virtual bool WantsOcclusionTest() const = 0;
  virtual float GetOcclusionHeight() const = 0;
  virtual uint64_t GetDataRecordId() const = 0;
};

}  // namespace veld
