// Numbers of the map's model entities, their resources and parse tasks.
#pragma once

#include <stdint.h>

namespace maco {

// Resource states of the model hand-over.
inline constexpr int32_t kModelStateNoData = 0;
inline constexpr int32_t kModelStateInTask = 1;
inline constexpr int32_t kModelStateDataReady = 5;
inline constexpr int32_t kModelStateParsed = 7;
inline constexpr int32_t kModelStateReady = 9;
inline constexpr int32_t kModelStateTaskFailed = 12;

// Kind word of custom model resources.
inline constexpr int32_t kCustomModelResourceKind = 31;
// Effect keys and kinds of the model entities.
inline constexpr int32_t kGltfModelEffectKey = 1200;
inline constexpr int32_t kCustomModelEffectKey = 1201;
inline constexpr int32_t kCustomModelLightEffectKind = 1;
inline constexpr int32_t kCustomModelPlainEffectKind = 2;
inline constexpr int32_t kGltfPbrEffectKind = 0;
inline constexpr int32_t kGltfHighlightEffectKind = 1;
inline constexpr int32_t kGltfPlainEffectKind = 2;
inline constexpr int32_t kGltfToonEffectKind = 3;
inline constexpr int32_t kGltfEffectKindCount = 4;
// glTF render modes of the entity.
inline constexpr int32_t kGltfRenderModePbr = 0;
inline constexpr int32_t kGltfRenderModeHighlight = 1;
inline constexpr int32_t kGltfRenderModeToon = 3;

// Engine states the model entities read.
inline constexpr int32_t kStateRenderEffectWord = 25;  // integer
inline constexpr int32_t kRenderEffectLitBit = 16;
inline constexpr int32_t kStateZoomLevel = 57;      // float
inline constexpr int32_t kStateParseOptionA = 214;  // boolean
inline constexpr int32_t kStateParseOptionC = 64;   // boolean
// Render request of an animated glTF model.
inline constexpr int32_t kRenderRequestAnimation = 215;
// Framework mode value under which option B is off.
inline constexpr int32_t kFrameworkModeNoOptionB = 6;

// Parse tasks: category, type and the entities' priority; the task proxy.
inline constexpr int32_t kModelTaskCategory = 2;
inline constexpr int32_t kModelTaskType = 1;
inline constexpr int32_t kModelTaskPriority = 128;
inline constexpr int32_t kModelTaskProxyKey = 0;
// Task names are cut to this many characters.
inline constexpr int32_t kModelTaskNameLimit = 48;

// Units of the model positions: metres per centimetre, level-20 world
// units per metre (2^28 / the equator's length) and the earth's radius in
// metres.
inline constexpr double kModelCentimetre = 0.01;
inline constexpr double kModelWorldUnitsPerMetre = 268435456.0 / 40075016.686;
inline constexpr double kModelEarthRadius = 6378137.0;
// Geographic positions beyond these (degrees) name no place.
inline constexpr double kModelMaxLongitude = 180.0;
inline constexpr double kModelMaxLatitude = 90.0;

// Empty double box of the model bounds.
inline constexpr double kModelBoxEmpty = 3.4028234663852886e38;
// Heights of a model without objects.
inline constexpr float kModelNoObjectMinHeight = 9999.0f;
inline constexpr float kModelNoObjectMaxHeight = -9999.0f;

// Texture upload: the sampler presets of model images (linear filtering;
// repeat with trilinear mipmaps, or clamped to the edges without mipmaps),
// buffer usage, index size.
inline constexpr uint32_t kModelSamplerRepeatMipmapped = 3;
inline constexpr uint32_t kModelSamplerClamped = 7;
inline constexpr uint32_t kModelBufferUsage = 0x200001;
inline constexpr uint8_t kModelIndexSize = 2;

// The texture manager's kind for images of the view's resources asked for
// by name (the kind area textures use).
inline constexpr int32_t kModelStyleTextureKind = 18;

// Log module and tags.
inline constexpr char kModelLogModule[] = "mapcore";
inline constexpr char kModelLogTagCustom[] = "custom";
inline constexpr char kModelLogTagMaps[] = "maps";
inline constexpr char kModelLogTagBmd[] = "bmd";

// Estate names of the model style.
inline constexpr char kEstateDay[] = "estate_day";
inline constexpr char kEstateNight[] = "estate_night";

}  // namespace maco
