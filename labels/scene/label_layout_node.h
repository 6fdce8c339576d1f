// The label scene's layout nodes: layout objects that the scene links to the
// layout tree's label queues in the frames it draws labels. The three
// group-drawing kinds lay out the labels manager's show groups that survived
// collision, group by group, with their fades; they differ only in the
// groups they skip and in their alpha. The route-name node draws the
// highlighted names of the navigation route (navigation line labels) of
// every group: the scene links it to the label-click queue, which the layout
// tree lays out after the overlays' label point, so that the names lie over
// the route line they name; a group node whose route names are drawn there
// leaves them out. The card nodes let the card offscreen managers draw.
//
// Threads: the view's logic thread (the layout pass).
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "render/framework/layout/layout_node.h"

namespace veld {

class LabelScene;
class LabelsManager;
class PoiFilterSet;

// The keys a node drew in one layout: an open-addressing set whose storage
// is kept between frames, so that a steady frame allocates nothing.
class LabelKeySet {
 public:
  // Empties the set, keeping its storage.
  void Clear();
  // True when `key` was not in the set (it is now).
  bool Insert(uint64_t key);
  bool Contains(uint64_t key) const;
  size_t Size() const { return m_size; }

 private:
  void Grow();
  static size_t Slot(uint64_t key, size_t mask);

  std::vector<uint64_t> m_keys;
  std::vector<uint8_t> m_used;
  size_t m_size = 0;
};

class LabelLayoutNode : public vitrel::LayoutObject {
 public:
  enum Kind : int32_t { kGroup = 0, kSingleGroup = 1, k3DGroup = 2, kCard = 3, kRouteNames = 4 };

  LabelLayoutNode(Kind kind, LabelScene* scene, int32_t order, int32_t id);
  ~LabelLayoutNode() override = default;

  void Layout(vitrel::LayoutParameter* lp) override;

  // True when the node does not draw `group`.
  bool SkipsGroup(uint16_t group) const;
  // Whether the node draws `label` of a group it draws: the route-name node
  // only the navigation route names, a group node whose route names are
  // drawn apart every label but them, the others every label.
  bool DrawsLabel(const veld::BaseLabelItem* label) const;
  // Set by the scene on its group node in the frames in which the
  // route-name node draws the route names; other kinds ignore it.
  void SetRouteNamesApart(bool apart) { m_routeNamesApart = apart && m_kind == kGroup; }
  bool GetRouteNamesApart() const { return m_routeNamesApart; }
  float GetAlpha() const { return m_alpha; }
  // Only the single-group node keeps an alpha of its own.
  void SetAlpha(float alpha);

  Kind GetKind() const { return m_kind; }
  int32_t GetId() const { return m_id; }
  // Layouts since construction, and the labels drawn in the last one.
  uint32_t GetLayoutCount() const { return m_layouts; }
  size_t GetDrawnCount() const { return m_drawn.Size(); }

  // The fade of one label towards `target` over `durationMs`, stepped by
  // the wall clock (`nowMs`); a label whose fade starts now does not move.
  static void StepAlpha(veld::BaseLabelItem* label, float target, float durationMs, int64_t nowMs);
  // The label's fade starts again at the next step.
  static void StartFade(veld::BaseLabelItem* label);
  // The screen projection of a viewport (pixels, y down; depth 0 to 1).
  static void ScreenProjection(float width, float height, float out[16]);

 private:
  void LayoutGroups(vitrel::LayoutParameter* lp, LabelsManager* labels);
  // One list of a show group; true when nothing in it is changing.
  // `count` grows by the labels of the list that this node draws.
  bool LayoutList(vitrel::LayoutParameter* lp, LabelsManager* labels, const std::vector<veld::BaseLabelItemRef>& list,
                  PoiFilterSet* poiFilter, int32_t showClass, int64_t nowMs, int32_t* count);
  bool IsHiddenByPoiFilter(veld::BaseLabelItem* label, PoiFilterSet* poiFilter, int32_t showClass) const;
  void LayoutFading(vitrel::LayoutParameter* lp, LabelsManager* labels, int64_t nowMs);
  void LayoutCards(vitrel::LayoutParameter* lp, LabelsManager* labels);

  Kind m_kind;
  LabelScene* m_scene;
  int32_t m_id;
  float m_alpha = 1.0f;
  bool m_routeNamesApart = false;
  uint32_t m_layouts = 0;
  LabelKeySet m_drawn;
};

}  // namespace veld
