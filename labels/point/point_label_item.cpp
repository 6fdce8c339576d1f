#include "labels/point/point_label_item.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "labels/card/point_state_detail.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/keys/label_keys.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "labels/point/point_label_style_keys.h"
#include "map_base/poi/point_label_services.h"
#include "map_modules/components/card_build_request.h"
#include "qtk/clock.h"
#include "qtk/geo_converter.h"
#include "qtk/strings.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/state_snapshot.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// View states the point label reads and writes.
constexpr int32_t kBoolStateOcclusionTest = vitrel::kBoolStateBuildingPoiTransparent;  // 222
constexpr int32_t kBoolStateMultiNameMode = vitrel::kBoolStateI18nTypeAppend;          // 338
constexpr int32_t kBoolStateTopBandOff = vitrel::kBoolStateInStateList;                // 242
constexpr int32_t kBoolStateJsonCardReport = 324;
constexpr int32_t kBoolStateJsonCardLaidOut = 325;
constexpr int32_t kBoolStateJsonCardReady = 326;
// Integer view state above which depth-information cards face the camera.
constexpr int32_t kIntStateDepthInfoLevel = 39;
constexpr int32_t kDepthInfoBillboardLevel = 15;
// Float parameters: the least camera elevation of the occlusion test and
// the least top band.
constexpr int32_t kFloatParamOcclusionElevation = 99;
constexpr int32_t kFloatParamMinimumTopBand = 12;
// Float parameters of the card density.
constexpr int32_t kFloatParamCardDensity = 1;
constexpr int32_t kFloatParamCardDensityFallback = 10;
// Base state of a card that is never tested for occlusion.
constexpr int32_t kBaseStateAlwaysVisible = 5;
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
// Width of one character in the text extent estimate (pixels at density 1).
constexpr float kEstimatedCharacterWidth = 5.0f;
constexpr float kEpsilon = 1e-8f;
// Bound entry value a 3rd-set label starts with.
constexpr uint16_t kThirdSetBoundValue = 50;

std::function<int64_t()>& ExposureClock() {
  static std::function<int64_t()> clock = [] { return qtk::WallClockMillis(); };
  return clock;
}

vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

bool BoolState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr && snapshot->GetBool(id);
}

// Labels are also made on the tile expansion threads, where the per-thread
// copy would be taken while the logic thread writes the tables: one entry is
// read from the machine instead.
bool MachineBoolState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  return states != nullptr && states->GetBool(id);
}

void SetBoolState(vitrel::Framework* framework, int32_t id, bool value) {
  vitrel::StateMachine* states = StatesOf(framework);
  vitrel::StateSnapshot::SetBool(states, id, value);
}

int32_t IntState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetInt(id) : 0;
}

float FloatState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetFloat(id) : 0.0f;
}

float FloatParam(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetFloat(id) : 0.0f;
}

float CardDensity(vitrel::Framework* framework) {
  const float density = FloatParam(framework, kFloatParamCardDensity);
  return fabsf(density) <= kEpsilon ? FloatParam(framework, kFloatParamCardDensityFallback) : density;
}

// The camera elevation in degrees (0 on a flat map).
float ElevationDegrees(vitrel::Framework* framework) { return FloatState(framework, vitrel::kFloatStateCameraPitch); }

// A world point projected to the screen (x, y pixels, z depth).
bool ProjectToScreen(vitrel::Camera* camera, const vitrel::Vector3d& world, vitrel::Vector3f& out) {
  if (camera == nullptr) return false;
  const vitrel::Vector3f local = camera->WorldToLocal(world.x, world.y, world.z);
  return camera->LocalToScreen(out, local, false);
}

// A behaviour-log channel of the view's event tracker as the exposure
// tracking sees it.
class EventChannelAdapter : public LabelExposureChannel {
 public:
  EventChannelAdapter(maco::LabelEventChannel* channel, std::string poiId)
      : channel_(channel), poiId_(std::move(poiId)) {}
  void Append(const LabelExposureRecord& record) override {
    maco::LabelEventRecord out;
    out.eventId = record.eventId;
    out.poiId = poiId_;
    out.timeMs = record.start;
    due_ = channel_->Append(out);
  }
  bool IsDue() const override { return due_; }
  void Flush() override { channel_->Flush(); }

 private:
  maco::LabelEventChannel* channel_;
  std::string poiId_;
  bool due_ = false;
};

// The result's build: the card build request posted to the pool, or (when
// it could not be posted or has not run yet) the same build made from its
// snapshot at hand-over.
class PostedCardBuild : public CardResultBuild {
 public:
  struct Shared {
    std::mutex mutex;
    bool done = false;
    CardBuildResult result;
  };

  PostedCardBuild(vitrel::SmartPtr<CardBuildRequest> request, std::shared_ptr<Shared> shared)
      : request_(std::move(request)), shared_(std::move(shared)) {}

  bool Complete(CardLayoutResult& out, bool wantGlyphRuns) override {
    CardBuildResult built;
    bool ok = false;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      if (shared_->done) {
        built = std::move(shared_->result);
        shared_->done = false;
        ok = true;
      }
    }
    if (!ok) ok = request_->Complete(built, wantGlyphRuns);
    if (!ok) return false;
    out.rects = std::move(built.rects);
    out.points.clear();
    out.points.reserve(built.points.size());
    for (const vitrel::Vector2f& p : built.points) out.points.push_back({p.x, p.y});
    out.textRuns = std::move(built.textRuns);
    return true;
  }

 private:
  vitrel::SmartPtr<CardBuildRequest> request_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace

float GetLabelTopCullHeight(vitrel::Framework* framework) {
  TopCullInputs in;
  in.disabled = BoolState(framework, kBoolStateTopBandOff);
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  in.screenHeight = camera != nullptr ? static_cast<float>(camera->GetViewport().height) : 0.0f;
  in.elevationDegrees = ElevationDegrees(framework);
  in.zoom = FloatState(framework, vitrel::kFloatStateZoom);
  in.minimumBand = FloatParam(framework, kFloatParamMinimumTopBand);
  return ComputeLabelTopCullHeight(in);
}

