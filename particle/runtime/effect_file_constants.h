// Numbers of the effect file container, shared by the reader and its tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace particle {

constexpr char kEffectMagic[4] = {'S', 'K', 'F', 'E'};
// File versions at which container fields appear.
constexpr int32_t kVersionSoundTable = 1;
constexpr int32_t kVersionMagnification = 2;
constexpr int32_t kVersionModelTable = 6;
constexpr int32_t kVersionImageKinds = 9;  // normal and distortion tables
constexpr int32_t kVersionShape = 9;
constexpr int32_t kVersionRandomSeed = 11;
constexpr int32_t kVersionLayers = 13;
// The shape code followed by a shape block.
constexpr int32_t kShapeWithBlock = 1;
// Random seed of an effect that takes a new one per playing.
constexpr int32_t kSeedFromManager = -1;
// Limits of outside name tables: names per table and code units per name.
constexpr int32_t kMaxTableNames = 4096;
constexpr int32_t kMaxNameUnits = 4096;
// Bytes of a name's unit count and of one unit.
constexpr size_t kNameCountBytes = 4;
constexpr size_t kNameUnitBytes = 2;
// Draw layers of a playing effect at most.
constexpr int32_t kMaxLayers = 64;

}  // namespace particle
