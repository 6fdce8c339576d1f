/*
 * Runs a single point label: takes its text, position, style keys and zoom window, lays out its
 * card and answers culling, hiding and picking queries. Many values are held both in the text
 * label base and in the card component or card info, so the setters write both sides together and
 * drop cached keys that could be stale. Layout checks the zoom window, takes over a moved
 * position, settles occlusion, lays out the card and then reports exposure and view states; the
 * zoom and occlusion steps can end it early. Display mode changes tell the exposure side before
 * the card changes and the label frame afterwards.
 */
#include "labels/point/point_label_item.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "labels/card/point_state_detail.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/point/point_label_style_keys.h"
#include "labels/point/point_label_view_states.h"
#include "qtk/geo_converter.h"
#include "qtk/strings.h"
#include "render/base/state_ids.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// View states the point label reads and writes.
constexpr int32_t kBoolStateTopBandOff = vitrel::kBoolStateInStateList;  // 242
constexpr int32_t kBoolStateJsonCardReport = 324;
constexpr int32_t kBoolStateJsonCardLaidOut = 325;
constexpr int32_t kBoolStateJsonCardReady = 326;
// Integer view state above which depth-information cards face the camera.
constexpr int32_t kIntStateDepthInfoLevel = 39;
// Compared with "greater than", so level 15 still leaves the cards unturned and 16 is the first
// that turns them.
constexpr int32_t kDepthInfoBillboardLevel = 15;
// Float parameter: the least top band.
constexpr int32_t kFloatParamMinimumTopBand = 12;
// Layout pass whose layout takes no anchor offset and no style anchor.
constexpr int32_t kLayoutPassPlain = 1;
// Pass in which held labels are not hideable.
constexpr int32_t kHidePassHeld = 2;
// Component kinds whose card state refresh is not forced.
constexpr uint32_t kKindUnforcedA = 1;
constexpr uint32_t kKindUnforcedB = 2;
constexpr uint32_t kKindUnforcedC = 4;
// A position differing by more than this (world units) moves the card.
constexpr double kMoveThreshold = 1.0;

}  // namespace

namespace {

// Collects the inputs shared by the culling band and the horizon line. Without a camera the screen
// height is 0, so a band taken from the rows is 0 pixels, while a least band still applies.
TopCullInputs ViewTopCullInputs(vitrel::Framework* framework) {
  TopCullInputs in;
  in.disabled = PointLabelBoolState(framework, kBoolStateTopBandOff);
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  in.screenHeight = camera != nullptr ? static_cast<float>(camera->GetViewport().height) : 0.0f;
  in.elevationDegrees = PointLabelElevationDegrees(framework);
  in.zoom = PointLabelFloatState(framework, vitrel::kFloatStateZoom);
  in.minimumBand = PointLabelFloatParam(framework, kFloatParamMinimumTopBand);
  return in;
}

}  // namespace

// At zoom 18, elevation 70 and a screen 1000 high, the row gives 1000 * (0.14 + 0.005 * 5) = 165
// pixels. A least band of 150 raises that to 1.2 * 150 = 180. A positive least band also replaces
// the -5000 of a flat view.
float GetLabelTopCullHeight(vitrel::Framework* framework) {
  return ComputeLabelTopCullHeight(ViewTopCullInputs(framework));
}

// Leaves out the least band and the zoom 16 row: at zoom 16.5 and elevation 50 the culling band of
// a screen 1000 high is 100 pixels, but there is no horizon line.
float LabelHorizonLine(vitrel::Framework* framework) { return ComputeLabelHorizonLine(ViewTopCullInputs(framework)); }

using veld::CardEntry;
using veld::CMapCardComponent;
using veld::Find;
using veld::MapLabelComponent;

// --- construction -------------------------------------------------------------------