using veld::CardEntry;
using veld::CardTextRun;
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
  component_->minZoom = min_zoom;
  component_->maxZoom = max_zoom;
  component_->origin = 1;
  component_->SetCardInfo(cardInfo_.get());
}

PointLabelItem::~PointLabelItem() {
  exposure_.tracker.reset();
  exposure_.stateCallback = nullptr;
  component_.reset();
  cardInfo_.reset();
  std::lock_guard<std::mutex> lock(glyphMutex_);
  pendingGlyphRuns_.reset();
}

void PointLabelItem::SetExposureClock(std::function<int64_t()> clock) {
  veld::ExposureClock() = clock ? std::move(clock) : [] { return qtk::WallClockMillis(); };
}

vitrel::SmartPtr<PointLabelItem> PointLabelItem::Create(vitrel::Framework* framework,
                                                        maco::LabelStyleProvider* provider, uint32_t keyA,
                                                        uint32_t keyB, uint32_t subType, uint32_t labelType,
                                                        int32_t baseState, const int16_t* extra, uint16_t styleVariant,
                                                        int32_t level, int32_t fallbackKeyA, int32_t fallbackKeyB) {
  vitrel::SmartPtr<PointLabelItem> item = vitrel::MakeSmart<PointLabelItem>();
  item->SetLabelType(labelType);
  if (extra != nullptr) item->component_->SetCardInfoExtra(static_cast<uint16_t>(*extra));
  item->multiNameMode = veld::MachineBoolState(framework, veld::kBoolStateMultiNameMode) ? 1 : 0;
  if (!Init(item.Get(), provider, keyA, keyB, subType, baseState, styleVariant, level, fallbackKeyA, fallbackKeyB)) {
    return vitrel::SmartPtr<PointLabelItem>();
  }
  return item;
}

bool PointLabelItem::Init(PointLabelItem* item, maco::LabelStyleProvider* provider, uint32_t keyA, uint32_t keyB,
                          uint32_t subType, int32_t baseState, uint16_t styleVariant, int32_t level,
                          int32_t fallbackKeyA, int32_t fallbackKeyB) {
  if (item == nullptr || provider == nullptr) return false;
  MapLabelComponent& component = *item->component_;
  veld::LabelCardInfo& info = *item->cardInfo_;
  component.modes().setBaseState(baseState);
  item->hold = 0;
  item->SetStyleKeys(keyA, keyB, provider);
  info.subType = subType & 0xFFFF;
  info.level = level;
  info.styleId = provider->GetStyleId();
  if (level == kPointLabelUnstyledLevel) return true;

  item->SetInitialised(true);
  vitrel::SmartPtr<maco::LabelStyleHolder> holder =
      provider->GetStyleRecordForVariant(info.keys.styleIndex, styleVariant);
  if (!holder && fallbackKeyA >= 1 && fallbackKeyB >= 1) {
    item->SetStyleKeys(static_cast<uint32_t>(fallbackKeyA), static_cast<uint32_t>(fallbackKeyB), provider);
    holder = provider->GetStyleRecordForVariant(info.keys.styleIndex, styleVariant);
  }
  info.styleHolder = holder;
  if (level < veld::kPointLabelMinLevel || level > veld::kPointLabelMaxLevel || !holder || holder->status != 0) {
    return false;
  }
  veld::PointStateDetail& target = component.modes().targetKey;
  const maco::LabelStyleRecord* record = nullptr;
  if (holder->hasDefaultState != 0 && target.readState(false) != veld::kBaseStateAlwaysVisible) {
    record = holder->GetRecord(level, holder->defaultState, target.variant);
    if (record != nullptr) target.setState(holder->defaultState);
  }
  if (record == nullptr) record = holder->GetRecord(level, static_cast<int16_t>(baseState), target.variant);
  if (record == nullptr) return false;
  info.styleRecord = record;
  component.SyncCardInfo(nullptr);
  return true;
}

vitrel::SmartPtr<PointLabelItem> PointLabelItem::Create3rdLabel(vitrel::Framework* framework,
                                                                maco::LabelStyleProvider* provider,
                                                                const std::vector<veld::PointLabelDepthInfo>& items,
                                                                int32_t baseState, int32_t level) {
  int32_t keyA = 0;
  int32_t keyB = 0;
  if (!veld::Pick3rdLabelKeys(items, level, &keyA, &keyB)) return vitrel::SmartPtr<PointLabelItem>();
  vitrel::SmartPtr<PointLabelItem> item =
      Create(framework, provider, static_cast<uint32_t>(keyA), static_cast<uint32_t>(keyB), 0, 0, baseState, nullptr, 0,
             level, -1, -1);
  if (!item) return item;
  for (const veld::PointLabelDepthInfo& entry : items) {
    if (entry.type == veld::kLabelInfoDepth) {
      item->component_->entries().binder.appendDescription(entry.text);
    } else if (entry.type == veld::kLabelInfoName) {
      item->SetUtf8Text(entry.text.c_str(), nullptr, false, nullptr);
    }
  }
  veld::LabelCardInfo& info = *item->cardInfo_;
  info.styleId = provider->GetStyleId();
  if (info.styleHolder) {
    const veld::PointStateDetail& target = item->component_->modes().targetKey;
    const maco::LabelStyleRecord* record = info.styleHolder->GetRecord(level, target.readState(false), 0);
    if (record == nullptr) return vitrel::SmartPtr<PointLabelItem>();
    info.styleRecord = record;
    const maco::LabelStyleHolder& holder = *info.styleHolder;
    if (holder.keys[0] > 0 && holder.keys[1] > 0) {
      item->SetStyleKeys(static_cast<uint32_t>(holder.keys[0]), static_cast<uint32_t>(holder.keys[1]), provider);
    }
    item->SetBoundEntryValue(veld::kThirdSetBoundValue);
    info.styleFlagA = record->styleFlagA;
    info.styleFlagB = record->styleFlagB;
    info.ownAnchor = record->ownAnchor;
    info.noTilt = record->noTilt;
    info.smallValueA = holder.value;
    info.smallValueB = holder.value;
  }
  return item;
}

