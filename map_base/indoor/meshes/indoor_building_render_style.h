// The render style of the indoor building layer: the colours the indoor
// building effects fall back to when a floor has no colours of its own
// (outline, side, floor area, roof), each a transition between a previous
// and a current value so that a style change can cross-fade.
//
// Logic thread only (layer updates and layout).
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "map_base/core/effect/render_style.h"

namespace maco {

// Record kind of the indoor style records.
inline constexpr int32_t kStyleRecordKindIndoor = 6;
// Colour entries of an indoor style record, and the ones the style reads
// (outline, side, area, roof: the second, fourth, fifth and sixth).
inline constexpr int32_t kIndoorStyleRecordColors = 6;
inline constexpr int32_t kIndoorStyleColors = 4;
inline constexpr int32_t kIndoorStyleRecordEntry[kIndoorStyleColors] = {1, 3, 4, 5};
// Level ceiling and height scale of a new style.
inline constexpr float kIndoorStyleLevelCeiling = 17.0f;
inline constexpr float kIndoorStyleHeightScale = 1.0f;
// Plain mode unless both framework boolean states are set.
inline constexpr int32_t kIndoorStylePlainMode = 1;
inline constexpr int32_t kIndoorStyleFullMode = 0;
inline constexpr int32_t kBoolStateIndoor3dForced = 133;
inline constexpr int32_t kBoolStateIndoorFullLook = 162;

// A record of the layer's style table.
struct IndoorStyleRecord {
  int32_t kind = kStyleRecordKindIndoor;
  PackedColor colors[kIndoorStyleRecordColors];
};

// The layer's indoor style table: records by style index, a default record
// and the table's 16-bit level word.
struct IndoorStyleTable {
  int16_t level_word = 0;
  bool has_default = false;
  IndoorStyleRecord default_record;
  std::unordered_map<int32_t, IndoorStyleRecord> records;

  // The record of `index`, or null.
  const IndoorStyleRecord* Find(int32_t index) const;
  const IndoorStyleRecord* Default() const { return has_default ? &default_record : nullptr; }
};

struct IndoorLayerInfo {
  int32_t style_index = -1;
};

// The indoor part of a style update context
// (RenderStyleUpdateContext::indoor); the context's gradual byte keeps the
// previous colours.
struct IndoorStyleInputs {
  // Null: the default record.
  const IndoorLayerInfo* layer_info = nullptr;
  const IndoorStyleTable* style_table = nullptr;
  // The order info's two integers: the first gives sort-key half b, the
  // second half a.
  int32_t order_info[2] = {0, 0};
};

class IndoorBuildingRenderStyle : public RenderStyle {
 public:
  // The transitions in their order.
  static constexpr int32_t kOutline = 0;
  static constexpr int32_t kSide = 1;
  static constexpr int32_t kArea = 2;
  static constexpr int32_t kRoof = 3;

  IndoorBuildingRenderStyle();
  ~IndoorBuildingRenderStyle() override;

  // Reads context.indoor (nothing without it): sort key, the record (by the
  // layer's style index, else the default) and its four colours, the level
  // ceiling and plain mode; clears the ready flag. Without a record of kind
  // 6 only the record-found flag is cleared.
  void Update(const RenderStyleUpdateContext& context) override;
  // Sets the ready flag; when `begin` is set or the mode is plain, every
  // current colour becomes the previous one, takes the source's colour at
  // 1.0 when there is a source, and gets alpha 0.
  void BeginFade(bool begin, const ColorTransition* source);
  // The framework's ready mark: BeginFade(false, transition).
  void MarkReady(const ColorTransition* transition = nullptr) override;
  // Ready flag clear: false. `flag` true: true. `flag` false: only in full
  // mode with a height scale above 0.
  bool IsReady(bool flag) override;

  float LevelCeiling() const { return level_ceiling_; }
  float HeightScale() const { return height_scale_; }
  void SetHeightScale(float scale) { height_scale_ = scale; }
  int32_t PlainMode() const { return plain_mode_; }
  const ColorTransition& Color(int32_t which) const { return colors_[which & 3]; }

 private:
  float level_ceiling_ = kIndoorStyleLevelCeiling;
  float height_scale_ = kIndoorStyleHeightScale;
  int32_t plain_mode_ = kIndoorStylePlainMode;
  ColorTransition colors_[kIndoorStyleColors];
};

}  // namespace maco
