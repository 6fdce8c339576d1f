// The label scene's layout nodes: layout objects that the scene links to the
// layout tree's label queues in the frames it draws labels. The three
// group-drawing kinds lay out the labels manager's show groups that survived
// collision, group by group, with their fades; they differ only in the
// groups they skip and in their alpha. The card nodes let the card offscreen
// managers draw.
//
// Threads: the view's logic thread (the layout pass).
#pragma once

#include <stdint.h>

#include <unordered_set>

#include "render/framework/layout_node.h"

class LabelScene;
class LabelsManager;

class LabelLayoutNode : public vitrel::LayoutObject {
 public:
  enum Kind : int32_t { kGroup = 0, kSingleGroup = 1, k3DGroup = 2, kCard = 3 };

  LabelLayoutNode(Kind kind, LabelScene* scene, int32_t order, int32_t id);
  ~LabelLayoutNode() override = default;

  void Layout(vitrel::LayoutParameter* lp) override;

  // True when the node does not draw `group`.
  bool SkipsGroup(uint16_t group) const;
  float GetAlpha() const { return m_alpha; }
  // Only the single-group node keeps an alpha of its own.
  void SetAlpha(float alpha);

  Kind GetKind() const { return m_kind; }
  int32_t GetId() const { return m_id; }
  // Layouts since construction (the tests count them).
  uint32_t GetLayoutCount() const { return m_layouts; }

 private:
  void LayoutGroups(vitrel::LayoutParameter* lp);
  void LayoutCards(vitrel::LayoutParameter* lp);

  Kind m_kind;
  LabelScene* m_scene;
  int32_t m_id;
  float m_alpha = 1.0f;
  uint32_t m_layouts = 0;
  // Keys drawn by this node in the current layout (reused between frames).
  std::unordered_set<uint64_t> m_drawn;
};
