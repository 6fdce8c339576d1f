/*
 * Makes label items for the map core and publishes the operations that do so as callbacks on a
 * shared component. Road names come in through a registered line callback: each named line is
 * converted to UTF-8, made into a label, anchored along its points and handed back only if it got
 * anchors. Text cards take another path, from two texts through escaped markup to a point label,
 * or just a new position for an existing card. Component and callback are reference counted and
 * reach the binder through a raw pointer, so teardown has to cut both links before the binder
 * goes. Name selection and markup building are static and touch no binder state.
 */
#include "map_modules/framework/view_framework/binders/orvo_labels_binder.h"

#include <stdio.h>

#include <map>
#include <string>

#include "labels/line/line_anchor_set.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/map_core_line_label_styles.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/point_label_item.h"
#include "labels/point/view_label_component.h"
#include "map_base/common/common_scene.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "qtk/strings.h"
#include "render/framework/framework.h"

namespace {

constexpr char kSimplifiedChinese[] = "zh-Hans";
constexpr char kTraditionalChinese[] = "zh-Hant";
// Languages whose names take the second glyph information: Arabic, Hebrew,
// Maltese, Amharic, Tigre, Pashto, Urdu and Persian.
constexpr const char* kSecondGlyphLanguages[] = {"ar", "he", "mt", "am", "tig", "ps", "ur", "fa"};

// A substring test, so a longer tag such as "zh-Hant-TW" still counts as traditional Chinese.
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Appends `text` with the characters that would end or open markup
// replaced by their entities.
void AppendEscaped(const std::string& text, std::string* out) {
  // Works byte by byte in one pass. The replaced characters are all ASCII, so multi-byte UTF-8
  // sequences pass through unchanged, and the '&' of an entity just written is not escaped again.
  // The quote matters most here, because the card markup puts the text inside a single-quoted
  // attribute.
  for (char ch : text) {
    switch (ch) {
      case '<':
        out->append("&lt;");
        break;
      case '>':
        out->append("&gt;");
        break;
      case '&':
        out->append("&amp;");
        break;
      case '\'':
        out->append("&#39;");
        break;
      case '"':
        out->append("&quot;");
        break;
      default:
        out->push_back(ch);
    }
  }
}

}  // namespace

// Forwards the map core's road lines to the binder while it is bound.
class OrvoLabelsBinder::LineCallback : public maco::RoadNameLineCallback {
 public:
  // Holds the binder by raw pointer: the binder owns this callback, and a counted reference back
  // would keep both alive for good.
  explicit LineCallback(OrvoLabelsBinder* binder) : binder_(binder) {}
  void OnRoadNameLines(vitrel::Framework* framework, const maco::RoadNameLines& lines,
                       std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* labels) override {
    // After Unbind a late call from a remaining holder leaves the list as it is.
    if (binder_ != nullptr) binder_->MakeRoadNameLabels(framework, lines, labels);
  }
  void Unbind() { binder_ = nullptr; }

 private:
  OrvoLabelsBinder* binder_;
};

// The component gets its operations before the line callback and the style service are registered.
// Both Add results are kept, because ReleaseLineCallback may remove only what this binder itself
// put in the table.
OrvoLabelsBinder::OrvoLabelsBinder(vitrel::Framework* framework) : framework_(framework) {
  component_ = vitrel::MakeSmart<maco::LabelsBinderComponent>(framework, kLabelsBinderService);
  BindComponent();
  lineCallback_ = vitrel::MakeSmart<LineCallback>(this);
  vitrel::ServiceTable services(framework);
  lineCallbackAdded_ = services.Add(maco::kRoadNameLineCallbackService, lineCallback_.Get());
  // A style service the view registered already stays.
  styles_ = vitrel::MakeSmart<veld::MapCoreLineLabelStyles>(framework);
  stylesAdded_ = services.Add(veld::kLineLabelStyleService, styles_.Get());
}

// First the services leave the registries, then the links back to this object are cut. Other
// holders may keep the callback and the component alive longer, and without Unbind and Clear their
// next call would use a destroyed binder.
OrvoLabelsBinder::~OrvoLabelsBinder() {
  ReleaseRegistration();
  ReleaseLineCallback();
  lineCallback_->Unbind();
  // Whoever still holds the component finds its operations empty.
  component_->Clear();
}

void OrvoLabelsBinder::ReleaseRegistration() { component_->ReleaseRegistration(); }