PointLabelItem::PointLabelItem(veld::MapLabelAnimation::Clock clock, veld::CardAnimationPlayerFactory playerFactory)
    : cardInfo_(std::make_unique<veld::LabelCardInfo>()),
      component_(std::make_unique<MapLabelComponent>(true, std::move(clock), std::move(playerFactory))) {
  alpha = 1.0f;
  kind = veld::kLabelKindPoint;
  label_type = 0;
  state = 256;
  // Without a zoom window of its own a label is shown at every level.
  TextLabelItem::SetMinZoom(static_cast<float>(veld::kPointLabelMinLevel));
  TextLabelItem::SetMaxZoom(static_cast<float>(veld::kPointLabelMaxLevel));
  // The base setters above are called directly and do not reach the component, so its copy of the
  // zoom window is filled in here.
  component_->minZoom = min_zoom;
  component_->maxZoom = max_zoom;
  component_->origin = 1;
  // The component gets a plain pointer; the item keeps ownership of the card info.
  component_->SetCardInfo(cardInfo_.get());
}

PointLabelItem::~PointLabelItem() {
  // Tracker and callback go first, so that nothing torn down afterwards can still report through
  // them.
  exposure_.state().tracker.reset();
  exposure_.state().stateCallback = nullptr;
  // The component goes before the card info it points to, so its pointer does not outlive the
  // target.
  component_.reset();
  cardInfo_.reset();
}

// --- text and position --------------------------------------------------------------

void PointLabelItem::SetUtf8Text(const char* text, const char* suffix, bool keepWhole, const char* displayText) {
  if (text == nullptr && displayText == nullptr) return;
  // The display text, when given, decides what is drawn, while the binder below is still given the
  // plain text as its name.
  const char* source = displayText != nullptr ? displayText : text;
  char16_t units[kPointLabelMaxTextUnits + 1];
  const int count = qtk::Utf8ToUtf16(source, units, kPointLabelMaxTextUnits + 1, u'\uFFFD');
  // Text that yields no units clears the label: drawn text, cached keys and bound name go
  // together, so no old name stays on the card.
  if (count <= 0) {
    GetLabelText()->Reset();
    ForgetKeys();
    component_->entries().binder.clearName();
    return;
  }
  // The caret separates name and description; the label shows both.
  uint16_t plain[kPointLabelMaxTextUnits + 1];
  // "Cafe^Open late" is drawn as "CafeOpen late"; the binder still receives the string with its
  // caret.
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (units[i] != u'^') plain[kept++] = static_cast<uint16_t>(units[i]);
  }
  plain[kept] = 0;
  GetLabelText()->SetPlainText(plain);
  ForgetKeys();
  poi_.ForgetKey();
  component_->entries().binder.setName(text, suffix, keepWhole);
}

void PointLabelItem::SetText(const uint16_t* textA, const uint16_t* textB) {
  if (textA == nullptr && textB == nullptr) return;
  TextLabelItem::SetText(textA, textB);
  // Reads back what the base label stored instead of using the arguments, so the card's name
  // matches the label's text. If the base has no text, the name becomes empty.
  const uint16_t* units = GetText();
  std::string utf8;
  if (units != nullptr) {
    size_t n = 0;
    while (units[n] != 0) ++n;
    qtk::Utf16ToUtf8String(reinterpret_cast<const char16_t*>(units), n, &utf8);
  }
  component_->entries().binder.name = utf8;
  poi_.ForgetKey();
}

void PointLabelItem::SetWorldPosition(double x, double y, float z) {
  world_x = x;
  world_y = y;
  height = z;
  component_->worldPosition = vitrel::Vector3d(x, y, z);
  ForgetKeys();
}

bool PointLabelItem::SetPositionFromLonLat(const double lonLat[2], const veld::LonLatProjector& projector,
                                           double heightMetres) {
  vitrel::Vector3d world(0.0, 0.0, 0.0);
  // A missing or unprojectable position returns before anything is written, so the label keeps its
  // old place.
  if (lonLat == nullptr || !projector.Project(lonLat[0], lonLat[1], heightMetres, &world)) return false;
  world_x = world.x;
  world_y = world.y;
  height = static_cast<float>(world.z);
  component_->worldPosition = world;
  ForgetKeys();
  // Cards in screen mode also get a fixed integer anchor, which GetAnchor then returns in place of
  // the base label's. The height is left out of it, and fractions are cut toward zero: 123.9
  // becomes 123.
  if (component_->cardMode == veld::kCardModeScreen) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    veld::LonLatToP20(lonLat[0], lonLat[1], 0.0, veld::kLonLatAnchorLevel, x, y, z);
    placement_.anchorOverride = std::make_unique<int32_t[]>(2);
    placement_.anchorOverride[0] = static_cast<int32_t>(x);
    placement_.anchorOverride[1] = static_cast<int32_t>(y);
  }
  return true;
}

