// The map profile a view starts from when no profile of its name is
// installed: the camera's pitch limit, field of view and horizon per level
// (portrait and landscape, browsing and navigation alike), the map content
// shown (the show-option word) and the cull limits of the visible grids.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

// Levels of the camera tables: 0 to 20.
inline constexpr int32_t kDefaultProfileLevels = 21;
// From this level on the camera takes its pitch limit from the table.
inline constexpr int32_t kDefaultProfileHighLevel = 16;
inline constexpr float kDefaultProfileLowMaxPitch = 60.0f;
inline constexpr float kDefaultProfileHighMaxPitch = 75.0f;
inline constexpr float kDefaultProfileFov = 45.0f;
inline constexpr float kDefaultProfileHorizonFar = 40.0f;

// Content shown, as show-option bits: roads (0), buildings (1), the
// traffic layers (3), regions with the standard base map (4), the POI layer
// with the map's labels (5), the standard map's other lines (12), road
// arrows (15), building side lines (16) and the subway lines (30). The
// content a host switches (traffic, POIs, subway lines) must be in the
// table: the view lets a host show or hide only the content its profile
// lists. A host that does not want a listed layer hides it after creating
// the map (traffic draws only while the view's traffic state is on too).
inline constexpr int32_t kDefaultProfileContentBits[] = {0, 1, 3, 4, 5, 12, 15, 16, 30};

// Cull limits of the visible grids (five entries of the grid table).
inline constexpr int32_t kDefaultProfileGrid[] = {0, 0, 289, 441, 169};

// A map profile in a view's resource directory (next to its map
// configuration document) is read from the file of the profile's name with
// this suffix; larger files are refused.
inline constexpr char kMapProfileFileSuffix[] = ".json";
inline constexpr int64_t kMapProfileMaxFileBytes = 1024 * 1024;

// The profile as the JSON document the configuration manager reads.
std::string DefaultMapProfileDocument();
// The same profile with the content table listing the show-option bits of
// `content` instead of the built-in ones.
std::string MapProfileDocumentWithContent(uint32_t content);
// The show-option word of the built-in content table.
uint32_t DefaultProfileContent();

}  // namespace veld