vitrel::SmartPtr<PointLabelItem> PointLabelItem::CreateFromNameList(maco::LabelStyleProvider* provider, uint32_t keyA,
                                                                    uint32_t keyB,
                                                                    const std::vector<std::string>& names,
                                                                    int32_t baseState, uint32_t subType) {
  if (names.empty()) return vitrel::SmartPtr<PointLabelItem>();
  vitrel::SmartPtr<PointLabelItem> item = vitrel::MakeSmart<PointLabelItem>();
  item->component_->modes().setBaseState(baseState);
  item->SetStyleKeys(keyA, keyB, provider);
  if (provider != nullptr) {
    item->cardInfo_->styleId = provider->GetStyleId();
    const int32_t index = provider->GetStyleIndex(maco::StyleKeyOf(keyA, keyB));
    item->cardInfo_->styleHolder = provider->GetStyleRecord(index);
  }
  std::string joined;
  for (const std::string& name : names) joined += name;
  item->SetUtf8Text(joined.c_str(), nullptr, false, nullptr);
  item->cardInfo_->subType = subType & 0xFFFF;
  item->component_->SyncCardInfo(nullptr);
  return item;
}

vitrel::SmartPtr<PointLabelItem> PointLabelItem::CloneFrom(const PointLabelItem* other) {
  vitrel::SmartPtr<PointLabelItem> item = vitrel::MakeSmart<PointLabelItem>();
  item->CopyFrom(other);
  return item;
}

bool PointLabelItem::CreateIconCopy(vitrel::Framework* framework) {
  (void)framework;
  veld::PoiLayoutCache* cache = component_->cardDataStore;
  const veld::CardEntryTable& entries = component_->entries();
  if (cache == nullptr || entries.iconKey == 0) return false;
  vitrel::SmartPtr<PointLabelItem> copy = vitrel::MakeSmart<PointLabelItem>();
  copy->CopyPointFields(this, false);
  copy->depthInfoShown = 0;
  copy->cardInfo_->ownAnchor = 1;
  copy->component_->labelKind = veld::kLabelKindIconCopy;
  copy->SetMinZoom(static_cast<float>(veld::kIconCopyMinZoom));
  copy->SetMaxZoom(static_cast<float>(veld::kIconCopyMaxZoom));
  copy->component_->modes().resetKeys();
  copy->component_->modes().setBaseState(veld::kIconCopyBaseState);
  copy->component_->SetForceBaseState(true);
  copy->SetInitialised(false);

  veld::PoiIconRequest request;
  request.label = vitrel::SmartPtr<veld::BaseLabelItem>(copy.Get());
  request.styleVariant = cardInfo_->styleVariantSelector;
  request.kind9 = component_->labelKind == veld::kLabelKindIconUrl;
  request.iconKey = entries.iconKey;
  if (request.kind9) request.strings[veld::kIconCopyUrlKey] = entries.iconUrl;
  // Filed under the source's template key, name and position, so that the
  // copy's name binding finds it (a nameless label files no key).
  component_->FillNameRequestKey(&request);
  cache->AddIconRequest(request);
  return true;
}

// --- text and position --------------------------------------------------------------

void PointLabelItem::SetUtf8Text(const char* text, const char* suffix, bool keepWhole, const char* displayText) {
  if (text == nullptr && displayText == nullptr) return;
  const char* source = displayText != nullptr ? displayText : text;
  char16_t units[kPointLabelMaxTextUnits + 1];
  const int count = qtk::Utf8ToUtf16(source, units, kPointLabelMaxTextUnits + 1, u'\uFFFD');
  if (count <= 0) {
    GetLabelText()->Reset();
    ForgetKeys();
    component_->entries().binder.clearName();
    return;
  }
  // The caret separates name and description; the label shows both.
  uint16_t plain[kPointLabelMaxTextUnits + 1];
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (units[i] != u'^') plain[kept++] = static_cast<uint16_t>(units[i]);
  }
  plain[kept] = 0;
  GetLabelText()->SetPlainText(plain);
  ForgetKeys();
  poiKey_ = 0;
  component_->entries().binder.setName(text, suffix, keepWhole);
}

void PointLabelItem::SetText(const uint16_t* textA, const uint16_t* textB) {
  if (textA == nullptr && textB == nullptr) return;
  TextLabelItem::SetText(textA, textB);
  const uint16_t* units = GetText();
  std::string utf8;
  if (units != nullptr) {
    size_t n = 0;
    while (units[n] != 0) ++n;
    qtk::Utf16ToUtf8String(reinterpret_cast<const char16_t*>(units), n, &utf8);
  }
  component_->entries().binder.name = utf8;
  poiKey_ = 0;
}

bool PointLabelItem::ComposeNameFromCard(vitrel::Framework* framework, const std::vector<veld::CardTextLine>& lines,
                                         const std::vector<std::string>& languages, int32_t nameIndex,
                                         bool multiNameEnabled) {
  veld::MapLabelCardData& data = component_->entries().binder;
  if (!data.buildNameLayout(lines, languages, nullptr, &cardInfo_->keys, multiNameMode != 0, nameIndex,
                            multiNameEnabled, veld::MachineBoolState(framework, vitrel::kBoolStatePoiLocLang), false)) {
    return false;
  }
  if (data.name.empty()) return false;
  std::u16string units(data.name.size() + 1, u'\0');
  const int n = qtk::Utf8ToUtf16(data.name.c_str(), &units[0], static_cast<int>(units.size()), u'\uFFFD');
  units.resize(static_cast<size_t>(n > 0 ? n : 0));
  std::vector<uint16_t> text(units.begin(), units.end());
  text.push_back(0);
  TextLabelItem::SetText(text.data(), nullptr);
  poiKey_ = 0;
  return true;
}

