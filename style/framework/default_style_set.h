// The default style set shipped with the engine, so that a view has a
// complete style without any download: the skin configuration document
// "config_1_25" and the day and night styles of the standard map mode
// (map time 0 day, 1 night), each a base style ("_s_25") and a light
// variant ("_sl_25"). The files are encoded from their text form when the
// engine is built and compiled into the library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Names of the default set.
inline constexpr char kDefaultSkinConfigName[] = "config_1_25";
inline constexpr char kDefaultDayBaseStyleName[] = "default_day_s_25";
inline constexpr char kDefaultNightBaseStyleName[] = "default_night_s_25";
// The polygon style record (style id, sub-id 0) that gives the map's
// background colour (the fill colour of its items).
inline constexpr int32_t kDefaultBackgroundStyleId = 1;

// The bytes of a resource of the default set (static storage, not to be
// freed); false for a name it does not hold.
bool FindDefaultStyleResource(const char* name, const uint8_t** data, size_t* length);
// The names of the resources of the default set.
std::vector<std::string> ListDefaultStyleResources();
