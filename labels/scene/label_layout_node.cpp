#include "labels/scene/label_layout_node.h"

LabelLayoutNode::LabelLayoutNode(Kind kind, LabelScene* scene, int32_t order, int32_t id)
    : m_kind(kind), m_scene(scene), m_id(id) {
  SetOrder(order);
}
void LabelLayoutNode::Layout(vitrel::LayoutParameter*) {}
bool LabelLayoutNode::SkipsGroup(uint16_t) const { return true; }
void LabelLayoutNode::SetAlpha(float alpha) {
  if (m_kind == kSingleGroup) m_alpha = alpha;
}
void LabelLayoutNode::LayoutGroups(vitrel::LayoutParameter*) {}
void LabelLayoutNode::LayoutCards(vitrel::LayoutParameter*) {}
