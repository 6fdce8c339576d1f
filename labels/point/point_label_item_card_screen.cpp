// The card on the screen of PointLabelItem (PointCardScreen,
// point_card_screen.h): the part is declared below the item, which holds it
// by value; its body reads the item it belongs to.
#include <math.h>

#include "labels/card/point_state_detail.h"
#include "labels/point/point_card_screen.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_label_view_states.h"
#include "map_base/common/common_plugin.h"
#include "map_base/core/node/depth_readback_component.h"
#include "map_base/poi/point_label_services.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// Width of one character in the text extent estimate (pixels at density 1).
constexpr float kEstimatedCharacterWidth = 5.0f;
// The occlusion test: the tolerance of each point query, the engine-wide
// factor that raises a label's height, and the height taken as flat.
constexpr float kOcclusionTolerance = 0.0005f;
constexpr double kOcclusionHeightFactor = 4.219;
constexpr double kOcclusionFlatHeight = 1e-8;

}  // namespace

maco::SceneComponent* FrameOcclusionTester(vitrel::Framework* framework) {
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  if (services != nullptr && services->occlusion != nullptr) return services->occlusion;
  return maco::FindOcclusionTester(framework);
}

glyph::RenderRS* ViewCardTextRenderer(const vitrel::Framework* framework, int32_t* engineId) {
  if (engineId != nullptr) *engineId = maco::kCardTextGlyphEngine;
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  return services != nullptr ? services->cardText : nullptr;
}

void PointCardScreen::TestOcclusion(vitrel::LayoutParameter* param) {
  if (item_.component()->modes().baseState == kPointLabelAlwaysVisibleBaseState) {
    occlusion_.state = kOcclusionVisible;
    return;
  }
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  // A view without a tester has nothing that hides cards: they count as
  // visible (left unevaluated, a card of a tilted view would never be laid
  // out).
  maco::SceneComponent* tester = FrameOcclusionTester(framework);
  if (tester == nullptr) {
    occlusion_.state = kOcclusionVisible;
    return;
  }
  // A tester that is not capturing is asked to; until it has a capture the
  // card counts as visible.
  if (!tester->IsCapturing()) {
    tester->AddUser(kPointCardOcclusionUser);
    occlusion_.state = kOcclusionVisible;
    return;
  }
  int32_t rect[4] = {0, 0, 0, 0};
  if (!GetCardScreenRect(framework, rect) || !(rect[0] < rect[2]) || !(rect[1] < rect[3])) return;
  vitrel::Camera* camera = framework->GetCamera();
  if (camera == nullptr) return;
  MapLabelComponent& component = *item_.component();
  double height = item_.label_type == kPointLabelOwnHeightType ? item_.ownHeight : component.height;
  if (fabs(height) > kOcclusionFlatHeight) height *= kOcclusionHeightFactor;
  const vitrel::Vector3d anchor = item_.placement().LayoutPosition(height);
  // The point seen straight above the anchor at the card's top edge, at the
  // anchor's height.
  vitrel::Vector3f screen(0.0f, 0.0f, 0.0f);
  if (!PointLabelProjectToScreen(camera, anchor, screen)) return;
  vitrel::Vector3f local(0.0f, 0.0f, 0.0f);
  camera->ScreenToLocal(local, vitrel::Vector2f{screen.x, static_cast<float>(rect[1])}, static_cast<float>(height));
  const vitrel::Vector3d top = camera->LocalToWorld(local);
  const int32_t first = tester->IsPointVisible(anchor, false, kOcclusionTolerance);
  int32_t result = kOcclusionNone;
  if (first == maco::kPointVisible) {
    result = kOcclusionVisible;
  } else {
    const int32_t second = tester->IsPointVisible(top, false, kOcclusionTolerance);
    if (second == maco::kPointVisible) {
      result = kOcclusionVisible;
    } else if (first == maco::kPointHidden || second == maco::kPointHidden) {
      result = kOcclusionHidden;
    }
  }
  if (result == kOcclusionNone) return;
  occlusion_.Feed(result);
}

vitrel::Vector3f PointCardScreen::ScreenAnchor(vitrel::Framework* framework, bool* ok) const {
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  const double h = PointLabelElevationDegrees(framework) > 0.0f ? item_.component()->height : 0.0;
  vitrel::Vector3f screen(0.0f, 0.0f, 0.0f);
  *ok = PointLabelProjectToScreen(camera, item_.placement().LayoutPosition(h), screen);
  return screen;
}

