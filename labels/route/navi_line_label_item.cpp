/*
 * Turns one road record of a route-name group into a line label and keeps the label's collision
 * boxes apart from that record. GenLineLabelWithStyle fills the text, style and key of a new
 * label, which then points at the road without owning it. Once the name's glyphs are written,
 * TakeCollisionBoxes copies one box per glyph into boxes_, and CollectCandidateBoxes hands out
 * that copy. TakeCollisionCopy duplicates the label without its road, so a collision pass can run
 * while the logic thread changes the road.
 */
#include "labels/route/navi_line_label_item.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "glyph/label_base/label_log.h"
#include "labels/line/line_label_factory.h"
#include "labels/route/route_name_constants.h"
#include "labels/route/route_name_log.h"
#include "qtk/clock.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

NaviLineLabelItem::NaviLineLabelItem(Clock clock) : LineLabelItem(std::move(clock)) {
  kind = veld::kLabelKindNaviLine;
  SetMinZoom(veld::kNaviLabelMinDisplayLevel);
  SetMaxZoom(veld::kNaviLabelMaxDisplayLevel);
  road_ = nullptr;
  mainRoute_ = false;
}

NaviLineLabelItem::~NaviLineLabelItem() { road_ = nullptr; }

vitrel::SmartPtr<NaviLineLabelItem> NaviLineLabelItem::GenLineLabelWithStyle(
    vitrel::Framework* framework, float textScale, bool flag, NaviRouteNameItem* road,
    const veld::LineLabelLevelStyle* style, int32_t level, bool selfLayout, const NaviLabelTextOptions& options) {
  // The negated comparison also turns away a NaN font size, which a plain test for "at or below 0"
  // would let through.
  if (road == nullptr || style == nullptr || road->GlyphCount() <= 0 || !(style->fontSize > 0.0f)) {
    return vitrel::SmartPtr<NaviLineLabelItem>();
  }
  LabelClusters* clusters = road->name->GetClusters();
  const uint16_t* units = clusters != nullptr ? clusters->Units() : nullptr;
  if (units == nullptr) return vitrel::SmartPtr<NaviLineLabelItem>();

  vitrel::SmartPtr<NaviLineLabelItem> item = vitrel::MakeSmart<NaviLineLabelItem>();
  // A plain pointer into the group's road records: the group has to call SetRoad(nullptr) before
  // those records go away, because the label may live longer.
  item->road_ = road;
  item->lineStyle_ = style;
  item->Style().levelStyle = style;
  item->Style().nextLevelStyle = nullptr;

  float fontSize = style->fontSize;
  if (options.english) fontSize *= options.englishTextFactor;
  LABEL_LOGI(veld::kLabelLogTagLabel, "navilabeliem borderwidth:[%f],fontstyle:[%d],fontSize:[%d],wordSpace:[%f]",
             static_cast<double>(style->borderWidth), style->fontStyle, static_cast<int32_t>(style->fontSize),
             static_cast<double>(style->spacingPercent));

  item->SetText(units, nullptr);
  item->selfLayout_ = selfLayout;
  item->Options().perGlyphMetrics = selfLayout;
  // Font size, colours, border width (times the density), weight and word
  // spacing of the level style (plain spacing when the style gives none).
  const float spacing = style->spacingPercent > 0.0f ? style->spacingPercent : veld::kRouteNamePlainSpacingPercent;
  ApplyLineLabelLevelStyle(*item, framework, *style, fontSize, spacing);

  // The key text: the name, then the border colour, the font size, the road
  // number and the microsecond clock.
  std::u16string key;
  // Only the name is cut at kNaviKeyMaxTextUnits; the suffix is added in full afterwards, so long
  // names with the same beginning still differ by their numbers.
  for (const uint16_t* u = units; *u != 0 && key.size() < veld::kNaviKeyMaxTextUnits; ++u) {
    key.push_back(static_cast<char16_t>(*u));
  }
  char suffix[64];
  // Four 32-bit numbers of at most 11 characters, four commas and the terminator need 49 bytes, so
  // the 64-byte buffer cannot cut the suffix.
  snprintf(suffix, sizeof(suffix), ",%d,%d,%d,%d", static_cast<int32_t>(style->borderColor),
           static_cast<int32_t>(item->GetFontSize()), road->roadNumber,
           static_cast<int32_t>(qtk::WallClockMicros() % veld::kNaviKeyClockModulo));
  for (const char* c = suffix; *c != 0; ++c) key.push_back(static_cast<char16_t>(*c));
  item->keyText_ = key;
  // The hash is given the key text, not the visible name, so labels of one name made at different
  // clock values get different text. The pointer is taken from the member, after the assignment,
  // because the local key ends with this function.
  item->GetLabelText()->SetTextHash(reinterpret_cast<const uint16_t*>(item->keyText_.c_str()));

  item->level_ = level;
  item->Style().styleLevel = level;
  item->SetLabelType(veld::kNaviRoadNameLabelType);
  ApplyLineLabelTextScale(*item, flag, textScale);
  return item;
}