bool PointLabelItem::AddSubCard(vitrel::Framework* framework, const std::vector<veld::CardTextLine>& lines,
                                const std::vector<std::string>& languages) {
  std::vector<veld::LabelSubCard>& list = cardInfo_->subCards;
  if (list.empty()) return false;
  const size_t n = list.size();
  auto data = std::make_shared<veld::MapLabelCardData>();
  (void)framework;
  // Multi-name mode off, the second line appended.
  if (!data->buildNameLayout(lines, languages, nullptr, &cardInfo_->keys, false, 0, false, true, false)) return false;
  const std::string index = std::to_string(n);
  const std::string name = data->name;
  veld::LabelSubCard record;
  record.data = std::move(data);
  list.push_back(std::move(record));
  component_->entries().updateDivStyle[veld::kSubCardPrefix + index] = veld::kSubCardAttributeValue;
  veld::CardStringMap binding;
  binding[veld::kSubCardKeyHead + index + veld::kSubCardKeyTail] = name;
  component_->entries().binder.updateProperties(binding);
  return true;
}

void PointLabelItem::ClearSubCards() { cardInfo_->subCards.clear(); }

void PointLabelItem::SetIconBounds(float minX, float minY, float maxX, float maxY) {
  iconWidth = static_cast<int32_t>(maxX - minX);
  iconHeight = static_cast<int32_t>(maxY - minY);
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
  if (lonLat == nullptr || !projector.Project(lonLat[0], lonLat[1], heightMetres, &world)) return false;
  world_x = world.x;
  world_y = world.y;
  height = static_cast<float>(world.z);
  component_->worldPosition = world;
  ForgetKeys();
  if (component_->cardMode == veld::kCardModeScreen) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    veld::LonLatToP20(lonLat[0], lonLat[1], 0.0, veld::kLonLatAnchorLevel, x, y, z);
    anchorOverride = std::make_unique<int32_t[]>(2);
    anchorOverride[0] = static_cast<int32_t>(x);
    anchorOverride[1] = static_cast<int32_t>(y);
  }
  return true;
}

void PointLabelItem::SetStyleProviderTag(const maco::LabelStyleProvider* provider) {
  if (provider != nullptr) cardInfo_->styleId = provider->GetStyleId();
}

void PointLabelItem::SetCardXml(vitrel::Framework* framework, const std::string& xml) {
  component_->SetLayoutXml(xml, veld::CardDensity(framework));
}

void PointLabelItem::CopyExposureFrom(const PointLabelItem* other) {
  if (other == nullptr || other == this) return;
  if (other->exposure_.tracker) {
    exposure_.tracker = std::make_unique<veld::LabelExposureTracker>(*other->exposure_.tracker);
  } else {
    exposure_.tracker.reset();
  }
}

void PointLabelItem::SetPosition3D(double x, double y, double heightMetres) {
  position3d = vitrel::Vector3d(x, y, heightMetres * kPointLabelWorldUnitsPerMetre);
}

vitrel::Vector3d PointLabelItem::LayoutPosition(double h) const {
  if (!veld::IsZeroPosition3D(position3d.x, position3d.y, position3d.z)) return position3d;
  return vitrel::Vector3d(world_x, world_y, h);
}

// --- layout ---------------------------------------------------------------------------

bool PointLabelItem::Layout(vitrel::LayoutParameter* param) {
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  if (framework == nullptr) return false;
  MapLabelComponent& component = *component_;
  if (component.laidOut == 0 &&
      !veld::IsWithinLayoutZoom(veld::FloatState(framework, vitrel::kFloatStateZoom), min_zoom, max_zoom)) {
    return false;
  }
  const vitrel::Vector3d position = LayoutPosition(height);
  const vitrel::Vector3d& old = component.worldPosition;
  if (fabs(old.x - position.x) > veld::kMoveThreshold || fabs(old.y - position.y) > veld::kMoveThreshold ||
      fabs(old.z - position.z) > veld::kMoveThreshold) {
    SetDirty(veld::kCardChanged);
    component.worldPosition = position;
  }
  veld::SetBoolState(framework, vitrel::kBoolStateDepthInfoShown, depthInfoShown != 0);
  if (depthInfoShown != 0) {
    component.billboard = veld::IntState(framework, veld::kIntStateDepthInfoLevel) > veld::kDepthInfoBillboardLevel;
  }

  const bool plainPass = param->GetFrameInt() == veld::kLayoutPassPlain;
  veld::MapLabelRenderCtx ctx;
  ctx.scale = alpha;
  ctx.transitionsAllowed = visible;
  ctx.hasAnchorOffset = anchorOffset != nullptr && !plainPass;
  if (ctx.hasAnchorOffset) ctx.anchorOffset = *anchorOffset;
  ctx.firstFlag = 1;
  ctx.useStyleAnchor = plainPass ? 0 : 1;
  ctx.thirdFlag = 0;

  if (veld::BoolState(framework, veld::kBoolStateOcclusionTest) &&
      veld::ElevationDegrees(framework) >= veld::FloatParam(framework, veld::kFloatParamOcclusionElevation) &&
      component.cardMode != veld::kCardModeScreen) {
    TestOcclusion(param);
    if (occlusion_.state == veld::kOcclusionHidden) {
      ctx.thirdFlag = 1;
    } else if (occlusion_.state != veld::kOcclusionVisible) {
      return false;
    }
  } else {
    occlusion_.state = veld::kOcclusionVisible;
  }

  vitrel::Vector3f screen(0.0f, 0.0f, 0.0f);
  const bool laidOut = component.LayoutCard(param, &ctx, screen);
  // A laid-out card queues its name into this pass.
  if (laidOut) RenderCard(framework, param);
  // Untracked labels have no tracker and nothing to update.
  if (exposure_.tracker) {
    exposure_.labelKey = GetLabelKey();
    veld::OnLayout(exposure_, ExposureContext(framework),
                   static_cast<uint32_t>(framework->GetFrameRecord().logic_frame_count), component.modes().displayMode,
                   laidOut);
  }
  if (veld::BoolState(framework, veld::kBoolStateJsonCardReport) && component.labelKind == veld::kLabelKindJsonCard) {
    veld::SetBoolState(framework, veld::kBoolStateJsonCardLaidOut, true);
    CardEntry* entry = Find(component.entries(), component.modes().currentKey, false);
    if (entry == nullptr || !entry->card) veld::SetBoolState(framework, veld::kBoolStateJsonCardReady, false);
  }
  return laidOut;
}