void PointLabelItem::SetStyleProviderTag(const maco::LabelStyleProvider* provider) {
  if (provider != nullptr) cardInfo_->styleId = provider->GetStyleId();
}

void PointLabelItem::SetCardXml(vitrel::Framework* framework, const std::string& xml) {
  component_->SetLayoutXml(xml, veld::PointLabelCardDensity(framework));
}

// --- layout ---------------------------------------------------------------------------

bool PointLabelItem::Layout(vitrel::LayoutParameter* param) {
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  if (framework == nullptr) return false;
  MapLabelComponent& component = *component_;
  // The zoom window only holds back a label whose card is not laid out yet. With a window of 10 to
  // 15, a first layout needs a zoom above 8 and below 17, but a card already laid out carries on
  // at zoom 7.
  if (component.laidOut == 0 &&
      !veld::IsWithinLayoutZoom(veld::PointLabelFloatState(framework, vitrel::kFloatStateZoom), min_zoom, max_zoom)) {
    return false;
  }
  const vitrel::Vector3d position = placement_.LayoutPosition(height);
  const vitrel::Vector3d& old = component.worldPosition;
  // Each axis is compared with the position last stored in the component, not with the previous
  // pass, so small moves add up: steps of 0.4 along x pass unnoticed twice, and the third, at 1.2,
  // moves the card.
  if (fabs(old.x - position.x) > veld::kMoveThreshold || fabs(old.y - position.y) > veld::kMoveThreshold ||
      fabs(old.z - position.z) > veld::kMoveThreshold) {
    SetDirty(veld::kCardChanged);
    component.worldPosition = position;
  }
  // The state belongs to the whole view, so each label writes its own value, off included, before
  // its card is laid out. Otherwise the value of the label laid out before it would still apply.
  veld::PointLabelSetBoolState(framework, vitrel::kBoolStateDepthInfoShown, depthInfoShown != 0);
  if (depthInfoShown != 0) {
    component.billboard =
        veld::PointLabelIntState(framework, veld::kIntStateDepthInfoLevel) > veld::kDepthInfoBillboardLevel;
  }

  const bool plainPass = param->GetFrameInt() == veld::kLayoutPassPlain;
  veld::MapLabelRenderCtx ctx;
  ctx.scale = alpha;
  ctx.transitionsAllowed = visible;
  // The plain pass ignores the anchor offset, and the style anchor below with it, even when the
  // label has an offset.
  ctx.hasAnchorOffset = placement_.anchorOffset != nullptr && !plainPass;
  if (ctx.hasAnchorOffset) ctx.anchorOffset = *placement_.anchorOffset;
  ctx.firstFlag = 1;
  ctx.useStyleAnchor = plainPass ? 0 : 1;
  ctx.thirdFlag = 0;

  veld::OcclusionDebounce& occlusion = screen_.occlusion();
  if (veld::PointCardOcclusionWanted(framework) && component.cardMode != veld::kCardModeScreen) {
    screen_.TestOcclusion(param);
    // A hidden label is still laid out, with the third flag telling the card about it. A state
    // that is neither hidden nor visible means no answer has settled yet, and the pass ends before
    // layout, drawing and exposure.
    if (occlusion.state == veld::kOcclusionHidden) {
      ctx.thirdFlag = 1;
    } else if (occlusion.state != veld::kOcclusionVisible) {
      return false;
    }
  } else {
    // Without a test the label counts as visible, so a hidden state left from an earlier tilted
    // view cannot keep the card hidden.
    occlusion.state = veld::kOcclusionVisible;
  }

  vitrel::Vector3f screen(0.0f, 0.0f, 0.0f);
  const bool laidOut = component.LayoutCard(param, &ctx, screen);
  // A laid-out card queues its name into this pass.
  if (laidOut) screen_.RenderCard(framework, param);
  // Untracked labels have no tracker and nothing to update.
  if (exposure_.state().tracker) {
    // The key is refreshed first because setters may have dropped it since the last pass. Failed
    // layouts are passed on too, through the laid-out flag.
    exposure_.state().labelKey = GetLabelKey();
    exposure_.OnLayout(framework, component.poiId, static_cast<uint32_t>(framework->GetFrameRecord().logic_frame_count),
                       component.modes().displayMode, laidOut);
  }
  if (veld::PointLabelBoolState(framework, veld::kBoolStateJsonCardReport) &&
      component.labelKind == veld::kLabelKindJsonCard) {
    // Set even when the layout above failed; it says that a JSON card went through this step.
    veld::PointLabelSetBoolState(framework, veld::kBoolStateJsonCardLaidOut, true);
    CardEntry* entry = Find(component.entries(), component.modes().currentKey, false);
    // The ready state is only ever cleared here, when the current key has no entry or its entry
    // has no card. A present card leaves the state as it was.
    if (entry == nullptr || !entry->card) veld::PointLabelSetBoolState(framework, veld::kBoolStateJsonCardReady, false);
  }
  return laidOut;
}

