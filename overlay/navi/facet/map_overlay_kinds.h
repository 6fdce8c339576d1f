// The overlay and item kinds of the type tables (map_overlay_type_codes.h)
// beyond the generic overlay, the point and 3D geometry overlays
// (map_point_overlay.h) and the group overlay (map_group_overlay.h), in
// one header: the framework's own kinds (map_framework_overlays.h), the
// headers of every other kind, the records the line and arrow items share
// (line_host_values.h) and the factory that makes them by type code.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "overlay/animation/map_curve_meet_sector_overlay_item.h"
#include "overlay/arrow/indicative/map_indicative_arrow_overlay_item.h"
#include "overlay/arrow/map_arrow_overlay.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/arrow/map_twist_arrow_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_polygon_overlay_item.h"
#include "overlay/line/line_host_values.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"
#include "overlay/navi/facet/map_framework_overlays.h"
#include "overlay/navi/facet/map_overlay_factory.h"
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
#include "overlay/point/map_deepinfo_overlay.h"
#include "overlay/point/map_model_overlay.h"
#include "overlay/point/map_particle_overlay.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "overlay/point/map_point3d_extended_overlay_item.h"
#include "overlay/point/map_point_overlay.h"
#include "overlay/point/map_point_style_overlay.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "overlay/point/map_sector_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
// Screen content: raster images and the screen widgets.
#include "overlay/core/map_raster_overlay_item.h"
#include "overlay/core/map_widget_overlay.h"
#include "overlay/core/map_widget_scaleline_overlay_item.h"
#include "overlay/core/map_widget_tmcbar_overlay_item.h"