void PointLabelItem::TestOcclusion(vitrel::LayoutParameter* param) {
  if (component_->modes().baseState == veld::kBaseStateAlwaysVisible) {
    occlusion_.state = veld::kOcclusionVisible;
    return;
  }
  // Placeholder: the map-core common plugin offers no occlusion tester yet.
  // The card counts as visible, as it does while a tester is not ready;
  // leaving the state unevaluated would keep every card of a tilted view
  // with see-through buildings from being laid out.
  (void)param;
  occlusion_.state = veld::kOcclusionVisible;
}

veld::LabelExposureContext PointLabelItem::ExposureContext(vitrel::Framework* framework) {
  veld::LabelExposureContext context;
  context.switches = veld::PointLabelExposureSwitches();
  context.nowMs = veld::ExposureClock();
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  maco::LabelEventTracker* events = services != nullptr ? services->events : nullptr;
  if (events != nullptr) {
    auto adapters = std::make_shared<std::vector<std::unique_ptr<veld::LabelExposureChannel>>>();
    const std::string poiId = component_->poiId;
    context.channel = [events, adapters, poiId](int32_t kind) -> veld::LabelExposureChannel* {
      maco::LabelEventChannel* channel = events->GetChannel(kind);
      if (channel == nullptr) return nullptr;
      adapters->push_back(std::make_unique<veld::EventChannelAdapter>(channel, poiId));
      return adapters->back().get();
    };
  }
  return context;
}

// --- culling ----------------------------------------------------------------------------

bool PointLabelItem::IsCulled(vitrel::Framework* framework, vitrel::Camera* camera, const float* screenRect,
                              float topBand) {
  if (component_->cardMode == veld::kCardModeScreen) return false;
  const double h = veld::ElevationDegrees(framework) > 0.0f ? component_->height : 0.0;
  vitrel::Vector3f screen;
  if (!veld::ProjectToScreen(camera, vitrel::Vector3d(world_x, world_y, h), screen)) return true;
  if (cardInfo_->fixed == 0 && screen.y <= topBand) return true;
  if (screenRect != nullptr &&
      (screen.x < screenRect[0] || screen.y < screenRect[1] || screen.x > screenRect[2] || screen.y > screenRect[3])) {
    return true;
  }
  return false;
}

std::function<vitrel::Vector3f(const vitrel::Vector3d&)> PointLabelItem::GetScreenProjector(
    vitrel::Framework* framework) const {
  const uint32_t mode = component_->cardMode;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (mode == veld::kCardModeScreen) {
    return [](const vitrel::Vector3d& p) {
      return vitrel::Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    };
  }
  return [camera, mode](const vitrel::Vector3d& p) {
    vitrel::Vector3d world = p;
    if (mode != veld::kCardModeRenderMode2 && camera != nullptr) {
      world.x = veld::NearestWorldCopyX(p.x, camera->GetOrigin().x);
    }
    vitrel::Vector3f out(0.0f, 0.0f, 0.0f);
    veld::ProjectToScreen(camera, world, out);
    return out;
  };
}

// --- collision --------------------------------------------------------------------------

bool PointLabelItem::CollectCollisionRects(vitrel::Framework* framework, std::vector<veld::CardCollisionRect>* rects,
                                           bool focus, bool keepTarget) {
  component_->worldPosition = LayoutPosition(height);
  return component_->hits().CollectCollisionRects(framework, rects, focus, keepTarget, false);
}

bool PointLabelItem::CollectDefaultCollisionRects(vitrel::Framework* framework,
                                                  std::vector<veld::CardCollisionRect>* rects, bool keepTarget) {
  component_->worldPosition = LayoutPosition(height);
  return component_->hits().CollectDefaultCollisionRects(framework, rects, keepTarget);
}

void PointLabelItem::PublishGlyphRuns(std::vector<CardTextRun>&& runs) {
  if (runs.empty()) return;
  auto groups = std::make_shared<veld::PointGlyphRuns>();
  veld::PointGlyphRunGroup group;
  LabelClusters* clusters = GetClusters();
  group.fontKey = clusters != nullptr ? clusters->GetFont().getUid() : 0;
  group.runs = std::move(runs);
  groups->push_back(std::move(group));
  std::lock_guard<std::mutex> lock(glyphMutex_);
  pendingGlyphRuns_ = std::move(groups);
}

std::shared_ptr<veld::PointGlyphRuns> PointLabelItem::TakePendingGlyphRuns() {
  std::lock_guard<std::mutex> lock(glyphMutex_);
  return std::move(pendingGlyphRuns_);
}

