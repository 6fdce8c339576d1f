// The hooks line kinds override while a polyline is thinned, tapped and
// drawn: which point pairs are special to thinning and how close such a
// pair may stay, which segments a tap may hit, and the last change to a
// line pass before it is drawn. The plain polyline has no special pairs,
// accepts every segment and draws its passes as they are.
#pragma once

#include <stdint.h>

namespace veld {

class IMapView;
struct OverlayLinePass;

class PolylineLineHooks {
 public:
  virtual ~PolylineLineHooks() = default;

  virtual bool isSpecialPair(int32_t /*first*/, int32_t /*second*/) const { return false; }
  virtual double getMinPairDistance(IMapView* /*view*/, int32_t /*kind*/) const { return 0.0; }
  // Segment filter of the click test.
  virtual bool acceptSegment(int32_t /*from*/, int32_t /*to*/) const { return true; }
  // The last change to LayoutLine's pass record before it is drawn (the
  // polyline's own record is used as it is).
  virtual void adjustLinePass(IMapView* /*view*/, bool /*second*/, OverlayLinePass& /*pass*/) const {}
};

}  // namespace veld
