// The scene component of one point placemark of a smart-map scene: the
// placemark shown as label items (icons, texts and cards) that its label
// manager builds from the placemark's style records. Its update lays the
// items out (they queue their own drawing); it takes part in collision as
// one item with a main shape and further shapes, applies collision's
// result to its items, reports whether its images, texts and cards are
// ready, answers taps on its card, icon or text (`pick`), and carries an
// animated position, rotation, alpha and scale.
//
// Threads: the view's logic thread; no lock.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "scene/placemark/placemark_services.h"
#include "scene/placemark/placemark_types.h"
#include "scene/placemark/smart_map_label_manager.h"

namespace veld {

// What the point's data holder keeps: a reference to its placemark.
class PointComponentResourceHolder : public ComponentResourceHolder {
 public:
  explicit PointComponentResourceHolder(vitrel::SmartPtr<PointData> point) : m_point(std::move(point)) {}
  PointData* point() const { return m_point.Get(); }

 private:
  vitrel::SmartPtr<PointData> m_point;
};

// What a scene hands its point components: its text build queue and its
// style table.
struct PointSceneBinding {
  smartmap::TextBuildQueue* texts = nullptr;
  smartmap::StyleSource* styles = nullptr;
};

// What a tap on a point hit: the placemark with its click kind set, or
// null.
enum PointClickKind : uint32_t {
  kPointClickNone = 0,
  kPointClickIcon = 1,
  kPointClickText = 3,
  kPointClickCard = 4,
};
inline constexpr char kClickParamCardViewId[] = "onCardClickForViewId";
inline constexpr char kClickParamDivId[] = "smartmap_clickDivId";
inline constexpr char kClickParamCardId[] = "smartmap_clickCardId";

class MapPointComponent : public MapComponent {
 public:
  // Collision type masks: the point may not overlap the map's labels, or
  // may.
  static constexpr uint32_t kTypeMaskNoMapOverlap = 4247;
  static constexpr uint32_t kTypeMaskMapOverlap = 135;
  static constexpr uint64_t kCollisionIdTag = 0xE6ull << 56;
  static constexpr double kUnsetPosition = -9999999.0;
  static constexpr double kAlphaEpsilon = 1e-8;
  static constexpr int32_t kPointSetting = 10;

  explicit MapPointComponent(vitrel::SmartPtr<PointData> point);
  ~MapPointComponent() override;

  // Keeps the scene's text queue and style table and builds the items.
  void bindScene(const PointSceneBinding& scene);
  // The camera and screen of the next update, taps and readiness tests;
  // the label textures and card factory of the view.
  void setViewState(const PointViewState& view) { m_view = view; }
  const PointViewState& viewState() const { return m_view; }
  void setViewResources(LabelImageList* images, CardFactory* cards) {
    m_images = images;
    m_cardFactory = cards;
  }

  // MapComponent.
  void layout(vitrel::LayoutParameter* layout) override;
  void clearData() override { resetTextReady(); }
  void update(vitrel::LayoutParameter* layout) override;
  bool CanCollision(vitrel::Framework* framework) const override;
  bool isContentReady() const override { return m_changed; }
  void DestroyGPUResource() override;
  void getPosition(double& lon, double& lat, double& height) const override;
  void applyAnimationAttributes() override { applyAnimatedProperties(); }
  // The tap through the component interface: `pick` at (x, y), answered
  // with the placemark's id as the item key and the click kind as the
  // level (a card over a text over an icon).
  vitrel::SmartPtr<MapComponentPick> hitTest(vitrel::Framework* framework, int32_t value, float x, float y) override;
  void createAnimationAttributes() override { registerAnimatedProperties(); }

  // The placemark under the screen point (x, y), its click kind and
  // parameters set: the last item first, a card before the item's icon
  // and text. Null when nothing is hit.
  vitrel::SmartPtr<PointData> pick(double x, double y);

  // Zoom range and screen test of the point.
  bool isInScreen() const;
  // Whether the items' images, texts and cards are ready to collide.
  bool isResourceReady();
  // Fills the point's collision item; false when the point takes no part.
  bool fillCollisionItem(PlacemarkCollisionItem& item);
  void applyCollisionResult(const PlacemarkCollisionResult& result, const PlacemarkCollisionRecord& placement);

  void resetTextReady() { m_textReady = false; }
  void applyAnimatedProperties();
  void registerAnimatedProperties();
  void buildLabelItems();
  void rebuildLabelItems();
  PointData* getLabelItemData(uint32_t itemId) const;
  bool removeCardItem(const std::string& cardId) { return m_labels->removeCardItem(cardId); }
  // A card close of the placemark's taps removes that card item.
  bool closeCard(const std::string& cardId) override { return removeCardItem(cardId); }
  void setRotation(double a, double b, double c);
  void setAlpha(double alpha) { m_alpha = alpha; }
  void setScale(double scale) { m_scale = scale; }
  void chooseCardItem(uint32_t itemId, float x, float y);
  void setPosition(double lon, double lat, double height);
  bool hasOwnPosition() const;

  PointData* point() const { return m_holder->point(); }
  smartmap::CZvSmartMapLabelManager* labels() const { return m_labels.get(); }
  double alpha() const { return m_alpha; }
  double scale() const { return m_scale; }
  double rotation() const { return m_rotation; }
  bool textReady() const { return m_textReady; }
  int64_t creationTime() const { return m_creationTime; }

 private:
  bool layoutItem(smartmap::CZvSmartMapIconLabelItem* item, vitrel::LayoutParameter* layout,
                  std::vector<PlacemarkTextRequest>& texts);

  PointComponentResourceHolder* m_holder;
  smartmap::TextBuildQueue* m_texts = nullptr;
  smartmap::StyleSource* m_styles = nullptr;
  std::unique_ptr<smartmap::CZvSmartMapLabelManager> m_labels;
  bool m_textReady = false;
  double m_rotation = 0.0;
  double m_alpha = 1.0;
  double m_scale = 1.0;
  double m_position[3] = {kUnsetPosition, kUnsetPosition, kUnsetPosition};
  int64_t m_creationTime = 0;
  bool m_changed = false;
  PointViewState m_view;
  LabelImageList* m_images = nullptr;
  CardFactory* m_cardFactory = nullptr;
  // Per-frame lists, kept to spare allocations.
  std::vector<smartmap::CZvSmartMapIconLabelItem*> m_deferred;
  std::vector<PlacemarkTextRequest> m_textRequests;
};

}  // namespace veld