void PointLabelItem::PrepareCollision(vitrel::Framework* framework, bool focus) {
  // What the three steps share, captured by one reference so that the
  // function objects need no allocation.
  struct Step {
    PointLabelItem* self;
    vitrel::Framework* framework;
    bool focus;
    veld::PointStateDetail key;
  } step{this, framework, focus, component_->modes().targetKey};
  step.key.overrideHidden = 0;
  veld::CollisionPreparation prep;
  prep.collect = [&step](std::vector<veld::CardCollisionRect>* rects) {
    // The style build of a card is left to the card build.
    return step.self->CollectCollisionRects(step.framework, rects, step.focus, false);
  };
  prep.needsBuild = [&step]() {
    CardEntry* entry = Find(step.self->component_->entries(), step.key, false);
    return entry != nullptr && (entry->needsBind != 0 || entry->bound == 0 || entry->waiting != 0);
  };
  prep.postBuild = [&step]() -> std::shared_ptr<veld::CardResultBuild> {
    PointLabelItem& self = *step.self;
    CardEntry* entry = Find(self.component_->entries(), step.key, false);
    if (entry == nullptr) return nullptr;
    entry->needsBind = 1;
    // The card's template is bound here, on the logic thread; the build
    // measures it on the pool from a snapshot.
    self.component_->RefreshEntry(step.framework, step.key, true);
    CMapCardComponent* card = CardOfEntry(entry);
    if (card == nullptr) return nullptr;
    // The build takes the card's rectangles at its place and layout scale
    // in this frame.
    self.component_->placement().PlaceCard(step.framework, step.key, card);
    auto shared = std::make_shared<veld::PostedCardBuild::Shared>();
    auto request = vitrel::MakeSmart<veld::CardBuildRequest>(
        step.framework, card, self.component_.get(), entry->slotIndex, self.GetLabelKey(),
        self.glyph_runs_collected == 0, [shared](veld::CardBuildRequest* done) {
          std::lock_guard<std::mutex> lock(shared->mutex);
          shared->result = done->result();
          shared->done = done->completed();
        });
    // A request the pool refused is built from its snapshot at hand-over.
    request->Post();
    entry->binding = nullptr;
    entry->pendingBinding = nullptr;
    return std::make_shared<veld::PostedCardBuild>(request, shared);
  };
  const bool ok = veld::PrepareCardResult(cardResults_, prep);
  if (ok && glyph_runs_collected == 0) {
    CMapCardComponent* card = CardOfEntry(Find(component_->entries(), component_->modes().targetKey, true));
    if (card != nullptr) {
      std::vector<CardTextRun> runs;
      card->collectTextRuns(runs);
      PublishGlyphRuns(std::move(runs));
    }
  }
}

bool PointLabelItem::FetchCardResult(vitrel::Framework*, std::vector<veld::CardCollisionRect>* outRects,
                                     std::vector<veld::CardCollisionPoint>* outPoints) {
  veld::PointCardResults::FetchOutcome outcome;
  std::vector<CardTextRun> runs;
  const bool ok = cardResults_.Fetch(outRects, outPoints, glyph_runs_collected == 0, &outcome, &runs);
  if (outcome.buildFailed) SetDirty(veld::kCardChanged);
  if (ok) PublishGlyphRuns(std::move(runs));
  return ok;
}

bool PointLabelItem::GetCollisionShapes(vitrel::Framework* framework, std::vector<veld::LabelCollisionShape>* shapes) {
  if (shapes == nullptr) return false;
  shapes->clear();
  std::vector<veld::CardCollisionRect> rects;
  std::vector<veld::CardCollisionPoint> points;
  if (!FetchCardResult(framework, &rects, &points) || rects.empty()) return false;
  for (size_t i = 0; i < rects.size(); ++i) {
    const veld::CardCollisionRect& r = rects[i];
    veld::LabelCollisionShape shape;
    shape.id = r.layoutId;
    shape.main = i == 0 ? 1 : 0;
    shape.valid = r.right > r.left && r.bottom > r.top ? 1 : 0;
    shape.screenX = (r.left + r.right) * 0.5f;
    shape.screenY = (r.top + r.bottom) * 0.5f;
    shape.boxes.push_back({r.left, r.top, r.right, r.bottom});
    shapes->push_back(std::move(shape));
  }
  return true;
}

void PointLabelItem::GetKeys(veld::LabelKeyRecord* keys) const {
  if (keys == nullptr) return;
  uint32_t keyA = 0, keyB = 0;
  GetStyleKeys(&keyA, &keyB, nullptr);
  keys->mainKey = static_cast<int32_t>(keyA);
  keys->subKey = static_cast<int32_t>(keyB);
}

void PointLabelItem::CollectGlyphRuns(GlyphPreloadBatch* batch) {
  if (glyph_runs_collected != 0) return;
  std::shared_ptr<veld::PointGlyphRuns> groups = TakePendingGlyphRuns();
  if (groups && batch != nullptr) {
    for (const veld::PointGlyphRunGroup& group : *groups) {
      for (const CardTextRun& run : group.runs) {
        std::u16string units(run.text.size() + 1, u'\0');
        const int n = qtk::Utf8ToUtf16(run.text.c_str(), &units[0], static_cast<int>(units.size()), u'\uFFFD');
        for (int i = 0; i < n; ++i) {
          const bool pair = i + 1 < n && units[i] >= 0xD800 && units[i] <= 0xDBFF;
          glyph::GlyphCharacter character(reinterpret_cast<const uint16_t*>(&units[i]), pair ? 2 : 1);
          batch->Add(group.fontKey, character);
          if (pair) ++i;
        }
      }
    }
  }
  glyph_runs_collected = 1;
}

// --- card drawing -------------------------------------------------------------------------

vitrel::Vector3f PointLabelItem::ScreenAnchor(vitrel::Framework* framework, bool* ok) const {
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  const double h = veld::ElevationDegrees(framework) > 0.0f ? component_->height : 0.0;
  vitrel::Vector3f screen(0.0f, 0.0f, 0.0f);
  *ok = veld::ProjectToScreen(camera, LayoutPosition(h), screen);
  return screen;
}

