/*
 * Creates the objects the map core looks up in a framework's registry, and turns the named road
 * lines of a tile into labels. Road lines arrive at the line callback, pass to MakeRoadNameLabels,
 * get a label from CreateRoadNameLabel and anchors from OnLine, and leave in the caller's vector.
 * The result of each Add is kept in a flag, so a release removes only entries made here. The
 * controllers are created before AddToRegistry, and ReleaseRegistrations comes before DropBinders.
 */
#include "map_modules/framework/view_framework/zv_framework_binders.h"

#include <map>
#include <string>

#include "glyph/resource/texture_resource_manager.h"
#include "labels/line/line_anchor_set.h"
#include "labels/line/map_core_line_label_styles.h"
#include "qtk/strings.h"
#include "render/framework/framework.h"

// Forwards the map core's road lines to the binder while it is bound.
class OrvoLabelsBinder::LineCallback : public maco::RoadNameLineCallback {
 public:
  explicit LineCallback(OrvoLabelsBinder* binder) : binder_(binder) {}
  void OnRoadNameLines(vitrel::Framework* framework, const maco::RoadNameLines& lines,
                       std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* labels) override {
    if (binder_ != nullptr) binder_->MakeRoadNameLabels(framework, lines, labels);
  }
  // After this, a callback still held elsewhere ignores further road lines instead of reaching a
  // destroyed binder.
  void Unbind() { binder_ = nullptr; }

 private:
  OrvoLabelsBinder* binder_;
};

OrvoLabelsBinder::OrvoLabelsBinder(vitrel::Framework* framework)
    : CZvRegisteredComponent(framework, GetLabelsBinderComponentId(), "OrvoLabelsBinder"), framework_(framework) {
  lineCallback_ = vitrel::MakeSmart<LineCallback>(this);
  vitrel::ObjectRegistry* objects = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (objects != nullptr) lineCallbackAdded_ = objects->Add(maco::kRoadNameLineCallbackId, lineCallback_.Get());
  // A style service the view registered already stays.
  styles_ = vitrel::MakeSmart<MapCoreLineLabelStyles>(framework);
  if (objects != nullptr) stylesAdded_ = objects->Add(kLineLabelStyleServiceId, styles_.Get());
}

OrvoLabelsBinder::~OrvoLabelsBinder() {
  ReleaseLineCallback();
  lineCallback_->Unbind();
}

void OrvoLabelsBinder::ReleaseLineCallback() {
  vitrel::ObjectRegistry* objects = framework_ != nullptr ? framework_->GetObjectRegistry() : nullptr;
  if (lineCallbackAdded_ && objects != nullptr) objects->Remove(maco::kRoadNameLineCallbackId);
  if (stylesAdded_ && objects != nullptr) objects->Remove(kLineLabelStyleServiceId);
  // With the flags cleared, the destructor's second call cannot remove an entry that someone has
  // registered under the same id since.
  lineCallbackAdded_ = false;
  stylesAdded_ = false;
}

