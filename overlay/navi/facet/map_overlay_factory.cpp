/*
 * Turns type codes into new overlays and overlay items through three switches. An entry builds
 * either the kind's own proxy class, which takes the constructor arguments directly, or a generic
 * proxy through MakeOverlay or MakeItem. No state is kept and no view is touched here: an overlay
 * comes back unattached, and the facet's createOverlay then gives it the view and the shared mutex
 * and stores it. The facet later casts several implementations by type code alone, so an entry and
 * the class it builds have to change together with those casts.
 */
#include "overlay/navi/facet/map_overlay_factory.h"

#include "overlay/animation/map_curve_meet_sector_overlay_item.h"
#include "overlay/arrow/indicative/map_indicative_arrow_overlay.h"
#include "overlay/arrow/indicative/map_indicative_arrow_overlay_item.h"
#include "overlay/arrow/map_arrow3d_overlay_item.h"
#include "overlay/arrow/map_arrow_overlay.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/arrow/map_twist_arrow_overlay_item.h"
#include "overlay/arrow/map_wing_arrow_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_plane_overlay_item.h"
#include "overlay/core/map_polygon_overlay_item.h"
#include "overlay/core/map_raster_overlay_item.h"
#include "overlay/core/map_widget_overlay.h"
#include "overlay/core/map_widget_scaleline_overlay_item.h"
#include "overlay/core/map_widget_tmcbar_overlay_item.h"
#include "overlay/line/line_host_values.h"
#include "overlay/line/map_lane_polyline_overlay_item.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"
#include "overlay/navi/facet/map_framework_overlays.h"
#include "overlay/navi/map_gps_overlay.h"
#include "overlay/navi/map_navi_effect_overlay_items.h"
#include "overlay/navi/map_navi_line_overlay_item.h"
#include "overlay/navi/map_navi_point_overlay_item.h"
#include "overlay/navi/map_radar_wave_overlay_item.h"
#include "overlay/navi/map_vector_overlay.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/lottie/map_lottie_overlay.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/map_animation_label_overlay.h"
#include "overlay/point/map_animation_label_overlay_item.h"
#include "overlay/point/map_box_overlay_item.h"
#include "overlay/point/map_deepinfo_overlay.h"
#include "overlay/point/map_deepinfo_overlay_item.h"
#include "overlay/point/map_model_overlay.h"
#include "overlay/point/map_particle_overlay.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "overlay/point/map_point3d_extended_overlay_item.h"
#include "overlay/point/map_point_overlay.h"
#include "overlay/point/map_point_style_overlay.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "overlay/point/map_sector_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
#include "overlay/route/items/map_polymultiline3d_color_overlay_item.h"
#include "overlay/route/overlay/map_route_overlay.h"