bool PointLabelItem::RenderCard(vitrel::Framework* framework, vitrel::LayoutParameter* renderList) {
  component_->BindCurrentTemplate(framework);
  CMapCardComponent* card = CardOfEntry(Find(component_->entries(), component_->modes().currentKey, false));
  if (card == nullptr) return false;
  // The view's current card text renderer, or none: a card never keeps one
  // the view has let go.
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  card->setGlyphRenderer(maco::kCardTextGlyphEngine, services != nullptr ? services->cardText : nullptr);
  vitrel::Vector3f anchor(0.0f, 0.0f, 0.0f);
  if (component_->cardMode == veld::kCardModeScreen) {
    anchor = vitrel::Vector3f(static_cast<float>(world_x), static_cast<float>(world_y), 0.0f);
  } else {
    bool projected = false;
    anchor = ScreenAnchor(framework, &projected);
    if (!projected) return false;
  }
  // The card carries the scale its layout gave it this frame.
  return card->draw(renderList, anchor, occlusion_.state == veld::kOcclusionHidden, 1.0f);
}

bool PointLabelItem::GetCardScreenRect(vitrel::Framework* framework, int32_t rect[4]) {
  CMapCardComponent* card = CardOfEntry(Find(component_->entries(), component_->modes().targetKey, false));
  if (card == nullptr || !card->hasLayout()) return false;
  vitrel::Vector3f anchor(0.0f, 0.0f, 0.0f);
  if (component_->cardMode == veld::kCardModeScreen) {
    const vitrel::Vector3d p = LayoutPosition(0.0);
    anchor = vitrel::Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
  } else {
    bool projected = false;
    anchor = ScreenAnchor(framework, &projected);
    if (!projected) return false;
  }
  // The card's size holds its scale already.
  const float w = card->getWidth();
  const float h = card->getHeight();
  const float left = anchor.x - card->pose().getAnchorX() * w;
  const float top = anchor.y - card->pose().getAnchorY() * h;
  rect[0] = static_cast<int32_t>(left);
  rect[1] = static_cast<int32_t>(top);
  rect[2] = static_cast<int32_t>(left + w);
  rect[3] = static_cast<int32_t>(top + h);
  return true;
}

void PointLabelItem::GetHitRectangles(vitrel::Framework* framework, std::vector<veld::LabelHitRect>* out) {
  int32_t rect[4] = {0, 0, 0, 0};
  if (out == nullptr || framework == nullptr || !GetCardScreenRect(framework, rect)) return;
  out->push_back({static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                  static_cast<float>(rect[3])});
}

void PointLabelItem::GetTextExtent(vitrel::Framework* framework, int32_t* width, int32_t* heightOut) {
  LabelClusters* textClusters = GetClusters();
  const size_t clusters = textClusters != nullptr ? textClusters->ClusterCount() : 0;
  if (clusters != 0) {
    const float density = veld::CardDensity(framework);
    const int32_t w = static_cast<int32_t>(density * static_cast<float>(clusters) * veld::kEstimatedCharacterWidth);
    *width = w;
    *heightOut = static_cast<int32_t>(static_cast<float>(w) + 2.0f * density);
    return;
  }
  const veld::PointStateDetail& target = component_->modes().targetKey;
  CardEntry* entry = Find(component_->entries(), target, false);
  if (entry == nullptr) return;
  if (!entry->card) component_->RefreshEntry(framework, target, true);
  CMapCardComponent* card = CardOfEntry(entry);
  if (card == nullptr) return;
  *width = static_cast<int32_t>(card->getWidth());
  *heightOut = static_cast<int32_t>(card->getHeight());
}

// --- card state and display -----------------------------------------------------------------

void PointLabelItem::ApplyCardState(vitrel::Framework* framework, const veld::CardUpdateInfo& update) {
  const uint32_t kind = component_->labelKind;
  const bool force = kind != veld::kKindUnforcedA && kind != veld::kKindUnforcedB && kind != veld::kKindUnforcedC;
  component_->UpdateCardState(framework, update, &visible, force);
}

int32_t PointLabelItem::SetDisplayState(int32_t mode, int32_t a, int32_t b) {
  veld::LabelExposureContext context;
  context.switches = veld::PointLabelExposureSwitches();
  context.nowMs = veld::ExposureClock();
  const int32_t oldMode = component_->modes().displayMode;
  veld::OnDisplayModeChange(exposure_, context, oldMode, mode);
  const int32_t changed = component_->SetDisplayMode(mode, a != 0, b != 0) ? 1 : 0;
  // The label frame hears of the change once the card is in its new mode.
  NotifyStateChange(oldMode, component_->modes().displayMode);
  return changed;
}

void PointLabelItem::SetDisplayModeRaw(int32_t mode) {
  veld::LabelExposureContext context;
  context.switches = veld::PointLabelExposureSwitches();
  context.nowMs = veld::ExposureClock();
  const int32_t oldMode = component_->modes().displayMode;
  veld::OnDisplayModeChange(exposure_, context, oldMode, mode);
  component_->SetDisplayModeRaw(mode);
  NotifyStateChange(oldMode, component_->modes().displayMode);
}

int32_t PointLabelItem::GetComponentMode() const { return component_->modes().displayMode; }

void PointLabelItem::RefreshCard(vitrel::Framework* framework) {
  component_->RefreshEntry(framework, component_->modes().targetKey, true);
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
  out->subtype = static_cast<int32_t>(cardInfo_->subType);
  out->styleA = static_cast<int32_t>(cardInfo_->keys.keyA);
  out->styleB = static_cast<int32_t>(cardInfo_->keys.keyB);
  return true;
}

void PointLabelItem::SetStateCallback(std::function<void(int32_t oldMode, int32_t newMode)> callback) {
  exposure_.stateCallback = std::move(callback);
}

// --- the text label's places ------------------------------------------------------------

void PointLabelItem::SetLabelType(uint32_t type) {
  TextLabelItem::SetLabelType(type);
  cardInfo_->typeCode = type;
  ForgetKeys();
  poiKey_ = 0;
}