// --- culling ----------------------------------------------------------------------------

bool PointLabelItem::IsCulled(vitrel::Framework* framework, vitrel::Camera* camera, const float* screenRect,
                              float topBand) {
  // Screen mode cards are exempt from every test below.
  if (component_->cardMode == veld::kCardModeScreen) return false;
  // The component's height lifts the tested point only in a tilted view; seen from straight above
  // the ground point is used.
  const double h = veld::PointLabelElevationDegrees(framework) > 0.0f ? component_->height : 0.0;
  vitrel::Vector3f screen;
  if (!veld::PointLabelProjectToScreen(camera, vitrel::Vector3d(world_x, world_y, h), screen)) return true;
  // Fixed labels ignore the top band but not the rectangle below. The edge counts as inside the
  // band: with a band of 165, a label at y 165 is culled and one at 166 is not.
  if (cardInfo_->fixed == 0 && screen.y <= topBand) return true;
  // The rectangle is left, top, right, bottom, and a point exactly on an edge is kept. A null
  // rectangle skips the test.
  if (screenRect != nullptr &&
      (screen.x < screenRect[0] || screen.y < screenRect[1] || screen.x > screenRect[2] || screen.y > screenRect[3])) {
    return true;
  }
  return false;
}

// --- collision and picking --------------------------------------------------------------

bool PointLabelItem::GetCollisionShapes(vitrel::Framework* framework, std::vector<veld::LabelCollisionShape>* shapes) {
  return collision_.GetShapes(framework, shapes);
}

void PointLabelItem::GetKeys(veld::LabelKeyRecord* keys) const {
  if (keys == nullptr) return;
  uint32_t keyA = 0, keyB = 0;
  GetStyleKeys(&keyA, &keyB, nullptr);
  keys->mainKey = static_cast<int32_t>(keyA);
  keys->subKey = static_cast<int32_t>(keyB);
}

void PointLabelItem::CollectGlyphRuns(GlyphPreloadBatch* batch) {
  // Runs are handed over once; later calls leave the batch alone until the flag is 0 again.
  if (glyph_runs_collected != 0) return;
  glyphRuns_.TakeInto(batch);
  glyph_runs_collected = 1;
}

void PointLabelItem::GetHitRectangles(vitrel::Framework* framework, std::vector<veld::LabelHitRect>* out) {
  screen_.GetHitRectangles(framework, out);
}

// --- card state and display -----------------------------------------------------------------

void PointLabelItem::ApplyCardState(vitrel::Framework* framework, const veld::CardUpdateInfo& update) {
  const uint32_t kind = component_->labelKind;
  // Kinds 1, 2 and 4 are refreshed without force. Icon copies, which the factory gives kind 1, are
  // among them.
  const bool force = kind != veld::kKindUnforcedA && kind != veld::kKindUnforcedB && kind != veld::kKindUnforcedC;
  // Visibility is passed by address, so the update can change it; Layout later reads it to decide
  // whether transitions are allowed.
  component_->UpdateCardState(framework, update, &visible, force);
}

