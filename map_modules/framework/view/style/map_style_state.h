// The style state a map view keeps across app starts: the last applied
// mode state and the base style name, written when the app goes to the
// background (with the glyph caches) and read when the view starts again.
// The record is stored through the host's file store, one per engine id:
//   "MSST" | version u8 (1) | mode, time, state i32 | name length u16 |
//   name bytes | CRC-32 of everything before it (u32), little endian.
// A record whose length, version or check does not match is refused.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"

namespace veld {

struct MapStyleSavedState {
  MapModeState modeState;
  std::string baseStyleName;
};

// The longest base style name a record holds.
inline constexpr size_t kStyleStateNameLimit = 1024;
// The host file store's module of the engine's small files.
inline constexpr int32_t kStyleStateFileModule = 101;

std::vector<uint8_t> EncodeStyleState(const MapStyleSavedState& state);
// False (and `out` untouched) for a damaged or foreign record.
bool DecodeStyleState(const uint8_t* data, size_t size, MapStyleSavedState* out);

// The record's file name for an engine id ("map_style_state_<id>.dat").
std::string StyleStateFileName(int32_t engineId);
// Through the installed host file store; false without one or when the
// store fails. A damaged record read back is refused with a log line.
bool SaveStyleState(int32_t engineId, const MapStyleSavedState& state);
bool LoadStyleState(int32_t engineId, MapStyleSavedState* out);

}  // namespace veld
