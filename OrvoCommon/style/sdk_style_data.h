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

}  // namespace orvo_common