int32_t PointLabelItem::SetDisplayState(int32_t mode, int32_t a, int32_t b) {
  const int32_t oldMode = component_->modes().displayMode;
  // Must run before the component switches, while the card is still in its old mode. It gets the
  // requested mode, whereas the notification below gets the mode the component ended up in.
  exposure_.OnDisplayModeChange(oldMode, mode);
  const int32_t changed = component_->SetDisplayMode(mode, a != 0, b != 0) ? 1 : 0;
  // The label frame hears of the change once the card is in its new mode.
  NotifyStateChange(oldMode, component_->modes().displayMode);
  return changed;
}

void PointLabelItem::SetDisplayModeRaw(int32_t mode) {
  const int32_t oldMode = component_->modes().displayMode;
  exposure_.OnDisplayModeChange(oldMode, mode);
  // Keeps the order of SetDisplayState around the raw setter, but reports no result to the caller.
  component_->SetDisplayModeRaw(mode);
  NotifyStateChange(oldMode, component_->modes().displayMode);
}

void PointLabelItem::SetMinZoom(float z) {
  TextLabelItem::SetMinZoom(z);
  component_->minZoom = z;
}

void PointLabelItem::SetMaxZoom(float z) {
  TextLabelItem::SetMaxZoom(z);
  component_->maxZoom = z;
}

bool PointLabelItem::GetRecordInfo(veld::LabelRecordInfo* out) const {
  if (out == nullptr) return false;
  *out = veld::LabelRecordInfo();
  // The record has just been reset, so fields not set here read as defaults instead of leftovers
  // from an earlier label.
  out->subtype = static_cast<int32_t>(cardInfo_->subType);
  out->styleA = static_cast<int32_t>(cardInfo_->keys.keyA);
  out->styleB = static_cast<int32_t>(cardInfo_->keys.keyB);
  return true;
}

// --- the text label's places ------------------------------------------------------------

void PointLabelItem::SetLabelType(uint32_t type) {
  TextLabelItem::SetLabelType(type);
  cardInfo_->typeCode = type;
  ForgetKeys();
  poi_.ForgetKey();
}

uint64_t PointLabelItem::GetLabelKey() { return TextLabelItem::GetLabelKey(); }

void PointLabelItem::GetAnchor(int32_t* x, int32_t* y) const {
  if (placement_.anchorOverride) {
    *x = placement_.anchorOverride[0];
    *y = placement_.anchorOverride[1];
    return;
  }
  TextLabelItem::GetAnchor(x, y);
}

void PointLabelItem::SetStyleKeys(uint32_t keyA, uint32_t keyB, maco::LabelStyleProvider* provider) {
  cardInfo_->keys.keyA = keyA;
  cardInfo_->keys.keyB = keyB;
  // With a null provider only the two keys change; the style index and the provider pointers stay
  // as they were.
  if (provider != nullptr) {
    cardInfo_->keys.styleIndex = provider->GetStyleIndex(maco::StyleKeyOf(keyA, keyB));
    provider_ = provider;
    component_->styleProvider = provider;
  }
  poi_.ForgetKey();
}

bool PointLabelItem::GetStyleKeys(uint32_t* keyA, uint32_t* keyB, int32_t* styleIndex) const {
  if (keyA != nullptr) *keyA = cardInfo_->keys.keyA;
  if (keyB != nullptr) *keyB = cardInfo_->keys.keyB;
  if (styleIndex != nullptr) *styleIndex = cardInfo_->keys.styleIndex;
  return true;
}

void PointLabelItem::SetVisibleRequested(bool flag) {
  // A fixed label cannot be requested: the flag is stored as 0 even when true is passed, and the
  // entry reset below is skipped.
  const bool requested = flag && cardInfo_->fixed == 0;
  visible_requested = requested ? 1 : 0;
  if (requested) {
    // Entry 1 is emptied and a rebind marked, so that its old content is not shown again. The
    // running animation is cleared in either case.
    CardEntry* hidden = veld::entryAt(component_->entries(), 1);
    if (hidden != nullptr) hidden->reset();
    component_->MarkRebind();
  }
  component_->ClearCurrentAnimation();
}

