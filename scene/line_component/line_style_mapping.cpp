/*
 * Turns a line style record and its flags into the description that a LineRenderSet holds.
 * MapLineStyle fills the fields common to the line kinds, lets ClassifyLineKind pick the road,
 * thin or plain branch, and then installs the line and the render parameters; a second pass is
 * installed by the branch itself. RefreshLineRepeat later recomputes density and texture windows
 * from the parameters stored then, so changed engine scales need no new mapping.
 */
#include "scene/line_component/line_style_mapping.h"

#include <math.h>

#include <memory>
#include <utility>

#include "map_base/core/style/style_kinds.h"

namespace veld {

namespace {

void SetColour(float (&out)[4], uint32_t argb, float intensity) {
  const maco::RgbaColor c = maco::ColorFromArgbWithIntensity(argb, intensity);
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

std::unique_ptr<LineParamItem> LineTextureItem(const LineStyle& style, int32_t builtin_class, uint8_t* textured) {
  // The textured flag is written for a texture id above 0 and otherwise keeps the caller's value;
  // RefreshLineRepeat later reads it to choose the repeat length.
  if (style.textureId > 0) {
    *textured = 1;
    return std::make_unique<TextureIdItem>(style.textureId, style.texture);
  }
  return std::make_unique<BuiltinTextureItem>(BuiltinLineTexture(builtin_class));
}

// Road-like lines: the textured main line over a second pass of the
// record's second width.
void MapRoadLine(const LineStyle& style, const LineStyleFlags& flags, int32_t line_class, int32_t sub_kind, float edge,
                 LineDescription* line, LineRenderParams* params, LineRenderSet* set) {
  line->type = kLineTypeTextured;
  if (flags.useSecondWidth) line->widthBlock.width = style.secondWidth;
  if (line_class == maco::kLineRenderClassTextured) {
    line->type = kLineTypeTexturedClass5;
    line->widthBlock.edge = line->renderClass == 19 ? 0.5f : line->renderClass == 20 ? 1.0f : 0.0f;
    // These edges are the reverse of the lifted ones in MapLineStyle. A lifted line with either
    // sub-kind arrives here as sub-kind 4 already, so it skips this branch and keeps its earlier
    // edge.
    if (sub_kind == kLineStyleSubKindLeftEdge || sub_kind == kLineStyleSubKindRightEdge) {
      edge = sub_kind == kLineStyleSubKindLeftEdge ? 0.0f : 1.0f;
      sub_kind = kLineStyleSubKindRoad;
    }
  }
  // Comes after the width choice above, so the reference follows the second width when that
  // replaced the main one.
  line->widthBlock.referenceWidth = line->widthBlock.width;

  auto second = std::make_unique<LineSecondPass>();
  second->renderClass = sub_kind;
  SetColour(second->colour, style.secondColour, style.secondIntensity);
  second->widthBlock.width = style.secondWidth;
  second->widthBlock.referenceWidth = style.secondWidth;
  second->widthBlock.edge = edge;
  second->plain = flags.useSecondWidth ? 0 : 1;
  line->density = 2.0f * flags.densityScale;

  auto main_uv = std::make_unique<UvWindowItem>();
  // A main width of 6 over a second width of 8 gives 0.75. With useSecondWidth both are equal and
  // the ratio is 1; a second width near zero also gives 1, which avoids dividing by it.
  main_uv->widthRatio =
      fabsf(style.secondWidth) <= kLineStyleWidthTolerance ? 1.0f : line->widthBlock.width / style.secondWidth;
  main_uv->enabled = 1;
  ApplyUvBaseWindow(main_uv.get(), line->widthBlock.edge, line->widthBlock.referenceWidth);
  second->uvItem.enabled = 1;
  ApplyUvBaseWindow(&second->uvItem, second->widthBlock.edge, second->widthBlock.referenceWidth);
  const float repeat = LineRepeatLength(flags.borderMode, style.textureId > 0, flags.repeatScale, flags.densityScale);
  ApplyUvPreset(main_uv.get(), line->renderClass, flags.borderMode, flags.useSecondWidth, repeat);
  // Both windows share one repeat length, but the second pass goes by its own sub-kind and does
  // not take the second-width flag.
  ApplyUvPreset(&second->uvItem, sub_kind, flags.borderMode, false, repeat);
  second->textureItem = std::make_unique<BuiltinTextureItem>(BuiltinLineTexture(sub_kind));
  // Ownership moves into the table, so the window has to be complete by now; RefreshLineRepeat
  // looks it up again under kLineItemKeyUvWindow.
  line->table.put(std::move(main_uv));
  set->installSecondPass(std::move(second));

  params->useSecondWidth = flags.useSecondWidth ? 1 : 0;
  line->smoothJoins = flags.smoothJoins ? 1 : 0;
  params->table.put(LineTextureItem(style, line->renderClass, &params->textured));
}

// Plain lines: one pass, or a border under it when the record has a second
// width.
void MapPlainLine(const LineStyle& style, const LineStyleFlags& flags, int32_t sub_kind, LineDescription* line,
                  LineRenderParams* params, LineRenderSet* set) {
  // The second pass and the two modes are set together; without a second width the modes keep
  // their defaults.
  if (fabsf(style.secondWidth) > kLineStyleWidthTolerance) {
    auto second = std::make_unique<LineSecondPass>();
    second->renderClass = sub_kind;
    second->widthBlock.width = style.secondWidth;
    SetColour(second->colour, style.secondColour, style.secondIntensity);
    params->firstMode = kLineBorderFirstMode;
    params->secondMode = kLineBorderSecondMode;
    if (flags.flow) second->textureItem = std::make_unique<BuiltinTextureItem>(kLinePlainBuiltinTexture);
    set->installSecondPass(std::move(second));
  }
  const float cap[4] = {0.0f, 0.5f, 0.5f, 0.25f};
  for (int i = 0; i < 4; ++i) line->capItem.values[i] = cap[i];
  auto uv = std::make_unique<UvWindowItem>();
  uv->uStart = 0.0f;
  uv->vStart = 0.0f;
  uv->uEnd = 1.0f;
  uv->vEnd = 1.0f;
  uv->repeat = 1.0f;
  uv->widthRatio = 1.0f;
  uv->enabled = style.textureId == 0 ? 1 : 0;
  ApplyUvPreset(uv.get(), line->renderClass, 0, false, 1.0f);
  line->table.put(std::move(uv));
  if (style.textureId > 0) {
    params->table.put(std::make_unique<TextureIdItem>(style.textureId, style.texture));
    params->textured = 1;
    line->smoothJoins = flags.smoothJoins ? 1 : 0;
  } else {
    params->table.put(std::make_unique<BuiltinTextureItem>(kLinePlainBuiltinTexture));
  }
}

}  // namespace

// Textured at repeat scale 1.5 and density scale 2 gives 50 * 1.5 * 2 = 150; the centre mode gives
// 30 * 2 = 60 whatever the repeat scale.
float LineRepeatLength(int32_t border_mode, bool textured, float repeat_scale, float density_scale) {
  const float base = border_mode == kLineBorderModeCentre
                         ? kLineRepeatCentre
                         : (textured ? kLineRepeatTextured : kLineRepeatBuiltin) * repeat_scale;
  return base * density_scale;
}

void RefreshLineRepeat(LineRenderSet* set, float repeat_scale, float density_scale) {
  if (set == nullptr || set->line == nullptr || set->params == nullptr) return;
  const LineRenderParams& p = *set->params;
  const float repeat = LineRepeatLength(p.borderMode, p.textured != 0, repeat_scale, density_scale);
  LineDescription& line = *set->line;
  line.density = 2.0f * density_scale;
  auto at = line.table.items.find(kLineItemKeyUvWindow);
  // The static_cast below is unchecked, so the item's own key is compared first to confirm its
  // type.
  if (at != line.table.items.end() && at->second != nullptr && at->second->key() == kLineItemKeyUvWindow) {
    ApplyUvPreset(static_cast<UvWindowItem*>(at->second.get()), line.renderClass, p.borderMode, p.useSecondWidth != 0,
                  repeat);
  }
  if (set->secondPass != nullptr)
    ApplyUvPreset(&set->secondPass->uvItem, set->secondPass->renderClass, p.borderMode, false, repeat);
}

bool MapLineStyle(const LineStyle& style, const LineStyleFlags& flags, LineRenderSet* set) {
  if (set == nullptr || style.kind != kLineStyleRecordKindLine) return false;
  auto line = std::make_unique<LineDescription>();
  LineRenderParams params;
  line->type = kLineTypePlain;
  line->mode = kLineModeLonLat;
  line->widthBlock.width = style.width;
  SetColour(line->colour, style.colour, style.intensity);
  line->renderClass = style.geometryKind;
  line->hasGradient = style.hasGradient;
  if (style.hasGradient != 0) line->gradientColours = style.gradientColours;

  int32_t sub_kind = style.subKind;
  float edge = 0.5f;
  // Has to run before ClassifyLineKind, which sees the rewritten sub-kind: 17 becomes edge 1.0
  // with sub-kind 4, and 18 becomes edge 0.0 with sub-kind 4.
  if (flags.dataKind == kLineStyleLiftedDataKind) {
    line->heightOffset = kLineStyleLiftedHeight;
    if (sub_kind == kLineStyleSubKindLeftEdge || sub_kind == kLineStyleSubKindRightEdge) {
      edge = sub_kind == kLineStyleSubKindLeftEdge ? 1.0f : 0.0f;
      sub_kind = kLineStyleSubKindRoad;
    }
  }
  // A new style replaces the whole description: no second pass survives
  // from the previous one.
  set->secondPass.reset();
  const int32_t line_class = maco::ClassifyLineKind(style.geometryKind, sub_kind);
  if (line_class == maco::kLineRenderClassRoad || line_class == maco::kLineRenderClassTextured) {
    MapRoadLine(style, flags, line_class, sub_kind, edge, line.get(), &params, set);
  } else if (line_class == maco::kLineRenderClassThin) {
    // Thin lines get no second pass, texture window or texture item here.
    line->type = kLineTypeThin;
  } else {
    MapPlainLine(style, flags, sub_kind, line.get(), &params, set);
  }
  // Comes after the branches, since they write through line.get() and the pointer is null after
  // the move.
  set->installLine(std::move(line));

  // The branch may already have set useSecondWidth, textured or the pass modes, so the remaining
  // fields are filled one by one and params is not replaced.
  params.opacity = flags.opacity;
  params.depthState = flags.depthState ? 1 : 0;
  params.stencilEnabled = flags.stencilEnabled ? 1 : 0;
  params.stencilRef = flags.stencilRef;
  params.perPointValues = flags.perPointValues ? 1 : 0;
  // Kept so that RefreshLineRepeat can compute the repeat length without the style flags.
  params.borderMode = flags.borderMode;
  set->installParams(params);
  set->distanceMode = flags.useDistance ? 1 : 0;
  return true;
}

}  // namespace veld
