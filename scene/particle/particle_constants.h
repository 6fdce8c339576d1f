// Numbers of the particle and light components, shared by the code and its
// tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {
namespace particle {

constexpr const char* kLogTag = "particle";

// The effect configuration's frame rate before any configuration was read.
constexpr int32_t kFrameRateUnset = -1;

// Placement modes: 0 screen mode (the configuration's own camera), 1 placed
// in the map with the map camera of each frame.
constexpr int32_t kPlacementMap = 0;
constexpr int32_t kPlacementCamera = 1;
// Seconds unseen (off screen, or not updated) after which a scene
// item's effect starts over.
constexpr int64_t kParticleRestartSeconds = 3;

// The view's continuous-render request of a playing effect.
constexpr int32_t kParticleRenderRequestKey = 22;
// Longest path, in UTF-8 bytes, of a file an effect names.
constexpr size_t kMaxEffectPathBytes = 255;

// The resource cache's bundle type of an effect package (binary bytes).
constexpr int32_t kEffectBundleType = 2;

// Members of an effect package, by the ending of their names.
constexpr const char* kEffectSuffix = ".efk";
constexpr const char* kModelSuffix = ".efkmodel";
constexpr const char* kConfigSuffix = ".json";
constexpr const char* kImageSuffix = ".png";
// The configuration key of the effect's frame rate.
constexpr const char* kFrameRateKey = "frameRate";
// The name under which unpacked effect data are kept.
constexpr const char* kUnpackedEffectName = "effect.efk";

// Limits on outside packages: members listed, bytes of one member and of
// all members together.
constexpr uint32_t kMaxPackageEntries = 256;
constexpr uint32_t kMaxPackageEntryBytes = 16u * 1024u * 1024u;
constexpr uint64_t kMaxPackageTotalBytes = 32u * 1024u * 1024u;
// Read size of one step while unpacking a member.
constexpr uint32_t kUnpackChunkBytes = 64u * 1024u;

// Light component states: the started state stamps its start time.
constexpr int32_t kLightStateIdle = 0;
constexpr int32_t kLightStateStarted = 2;

// Light data defaults.
constexpr int32_t kLightDefaultMinZoom = 3;
constexpr int32_t kLightDefaultMaxZoom = 20;

// Sparkling defaults: a sparkling that runs (as good as) forever.
constexpr int32_t kSparklingForever = 0x0FFFFFFF;
// Key-frame flags of a sparkling configuration.
constexpr uint8_t kKeyFrameColor = 0x1;
constexpr uint8_t kKeyFrameEnergy = 0x2;
constexpr uint8_t kKeyFrameRadius = 0x4;
constexpr uint8_t kKeyFrameTime = 0x8;
// Key frames read from one light description at most.
constexpr uint32_t kMaxSparklingKeyFrames = 1024;

}  // namespace particle
}  // namespace veld
