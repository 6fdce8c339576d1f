#include "labels/point/view_label_component.h"

#include "labels/card_info/label_style_provider.h"
#include "labels/point/point_label_item.h"

namespace veld {

namespace {
// Bits of the style code's low word the label keeps as its subclass.
constexpr uint32_t kStyleSubclassMask = 0xFFFFF;
}  // namespace

ViewLabelComponent::ViewLabelComponent(vitrel::Framework* framework, maco::LabelStyleProvider* provider)
    : framework_(framework), provider_(provider) {}

ViewLabelComponent::~ViewLabelComponent() = default;

::PointLabelItem* ViewLabelComponent::Own(BaseLabelItem* item) { return dynamic_cast<::PointLabelItem*>(item); }

vitrel::SmartPtr<BaseLabelItem> ViewLabelComponent::CreateLabelItem(const maco::PointLabelRequest& request) {
  if (provider_ == nullptr || request.style == nullptr) return vitrel::SmartPtr<BaseLabelItem>();
  const uint32_t key_a = static_cast<uint32_t>(request.style->key_a);
  const uint32_t key_b = static_cast<uint32_t>(request.style->key_b);
  vitrel::SmartPtr<::PointLabelItem> item =
      ::PointLabelItem::Create(framework_, provider_, key_a, key_b, 0, static_cast<uint32_t>(request.kind),
                               kMapCoreLabelBaseState, nullptr, 0, request.level, -1, -1);
  if (!item) return vitrel::SmartPtr<BaseLabelItem>();
  // The style code: its category byte and its low word (the subclass the
  // indoor test reads).
  item->classCode = static_cast<uint32_t>(request.code_words[1]);
  item->subclassCode = static_cast<uint32_t>(request.code_words[2]) & kStyleSubclassMask;
  item->visible = request.visibility;
  made_.fetch_add(1, std::memory_order_relaxed);
  return vitrel::SmartPtr<BaseLabelItem>(item.Get());
}

void ViewLabelComponent::SetIcons(BaseLabelItem* item, const std::vector<uint16_t>& icons) {
  ::PointLabelItem* own = Own(item);
  if (own == nullptr || icons.empty()) return;
  own->component()->SetIconKey(icons[0], false);
  if (icons.size() > 1) own->component()->SetIconBackgroundKey(icons[1], false);
}

void ViewLabelComponent::AddSubText(BaseLabelItem* item, const std::vector<maco::LabelName>& names) {
  ::PointLabelItem* own = Own(item);
  if (own == nullptr) return;
  for (const maco::LabelName& name : names) {
    if (!name.text.empty()) own->component()->entries().binder.appendDescription(name.text);
  }
}

void ViewLabelComponent::SetNames(BaseLabelItem* item, const std::vector<maco::LabelName>& names, int16_t /*level*/,
                                  bool /*foreign*/) {
  ::PointLabelItem* own = Own(item);
  if (own == nullptr || names.empty()) return;
  own->SetUtf8Text(names[0].text.c_str(), nullptr, false, nullptr);
  own->name = names[0].text;
  for (size_t i = 1; i < names.size(); ++i) {
    if (!names[i].text.empty()) own->component()->entries().binder.appendDescription(names[i].text);
  }
}

void ViewLabelComponent::SetPosition(BaseLabelItem* item, double x, double y) {
  if (::PointLabelItem* own = Own(item)) own->SetWorldPosition(x, y, 0.0f);
}

void ViewLabelComponent::SetRotationOrScale(BaseLabelItem* item, float value) {
  if (::PointLabelItem* own = Own(item)) own->rotationOrScale = value;
}

void ViewLabelComponent::SetMetricCode(BaseLabelItem* item, const char* code) {
  if (::PointLabelItem* own = Own(item)) own->metricCode = code != nullptr ? code : "";
}

void ViewLabelComponent::Complete(BaseLabelItem* item, maco::LabelRecord* record) {
  ::PointLabelItem* own = Own(item);
  if (own == nullptr || record == nullptr) return;
  std::string card_name;
  record->names.clear();
  if (own->GetCardName(&card_name)) record->names.push_back(maco::LabelName{std::string(), card_name});
  record->x = own->world_x;
  record->y = own->world_y;
}

int32_t ViewLabelStyleTable::PrepareTextStyle(int32_t /*style_index*/, uint32_t /*word_a*/, uint32_t /*word_b*/) {
  return kNoStyleIndex;
}

vitrel::SmartPtr<maco::PointLabelStyle> ViewLabelStyleTable::GetLabelStyle(uint16_t id_a, uint16_t id_b,
                                                                           bool /*highlighted*/, int32_t /*level*/,
                                                                           bool /*low_device*/) {
  if (provider_ == nullptr || provider_->GetStyleIndex(maco::StyleKeyOf(id_a, id_b)) == kNoStyleIndex) {
    return vitrel::SmartPtr<maco::PointLabelStyle>();
  }
  auto style = vitrel::MakeSmart<maco::PointLabelStyle>();
  style->key_a = id_a;
  style->key_b = id_b;
  return style;
}

ViewPointLabels::ViewPointLabels(int64_t style_id)
    : provider_(std::make_unique<maco::LabelStyleProvider>(style_id)),
      styles_(std::make_unique<ViewLabelStyleTable>(provider_.get())) {
  services_.styles = styles_.get();
}

ViewPointLabels::~ViewPointLabels() { Uninstall(); }

bool ViewPointLabels::Install(vitrel::Framework* framework) {
  if (framework == nullptr || framework_ != nullptr) return false;
  component_ = std::make_unique<ViewLabelComponent>(framework, provider_.get());
  services_.labels = component_.get();
  if (!maco::SetPointLabelServices(framework, &services_)) {
    services_.labels = nullptr;
    component_.reset();
    return false;
  }
  framework_ = framework;
  return true;
}

void ViewPointLabels::Uninstall() {
  if (framework_ == nullptr) return;
  if (maco::GetPointLabelServices(framework_) == &services_) maco::SetPointLabelServices(framework_, nullptr);
  framework_ = nullptr;
}

}  // namespace veld
