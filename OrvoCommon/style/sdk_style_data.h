// The SDK styles' fixed data: the names of the files the host serves and
// the limits of the categories read from them. One table, used by the
// readers and their tests.
#pragma once

#include <stdint.h>

namespace orvo_common {

// The custom map style file the POI icon and text styles come from
// (asked of the host's text and image service by this name).
inline constexpr char kPoiStyleFileName[] = "style-for-custom_X_MainStd_Std_D_s_25_1757046134.data";

// Categories whose main key is above this are not POIs of the SDK's own
// labels and are left out of the POI style table.
inline constexpr int32_t kPoiMaxMainKey = 19999;

// The style-rule file that maps the style tags of map data to POI
// categories (asked of the host's text and image service by this name).
inline constexpr char kStyleRuleFileName[] = "style_rule_25";

// Region rules of the SDK's tile labels: two POIs shown from a fixed display
// level, two POIs with a fixed name, and the jurisdiction area (P20 x, y
// vertices, in order) whose labels carry a note.
inline constexpr int64_t kRegionPoiLevel12 = 1118368720830803;
inline constexpr float kRegionPoiLevel12Value = 12.0f;
inline constexpr int64_t kRegionPoiLevel15 = 1118368686180277;
inline constexpr float kRegionPoiLevel15Value = 15.0f;
inline constexpr int64_t kRegionPoiMacao = 1117715389942260;
inline constexpr char kRegionNameMacao[] = "澳门";
inline constexpr int64_t kRegionPoiHongKong = 1117715329707282;
inline constexpr char kRegionNameHongKong[] = "香港";
inline constexpr int32_t kJurisdictionVertexCount = 6;
inline constexpr double kJurisdictionPolygon[kJurisdictionVertexCount * 2] = {
    218888552.91491222, 117287574.5962486,  218883128.2816461,  117287890.94974944,
    218883632.34378877, 117297394.82781307, 218883856.78565997, 117297774.74100225,
    218887320.34875566, 117300146.75496596, 218887972.79605573, 117300083.16921878,
};
// What a label inside the area is searched for, and what it gets appended.
inline constexpr char kJurisdictionNote[] = "由澳门特别行政区实施管辖";
inline constexpr char kJurisdictionNoteAppended[] = "(由澳门特别行政区实施管辖)";

}  // namespace orvo_common
