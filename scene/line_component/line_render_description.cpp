/*
 * Stores a line's render description and derives from it the texture window, built-in texture,
 * mesh piece and render object. The install methods of the render set take over a description or
 * copy parameters, then feed the colours and widths into the transitions. Texture windows are
 * built in two steps, the base window from the widths and then the class preset, which may
 * overwrite it. The piece and the render object come from one shared selection over two parallel
 * tables, so both follow the same conditions.
 */
#include "scene/line_component/line_render_description.h"

#include <math.h>

namespace veld {

namespace {

// Repeat shares of the class presets.
constexpr float kRepeatQuarter = 0.25f;
constexpr float kRepeatHalf = 0.5f;

// Built-in texture indexes of the line classes 2 to 22.
constexpr int32_t kFirstTexturedClass = 2;
constexpr int32_t kLastTexturedClass = 22;
// Indexed by class minus 2, so class 8 reads entry 6, which holds texture 6. A 0 marks a class
// without a texture; a new class needs its entry at the matching position.
constexpr int32_t kBuiltinTextures[kLastTexturedClass - kFirstTexturedClass + 1] = {
    3,  // 2
    5,  // 3
    5,  // 4
    7,  // 5
    0,  0,
    6,  // 8
    6,  // 9
    0,
    6,  // 11
    6,  // 12
    0,  0, 0, 0,
    16,  // 17
    15,  // 18
    0,  0, 0,
    3,  // 22
};

// Leaves widthRatio and enabled alone; the class 4 preset still needs the ratio after the base
// window has been written.
void SetWindow(UvWindowItem* item, float u0, float v0, float u1, float v1, float repeat) {
  item->uStart = u0;
  item->vStart = v0;
  item->uEnd = u1;
  item->vEnd = v1;
  item->repeat = repeat;
}

float Clamp(float v, float lo, float hi) { return fminf(fmaxf(v, lo), hi); }

}  // namespace

bool UvWindowItem::equals(const LineParamItem& other) const {
  // The pointer form of the cast gives null for another item type, which then counts as unequal
  // instead of throwing.
  const UvWindowItem* o = dynamic_cast<const UvWindowItem*>(&other);
  if (o == nullptr) return false;
  return fabsf(uStart - o->uStart) <= kLineUvTolerance && fabsf(vStart - o->vStart) <= kLineUvTolerance &&
         fabsf(uEnd - o->uEnd) <= kLineUvTolerance && fabsf(vEnd - o->vEnd) <= kLineUvTolerance &&
         fabsf(repeat - o->repeat) <= kLineUvTolerance && enabled == o->enabled;
}

void LineItemTable::put(std::unique_ptr<LineParamItem> item) {
  if (item == nullptr) return;
  // The key is read before the move, which leaves the pointer null. Items with the same key
  // replace each other, and the texture and window keys are both 1, so one table holds only one of
  // the two.
  const uint16_t key = item->key();
  itemMask |= key;
  items[key] = std::move(item);
}

// The table keeps ownership: the pointer is valid until the item is replaced or the table is
// cleared.
const LineParamItem* LineItemTable::find(uint16_t key) const {
  const auto it = items.find(key);
  return it == items.end() ? nullptr : it->second.get();
}

bool LineSecondPass::equals(const LineParamItem& other) const {
  const LineSecondPass* o = dynamic_cast<const LineSecondPass*>(&other);
  if (o == nullptr || o->renderClass != renderClass) return false;
  for (int32_t i = 0; i < 4; ++i) {
    if (fabsf(colour[i] - o->colour[i]) > kLineUvTolerance) return false;
  }
  return fabsf(widthBlock.width - o->widthBlock.width) <= kLineWidthTolerance &&
         fabsf(widthBlock.referenceWidth - o->widthBlock.referenceWidth) <= kLineWidthTolerance &&
         fabsf(widthBlock.edge - o->widthBlock.edge) <= kLineWidthTolerance;
}

void CopyRenderParams(const LineRenderParams& from, LineRenderParams* to) {
  // The self-copy test matters: clearing the target's items below would otherwise destroy the
  // source before it is cloned.
  if (to == nullptr || to == &from) return;
  to->origin[0] = from.origin[0];
  to->origin[1] = from.origin[1];
  to->originZ = from.originZ;
  to->opacity = from.opacity;
  to->drawnFraction = from.drawnFraction;
  to->cameraScale = from.cameraScale;
  to->depthState = from.depthState;
  to->useSecondWidth = from.useSecondWidth;
  to->textured = from.textured;
  to->firstMode = from.firstMode;
  to->secondMode = from.secondMode;
  for (int32_t i = 0; i < 4; ++i) to->area[i] = from.area[i];
  to->stencilEnabled = from.stencilEnabled;
  to->stencilRef = from.stencilRef;
  to->perPointValues = from.perPointValues;
  to->table.items.clear();
  to->table.itemMask = from.table.itemMask;
  for (const auto& entry : from.table.items) {
    if (entry.second == nullptr) continue;
    std::unique_ptr<LineParamItem> copy = entry.second->clone();
    if (copy != nullptr) to->table.items[entry.first] = std::move(copy);
  }
}

namespace {
maco::RgbaColor RgbaOf(const float (&c)[4]) { return maco::RgbaColor{c[0], c[1], c[2], c[3]}; }
}  // namespace

// Shifts the current width into the previous one, so call it once per change: setting 4 twice
// leaves both at 4 and the old width is lost.
void LineRenderSet::setLineWidth(float width) {
  previousLineWidth = lineWidth;
  lineWidth = width;
}

void LineRenderSet::setSecondWidth(float width) {
  previousSecondWidth = secondWidth;
  secondWidth = width;
}

// Takes ownership; a null description keeps the present line. The description is stored first
// because the colour, the width and installGradient all work on the member.
void LineRenderSet::installLine(std::unique_ptr<LineDescription> description) {
  if (description == nullptr) return;
  line = std::move(description);
  lineColour.Set(RgbaOf(line->colour), true);
  setLineWidth(line->widthBlock.width);
  // Passes a temporary copy, since installGradient assigns its argument to this same vector.
  if (line->hasGradient != 0) installGradient(std::vector<maco::RgbaColor>(line->gradientColours));
}

// Null leaves the present second pass in place, so this call cannot remove one.
void LineRenderSet::installSecondPass(std::unique_ptr<LineSecondPass> second) {
  if (second == nullptr) return;
  secondPass = std::move(second);
  secondColour.Set(RgbaOf(secondPass->colour), true);
  setSecondWidth(secondPass->widthBlock.width);
}

void LineRenderSet::installParams(const LineRenderParams& from) {
  // Allocated once and then overwritten in place, so a pointer to the parameters survives later
  // installs, while pointers to their table items do not.
  if (params == nullptr) params = std::make_unique<LineRenderParams>();
  CopyRenderParams(from, params.get());
}

void LineRenderSet::installGradient(const std::vector<maco::RgbaColor>& colours) {
  if (line != nullptr) line->gradientColours = colours;
  // With fewer than two colours the list is still replaced, but the transitions keep their earlier
  // values. Colours after the second stay in the list only.
  if (colours.size() > 1) {
    gradientStart.Set(colours[0], true);
    gradientEnd.Set(colours[1], true);
  }
}

void ApplyUvBaseWindow(UvWindowItem* item, float edge, float reference_width) {
  if (item == nullptr) return;
  const float s = edge + reference_width;
  // A sum near zero would make the shares meaningless, so both become 0 and u runs from 0 to 0.5.
  const bool none = fabsf(s) <= kLineUvTolerance;
  const float a = none ? 0.0f : edge / s;
  const float b = none ? 0.0f : reference_width / s;
  // The shares add up to 1, so u covers a length of 1, shifted down by half the edge's share. Edge
  // 2 and reference width 8 give shares 0.2 and 0.8, and u from -0.1 to 0.9.
  SetWindow(item, (1.0f - a) * 0.5f - 0.5f, 0.5f, b * 0.5f + 0.5f, 0.5f, 1.0f);
}

void ApplyUvPreset(UvWindowItem* item, int32_t line_class, int32_t border_mode, bool use_second_width, float r) {
  if (item == nullptr) return;
  // The centre mode comes before the class: it fixes u at 0.5 and uses the whole repeat length,
  // even for classes that scale it.
  if (border_mode == kLineBorderModeCentre) {
    SetWindow(item, 0.5f, 0.0f, 0.5f, 1.0f, r);
    return;
  }
  switch (line_class) {
    case 2:
    case 22:
      SetWindow(item, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f);
      break;
    case 3:
      SetWindow(item, 0.0f, 1.0f, 0.5f, 0.0f, r);
      break;
    case 4: {
      float lo = 0.0f, hi = 0.5f;
      if (use_second_width) {
        const float ratio = Clamp(item->widthRatio, 0.0f, 1.0f);
        // Widens the window evenly on both sides as the ratio falls. Ratio 1 gives t = 0 and u 0
        // to 0.5; ratio 0.5 gives t = 0.25 and u -0.25 to 0.75. At ratio 0 the float division
        // yields infinity, which the clamps turn into -0.5 to 1.
        const float t = (1.0f - ratio) * 0.5f * (0.5f / ratio);
        lo = Clamp(-t, -0.5f, 1.0f);
        hi = Clamp(t + 0.5f, -0.5f, 1.0f);
      }
      SetWindow(item, lo, 0.0f, hi, 1.0f, r * kRepeatQuarter);
      break;
    }
    case 5:
      SetWindow(item, 0.0f, 0.0f, 0.5f, 1.0f, r);
      break;
    case 8:
    case 9:
    case 11:
    case 12:
      SetWindow(item, 0.0f, 0.0f, 0.5f, 1.0f, r * kRepeatHalf);
      break;
    case 17:
      // Covers the same middle half of u as class 18, with u and v both running the other way. A
      // repeat length of 8 becomes 2.
      SetWindow(item, 0.75f, 1.0f, 0.25f, 0.0f, r * kRepeatQuarter);
      break;
    case 18:
      SetWindow(item, 0.25f, 0.0f, 0.75f, 1.0f, r * kRepeatQuarter);
      break;
    case 19:
    case 20:
    case 21:
      SetWindow(item, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
      break;
    // The item keeps what it held before the call, such as the base window.
    default:
      break;
  }
}

int32_t BuiltinLineTexture(int32_t line_class) {
  if (line_class < kFirstTexturedClass || line_class > kLastTexturedClass) return 0;
  return kBuiltinTextures[line_class - kFirstTexturedClass];
}

namespace {

// The kind each line type draws with; a plain line's second pass has three.
template <typename Kind>
struct LineKindChoice {
  Kind thin;
  Kind plain;
  Kind texturedSecond;
  Kind distanceSecond;
  Kind plainSecond;
  Kind textured;
  Kind class5;
};

// Only a plain line looks at the flags; the other types have one kind each. For its second pass,
// textured outranks the distance mode: both set gives texturedSecond. An unknown type returns
// false and leaves the output untouched.
template <typename Kind>
bool ChooseLineKind(const LineKindChoice<Kind>& choice, int32_t type, bool second_pass, bool textured,
                    bool distance_mode, Kind* out) {
  if (out == nullptr) return false;
  switch (type) {
    case kLineTypeThin:
      *out = choice.thin;
      return true;
    case kLineTypePlain:
      if (!second_pass) {
        *out = choice.plain;
      } else if (textured) {
        *out = choice.texturedSecond;
      } else {
        *out = distance_mode ? choice.distanceSecond : choice.plainSecond;
      }
      return true;
    case kLineTypeTextured:
      *out = choice.textured;
      return true;
    case kLineTypeTexturedClass5:
      *out = choice.class5;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ChooseLinePiece(int32_t type, bool second_pass, bool textured, bool distance_mode, LinePieceKind* out) {
  // Listed in the field order of LineKindChoice, which differs from the order of the enum.
  static constexpr LineKindChoice<LinePieceKind> kPieces{
      LinePieceKind::kThin,       LinePieceKind::kPlain,    LinePieceKind::kColoredDistance, LinePieceKind::kDistance,
      LinePieceKind::kSecondPass, LinePieceKind::kTextured, LinePieceKind::kClass5};
  return ChooseLineKind(kPieces, type, second_pass, textured, distance_mode, out);
}

bool ChooseLineRenderObject(int32_t type, bool second_pass, bool textured, bool distance_mode,
                            LineRenderObjectKind* out) {
  // Kind names do not mirror the line types: a plain line without a second pass draws with
  // kTextured, and the textured type with kTexturedRoadTwoPass.
  static constexpr LineKindChoice<LineRenderObjectKind> kObjects{LineRenderObjectKind::kThin,
                                                                 LineRenderObjectKind::kTextured,
                                                                 LineRenderObjectKind::kTexturedTwoPass,
                                                                 LineRenderObjectKind::kDistanceTwoPass,
                                                                 LineRenderObjectKind::kTwoPass,
                                                                 LineRenderObjectKind::kTexturedRoadTwoPass,
                                                                 LineRenderObjectKind::kClass5TwoPass};
  return ChooseLineKind(kObjects, type, second_pass, textured, distance_mode, out);
}

}  // namespace veld