bool OrvoLabelsBinder::IsRegistered() const { return component_->IsRegistered(); }

// The lambdas capture a bare `this`, so they are valid only until the destructor clears the
// component. The road-name operation captures nothing because its method is static.
void OrvoLabelsBinder::BindComponent() {
  maco::LabelsBinderComponent& c = *component_;
  c.CreatePointLabel = [this](const CreatePointLabelParam& r) { return CreatePointLabel(r); };
  c.CreatePoiListLabel = [this](const CreatePoiListLabelParam& r) { return CreatePoiListLabel(r); };
  c.CreateRoadNameLabel = [](const RoadNameLabelParams& r) { return CreateRoadNameLabel(r); };
  c.CreateStyledLineLabel = [this](const StyledLineLabelRecord& r) { return CreateStyledLineLabel(r); };
  c.CreateStyleElementLabel = [this](const StyleElementLabelParam& r) { return CreateStyleElementLabel(r); };
  c.CreateStyledPointLabel = [this](const StyledPointLabelParam& r) { return CreateStyledPointLabel(r); };
  c.CreateRankedPointLabel = [this](const RankedPointLabelParam& r) { return CreateRankedPointLabel(r); };
  c.CreateDepthInfoLabel = [this](const DepthInfoLabelRecord& r) { return CreateDepthInfoLabel(r); };
  c.CreateTextCardLabel = [this](const TextCardLabelRecord& r) { return CreateTextCardLabel(r); };
  c.RefreshLabels = [this]() { RefreshLabels(); };
  c.IsLabelRefreshPending = [this]() { return IsLabelRefreshPending(); };
  c.LayoutLineLabels = [this](LineLabelGroup& group) { return LayoutLineLabels(group); };
}

void OrvoLabelsBinder::ReleaseLineCallback() {
  vitrel::ServiceTable services(framework_);
  // Removal goes by service name, so without the flag this would take out a service that someone
  // else registered. Resetting the flags makes a second call, such as the destructor's after an
  // explicit release, do nothing.
  if (lineCallbackAdded_) services.Remove(maco::kRoadNameLineCallbackService);
  if (stylesAdded_) services.Remove(veld::kLineLabelStyleService);
  lineCallbackAdded_ = false;
  stylesAdded_ = false;
}

// The result points into one of the caller's lists and is valid only while that list is unchanged.
// Once the extra list is chosen, `names` is not consulted, even if no extra entry has text; the
// answer is then null. `languageOut` is written only when there is a winner.
const MapCoreLocalizedName* OrvoLabelsBinder::SelectLocalizedName(const std::vector<MapCoreLocalizedName>* names,
                                                                  const std::vector<MapCoreLocalizedName>* extra,
                                                                  const std::string& viewLanguage, bool preferExtra,
                                                                  std::string* languageOut) {
  const MapCoreLocalizedName* winner = nullptr;
  if (extra != nullptr && preferExtra) {
    // The extra list: the view language first, then any name with text.
    for (const MapCoreLocalizedName& entry : *extra) {
      if (entry.language == viewLanguage && !entry.text.empty()) {
        winner = &entry;
        break;
      }
    }
    if (winner == nullptr) {
      for (const MapCoreLocalizedName& entry : *extra) {
        if (!entry.text.empty()) {
          winner = &entry;
          break;
        }
      }
    }
  } else if (names != nullptr) {
    // Traditional Chinese views take a traditional name and fall back to
    // the simplified one; other views take the first name that is not
    // traditional Chinese.
    const bool traditional = Contains(viewLanguage, kTraditionalChinese);
    const MapCoreLocalizedName* simplified = nullptr;
    for (const MapCoreLocalizedName& entry : *names) {
      // Remembers the first simplified entry while the search goes on. For a "zh-Hant" view and
      // the names "en", "zh-Hans", neither matches as traditional, so the loop ends without a
      // winner and the remembered "zh-Hans" is taken.
      if (simplified == nullptr && Contains(entry.language, kSimplifiedChinese)) simplified = &entry;
      if (!entry.text.empty() && Contains(entry.language, kTraditionalChinese) == traditional) {
        winner = &entry;
        break;
      }
    }
    if (winner == nullptr && traditional) winner = simplified;
  }
  if (winner != nullptr && languageOut != nullptr) *languageOut = winner->language;
  return winner;
}

