// Numbers of the view's texture binder: common texture types, the texture
// type each maps to, sampler codes, resource sources, wrapper states, trace
// ids and the engine parameters the binder reads.
#pragma once

#include <stdint.h>

namespace maco {

inline constexpr int32_t kCommonTextureTypeCount = 75;
// Texture type of each common texture type.
inline constexpr int32_t kCommonTextureTypeTable[kCommonTextureTypeCount] = {
    0,  3,  14, 5,  7,  6,  8,  9,  16, 21,  // 0-9
    34, 35, 38, 36, 37, 26, 27, 25, 31, 33,  // 10-19
    4,  20, 39, 40, 41, 50, 49, 15, 42, 43,  // 20-29
    44, 45, 46, 47, 48, 18, 59, 58, 60, 51,  // 30-39
    52, 55, 57, 56, 61, 62, 63, 64, 65, 76,  // 40-49
    77, 78, 1,  2,  17, 74, 75, 79, 53, 54,  // 50-59
    80, 81, 82, 83, 84, 85, 87, 88, 89, 86,  // 60-69
    90, 91, 92, 93, 94,                      // 70-74
};

// Common types with behaviour of their own.
inline constexpr int32_t kCommonTypeTraffic = 9;
inline constexpr int32_t kCommonTypeModeIcons = 20;
// The style's named textures (mipmapped, repeating; the POI icons are
// some): what the framework's resource service answers for a texture named
// by a style key.
inline constexpr int32_t kCommonTypeStyleTexture = 10;

// Sampler filter and wrap codes of the render engine.
inline constexpr int32_t kFilterLinearMipNearest = 6;
inline constexpr int32_t kFilterTrilinear = 7;
inline constexpr int32_t kFilterNearest = 8;
inline constexpr int32_t kFilterLinear = 11;
inline constexpr int32_t kFilterAnisotropic = 12;
inline constexpr int32_t kWrapRepeat = 1;
inline constexpr int32_t kWrapMirror = 2;
inline constexpr int32_t kWrapClamp = 3;
inline constexpr int32_t kSamplerCompareNone = 7;

// Where a request's bytes come from.
inline constexpr int32_t kResTypeHost = 0;
inline constexpr int32_t kResTypeStyle = 1;
inline constexpr int32_t kResTypeIconPack = 2;

// Wrapper load states.
inline constexpr int32_t kTextureStateIdle = 0;
inline constexpr int32_t kTextureStateSharedBound = 1;
inline constexpr int32_t kTextureStateCubeReordered = 6;
inline constexpr int32_t kTextureStateMaxStartable = 7;
inline constexpr int32_t kTextureStateLoading = 8;
inline constexpr int32_t kTextureStateLoaded = 9;
inline constexpr int32_t kTextureStateFailed = 10;

// Trace ids of the wrappers and the binder's graph id.
inline constexpr int32_t kBinderGraphId = 23;
inline constexpr char kBinderGraphLabel[] = "map.texturemanger";
inline constexpr int32_t kTraceSetTexture = 2006;
inline constexpr int32_t kTraceBatchTexture = 2010;
inline constexpr int32_t kTracePlaceholder = 2013;
inline constexpr int32_t kTraceSampler = 2014;
inline constexpr int32_t kTraceSharedBind = 2015;

// A bind waiting for its shared texture asks again this often, at most this
// many times (about ten seconds), then gives up (state 0: the next request
// starts over).
inline constexpr int32_t kSharedBindRetryMillis = 16;
inline constexpr int32_t kSharedBindMaxPasses = 625;
// Mixed into the key text of a texture's share key.
inline constexpr char kShareKeySalt[] = "#shared";

// Words of a decode task (category, priority, type).
inline constexpr uint32_t kDecodeTaskCategory = 8;
inline constexpr int32_t kDecodeTaskPriority = 0;
inline constexpr uint32_t kDecodeTaskType = 0x100000;

// Engine parameters the binder reads.
inline constexpr int32_t kBoolStateEtc2Supported = 64;
inline constexpr int32_t kBoolStateEtc2Enabled = 93;
inline constexpr int32_t kBoolStateTmcAltPalette = 257;
inline constexpr int32_t kBoolStateDecodeAsync = 321;
inline constexpr int32_t kBoolStateDecodeStarted = 41;
inline constexpr int32_t kIntStateModeTimeState = 45;
inline constexpr int32_t kIntStateTrafficStyleVersion = 102;

// Icon pack entries: at most this many bytes are read from one entry, and
// a batch decodes at most this many entries.
inline constexpr uint32_t kMaxIconPackEntryBytes = 32u * 1024 * 1024;
inline constexpr uint32_t kMaxBatchEntries = 4096;
// Ids of batch entries that keep mipmaps.
inline constexpr int32_t kBatchMipmapFirstId = 2000;
inline constexpr int32_t kBatchMipmapLastId = 3999;
// Compressed pixel format numbers.
inline constexpr int32_t kFirstCompressedFormat = 17;
inline constexpr int32_t kLastCompressedFormat = 54;

// Solid colour images: 2x2 RGBA; a cube has six such faces.
inline constexpr int32_t kColorTextureSide = 2;
inline constexpr int32_t kCubeFaces = 6;
// Preset colours of RequireColorTypeTexture, index 1-5 (any other: 0).
inline constexpr uint32_t kPresetColors[] = {0xff000000u, 0xffffffffu, 0xffff0000u, 0xff00ff00u, 0xff0000ffu};

// Icon id the mode icons of common type 20 resolve to.
inline constexpr int32_t kModeIconId = 4013;
inline constexpr char kTextureAssetPrefix[] = "file:///texture_assets/";
inline constexpr char kDefaultTrafficTextureName[] = "tmc_allinone.data";

}  // namespace maco
