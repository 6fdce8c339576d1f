// The style operators of the arrow overlay: one per styled arrow kind
// (twisted, winged). An operator keeps its kind's parsed style and an anchor
// point, and answers the arrow's head size and body width at a level (a zoom
// level or a camera distance, as the style's type says); a negative level
// asks for the view's current one.
//
// The operator's calls may come from the host and the render thread; its
// state is guarded by its own lock. Its style record is counted and never
// changed once parsed: a new style replaces it, a failed one drops it, and
// items that were handed the old record keep it.
#pragma once

#include <stdint.h>

#include <mutex>

#include "overlay/arrow/arrow_style_record.h"
#include "render/base/ref_counted.h"

struct cJSON;

namespace veld {

class MapBaseOverlay;

class CMapArrowStyleOperatorImpl {
 public:
  // `owner` is the arrow overlay (not owned; may be null in which case no
  // view level is known).
  explicit CMapArrowStyleOperatorImpl(MapBaseOverlay* owner);
  virtual ~CMapArrowStyleOperatorImpl();
  CMapArrowStyleOperatorImpl(const CMapArrowStyleOperatorImpl&) = delete;
  CMapArrowStyleOperatorImpl& operator=(const CMapArrowStyleOperatorImpl&) = delete;

  // Parses `length` bytes of style text (no NUL needed). A null buffer or
  // zero length, text that is not JSON and a failed style are logged; a
  // failed style leaves the operator without a style.
  virtual void setArrowStyleParam(const uint8_t* buffer, uint32_t length);
  // coordType 0: longitude, latitude and a height in centimetres; 4: the
  // same with a height in metres; any other: world coordinates as given.
  virtual void setAnchor(int32_t coordType, double x, double y, double z);
  // The sizes at the view's current level (the argument is not used).
  virtual float getHeadSizeAtViewLevel(int32_t unused);
  virtual float getWidthAtViewLevel(int32_t unused);
  // The sizes at `level`; a negative level is the view's current one.
  // 0 without a style.
  virtual float getHeadSize(int32_t level);
  virtual float getWidth(int32_t level);

  // The style record the overlay hands to its items (null without one).
  vitrel::SmartPtr<ArrowStyleRecord> getStyleRecord() const;
  bool isParsed() const;
  void getAnchor(double& x, double& y, double& z) const;

 protected:
  // Parses the document root into a new record; false on failure.
  virtual bool doParse(const cJSON* root);

  // Replaces the record under the lock (null drops it).
  void setRecord(vitrel::SmartPtr<ArrowStyleRecord> record);
  // The current record with its parsed flag, under the lock.
  vitrel::SmartPtr<ArrowStyleRecord> recordIfParsed() const;
  bool anchorUnset() const;

  // The camera distance from the anchor in metres; -1 without a view, a
  // camera or an anchor.
  int32_t distWithCamera() const;
  // The view's level of style type `type`: camera distance for type 1,
  // floor(zoom) otherwise; -1 without a view.
  int32_t currentLevel(int32_t type) const;
  // The width scale of style type `type`: the view's screen scale for zoom
  // styles, 1 otherwise.
  float levelScale(int32_t type) const;

  // The entry and the width w = width x scale x unit for `level` (the level
  // resolved against the view when negative); false without one.
  bool resolveSizes(const ArrowStyleRecord& record, int32_t level, const ArrowStyleEntry** entry, float* w) const;

  MapBaseOverlay* m_owner;

 private:
  mutable std::mutex m_mutex;
  double m_anchor[3] = {0.0, 0.0, 0.0};
  bool m_parsed = false;
  vitrel::SmartPtr<ArrowStyleRecord> m_record;
};

// Twisted arrows: the head size is its length along the path.
class CMapTwsitArrowStyleOperatorImpl : public CMapArrowStyleOperatorImpl {
 public:
  explicit CMapTwsitArrowStyleOperatorImpl(MapBaseOverlay* owner);
  ~CMapTwsitArrowStyleOperatorImpl() override;
  float getHeadSize(int32_t level) override;
  float getWidth(int32_t level) override;

 protected:
  bool doParse(const cJSON* root) override;
};

// Winged arrows: the head size is its width.
class CMapWingArrowStyleOperatorImpl : public CMapArrowStyleOperatorImpl {
 public:
  explicit CMapWingArrowStyleOperatorImpl(MapBaseOverlay* owner);
  ~CMapWingArrowStyleOperatorImpl() override;
  float getHeadSize(int32_t level) override;
  float getWidth(int32_t level) override;

 protected:
  bool doParse(const cJSON* root) override;
};

// The twisted head length for an entry at body width `w`:
// w x headWidthRate x tan(90 - headAngle / 2) + w x purfleWidthRatio /
// sin(headAngle / 2), the tangent's angle kept within 10 to 80 degrees and
// the half angle of the sine within 10 to 170 degrees. 0 when the result is
// not finite.
float TwistArrowHeadSize(const TwistArrowStyleEntry& entry, float w);

}  // namespace veld