// Unique only among labels alive at the same time, and a label made again for the same road gets a
// new key.
uint64_t NaviLineLabelItem::GetLabelKey() { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)); }

bool NaviLineLabelItem::CanLayout(vitrel::Framework* framework) {
  if (LineLabelEngineBool(framework, veld::kRouteBoolParamAlwaysLayout)) return true;
  if (road_ == nullptr) return false;
  // A distance equal to the minimum passes. A label without a road gets this far only as a
  // refusal, unless the engine's always-layout switch is on.
  return !(road_->lastBoxDistance <
           static_cast<double>(LineLabelEngineFloat(framework, veld::kRouteFloatParamMinLastBox)));
}

// Call it after the glyph offsets and the road's showFrom are set: each box centre is the label's
// world position plus that glyph's offset. Without a road or a shown run the list stays empty.
void NaviLineLabelItem::TakeCollisionBoxes() {
  // Filled in place: the vector keeps its room from frame to frame.
  boxes_.clear();
  const NaviRouteNameItem* road = road_;
  if (road == nullptr || road->showFrom == veld::kRouteNoShowFrom) return;
  const double ox = world_x;
  const double oy = world_y;
  const int32_t n = Glyphs().Count();
  const std::vector<vitrel::Vector3f>& offsets = Glyphs().currentSet.worldOffsets;
  const std::vector<uint8_t>& glyphAdvances = Glyphs().glyphAdvances;
  const int32_t boxCount = static_cast<int32_t>(road->rectList.size());
  for (int32_t j = 0; j < n && static_cast<size_t>(j) < offsets.size(); ++j) {
    veld::LabelCandidatePoint p;
    p.x = ox + offsets[static_cast<size_t>(j)].x;
    p.y = oy + offsets[static_cast<size_t>(j)].y;
    p.z = offsets[static_cast<size_t>(j)].z;
    if (selfLayout_) {
      // Square boxes of the glyph's stored advance (in reading order).
      const size_t advance = static_cast<size_t>(flipped ? n - 1 - j : j);
      // Flipped text is read from the other end: with 4 glyphs, j = 0 takes advance 3. A glyph
      // without a stored advance gets a box of size 0.
      const int32_t size = advance < glyphAdvances.size() ? glyphAdvances[advance] : 0;
      p.width = size;
      p.height = size;
    } else {
      // Glyph j sits in box showFrom + j, so with showFrom 5 the third glyph uses box 7. Running
      // out of boxes ends the loop but keeps those already taken.
      const int32_t i = road->showFrom + j;
      if (i < 0 || i >= boxCount) break;
      const NameRect& rect = *road->rectList[static_cast<size_t>(i)];
      p.width = static_cast<int32_t>(rect.screenBox[2] - rect.screenBox[0]);
      p.height = static_cast<int32_t>(rect.screenBox[3] - rect.screenBox[1]);
    }
    boxes_.push_back(p);
  }
}

void NaviLineLabelItem::DropCollisionBoxes() { boxes_.clear(); }

bool NaviLineLabelItem::CollectCandidateBoxes(const vitrel::Camera* camera,
                                              std::vector<veld::LabelCandidatePoint>* points) {
  (void)camera;
  // The output is cleared even when there is nothing to give, and a null list merely asks whether
  // boxes exist. boxes_ itself is not emptied, so a later call gives the same boxes.
  if (points != nullptr) points->clear();
  bool any = false;
  {
    any = !boxes_.empty();
    if (points != nullptr) points->insert(points->end(), boxes_.begin(), boxes_.end());
  }
  // The boxes are taken: the mediator need not register them again.
  if (any) layout_state = 0;
  return any;
}

vitrel::SmartPtr<LineLabelItem> NaviLineLabelItem::TakeCollisionCopy(vitrel::Framework* framework) {
  (void)framework;
  // The new label's road_ stays null, so GetRoadPolyline on the copy leaves its output untouched.
  auto copy = vitrel::MakeSmart<NaviLineLabelItem>();
  CopyCollisionStateTo(copy.Get());
  copy->lineStyle_ = lineStyle_;
  copy->mainRoute_ = mainRoute_;
  copy->selfLayout_ = selfLayout_;
  copy->level_ = level_;
  copy->keyText_ = keyText_;
  copy->boxes_ = boxes_;
  return copy;
}

// Without a road or points both outputs keep their old values. With an invalid range the list is
// emptied but the tag is still not written, so callers should check the list first.
void NaviLineLabelItem::GetRoadPolyline(std::vector<RoutePoint>* out, int32_t* routeTag) const {
  if (out == nullptr || road_ == nullptr || road_->points == nullptr) return;
  out->clear();
  if (!road_->HasValidRange()) return;
  // The end is exclusive: startIndex 10 with pointCount 3 copies points 10, 11 and 12.
  out->assign(road_->points + road_->startIndex, road_->points + road_->startIndex + road_->pointCount);
  if (routeTag != nullptr) *routeTag = road_->routeTag;
}

}  // namespace veld
