// The writes of a posture facet. A write that must reach the map is posted
// as a posture message for the next logic frame and applied to the working
// copy at once, so that the host reads it back before the frame; the
// others change the working copy only. Also the screen adapter record the
// host gave last, which the screen-adapter message reads back from the
// facet.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/business/messages/map_message.h"

namespace veld {

class CMapPostureImpl;
class PostureFacetCopies;

// The payload of a posture message: type (MapViewPostureType) in `setter`,
// up to four values widened to double, and the 64-bit extra word in
// `object` (the posture clone of type 7, the facet of type 12, the
// coordinate type of type 8).
using MsgDataPosture = MapPosturePayload;

// Render request reason of the posture facet.
inline constexpr int32_t kPostureFacetRenderReason = 2005;

class PostureFacetWriter {
 public:
  // `adapterSource` is the facet as the screen-adapter message reads it.
  PostureFacetWriter(PostureFacetCopies& copies, IMapScreenAdapterSource* adapterSource)
      : m_copies(copies), m_adapterSource(adapterSource) {}
  PostureFacetWriter(const PostureFacetWriter&) = delete;
  PostureFacetWriter& operator=(const PostureFacetWriter&) = delete;

  // Takes `source`'s camera into the working copy and posts a clone of it.
  void updatePosture(const CMapPostureImpl* source);
  // Working copy only.
  void setChangedSize(int32_t width, int32_t height, float logicalScale);
  void moveLonlatToViewPivot(double longitude, double latitude, float pivotX, float pivotY);

  // Posted, then applied to the working copy.
  bool setSkyHeight(float height);
  // The centre limited to the movable area first; the limited one is posted.
  void setMapCenter(double x, double y, double z);
  void setMapCenterByLonLat(double longitude, double latitude, double height);
  void setProjectionCenter(float x, float y);
  void setProjectionCenterPercent(float x, float y);
  // The level raised to what the movable area allows first.
  void setZoomLevel(float level);
  // Levels not above 0 do nothing; others are clamped to [3, 20].
  void setMaxZoomLevel(float level);
  void setMinZoomLevel(float level);
  void setMaxMinZoomLevel(float maxLevel, float minLevel);
  void setMovableArea(const MapPostureRect& area, int32_t coordType);
  void setCameraSwitch(bool on);
  void setRollAngle(float angle);
  void setPitchAngle(float angle);
  void setNakeEyeProjectionCenterPercent(float a, float b, float c, float d);
  void setMapZoomScale(float scale);
  // Kept, handed to the view's posture at once, posted, and applied to the
  // working copy.
  void setMapScreenAdapterParam(const MapScreenAdapterParam& param);

  // The record of the last setMapScreenAdapterParam (zeros before the
  // first), copied under the lock and kept per calling thread.
  const MapScreenAdapterParam* getMapScreenAdapterParam() const;
  // The same record as the screen-adapter message reads it.
  void getScreenAdapter(MapScreenAdapter* out) const;

 private:
  // Posts `data` as a posture message of the view; false when no message
  // was created.
  bool postPostureMessage(const MsgDataPosture& data);

  PostureFacetCopies& m_copies;
  IMapScreenAdapterSource* const m_adapterSource;
  MapScreenAdapterParam m_screenAdapter;
};

}  // namespace veld