uint64_t PointLabelItem::GetLabelKey() { return TextLabelItem::GetLabelKey(); }

void PointLabelItem::GetAnchor(int32_t* x, int32_t* y) const {
  if (anchorOverride) {
    *x = anchorOverride[0];
    *y = anchorOverride[1];
    return;
  }
  TextLabelItem::GetAnchor(x, y);
}

void PointLabelItem::SetStyleKeys(uint32_t keyA, uint32_t keyB, maco::LabelStyleProvider* provider) {
  cardInfo_->keys.keyA = keyA;
  cardInfo_->keys.keyB = keyB;
  if (provider != nullptr) {
    cardInfo_->keys.styleIndex = provider->GetStyleIndex(maco::StyleKeyOf(keyA, keyB));
    provider_ = provider;
    component_->styleProvider = provider;
  }
  poiKey_ = 0;
}

bool PointLabelItem::GetStyleKeys(uint32_t* keyA, uint32_t* keyB, int32_t* styleIndex) const {
  if (keyA != nullptr) *keyA = cardInfo_->keys.keyA;
  if (keyB != nullptr) *keyB = cardInfo_->keys.keyB;
  if (styleIndex != nullptr) *styleIndex = cardInfo_->keys.styleIndex;
  return true;
}

void PointLabelItem::SetVisibleRequested(bool flag) {
  const bool requested = flag && cardInfo_->fixed == 0;
  visible_requested = requested ? 1 : 0;
  if (requested) {
    CardEntry* hidden = veld::entryAt(component_->entries(), 1);
    if (hidden != nullptr) hidden->reset();
    component_->MarkRebind();
  }
  ResetCardAnimation();
}

uint16_t PointLabelItem::GetBoundValueIf(bool check, int32_t level) const {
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

bool PointLabelItem::AcceptsTextLength(size_t n) const { return !hasSourceRecord_ || n >= sourceMinTextLength_; }

void PointLabelItem::SetSourceRecord(float x, float y, float heightValue, uint8_t minTextLength) {
  world_x = static_cast<double>(static_cast<int32_t>(x));
  world_y = static_cast<double>(static_cast<int32_t>(y));
  component_->worldPosition = vitrel::Vector3d(x, y, heightValue);
  height = heightValue;
  sourceMinTextLength_ = minTextLength;
  hasSourceRecord_ = true;
  ForgetKeys();
}

char16_t* PointLabelItem::GetIdString(char16_t* out, int32_t capacityBytes, int32_t type, const char16_t* text) const {
  int32_t x = 0;
  int32_t y = 0;
  GetAnchor(&x, &y);
  return veld::MakeIdString(out, capacityBytes, type, x, y, static_cast<int32_t>(height), GetFeatureId(), 0, text);
}

bool PointLabelItem::GetCardName(std::string* out) const {
  const std::string& name = component_->entries().binder.name;
  if (out != nullptr) *out = name;
  return !name.empty();
}

void PointLabelItem::SetDirty(uint32_t level) {
  TextLabelItem::SetDirty(level);
  component_->dirtyLevel = level;
}

void PointLabelItem::ResetCardAnimation() { component_->ClearCurrentAnimation(); }

void PointLabelItem::SetKeepSizes(bool flag) {
  TextLabelItem::SetKeepSizes(flag);
  component_->look().SetKeepSizes(flag);
}

void PointLabelItem::SetStyleVariant(uint16_t value) {
  TextLabelItem::SetStyleVariant(value);
  cardInfo_->styleVariantSelector = value;
}

void PointLabelItem::AppendTypeText(std::string* out) const {
  if (classCode == 0 || out == nullptr) return;
  *out = std::to_string(classCode) + std::to_string(subclassCode);
}

bool PointLabelItem::IsHideable(int32_t pass) const {
  return state == 0 && label_type != kPointLabelUnhideableType && (pass != veld::kHidePassHeld || hold == 0);
}

bool PointLabelItem::IsIndoorLabel() const {
  return (label_type == kPointLabelIndoorTypeA || label_type == kPointLabelIndoorTypeB) &&
         subclassCode >= kIndoorSubclassFirst && subclassCode <= kIndoorSubclassLast;
}

void PointLabelItem::CopyFrom(const TextLabelItem* other) { CopyPointFields(other, true); }

void PointLabelItem::CopyPointFields(const TextLabelItem* other, bool deep) {
  const PointLabelItem* o = dynamic_cast<const PointLabelItem*>(other);
  TextLabelItem::CopyFrom(other);
  if (o == nullptr || o == this) return;
  creatorTag = o->creatorTag;
  rotationOrScale = o->rotationOrScale;
  metricCode = o->metricCode;
  hold = o->hold;
  subclassCode = o->subclassCode;
  classCode = o->classCode;
  ownHeight = o->ownHeight;
  depthInfoValue = o->depthInfoValue;
  cardWidth = o->cardWidth;
  cardHeight = o->cardHeight;
  position3d = o->position3d;
  extraValue = o->extraValue;
  exposure_.exposureWanted = o->exposure_.exposureWanted;
  iconWidth = o->iconWidth;
  iconHeight = o->iconHeight;
  poiKey_ = o->poiKey_;
  anchorOffset = o->anchorOffset ? std::make_unique<vitrel::Vector2f>(*o->anchorOffset) : nullptr;
  multiNameMode = o->multiNameMode;
  visible = o->visible;
  cardInfo_->styleVariantSelector = o->cardInfo_->styleVariantSelector;
  provider_ = o->provider_;
  component_->styleProvider = o->component_->styleProvider;
  component_->CopyFrom(*o->component_, deep);
}

uint64_t PointLabelItem::GetPoiKey() {
  if (poiKey_ == 0) {
    poiKey_ = veld::MakePoiKey(static_cast<uint32_t>(cardInfo_->keys.styleIndex), label_type, classCode,
                               component_->entries().binder.name);
  }
  return poiKey_;
}

}  // namespace veld
