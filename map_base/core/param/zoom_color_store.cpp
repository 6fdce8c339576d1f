#include "map_base/core/param/zoom_color_store.h"

#include "map_base/core/effect/render_style.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace {

// Zoom colours reset to light grey from level 3 on.
constexpr int32_t kZoomColorResetFirst = 3;
constexpr float kZoomColorGrey = 0.95f;
// The style record tables the zoom colours and the style light values are
// read from: (style id, sub-id) and the kind of their records.
constexpr int32_t kZoomColorStyleId = 30001;
constexpr int32_t kZoomColorSubId = 1;
constexpr int32_t kZoomColorStyleKind = 2;  // polygon
constexpr int32_t kStyleLightStyleId = 20021;
constexpr int32_t kStyleLightSubId = 1;
constexpr int32_t kStyleLightStyleKind = 1;  // line
// The level whose record carries the table-wide values.
constexpr int32_t kStyleValueLevel = 3;
// Colour byte to unit scale of the style light values.
constexpr float kColorByteScale = 0.00392f;

bool SameColor(const float a[4], const maco::RgbaColor& b) {
  return a[0] == b.r && a[1] == b.g && a[2] == b.b && a[3] == b.a;
}

// A new colour keeps the old one as previous. While a style change runs,
// a colour that is already current leaves the entry as it is: the style
// is re-read several times in one switch, and the blend starts from the
// colour shown before it.
void SetEntryColor(ZoomColorEntry* entry, const maco::RgbaColor& color, bool changeRuns) {
  if (changeRuns && SameColor(entry->current, color)) return;
  for (int32_t i = 0; i < 4; ++i) entry->previous[i] = entry->current[i];
  entry->current[0] = color.r;
  entry->current[1] = color.g;
  entry->current[2] = color.b;
  entry->current[3] = color.a;
}

void SetEntryGrey(ZoomColorEntry* entry, float grey, bool changeRuns) {
  SetEntryColor(entry, maco::RgbaColor{grey, grey, grey, 1.0f}, changeRuns);
}

void SettleEntries(ZoomColorEntry* entries, int32_t count) {
  for (int32_t level = 0; level < count; ++level) {
    for (int32_t i = 0; i < 4; ++i) entries[level].previous[i] = entries[level].current[i];
  }
}

// Each byte of a packed 0xAARRGGBB colour times the byte scale, as (r, g, b, a).
vitrel::Value ByteScaledColor(uint32_t argb) {
  const float color[4] = {static_cast<float>((argb >> 16) & 0xFFu) * kColorByteScale,
                          static_cast<float>((argb >> 8) & 0xFFu) * kColorByteScale,
                          static_cast<float>(argb & 0xFFu) * kColorByteScale,
                          static_cast<float>((argb >> 24) & 0xFFu) * kColorByteScale};
  vitrel::Value value;
  value.SetBytes(color, sizeof color, vitrel::kValueVec4f);
  return value;
}

}  // namespace

void ZoomColorStore::ResetZoomColors() {
  for (int32_t level = kZoomColorResetFirst; level <= ZoomColorTables::kLastLevel; ++level) {
    ZoomColorEntry& entry = m_zoomColors.first[level];
    for (int32_t i = 0; i < 4; ++i) entry.previous[i] = entry.current[i];
    entry.current[0] = entry.current[1] = entry.current[2] = kZoomColorGrey;
    entry.current[3] = 1.0f;
    m_zoomColors.flags[level - 1] = 0;
  }
}

void ZoomColorStore::SettleZoomColors() {
  SettleEntries(m_zoomColors.first, ZoomColorTables::kEntries);
  SettleEntries(m_zoomColors.second, ZoomColorTables::kEntries);
}

void ZoomColorStore::RefreshZoomColors(vitrel::StateMachine* states) {
  maco::StyleManager* style = m_styleProvider != nullptr ? m_styleProvider->GetCurrentStyle() : nullptr;
  if (style == nullptr) return;

  vitrel::SmartPtr<maco::StyleFileRecord> colors =
      maco::FindStyleFileRecord(style, kZoomColorStyleId, kZoomColorSubId, kZoomColorStyleKind);
  if (colors) {
    // The table-wide level carries the style light value.
    if (states != nullptr) {
      maco::StyleLevelItem* valueItem = maco::StyleLevelItemAt(colors.Get(), kStyleValueLevel);
      if (valueItem != nullptr) states->SetInt(maco::kIntStateStyleLightValue, valueItem->firstValue);
    }
    const bool changeRuns = states != nullptr && states->GetBool(vitrel::kBoolStateTransitionRuns);
    for (int32_t level = ZoomColorTables::kFirstLevel; level <= ZoomColorTables::kLastLevel; ++level) {
      maco::StyleLevelItem* item = maco::StyleLevelItemAt(colors.Get(), level);
      if (item != nullptr) {
        SetEntryColor(&m_zoomColors.first[level],
                      maco::ColorFromArgbWithIntensity(item->fillColor, item->fillIntensity), changeRuns);
        SetEntryColor(&m_zoomColors.second[level],
                      maco::ColorFromArgbWithIntensity(item->strokeColor, item->strokeIntensity), changeRuns);
        m_zoomColors.flags[level - 1] = item->levelFlag;
      } else {
        SetEntryGrey(&m_zoomColors.first[level], level >= kZoomColorResetFirst ? kZoomColorGrey : 0.0f, changeRuns);
        m_zoomColors.flags[level - 1] = 0;
      }
    }
  } else {
    ResetZoomColors();
  }

  if (states == nullptr || !states->GetBool(vitrel::kBoolStateTmc)) return;
  vitrel::SmartPtr<maco::StyleFileRecord> light =
      maco::FindStyleFileRecord(style, kStyleLightStyleId, kStyleLightSubId, kStyleLightStyleKind);
  maco::StyleLevelItem* item = light ? maco::StyleLevelItemAt(light.Get(), kStyleValueLevel) : nullptr;
  states->SetValue(maco::kValueStateStyleLightFirst, ByteScaledColor(item != nullptr ? item->fillColor : 0u));
  states->SetValue(maco::kValueStateStyleLightSecond, ByteScaledColor(item != nullptr ? item->strokeColor : 0u));
  states->SetInt(maco::kIntStateStyleLightFirst, item != nullptr ? item->firstValue : 0);
  states->SetInt(maco::kIntStateStyleLightSecond, item != nullptr ? item->secondValue : 0);
}