uint16_t PointLabelItem::GetBoundValueIf(bool check, int32_t level) const {
  // With the check on, 0 also means that the style is missing. A positive level needs a record for
  // the target state and variant at that level; a level of 0 or less only needs the record already
  // chosen. With the check off the stored value is returned as it is.
  if (check) {
    const maco::LabelStyleHolder* holder = cardInfo_->styleHolder.Get();
    if (holder == nullptr) return 0;
    if (level > 0) {
      const int32_t target = component_->modes().targetKey.readState(false);
      if (holder->GetRecord(level, target, component_->modes().targetKey.variant) == nullptr) return 0;
    } else if (cardInfo_->styleRecord == nullptr) {
      return 0;
    }
  }
  return cardInfo_->boundEntryValue;
}

void PointLabelItem::SetSourceRecord(float x, float y, float heightValue, uint8_t minTextLength) {
  // The item's coordinates lose their fraction while the component keeps it: x 1200.75 gives 1200
  // here and 1200.75 there, a gap below one unit. The values must fit a 32-bit integer.
  world_x = static_cast<double>(static_cast<int32_t>(x));
  world_y = static_cast<double>(static_cast<int32_t>(y));
  component_->worldPosition = vitrel::Vector3d(x, y, heightValue);
  height = heightValue;
  placement_.SetSourceMinTextLength(minTextLength);
  ForgetKeys();
}

void PointLabelItem::SetDirty(uint32_t level) {
  TextLabelItem::SetDirty(level);
  // The component's level is overwritten, not raised, so the last call wins even with a lower
  // level.
  component_->dirtyLevel = level;
}

void PointLabelItem::SetKeepSizes(bool flag) {
  TextLabelItem::SetKeepSizes(flag);
  component_->look().SetKeepSizes(flag);
}

void PointLabelItem::SetStyleVariant(uint16_t value) {
  TextLabelItem::SetStyleVariant(value);
  cardInfo_->styleVariantSelector = value;
}

bool PointLabelItem::IsHideable(int32_t pass) const {
  // The constructor sets the state to 256, so a new label is not hideable until its state becomes
  // 0. A hold matters only in pass 2: a held label can still be hidden in pass 1.
  return state == 0 && label_type != kPointLabelUnhideableType && (pass != veld::kHidePassHeld || hold == 0);
}

void PointLabelItem::CopyFrom(const TextLabelItem* other) { CopyPointFields(other, true); }

void PointLabelItem::CopyPointFields(const TextLabelItem* other, bool deep) {
  // The source may be another kind of text label, or this item itself; then only the base part is
  // copied.
  const PointLabelItem* o = dynamic_cast<const PointLabelItem*>(other);
  TextLabelItem::CopyFrom(other);
  if (o == nullptr || o == this) return;
  creatorTag = o->creatorTag;
  rotationOrScale = o->rotationOrScale;
  metricCode = o->metricCode;
  hold = o->hold;
  ownHeight = o->ownHeight;
  depthInfoValue = o->depthInfoValue;
  cardWidth = o->cardWidth;
  cardHeight = o->cardHeight;
  placement_.position3d = o->placement_.position3d;
  // Only the wish to be tracked is taken over here, not the tracker, so two labels do not share
  // one exposure history.
  exposure_.state().exposureWanted = o->exposure_.state().exposureWanted;
  placement_.iconWidth = o->placement_.iconWidth;
  placement_.iconHeight = o->placement_.iconHeight;
  // The class codes, the extra value and the POI key.
  poi_.CopyFrom(o->poi_);
  // The offset is duplicated because each item owns its own; a source without one clears the
  // copy's.
  placement_.anchorOffset =
      o->placement_.anchorOffset ? std::make_unique<vitrel::Vector2f>(*o->placement_.anchorOffset) : nullptr;
  multiNameMode = o->multiNameMode;
  visible = o->visible;
  cardInfo_->styleVariantSelector = o->cardInfo_->styleVariantSelector;
  provider_ = o->provider_;
  component_->styleProvider = o->component_->styleProvider;
  // The deep flag matters only here: CopyFrom passes true, while the icon copy passes false and
  // then overwrites the kind and card keys.
  component_->CopyFrom(*o->component_, deep);
}

}  // namespace veld
