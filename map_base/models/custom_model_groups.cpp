/*
 * Pure functions that turn a model group's kind byte, colour words and byte offsets into drawing
 * decisions. They keep no state, so they can be called in any order. The texture, visibility and
 * colour choices read the day or night half of the kind byte, and the flag functions return a
 * changed copy of the word they are given.
 */
#include "map_base/models/custom_model_groups.h"

#include <math.h>

#include "map_base/mesh/color_argb.h"
#include "map_base/models/model_effect_constants.h"

namespace maco {

namespace {
constexpr uint8_t kKindNibble = 0xF;
constexpr int kNightKindShift = 4;
constexpr uint32_t kIndexesPerTriangle = 3;
constexpr uint64_t kPositionBytes = 12;
constexpr uint64_t kNormalBytes = 12;
constexpr uint64_t kTexcoordBytes = 8;
}  // namespace

uint8_t GroupDayKind(uint8_t kind_byte) { return static_cast<uint8_t>(kind_byte & kKindNibble); }
uint8_t GroupNightKind(uint8_t kind_byte) { return static_cast<uint8_t>((kind_byte >> kNightKindShift) & kKindNibble); }

uint32_t GroupTextureId(uint8_t kind_byte, uint32_t day_word, uint32_t night_word, bool night) {
  if (night && GroupNightKind(kind_byte) == kGroupKindTexture) return night_word;
  // Reached at night too: a night kind other than texture falls back to the day texture. Kind byte
  // 0x12 (day 2, night 1) yields day_word by day and at night.
  if (GroupDayKind(kind_byte) == kGroupKindTexture) return day_word;
  return kNoGroupTexture;
}

bool LightGroupIsDrawn(uint8_t kind_byte, bool night, bool color_override) {
  if (color_override) return true;
  return night ? GroupNightKind(kind_byte) != kGroupKindNone : GroupDayKind(kind_byte) != kGroupKindNone;
}

GroupColorSource LightGroupColorSource(uint8_t kind_byte, bool night) {
  if (night && GroupNightKind(kind_byte) != kGroupKindNone) return GroupColorSource::kNightWord;
  // Unlike the texture choice, night has no fallback to the day word: kind byte 0x01 at night
  // takes the style colour. So does a group of kind 0 that is drawn through the colour override.
  if (!night && GroupDayKind(kind_byte) != kGroupKindNone) return GroupColorSource::kDayWord;
  return GroupColorSource::kStyleColor;
}

void LightGroupColor(uint8_t kind_byte, uint32_t day_word, uint32_t night_word, bool night, const float style_color[4],
                     float out[4]) {
  switch (LightGroupColorSource(kind_byte, night)) {
    case GroupColorSource::kNightWord:
      veld::ColorARGBToFloat4(night_word, out);
      return;
    case GroupColorSource::kDayWord:
      veld::ColorARGBToFloat4(day_word, out);
      return;
    case GroupColorSource::kStyleColor:
      for (int i = 0; i < 4; ++i) out[i] = style_color[i];
      return;
  }
}

bool GroupTriangleRange(uint32_t index_byte_offset, uint32_t index_count, uint32_t index_byte_size,
                        GroupTriangles* out) {
  if (out == nullptr) return false;
  if (index_byte_offset % kCustomModelIndexBytes != 0) return false;
  // Widened before multiplying: 0x80000000 indexes of 2 bytes would wrap to 0 in 32 bits and pass
  // the check. Offset 12 and count 9 end at 30, so a 30-byte block fits and gives first index 6
  // and 3 triangles.
  const uint64_t end =
      static_cast<uint64_t>(index_byte_offset) + static_cast<uint64_t>(index_count) * kCustomModelIndexBytes;
  if (end > index_byte_size) return false;
  out->first_index = index_byte_offset / kCustomModelIndexBytes;
  // Integer division drops one or two leftover indexes.
  out->triangles = index_count / kIndexesPerTriangle;
  return true;
}

uint64_t ObjectNormalOffset(uint32_t vertex_offset, uint32_t vertex_count) {
  return static_cast<uint64_t>(vertex_offset) + kPositionBytes * vertex_count;
}

// The arrays lie one after another, not interleaved: with offset 100 and 10 vertices, normals
// start at 220 and texture coordinates at 340.
uint64_t ObjectTexcoordOffset(uint32_t vertex_offset, uint32_t vertex_count) {
  return static_cast<uint64_t>(vertex_offset) + (kPositionBytes + kNormalBytes) * vertex_count;
}

bool ObjectVertexRangeFits(uint32_t vertex_offset, uint32_t vertex_count, uint32_t vertex_byte_size,
                           bool with_texcoords) {
  const uint64_t per_vertex = kPositionBytes + kNormalBytes + (with_texcoords ? kTexcoordBytes : 0);
  return static_cast<uint64_t>(vertex_offset) + per_vertex * vertex_count <= vertex_byte_size;
}

bool IsTranslucentPair(float a, float b) {
  // Values above 1 count as well as values below it.
  return fabsf(1.0f - a) > kModelOpacityEpsilon || fabsf(1.0f - b) > kModelOpacityEpsilon;
}

bool ColorDiffersFromZero(const float color[4]) {
  for (int i = 0; i < 4; ++i) {
    if (fabsf(color[i]) > kModelOpacityEpsilon) return true;
  }
  return false;
}

uint32_t LightGroupFlags(uint32_t flags, uint8_t record_flag, bool state165, bool translucent) {
  if (record_flag == 0 && state165) flags |= kModelFlagBit16;
  // Clearing comes last, so a translucent item loses bit 16 even when the line above has just set
  // it.
  if (translucent) flags &= ~(kModelFlagBit4 | kModelFlagBit16);
  return flags;
}

uint32_t LightTexturedFlags(uint32_t flags, uint8_t record_flag, bool state165, bool translucent, float alpha,
                            bool state226) {
  if (translucent) flags &= ~(kModelFlagBit4 | kModelFlagBit16);
  // Set after the translucent clearing, so here, unlike in LightGroupFlags, bit 16 can survive on
  // a translucent item; only the half-opacity step below can still remove it.
  if (record_flag == 0 && state165) flags |= kModelFlagBit16;
  if (alpha < kModelHalfOpacity && state226) flags &= ~(kModelFlagBit8 | kModelFlagBit16);
  return flags;
}

uint32_t PlainCustomFlags(uint32_t flags, uint8_t record_flag, bool state165) {
  if (record_flag != 0) return flags | kModelFlagBit4;
  if (state165) return flags | kModelFlagBit16;
  return flags;
}

int32_t LightBlendPreset(bool translucent) { return translucent ? kBlendPresetTranslucent : kBlendPresetOpaque; }

}  // namespace maco