vitrel::SmartPtr<LineLabelItem> OrvoLabelsBinder::CreateRoadNameLabel(const RoadNameLabelParams& params) {
  if (params.name == nullptr) return vitrel::SmartPtr<LineLabelItem>();
  // At most 128 bytes, cut before a character that would not fit whole.
  std::string name(params.name);
  if (name.size() > static_cast<size_t>(kRoadNameMaxBytes)) {
    // Take a 3-byte character at bytes 126 to 128: bytes 128 and 127 are continuation bytes
    // (10xxxxxx), so cut steps back to 126 and the name keeps 126 bytes.
    size_t cut = static_cast<size_t>(kRoadNameMaxBytes);
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  int32_t type = params.type;
  // Later lines win: a mountain with labelClass 2 ends as kRoadNameClassBType, though SetMountain
  // below still marks it as a mountain.
  if (params.mountain) type = kMountainLabelType;
  if (params.labelClass == 1) type = kRoadNameClassAType;
  if (params.labelClass == 2) type = kRoadNameClassBType;
  vitrel::SmartPtr<LineLabelItem> item = LineLabelItem::CreateFromText(name.c_str(), type);
  if (!item) return item;
  // Names in scripts with glyphs of their own widths are spaced by them.
  item->SetPerGlyphMetrics(LineLabelItem::NeedsGlyphMetrics(item->GetText()));
  item->SetMountain(params.mountain);
  item->SetMountainHitTest(params.mountainHitTest);
  item->SetFirstCandidate(params.firstCandidate);
  item->SetFeatureId(params.featureId);
  item->SetPriority(params.priority);
  item->SetSourcePair(params.sourceA, params.sourceB, nullptr);
  item->SetSecondSuppression(params.secondSuppression);
  return item;
}

void OrvoLabelsBinder::OnLine(RoadLabelLineRecord& record) { BuildLineLabelAnchors(record); }

// A line that fails a step is skipped and the rest go on, so there can be fewer labels than lines.
// Labels are appended; what the vector already holds stays.
void OrvoLabelsBinder::MakeRoadNameLabels(vitrel::Framework* framework, const maco::RoadNameLines& lines,
                                          std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* labels) {
  if (labels == nullptr) return;
  for (const maco::RoadNameLine& named : lines.lines) {
    const maco::CZvRoad* line = named.line.Get();
    if (line == nullptr || !named.name || line->Points() == nullptr || line->PointCount() < 2) continue;
    std::string utf8;
    const std::u16string text(named.name->Text());
    qtk::Utf16ToUtf8String(text.data(), text.size(), &utf8);
    RoadNameLabelParams params;
    // params.name points into utf8, which has to stay alive and unchanged until
    // CreateRoadNameLabel has copied the text.
    params.name = utf8.c_str();
    vitrel::SmartPtr<LineLabelItem> item = CreateRoadNameLabel(params);
    if (!item) continue;
    item->SetOrigin(lines.originX, lines.originY);
    item->SetFramework(framework);

    RoadLabelLineRecord record;
    record.roadName = item.Get();
    record.framework = framework;
    record.styleClass = line->Kind();
    // The polyline kind is its point stride (2 or 3 floats).
    record.polyline.kind = static_cast<int32_t>(line->Stride());
    // The copy takes PointCount times the stride: 5 points with stride 3 give 15 values.
    record.polyline.points.assign(line->Points(),
                                  line->Points() + static_cast<size_t>(line->PointCount()) * line->Stride());
    record.polyline.originX = lines.originX;
    record.polyline.originY = lines.originY;
    record.polyline.lineByte = line->Kind();
    OnLine(record);
    if (!record.anchors) continue;
    veld::RoadLabelAnchorSetRef set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
    // The set is new, so the group just added is the one at index 0 below. record.anchors is given
    // away here and not used again.
    if (!set->AddGroup(std::move(record.anchors), 0)) continue;
    // The road name shows at the levels that have anchors.
    const std::map<int32_t, std::vector<int32_t>>& levels = set->GroupByIndex(0)->levels;
    // std::map runs through the levels in ascending order, so the first level with anchors is the
    // lowest and the last one the highest. Levels 14 (empty), 15, 16 (empty) and 17 give 15 to 17;
    // the empty 16 lies inside the range. -1 stands for none found.
    int32_t lowest = -1, highest = -1;
    for (const auto& level : levels) {
      if (level.second.empty()) continue;
      if (lowest < 0) lowest = level.first;
      highest = level.first;
    }
    if (lowest < 0) continue;
    item->SetMinDisplayLevel(static_cast<float>(lowest));
    item->SetMaxDisplayLevel(static_cast<float>(highest));
    item->SetAnchorSet(set);
    labels->push_back(vitrel::SmartPtr<vitrel::RefCounted>(item.Get()));
  }
}

maco::PickControler* CZvFrameworkBinders::CreatePickControler(vitrel::Framework* framework) {
  m_pickControler = vitrel::MakeSmart<maco::PickControler>(framework);
  return m_pickControler.Get();
}

maco::ClickManager* CZvFrameworkBinders::CreateClickManager(vitrel::Framework* framework) {
  m_clickManager = vitrel::MakeSmart<maco::ClickManager>(framework);
  return m_clickManager.Get();
}

void CZvFrameworkBinders::CreateBinders(vitrel::Framework* framework, zrc::MapTextureResourceManager* textures,
                                        void* observers, void* proxy) {
  if (textures != nullptr) m_textureBinder = vitrel::MakeSmart<OrvoTextureBinder>(framework, textures);
  m_labelsBinder = vitrel::MakeSmart<OrvoLabelsBinder>(framework);
  m_observerBinder = vitrel::MakeSmart<OrvoObserverBinder>(framework, observers);
  // An existing proxy binder stays through further calls, whatever proxy they pass, until
  // DropBinders clears the member.
  if (!m_proxyBinder) m_proxyBinder = vitrel::MakeSmart<OrvoProxyBinder>(framework, proxy);
}

void CZvFrameworkBinders::AddToRegistry(vitrel::Framework* framework) {
  vitrel::ObjectRegistry* objects = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (objects != nullptr) {
    m_pickAdded = objects->Add(maco::kPickControlerId, m_pickControler.Get());
    m_clickAdded = objects->Add(maco::kClickManagerId, m_clickManager.Get());
  }
  // The holders are made even without a registry; their added flags then stay false and the
  // release leaves them alone.
  for (int32_t i = 0; i < kCardCallbackHolders; ++i) {
    m_cardHolders[i] = vitrel::MakeSmart<CZvCardCallbackHolder>();
    if (objects != nullptr) m_cardHoldersAdded[i] = objects->Add(GetCardCallbackComponentId(i), m_cardHolders[i].Get());
  }
}

// The framework has to be the one given to AddToRegistry, since the pick, click and card entries
// are removed from its registry, while the binders use the framework they were made with. The
// flags are cleared, so a second call removes nothing. The objects themselves stay in their
// members.
void CZvFrameworkBinders::ReleaseRegistrations(vitrel::Framework* framework) {
  if (m_labelsBinder) {
    m_labelsBinder->ReleaseRegistration();
    m_labelsBinder->ReleaseLineCallback();
  }
  if (m_textureBinder) m_textureBinder->ReleaseRegistration();
  if (m_observerBinder) m_observerBinder->ReleaseRegistration();
  if (m_proxyBinder) m_proxyBinder->ReleaseRegistration();
  vitrel::ObjectRegistry* objects = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  for (int32_t i = 0; i < kCardCallbackHolders; ++i) {
    if (m_cardHoldersAdded[i] && objects != nullptr) objects->Remove(GetCardCallbackComponentId(i));
    m_cardHoldersAdded[i] = false;
  }
  if (m_pickAdded && objects != nullptr) objects->Remove(maco::kPickControlerId);
  if (m_clickAdded && objects != nullptr) objects->Remove(maco::kClickManagerId);
  m_pickAdded = false;
  m_clickAdded = false;
}

// Only the members' references go. ReleaseRegistrations skips null members, so after this it could
// no longer take the binders' entries out.
void CZvFrameworkBinders::DropBinders() {
  m_labelsBinder = nullptr;
  m_textureBinder = nullptr;
  m_observerBinder = nullptr;
  m_proxyBinder = nullptr;
}