bool PointCardScreen::RenderCard(vitrel::Framework* framework, vitrel::LayoutParameter* renderList) {
  MapLabelComponent& component = *item_.component();
  component.BindCurrentTemplate(framework);
  CMapCardComponent* card = CardOfEntry(Find(component.entries(), component.modes().currentKey, false));
  if (card == nullptr) return false;
  // The view's current card text renderer, or none: a card never keeps one
  // the view has let go.
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  card->setGlyphRenderer(maco::kCardTextGlyphEngine, services != nullptr ? services->cardText : nullptr);
  vitrel::Vector3f anchor(0.0f, 0.0f, 0.0f);
  if (component.cardMode == kCardModeScreen) {
    anchor = vitrel::Vector3f(static_cast<float>(item_.world_x), static_cast<float>(item_.world_y), 0.0f);
  } else {
    bool projected = false;
    anchor = ScreenAnchor(framework, &projected);
    if (!projected) return false;
  }
  // A card drawn through its frame buffer is drawn by the label scene's
  // card offscreen manager, at its screen position.
  if (card->renderBase().hasFbo()) {
    card->pose().setScreenPosition(anchor.x, anchor.y, anchor.z);
    return occlusion_.state != kOcclusionHidden && card->display().isShown();
  }
  // The card carries the scale its layout gave it this frame.
  return card->draw(renderList, anchor, occlusion_.state == kOcclusionHidden, 1.0f);
}

bool PointCardScreen::GetCardScreenRect(vitrel::Framework* framework, int32_t rect[4]) {
  MapLabelComponent& component = *item_.component();
  CMapCardComponent* card = CardOfEntry(Find(component.entries(), component.modes().targetKey, false));
  if (card == nullptr || !card->hasLayout()) return false;
  // A card whose layout was left to a build that has not come back lays
  // itself out here (the build's cards are then not taken).
  if (card->layouts().measurePending()) card->layouts().rebuild(card->layoutEnv(), true);
  vitrel::Vector3f anchor(0.0f, 0.0f, 0.0f);
  if (component.cardMode == kCardModeScreen) {
    const vitrel::Vector3d p = item_.placement().LayoutPosition(0.0);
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

void PointCardScreen::GetHitRectangles(vitrel::Framework* framework, std::vector<LabelHitRect>* out) {
  int32_t rect[4] = {0, 0, 0, 0};
  if (out == nullptr || framework == nullptr || !GetCardScreenRect(framework, rect)) return;
  out->push_back({static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                  static_cast<float>(rect[3])});
}

bool PointCardScreen::IsOccludedHitTest(vitrel::Framework* framework, int32_t* out, float x, float y, float radius) {
  return item_.component()->hits().HitTestCard(framework, occlusion_.state == kOcclusionHidden, out, x, y, radius);
}

void PointCardScreen::GetTextExtent(vitrel::Framework* framework, int32_t* width, int32_t* heightOut) {
  LabelClusters* textClusters = item_.GetClusters();
  const size_t clusters = textClusters != nullptr ? textClusters->ClusterCount() : 0;
  if (clusters != 0) {
    const float density = PointLabelCardDensity(framework);
    const int32_t w = static_cast<int32_t>(density * static_cast<float>(clusters) * kEstimatedCharacterWidth);
    *width = w;
    *heightOut = static_cast<int32_t>(static_cast<float>(w) + 2.0f * density);
    return;
  }
  MapLabelComponent& component = *item_.component();
  const PointStateDetail& target = component.modes().targetKey;
  CardEntry* entry = Find(component.entries(), target, false);
  if (entry == nullptr) return;
  if (!entry->card) component.RefreshEntry(framework, target, true);
  CMapCardComponent* card = CardOfEntry(entry);
  if (card == nullptr) return;
  *width = static_cast<int32_t>(card->getWidth());
  *heightOut = static_cast<int32_t>(card->getHeight());
}

std::function<vitrel::Vector3f(const vitrel::Vector3d&)> PointCardScreen::GetScreenProjector(
    vitrel::Framework* framework) const {
  const uint32_t mode = item_.component()->cardMode;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (mode == kCardModeScreen) {
    return [](const vitrel::Vector3d& p) {
      return vitrel::Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    };
  }
  return [camera, mode](const vitrel::Vector3d& p) {
    vitrel::Vector3d world = p;
    if (mode != kCardModeRenderMode2 && camera != nullptr) {
      world.x = NearestWorldCopyX(p.x, camera->GetOrigin().x);
    }
    vitrel::Vector3f out(0.0f, 0.0f, 0.0f);
    PointLabelProjectToScreen(camera, world, out);
    return out;
  };
}

float PointCardScreen::GetCardScale() const { return item_.component()->lastLayoutScale * item_.cardScale; }

}  // namespace veld
