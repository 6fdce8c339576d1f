// Numbers of the sprites over the terrain: item kinds, label sides, the
// item cache's size, and the POI data's fixed categories and identifiers
// that the sprites treat apart.
#pragma once

#include <stddef.h>
#include <stdint.h>

inline constexpr int32_t kSpriteKindIcon = 1;
inline constexpr int32_t kSpriteKindLabel = 2;

// Where an icon's name sits (LabelSide).
inline constexpr int32_t kSpriteLabelBelow = 1;
inline constexpr int32_t kSpriteLabelAbove = 2;
inline constexpr int32_t kSpriteLabelRight = 3;
inline constexpr int32_t kSpriteLabelLeft = 4;

// Text alignments of the host's text style, by side.
inline constexpr int32_t kSpriteTextCentred = 0;
inline constexpr int32_t kSpriteTextLeftAligned = 1;
inline constexpr int32_t kSpriteTextRightAligned = 2;

// The host's text style of every name.
inline constexpr int32_t kSpriteSingleLineCharacterLimit = 7;

// Texture key bits of a name's variant.
inline constexpr uint64_t kSpriteKeyCentred = 256;
inline constexpr uint64_t kSpriteKeyLeftAligned = 512;
inline constexpr uint64_t kSpriteKeyRightAligned = 1024;
inline constexpr uint64_t kSpriteKeyDirection0 = 0x10000;
inline constexpr uint64_t kSpriteKeyDirection1 = 0x20000;

// Item cache: entries kept after pruning, and the growth past them that
// triggers it.
inline constexpr size_t kSpriteCacheMaximum = 256;
inline constexpr size_t kSpriteCacheElasticity = 256;

// The terrain height query's level that searches every loaded tile.
inline constexpr int32_t kSpriteAltitudeLevel = 0;

// Bit 63 of an item key: the zoom style has an icon.
inline constexpr uint64_t kSpriteIconKeyBit = uint64_t{1} << 63;
// A POI key takes 28 bits of each world coordinate.
inline constexpr uint64_t kPoiKeyCoordinateMask = (uint64_t{1} << 28) - 1;
inline constexpr int kPoiKeyXShift = 32;

// The POI data's category of the ones treated apart.
inline constexpr int32_t kSpritePoiTypeSpecial = 10002;
// Names moved by the style's label gaps when drawn without icon.
inline constexpr int32_t kSpriteSubtypeOffsetName = 23;
// Reserves its space in the layout but is never drawn.
inline constexpr int32_t kSpriteSubtypeHidden = 28;
// Subtypes that stay visible where they collide at zooms 3 to 5.
inline constexpr int32_t kSpriteSubtypesAlwaysShown[] = {22, 30, 31, 32, 34};
inline constexpr int32_t kSpriteAlwaysShownMinZoom = 3;
inline constexpr int32_t kSpriteAlwaysShownMaxZoom = 5;

// POIs drawn as icons even when their style has none.
inline constexpr uint64_t kSpriteIconPoiIds[] = {1117721315593856ull, 1117170770061316ull};

// POIs whose name has a fixed side.
struct SpriteFixedSide {
  uint64_t poiId;
  int32_t side;
};
inline constexpr SpriteFixedSide kSpriteFixedSides[] = {
    {1117160147085198ull, kSpriteLabelAbove}, {1117161944584480ull, kSpriteLabelAbove},
    {1117394798620592ull, kSpriteLabelAbove}, {1117721315593856ull, kSpriteLabelAbove},
    {1117170770061316ull, kSpriteLabelLeft},  {1118368560536555ull, kSpriteLabelLeft},
    {1117715389942260ull, kSpriteLabelLeft},  {1117715329707282ull, kSpriteLabelRight},
};

// A quad's corners: two triangles over top-left, top-right, bottom-right,
// bottom-left.
inline constexpr int32_t kSpriteQuadVertices = 4;
inline constexpr uint16_t kSpriteQuadIndices[] = {0, 1, 3, 1, 3, 2};
