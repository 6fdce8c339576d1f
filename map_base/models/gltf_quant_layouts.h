// The two vertex layouts of the highlight glTF effect and the values its
// batch layouts compute. Both layouts have room for per-instance data (four
// matrix rows, an instance alpha and an instance colour) that the effect
// feeds as constants, while the batch's own attributes keep the packed
// formats the glTF resource stores; one shader thus serves single and
// instanced models. A layout is cached per format combination and rebuilt
// (the old one released) when the batch's formats change.
#pragma once

#include <stdint.h>

#include <array>
#include <string>

#include "render/base/ref_counted.h"
#include "render/system/render_states.h"

namespace vitrel {
class RenderSystem;
}

namespace maco {

// --- packed vertex format words -----------------------------------------------------

uint32_t PackedComponentCount(uint32_t format);
bool PackedIsNormalized(uint32_t format);
uint32_t PackedComponentType(uint32_t format);
uint32_t PackedShape(uint32_t format);

// --- attribute records ----------------------------------------------------------------

// One attribute of a layout: name, semantic (-1 none, 4 colour), packed
// format and shader location (the vertex stream it is read from).
struct QuantAttribute {
  const char* name = nullptr;
  int32_t semantic = -1;
  uint32_t format = 0;
  int32_t location = 0;
};

inline constexpr size_t kQuantAttributeCount = 9;
using QuantAttributeList = std::array<QuantAttribute, kQuantAttributeCount>;

// Stream numbers of the layouts' attributes.
inline constexpr int32_t kQuantStreamPosition = 0;
inline constexpr int32_t kQuantStreamTexcoord = 1;
inline constexpr int32_t kQuantStreamMatrixRow1 = 2;
inline constexpr int32_t kQuantStreamMatrixRow4 = 5;
inline constexpr int32_t kQuantStreamNormal = 6;
inline constexpr int32_t kQuantStreamInstanceAlpha = 7;
inline constexpr int32_t kQuantStreamColor = 8;

inline constexpr char kTexturedQuantLayoutPrefix[] = "INDEXP_GLTF_TEX_LAYOUT_QUANT";
inline constexpr char kColorQuantLayoutPrefix[] = "GLTF_COLOR_LIGHT_LAYOUT_QUANT";

// The textured layout's attributes for the batch's position, normal and
// texture-coordinate formats.
QuantAttributeList TexturedQuantAttributes(uint32_t position, uint32_t normal, uint32_t texcoord);
// The colour layout's: the same names, the texture coordinate as two
// floats (fed by a constant).
QuantAttributeList ColorQuantAttributes(uint32_t position, uint32_t normal);
// "INDEXP_GLTF_TEX_LAYOUT_QUANT" + the three words in decimal.
std::string TexturedQuantLayoutName(uint32_t position, uint32_t normal, uint32_t texcoord);
// "GLTF_COLOR_LIGHT_LAYOUT_QUANT" + the two words in decimal.
std::string ColorQuantLayoutName(uint32_t position, uint32_t normal);

// A vertex layout from the attribute list (each attribute read from the
// stream of its location), named `name`. Null without a render system.
vitrel::SmartPtr<vitrel::VertexLayout> CreateQuantLayout(vitrel::RenderSystem* render_system,
                                                         const QuantAttributeList& attributes, const std::string& name);

// A cached layout with the format words it was made for.
template <size_t N>
class QuantLayoutCache {
 public:
  using Key = std::array<uint32_t, N>;

  explicit QuantLayoutCache(const Key& initial) : key_(initial) {}

  // Compares `key` with the cached key; on a change the key is replaced
  // and the cached layout released. Returns the cached layout (null when it
  // must be made).
  vitrel::VertexLayout* Lookup(const Key& key) {
    if (key != key_) {
      key_ = key;
      layout_ = nullptr;
    }
    return layout_.Get();
  }
  void Store(vitrel::SmartPtr<vitrel::VertexLayout> layout) { layout_ = std::move(layout); }
  const Key& GetKey() const { return key_; }
  vitrel::VertexLayout* Get() const { return layout_.Get(); }
  void Reset() { layout_ = nullptr; }

 private:
  Key key_;
  vitrel::SmartPtr<vitrel::VertexLayout> layout_;
};

using TexturedQuantLayoutCache = QuantLayoutCache<3>;
using ColorQuantLayoutCache = QuantLayoutCache<2>;

// Initial keys of the two caches.
inline constexpr TexturedQuantLayoutCache::Key kTexturedQuantInitialKey = {0x200203u, 0x200203u, 0x300202u};
inline constexpr ColorQuantLayoutCache::Key kColorQuantInitialKey = {0x200203u, 0x200203u};

// Looks the layout up in `cache` and makes it (from the textured
// attributes and name) when missing. Null when it cannot be made.
vitrel::VertexLayout* AcquireTexturedQuantLayout(TexturedQuantLayoutCache* cache, vitrel::RenderSystem* render_system,
                                                 uint32_t position, uint32_t normal, uint32_t texcoord);
vitrel::VertexLayout* AcquireColorQuantLayout(ColorQuantLayoutCache* cache, vitrel::RenderSystem* render_system,
                                              uint32_t position, uint32_t normal);

// --- batch decisions -----------------------------------------------------------------

// The framework mode values under which quantised (unsigned-int) positions
// cannot be drawn.
bool IsRestrictedModeValue(int32_t mode_value);
// The base's format test: under a restricted mode value the position format
// must not be one unsigned int.
bool PassesQuantFormatTest(int32_t mode_value, uint32_t position_format);

// Mode of a batch: 3 without texture coordinates in the resource's
// semantic word; for a batch with bone indexes 0 when its skin holds at
// most 1003 bytes of joint data, else 1 (also 1 without a skin); other
// batches 1.
inline constexpr int32_t kBatchModeSkinned = 0;
inline constexpr int32_t kBatchModeTextured = 1;
inline constexpr int32_t kBatchModeColor = 3;
int32_t SelectBatchMode(int32_t resource_semantics, int32_t batch_semantics, bool has_skin, uint32_t skin_joint_bytes);

// Passes of the textured layout: 2 when the opacity differs from 1.
int32_t TexturedPassCount(float opacity);
bool IsTranslucentOpacity(float opacity);

// The alpha cutoff of a glTF alpha mode.
float AlphaCutoffFor(int32_t alpha_mode);

// Sum of squares of four components above 1e-8.
bool HasEmissiveColor(const float emissive[4]);

// The renderer flags after a quantised batch layout: bit 7 = the emissive
// switch; opacity below 0.5 clears bits 8 and 16.
uint32_t QuantBatchFlags(uint32_t flags, bool emissive_switch, float opacity);

// The colour layout's colour: the base colour with its alpha times the
// batch's alpha override when the override is set, else replaced by the
// opacity when it is below 1.
void ColorLayoutColor(const float base_color[4], bool alpha_override_set, float alpha_override, float opacity,
                      float out[4]);

}  // namespace maco
