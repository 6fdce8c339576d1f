// The render queue types of the map configuration that carry label drawing:
// a "label" queue lays out the label layout nodes attached to it for the
// frame, in attachment order, while labels are drawn at all (boolean engine
// parameter 332 clear and 138 set); "label_click" is a queue of the same
// kind at its own point of the layout tree (after the overlays' label
// point, so what it draws lies over the overlay lines); a "label_batch"
// queue lets its owner labels manager's card offscreen content draw and
// clears the card request (boolean engine parameter 334).
//
// Threads: the view's logic thread (the layout pass).
#pragma once

#include "render/framework/layout/layout_node.h"

namespace veld {

class LabelsManager;

}  // namespace veld

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// The card offscreen content of `labels`: the card renderer (draw kind
// 202699), then both card managers draw and update; the card request
// (boolean engine parameter 334) is cleared.
void DrawLabelCardBatch(LabelsManager* labels, vitrel::Framework* framework, vitrel::LayoutParameter* lp);

class LabelRenderQueue : public vitrel::LayoutNode {
 public:
  static constexpr const char* kTypeName = "label";
  static constexpr const char* kClickTypeName = "label_click";
  void DoLayout(vitrel::LayoutParameter* lp) override;
};

class LabelBatchQueue : public vitrel::LayoutNode {
 public:
  static constexpr const char* kTypeName = "label_batch";
  void DoLayout(vitrel::LayoutParameter* lp) override;
  // Not owned; the label scene sets it when it starts and clears it when it
  // is unbound.
  void SetOwner(LabelsManager* owner) { m_owner = owner; }
  LabelsManager* GetOwner() const { return m_owner; }

 private:
  LabelsManager* m_owner = nullptr;
};

// Registers the three types by name in the class registry (a name keeps its
// first creator).
void RegisterLabelRenderQueues();

}  // namespace veld