bool OrvoLabelsBinder::UsesSecondGlyphs(const std::string& language) {
  for (const char* code : kSecondGlyphLanguages) {
    // The whole code must be equal to a table entry, so "ar" matches and "ar-EG" does not.
    if (language == code) return true;
  }
  return false;
}

// `out` is written only on success, by the final swap. The second text may be empty, which leaves
// the second label blank.
bool OrvoLabelsBinder::BuildTextCardMarkup(const std::string& first, const std::string& second, std::string* out) {
  if (out == nullptr || first.empty()) return false;
  // Units the whole text needs, plus 1; a malformed byte ends the text.
  const int needed = qtk::Utf8ToUtf16(first.c_str(), nullptr, 0, u'?') - 1;
  // The limit counts UTF-16 units, not characters: a character outside the basic plane uses two.
  // 64 units pass and 65 are refused.
  if (needed < 1 || static_cast<size_t>(needed) > kTextCardMaxUnits) return false;
  std::string a, b;
  AppendEscaped(first, &a);
  AppendEscaped(second, &b);
  // The format holds two "%s".
  const size_t length = sizeof(kTextCardMarkup) - 1 - 4 + a.size() + b.size();
  if (length > kTextCardMaxMarkup) return false;
  // One extra character gives snprintf room for its terminator; the resize below drops it again.
  std::string markup(length + 1, '\0');
  snprintf(&markup[0], markup.size(), kTextCardMarkup, a.c_str(), b.c_str());
  markup.resize(length);
  out->swap(markup);
  return true;
}

vitrel::SmartPtr<veld::LineLabelItem> OrvoLabelsBinder::CreateRoadNameLabel(const RoadNameLabelParams& params) {
  if (params.name == nullptr) return vitrel::SmartPtr<veld::LineLabelItem>();
  // At most 128 bytes, cut before a character that would not fit whole.
  std::string name(params.name);
  // The loop steps back over continuation bytes to the start of the split character. With 43
  // characters of three bytes (129 bytes), byte 128 lies inside the last one, so the cut moves to
  // 126 and 42 characters remain.
  if (name.size() > static_cast<size_t>(kRoadNameMaxBytes)) {
    size_t cut = static_cast<size_t>(kRoadNameMaxBytes);
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  int32_t type = params.type;
  // Later tests win: a label class of 1 or 2 replaces the mountain type, while the item's mountain
  // flag is still set from the parameter below.
  if (params.mountain) type = kMountainLabelType;
  if (params.labelClass == 1) type = kRoadNameClassAType;
  if (params.labelClass == 2) type = kRoadNameClassBType;
  vitrel::SmartPtr<veld::LineLabelItem> item = veld::CreateLineLabelFromText(name.c_str(), type);
  if (!item) return item;
  // Names in scripts with glyphs of their own widths are spaced by them.
  item->Options().perGlyphMetrics = veld::LineLabelNeedsGlyphMetrics(item->GetText());
  item->SetMountain(params.mountain);
  item->Options().mountainHitTest = params.mountainHitTest;
  item->Options().firstCandidate = params.firstCandidate;
  item->SetFeatureId(params.featureId);
  item->Style().priority = params.priority;
  item->SetSourcePair(params.sourceA, params.sourceB, nullptr);
  item->Options().secondSuppression = params.secondSuppression;
  return item;
}

void OrvoLabelsBinder::OnLine(veld::RoadLabelLineRecord& record) { veld::BuildLineLabelAnchors(record); }

bool OrvoLabelsBinder::AnchorAlongLine(veld::LineLabelItem* item, vitrel::Framework* framework, const float* points,
                                       size_t pointCount, int32_t stride, double originX, double originY,
                                       int32_t styleClass) {
  // Two points are the least that make a line. The stride is checked because it sets how many
  // floats are read from `points`.
  if (item == nullptr || points == nullptr || pointCount < 2 || (stride != 2 && stride != 3)) return false;
  veld::RoadLabelLineRecord record;
  record.roadName = item;
  record.framework = framework;
  record.styleClass = styleClass;
  // The polyline kind is its point stride (2 or 3 floats).
  record.polyline.kind = stride;
  // Copies pointCount x stride floats, so 10 points of stride 3 give 30.
  record.polyline.points.assign(points, points + pointCount * static_cast<size_t>(stride));
  record.polyline.originX = originX;
  record.polyline.originY = originY;
  record.polyline.lineByte = styleClass;
  OnLine(record);
  if (!record.anchors) return false;
  veld::RoadLabelAnchorSetRef set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
  if (!set->AddGroup(std::move(record.anchors), 0)) return false;
  // The label shows at the levels that have anchors.
  const std::map<int32_t, std::vector<int32_t>>& levels = set->GroupByIndex(0)->levels;
  // The map iterates in ascending order, so the first level with anchors is the lowest and the
  // last one seen the highest; -1 means none yet. With anchors at 13 and 15 and an empty 12, the
  // range becomes 13 to 15, and 14 lies inside it even without anchors.
  int32_t lowest = -1, highest = -1;
  for (const auto& level : levels) {
    if (level.second.empty()) continue;
    if (lowest < 0) lowest = level.first;
    highest = level.first;
  }
  if (lowest < 0) return false;
  // Range and anchor set are applied only after the last check that can fail.
  item->SetMinZoom(static_cast<float>(lowest));
  item->SetMaxZoom(static_cast<float>(highest));
  item->SetAnchorSet(set);
  return true;
}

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
    // `params` only borrows this buffer, so `utf8` must live until CreateRoadNameLabel has copied
    // it.
    params.name = utf8.c_str();
    vitrel::SmartPtr<veld::LineLabelItem> item = CreateRoadNameLabel(params);
    if (!item) continue;
    // The tile origin and the framework are set before anchoring, which hands the item to the
    // anchor builder.
    item->SetOrigin(lines.originX, lines.originY);
    item->SetFramework(framework);

    if (!AnchorAlongLine(item.Get(), framework, line->Points(), static_cast<size_t>(line->PointCount()),
                         static_cast<int32_t>(line->Stride()), lines.originX, lines.originY, line->Kind())) {
      continue;
    }
    // The list takes its own reference, which keeps the label alive after `item` goes out of
    // scope.
    labels->push_back(vitrel::SmartPtr<vitrel::RefCounted>(item.Get()));
  }
}

