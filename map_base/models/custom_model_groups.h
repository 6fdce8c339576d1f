// How the custom-model effects treat the groups of a model object: which
// texture a group names by day and at night, whether and in what colour an
// untextured group is drawn, where its triangles lie in the index data (a
// range that does not fit the index data is refused), and the flag and
// blend decisions of the custom-model items.
#pragma once

#include <stdint.h>

namespace maco {

// Low four bits of a group's kind byte: its day kind; high four bits: its
// night kind (0 nothing, 1 colour, 2 texture).
uint8_t GroupDayKind(uint8_t kind_byte);
uint8_t GroupNightKind(uint8_t kind_byte);

// The texture id a group names: the night word at night when its night
// kind is 2, else the day word when its day kind is 2, else none
// (kNoGroupTexture).
uint32_t GroupTextureId(uint8_t kind_byte, uint32_t day_word, uint32_t night_word, bool night);

// Whether the light effect draws an untextured group: at night when its
// night kind is not 0, by day when its day kind is not 0, or whenever the
// colour override is on.
bool LightGroupIsDrawn(uint8_t kind_byte, bool night, bool color_override);

// Where an untextured group's colour comes from.
enum class GroupColorSource { kNightWord, kDayWord, kStyleColor };
GroupColorSource LightGroupColorSource(uint8_t kind_byte, bool night);

// The group's colour (RGBA floats): the chosen word as an ARGB colour, or
// the style colour.
void LightGroupColor(uint8_t kind_byte, uint32_t day_word, uint32_t night_word, bool night, const float style_color[4],
                     float out[4]);

// The triangles of a group inside the 16-bit index data: first index =
// byte offset / 2, triangles = index count / 3. False (nothing written)
// when the byte offset is odd or the indexes run past `index_byte_size`.
struct GroupTriangles {
  uint32_t first_index = 0;
  uint32_t triangles = 0;
};
bool GroupTriangleRange(uint32_t index_byte_offset, uint32_t index_count, uint32_t index_byte_size,
                        GroupTriangles* out);

// Whether an object's vertex data (V positions and V normals of 12 bytes
// and, with texture coordinates, V of 8 bytes from byte offset B) lies
// inside `vertex_byte_size` bytes.
bool ObjectVertexRangeFits(uint32_t vertex_offset, uint32_t vertex_count, uint32_t vertex_byte_size,
                           bool with_texcoords);
// Byte offsets of an object's normals and texture coordinates.
uint64_t ObjectNormalOffset(uint32_t vertex_offset, uint32_t vertex_count);
uint64_t ObjectTexcoordOffset(uint32_t vertex_offset, uint32_t vertex_count);

// |1 - a| > 1e-8 or |1 - b| > 1e-8.
bool IsTranslucentPair(float a, float b);

// A colour differs from (0, 0, 0, 0) by more than 1e-8 in some component.
bool ColorDiffersFromZero(const float color[4]);

// Flags of a light-effect group item: bit 16 set when the record's flag
// byte is 0 and boolean state 165 holds; bits 4 and 16 cleared when
// translucent.
uint32_t LightGroupFlags(uint32_t flags, uint8_t record_flag, bool state165, bool translucent);
// Flags of a light-effect textured item: bits 4 and 16 cleared when
// translucent; bit 16 set when the record's flag byte is 0 and boolean
// state 165 holds; bits 8 and 16 cleared when alpha < 0.5 and boolean state
// 226 holds.
uint32_t LightTexturedFlags(uint32_t flags, uint8_t record_flag, bool state165, bool translucent, float alpha,
                            bool state226);
// Flags of a plain custom-model item: bit 4 when the record's flag byte is
// set, else bit 16 when boolean state 165 holds.
uint32_t PlainCustomFlags(uint32_t flags, uint8_t record_flag, bool state165);

// Blend preset of a light-effect item.
int32_t LightBlendPreset(bool translucent);

}  // namespace maco
