// Style data objects: what a style entry of kinds 5 to 8 becomes the first
// time it is asked for (the style entry cache keeps them by style id). Each
// object is reference-counted and carries its kind code, the kind index of
// its style kind (4 for kind 5, 5 for kind 6, 6 for kind 7, 7 for kind 8).
// Members are filled by the record decoders (style_record_decoders.h); the
// defaults below are what a record that leaves a field out keeps.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/effect/render_style.h"
#include "render/base/ref_counted.h"

namespace veld {

// Kind codes of the style data objects.
inline constexpr int32_t kStyleDataCodeKind5 = 4;
inline constexpr int32_t kStyleDataCodeKind6 = 5;
inline constexpr int32_t kStyleDataCodeKind7 = 6;
inline constexpr int32_t kStyleDataCodeKind8 = 7;

// A packed 0xAARRGGBB colour with the intensity its record gave, if any.
struct StyleColorPair {
  uint32_t argb = 0;
  bool has_intensity = false;
  float intensity = 0.0f;

  maco::RgbaColor ToRgba() const { return maco::ColorFromArgbWithIntensity(argb, has_intensity ? intensity : 0.0f); }
};

// A text reference: the text's string (empty when the record has none), its
// id, and the optional value and flag that come with it.
struct StyleTextRef {
  std::string text;
  int32_t id = 0;
  bool has_value = false;
  uint32_t value = 0;
  bool has_flag = false;
  bool flag = false;
};

// The light of a kind-5 style and of its shadow.
class StyleLightObject : public vitrel::RefCounted {
 public:
  float value = 0.0f;
  StyleColorPair color;
  StyleColorPair second_color;
  float float8 = 0.0f;
  float float9 = 0.0f;
  uint32_t value10 = 0;
  float scale = 1.0f;
  int32_t kind = 4;
};

// The shape of a kind-5 style: kind 0 keeps its value, size and optional
// extra, kind 1 its value and list of floats.
class StyleShapeObject : public vitrel::RefCounted {
 public:
  int32_t kind = 0;
  int32_t mode = 0;
  uint32_t flags = 0;
  uint32_t value = 0;
  float size = 0.0f;
  bool has_extra = false;
  float extra = 0.0f;
  std::vector<float> values;
};

// The shadow of a kind-5 style: its light, or without one the index of a
// light; and a three-float record when the record gave one.
class StyleShadowObject : public vitrel::RefCounted {
 public:
  vitrel::SmartPtr<StyleLightObject> light;
  int32_t light_index = 0;
  bool has_triple = false;
  float triple[3] = {0.0f, -1.0f, 0.5f};
};

class StyleDataObject : public vitrel::RefCounted {
 public:
  int32_t kind_code() const { return kind_code_; }

 protected:
  explicit StyleDataObject(int32_t kind_code) : kind_code_(kind_code) {}

 private:
  int32_t kind_code_;
};

class StyleDataKind5 : public StyleDataObject {
 public:
  StyleDataKind5() : StyleDataObject(kStyleDataCodeKind5) {}

  float floats[4] = {0.0f, 0.0f, 0.5f, 0.5f};
  // 0..1.
  float opacity = 1.0f;
  int32_t level = 0;
  StyleColorPair color;
  std::vector<StyleColorPair> colors;
  StyleColorPair second_color;
  StyleTextRef text;
  vitrel::SmartPtr<StyleLightObject> light;
  std::vector<int32_t> values;
  // Only read when the style has no light of its own.
  int32_t light_index = 0;
  uint8_t bytes[4] = {0, 0, 0, 1};
  bool flag = false;
  StyleColorPair extra_colors[4];
  float value14 = 0.0f;
  vitrel::SmartPtr<StyleShapeObject> shape;
  vitrel::SmartPtr<StyleShadowObject> shadow;
};

class StyleDataKind6 : public StyleDataObject {
 public:
  StyleDataKind6() : StyleDataObject(kStyleDataCodeKind6) {}

  StyleTextRef text;
  // 0..1 for 0..100 %.
  float percentage = 0.0f;
  bool flag = false;
  bool second_flag = false;
  float floats[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // In degrees.
  float angle = 0.0f;
  StyleColorPair colors[5];
  int32_t ints[4] = {0, 0, 0, 0};
  float value19 = 0.0f;
  bool flag20 = false;
  bool flag21 = false;
  bool has_color22 = false;
  StyleColorPair color22;
};

class StyleDataKind7 : public StyleDataObject {
 public:
  StyleDataKind7() : StyleDataObject(kStyleDataCodeKind7) {
    for (StyleColorPair& c : colors) c.argb = 0xFFFFFFFFu;
  }

  StyleTextRef texts[5];
  StyleColorPair colors[6];
  uint8_t bytes[4] = {255, 0, 0, 0};
};

// The shadow of a kind-8 style, colours as float RGBA.
struct StyleShadow8 {
  maco::RgbaColor color;
  float value2 = 0.0f;
  float value3 = 0.0f;
  float value4 = 0.0f;
  maco::RgbaColor second_color;
};

class StyleDataKind8 : public StyleDataObject {
 public:
  StyleDataKind8() : StyleDataObject(kStyleDataCodeKind8) {}

  StyleColorPair colors[5];
  float float8 = 1.0f;
  StyleTextRef texts[3];
  StyleColorPair color13;
  float float14 = 1.0f;
  // Set when the record gives colour 13 and a float 14 away from zero.
  bool flag = false;
  float float15 = 1.0f;
  // Not written by the decoder.
  float fixed = 0.25f;
  float float16 = 0.0f;
  float float18 = 0.0f;
  bool has_shadow = false;
  StyleShadow8 shadow;
};

}  // namespace veld