namespace veld {

namespace {

// The generic proxy around a new implementation of `Impl`; the handle holds
// the only reference.
template <class Impl>
MapOverlayWrap MakeOverlay(bool lock) {
  // Detach lets go of the implementation without releasing it, so that the reference made here
  // passes to the proxy instead of ending with the temporary handle.
  return vitrel::MakeSmart<MapOverlayProxy>(vitrel::MakeSmart<Impl>(lock).Detach());
}

// The item counterpart of MakeOverlay. The proxy template is told the implementation class and
// gets the constructor arguments itself, so no separate implementation handle has to be passed on.
template <class Impl>
MapOverlayItemWrap MakeItem(int32_t priority, bool lock) {
  return vitrel::MakeSmart<MapOverlayItemProxyOf<Impl>>(priority, lock);
}

}  // namespace

// `lock` goes unchanged into the constructor. An empty result is an ordinary outcome that callers
// have to test for: createOverlay, for one, attaches and stores only a non-empty handle.
MapOverlayWrap CreateOverlayByType(int32_t type, bool lock) {
  switch (type) {
    case kMapOverlayTypePoint:
      return vitrel::MakeSmart<MapPointOverlayProxy>(lock);
    case kMapOverlayTypePolyline:
      return MakeOverlay<MapPolylineOverlay>(lock);
    case kMapOverlayTypeLevelRange:
      return MakeOverlay<MapLevelRangeOverlay>(lock);
    case kMapOverlayTypeEagerLayout:
      return MakeOverlay<MapEagerLayoutOverlay>(lock);
    case kMapOverlayTypeArrow:
      return vitrel::MakeSmart<MapArrowOverlayProxy>(lock);
    case kMapOverlayTypeVectorJunction:
      return MakeOverlay<MapVectorOverLay>(lock);
    // The facet recognises groups by this code and then casts getImpl() to MapGroupOverlay without
    // a check, for instance in findOverlayByGuid, so this proxy has to hold an implementation of
    // that class.
    case kMapOverlayTypeGroup:
      return vitrel::MakeSmart<MapGroupOverlayProxy>(lock);
    case kMapOverlayTypeAlwaysLocked:
      return MakeOverlay<MapAlwaysLockedOverlay>(lock);
    case kMapOverlayTypeRaster:
      return MakeOverlay<MapRasterOverlay>(lock);
    case kMapOverlayTypeSkeleton:
      return MakeOverlay<MapSkeletonOverlay>(lock);
    // RaiseOverlayFpsRequest casts the implementation under this code to MapLottieOverlay to read
    // its frame rate.
    case kMapOverlayTypeLottie:
      return vitrel::MakeSmart<MapLottieOverlayProxy>(lock);
    case kMapOverlayTypeParticle:
      return vitrel::MakeSmart<MapParticleOverlayProxy>(lock);
    case kMapOverlayTypeGPS:
      return vitrel::MakeSmart<MapGPSOverlayProxy>(lock);
    case kMapOverlayTypeDeepInfo:
      return MakeOverlay<MapDeepInfoOverlay>(lock);
    case kMapOverlayTypeRoute:
      return MakeOverlay<MapRouteOverlay>(lock);
    // addOverlay casts this kind's implementation to MapWidgetOverlay when it equips the widgets.
    case kMapOverlayTypeWidget:
      return MakeOverlay<MapWidgetOverlay>(lock);
    case kMapOverlayTypeAnimationLabel:
      return MakeOverlay<MapAnimationLabelOverlay>(lock);
    case kMapOverlayTypeDirectLayout:
      return MakeOverlay<MapDirectLayoutOverlay>(lock);
    case kMapOverlayTypeGeometry3D:
      return MakeOverlay<Map3DGeometryOverlay>(lock);
    case kMapOverlayTypeModel:
      return MakeOverlay<MapModelOverlay>(lock);
    case kMapOverlayTypePointStyle:
      return vitrel::MakeSmart<MapPointStyleOverlayProxy>(lock);
    case kMapOverlayTypePolylineStyle:
      return vitrel::MakeSmart<MapPolylineStyleOverlayProxy>(lock);
    case kMapOverlayTypeIndicativeArrow:
      return MakeOverlay<MapIndicativeArrowOverlay>(lock);
    case kMapOverlayTypePlain:
      return MakeOverlay<MapPlainOverlay>(lock);
    // MapBaseOverlay takes its type code as an extra first argument, which MakeOverlay does not
    // pass, so proxy and implementation are put together by hand, with the same hand-over through
    // Detach.
    case kMapOverlayTypeBase:
      return vitrel::MakeSmart<MapOverlayProxy>(
          vitrel::MakeSmart<MapBaseOverlay>(static_cast<int32_t>(kMapOverlayTypeBase), lock).Detach());
    // ensureOwnOverlay asks for this code to make the focus overlay and casts the result to
    // MapStoreOverlay.
    case kMapOverlayTypeStore:
      return MakeOverlay<MapStoreOverlay>(lock);
    // Gaps in the numbering, such as 7 or 12, and negative codes end here.
    default:
      return nullptr;
  }
}

// The codes are bits of a 64-bit mask, but the switch compares the whole value: a mask with two
// bits set matches no case and gives an empty handle. The new item belongs to no overlay yet, and
// the facet's createOverlayItem passes it on without storing it, so the caller has to keep the
// returned handle.
MapOverlayItemWrap CreateOverlayItemByType(uint64_t itemType, int32_t priority, bool lock) {
  switch (itemType) {
    case kMapOverlayItemTypePoint:
      return vitrel::MakeSmart<MapPointOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypePoint3D:
      return vitrel::MakeSmart<MapPoint3DOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypePolygon:
      return vitrel::MakeSmart<MapPolygonOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypePlainPolyline:
      return MakeItem<MapPolylineOverlayItem>(priority, lock);
    case kMapOverlayItemTypePlainArrow:
      return MakeItem<MapArrowOverlayItem>(priority, lock);
    case kMapOverlayItemTypeArrow3D:
      return MakeItem<MapArrow3DOverlayItem>(priority, lock);
    // Two codes share one implementation. The constructor gets only the priority and the lock
    // flag, so the new item is not told which of the two was asked for.
    case kMapOverlayItemTypePolyline3DColor:
    case kMapOverlayItemTypePolyline3DColorAlt:
      return MakeItem<MapPolyline3DColorOverlayItem>(priority, lock);
    case kMapOverlayItemTypeSector:
      return MakeItem<MapSectorOverlayItem>(priority, lock);
    case kMapOverlayItemTypeSkeleton:
      return vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypePlane:
      return MakeItem<MapPlaneOverLayItem>(priority, lock);
    case kMapOverlayItemTypeRaster:
      return MakeItem<MapRasterOverlayItem>(priority, lock);
    case kMapOverlayItemTypeLottie:
      return vitrel::MakeSmart<MapLottieOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypeDeepInfo:
      return vitrel::MakeSmart<MapDeepInfoOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypePoint3DExtended:
      return vitrel::MakeSmart<MapPoint3DExtendedOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypeParticle:
      return vitrel::MakeSmart<MapParticleOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypeAnimationLabel:
      return vitrel::MakeSmart<MapAnimationLabelOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypeTwistArrow:
      return vitrel::MakeSmart<MapTwistArrowOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypeWingArrow:
      return MakeItem<MapWingArrowOverlayItem>(priority, lock);
    case kMapOverlayItemTypePolyMultiLine3DColor:
      return MakeItem<MapPolyMultiLine3DColorOverlayItem>(priority, lock);
    case kMapOverlayItemTypeCurveMeetSector:
      return vitrel::MakeSmart<MapCurveMeetSectorOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypeBox:
      return MakeItem<MapBoxOverlayItem>(priority, lock);
    case kMapOverlayItemTypeModel:
      return MakeItem<MapModelOverlayItem>(priority, lock);
    case kMapOverlayItemTypePolylineStyle:
      return vitrel::MakeSmart<MapPolylineStyleOverlayItemProxy>(priority, lock);
    // isClickedPointOverlay looks for this bit in an item's type and then for a
    // MapPointStyleOverlayItem behind the proxy. With an implementation of another class its
    // dynamic_cast would give null and the tap result would lack the style texts.
    case kMapOverlayItemTypePointStyle:
      return vitrel::MakeSmart<MapPointStyleOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypeIndicativeArrow:
      return vitrel::MakeSmart<MapPointIndicativeArrowOverlayItemProxy>(priority, lock);
    case kMapOverlayItemTypeLanePolyline:
      return MakeItem<MapLanePolylineOverlayItem>(priority, lock);
    case kMapOverlayItemTypeWidgetScaleLine:
      return MakeItem<MapWidgetScaleLineOverlayItem>(priority, lock);
    case kMapOverlayItemTypeWidgetTMCBar:
      return MakeItem<MapWidgetTMCBarOverlayItem>(priority, lock);
    default:
      return nullptr;
  }
}

// These codes are a numbering of their own, not bits of the item mask, and the two must not be
// mixed: 1, 2 and 4 are valid here, but CreateOverlayItemByType would read the same numbers as
// mask bits and not as navigation kinds.
MapOverlayItemWrap CreateNaviOverlayItemByType(int32_t code, int32_t priority, bool lock) {
  switch (code) {
    case kMapNaviItemTypeLine:
      return MakeItem<MapNaviLineOverlayItem>(priority, lock);
    case kMapNaviItemTypeArc:
      return MakeItem<MapArcOverlayItem>(priority, lock);
    case kMapNaviItemTypePoint:
      return vitrel::MakeSmart<MapNaviPointOverlayItemProxy>(priority, lock);
    case kMapNaviItemTypeExplore:
      return MakeItem<MapNaviExploreOverlayItem>(priority, lock);
    case kMapNaviItemTypeShield:
      return MakeItem<MapNaviShieldOverlayItem>(priority, lock);
    case kMapNaviItemTypeRadarWave:
      return vitrel::MakeSmart<MapNaviPointRadarWaveOverlayItemProxy>(priority, lock);
    // Codes below 0 or above 5 give an empty handle, as unknown codes do in the other two
    // factories.
    default:
      return nullptr;
  }
}

}  // namespace veld