vitrel::SmartPtr<veld::PointLabelItem> OrvoLabelsBinder::CreateTextCardLabel(const TextCardLabelRecord& record) {
  // An existing card needs neither style provider nor texts; the record's texts are ignored. As an
  // offset, (5, -3) takes a card at (100, 200) to (105, 197); otherwise the card lands on (5, -3)
  // itself.
  if (record.existing) {
    veld::PointLabelItem* card = record.existing.Get();
    if (record.move) {
      card->SetWorldPosition(card->world_x + record.x, card->world_y + record.y, 0.0f);
    } else {
      card->SetWorldPosition(record.x, record.y, 0.0f);
    }
    return record.existing;
  }
  std::string markup;
  if (provider_ == nullptr || !BuildTextCardMarkup(record.first, record.second, &markup)) {
    return vitrel::SmartPtr<veld::PointLabelItem>();
  }
  vitrel::SmartPtr<veld::PointLabelItem> card =
      veld::PointLabelFactory::Create(framework_, provider_, kTextCardStyleId, kTextCardStyleSubId, 0, 0,
                                      veld::kMapCoreLabelBaseState, nullptr, 0, kTextCardStyleLevel, -1, -1);
  if (!card) return card;
  card->SetMinZoom(kTextCardMinLevel);
  card->SetMaxZoom(kTextCardMaxLevel);
  card->SetWorldPosition(record.x, record.y, 0.0f);
  card->SetCardXml(framework_, markup);
  return card;
}

void OrvoLabelsBinder::RefreshLabels() {
  // The cast gives null both when there are no user parameters and when they are of another type.
  auto* params = dynamic_cast<CZvMapUserParameter*>(maco::GetCoreUserParameter(framework_));
  if (params == nullptr) return;
  VELD_LOGI("maps", "[this=%p]call refreshLabelImmediately", static_cast<void*>(this));
  params->GetLabelState().GetRefreshController()->refreshLabelImmediately(kLabelsBinderRefreshSource);
}

bool OrvoLabelsBinder::IsLabelRefreshPending() const {
  auto* params = dynamic_cast<CZvMapUserParameter*>(maco::GetCoreUserParameter(framework_));
  if (params == nullptr) return false;
  RefreshLabelController* refresh = params->GetLabelState().GetRefreshController();
  // Either a refresh already decided on or an immediate request still waiting counts as pending.
  return refresh->needRefreshLabel != 0 || refresh->IsImmediatePending();
}
