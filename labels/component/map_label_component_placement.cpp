// The card placement of MapLabelComponent (MapLabelCardPlacement): height,
// anchor projection, density and scales, read off the component that holds
// it; the class is declared below the component, its body built on it.
#include <math.h>
#include <string.h>

#include "labels/component/card_frame_values.h"
#include "labels/component/map_label_card_placement.h"
#include "labels/component/map_label_component.h"
#include "labels/geometry/label_geometry.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/state_ids.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// Type codes whose height is left alone, and the one that keeps it always.
constexpr uint32_t kTypeKeepsHeightA = 0x10008;
constexpr uint32_t kTypeKeepsHeightB = 0x10800;
constexpr uint32_t kTypeKeepsHeightC = 0x10080;
constexpr uint32_t kTypeAlwaysHeight = 0x10040;
// Boolean states that keep the world height.
constexpr int32_t kBoolStateHeightSwitchA = 242;
// Float parameters of the card scale: the text scale and the densities.
constexpr int32_t kFloatParamCardScale = 0;
constexpr int32_t kFloatParamCardDensity = 1;
constexpr int32_t kFloatParamCardDensityFallback = 10;

using card_frame::BoolState;
using card_frame::FloatParam;
using card_frame::Near;

maco::LabelViewParameters* ViewParametersOf(vitrel::Framework* framework) {
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  return services != nullptr ? services->parameters : nullptr;
}

// The card density of the frame's states (the fallback parameter when the
// density is 0; 0 without states).
float DensityOf(const vitrel::StateSnapshot* states) {
  if (states == nullptr) return 0.0f;
  const float density = states->GetFloat(kFloatParamCardDensity);
  return Near(density, 0.0f) ? states->GetFloat(kFloatParamCardDensityFallback) : density;
}

}  // namespace

MapLabelCardPlacement::MapLabelCardPlacement(MapLabelComponent& owner) : owner_(owner) {}

void MapLabelCardPlacement::UpdateHeight(vitrel::Framework* framework) {
  const uint32_t type = owner_.cardInfo() != nullptr ? owner_.cardInfo()->typeCode : 0;
  const float z = static_cast<float>(owner_.worldPosition.z);
  owner_.heightNonZero = z != 0.0f ? 1 : 0;
  if (type == kTypeKeepsHeightA || type == kTypeKeepsHeightB || type == kTypeKeepsHeightC) return;
  float next = z > 0.0f ? roundf(z) : z;
  maco::LabelViewParameters* parameters = ViewParametersOf(framework);
  const bool keeps = owner_.IsFixed() || z == 0.0f || type == kTypeAlwaysHeight ||
                     (parameters != nullptr && parameters->HasElevation()) ||
                     BoolState(framework, vitrel::kBoolStateTerrainData) ||
                     BoolState(framework, vitrel::kBoolStateGlobe) || BoolState(framework, kBoolStateHeightSwitchA);
  if (!keeps) next = 0.0f;
  if (fabsf(next - owner_.height) > card_frame::kEpsilon) owner_.dirtyLevel = kCardChanged;
  owner_.height = next;
}

float MapLabelCardPlacement::Density(vitrel::Framework* framework) const {
  return DensityOf(vitrel::StateSnapshot::Current(card_frame::StatesOf(framework)));
}

float MapLabelCardPlacement::ComputeScale(vitrel::Framework* framework, const vitrel::Vector3f& localPoint) const {
  // One read of the frame's states for the three values.
  const vitrel::StateSnapshot* states = vitrel::StateSnapshot::Current(card_frame::StatesOf(framework));
  const float density = DensityOf(states);
  float scale = Near(density, 0.0f) ? 0.0f : states->GetFloat(kFloatParamCardScale) / density;
  if (owner_.billboard == 0 && states != nullptr && states->GetBool(vitrel::kBoolStateCardPerspectiveScale)) {
    scale *= LabelGeometry::PerspectiveScale(framework, vitrel::Vector2f{localPoint.x, localPoint.y});
  }
  return scale * owner_.scaleFactor;
}

void MapLabelCardPlacement::NoteLayoutScale(float scale, float density) {
  if (Near(scale, owner_.lastLayoutScale)) return;
  if (owner_.dirtyLevel == kCardClean && static_cast<int64_t>(100.0f * density * scale) !=
                                             static_cast<int64_t>(100.0f * density * owner_.lastLayoutScale)) {
    owner_.dirtyLevel = kCardJumped;
  }
  owner_.lastLayoutScale = scale;
}

float MapLabelCardPlacement::LayoutScaleAt(vitrel::Framework* framework, float z) const {
  if (owner_.cardMode == kCardModeScreen) {
    const float density = Density(framework);
    return Near(density, 0.0f) ? 0.0f : FloatParam(framework, kFloatParamCardScale) / density;
  }
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  const vitrel::Vector3f local = camera != nullptr
                                     ? camera->WorldToLocal(owner_.worldPosition.x, owner_.worldPosition.y, z)
                                     : vitrel::Vector3f(0.0f, 0.0f, 0.0f);
  return ComputeScale(framework, local);
}

namespace {

// The height of a card key (kept in its word).
float KeyHeight(const PointStateDetail& key) {
  float z = 0.0f;
  memcpy(&z, &key.word, sizeof(z));
  return z;
}

}  // namespace

bool MapLabelCardPlacement::PlaceCard(vitrel::Framework* framework, const PointStateDetail& key,
                                      CMapCardComponent* card) const {
  if (card == nullptr) return false;
  const float z = KeyHeight(key);
  vitrel::Vector3f screen(0.0f, 0.0f, 0.0f);
  if (!ProjectAnchor(framework, z, screen)) return false;
  card->pose().setScreenPosition(screen.x, screen.y, owner_.cardMode == kCardModeScreen ? 0.0f : screen.z);
  // The scale the card's layout draws it at: a card measured before its
  // first layout (or after a refresh) would otherwise keep the scale it was
  // made with, and the room it takes would not be the room it is drawn in.
  card->pose().setScale(LayoutScaleAt(framework, z));
  return true;
}

bool MapLabelCardPlacement::PlaceCardAtScale(vitrel::Framework* framework, const PointStateDetail& key,
                                             CMapCardComponent* card, float scale) const {
  if (card == nullptr) return false;
  vitrel::Vector3f screen(0.0f, 0.0f, 0.0f);
  if (!ProjectAnchor(framework, KeyHeight(key), screen)) return false;
  card->pose().setScreenPosition(screen.x, screen.y, owner_.cardMode == kCardModeScreen ? 0.0f : screen.z);
  card->pose().setScale(scale);
  return true;
}

bool MapLabelCardPlacement::ProjectAnchor(vitrel::Framework* framework, float z, vitrel::Vector3f& screen) const {
  if (owner_.cardMode == kCardModeScreen) {
    screen = vitrel::Vector3f(static_cast<float>(owner_.worldPosition.x), static_cast<float>(owner_.worldPosition.y),
                              static_cast<float>(owner_.worldPosition.z));
    return true;
  }
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera == nullptr) return false;
  const vitrel::Vector3f local = camera->WorldToLocal(owner_.worldPosition.x, owner_.worldPosition.y, z);
  return camera->LocalToScreen(screen, local, false);
}

}  // namespace veld
