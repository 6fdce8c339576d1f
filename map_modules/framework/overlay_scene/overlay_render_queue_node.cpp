#include "map_modules/framework/overlay_scene/overlay_render_queue_node.h"

#include <algorithm>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "render/base/class_registry.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {

namespace {

// Room for the overlays of one insertion point per frame before the queue
// grows (it keeps its storage across frames).
constexpr size_t kReservedQueue = 64;

vitrel::RefCounted* NewOverlayRenderQueueNode() { return new OverlayRenderQueueNode(); }

void SetLayoutState(vitrel::LayoutParameter* param, bool on) {
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states != nullptr) states->SetBool(vitrel::kBoolStateComponentLayout, on);
}

}  // namespace

OverlayLayoutNodeBase::~OverlayLayoutNodeBase() = default;

void OverlayLayoutNodeBase::addCommand(Command command) {
  m_commands.push_back(std::move(command));
  m_unsorted = true;
}

void OverlayLayoutNodeBase::layoutCommands(vitrel::LayoutParameter* param) {
  if (m_unsorted) {
    std::stable_sort(m_commands.begin(), m_commands.end(),
                     [](const Command& a, const Command& b) { return a.order < b.order; });
    m_unsorted = false;
  }
  if (m_commands.empty()) return;
  SetLayoutState(param, true);
  for (const Command& command : m_commands) {
    if (command.run) command.run(param);
  }
  SetLayoutState(param, false);
}

void OverlayLayoutNodeBase::reset() {
  m_commands.clear();
  m_unsorted = false;
}

OverlayRenderQueueNode::OverlayRenderQueueNode() { m_queue.reserve(kReservedQueue); }

OverlayRenderQueueNode::~OverlayRenderQueueNode() = default;

void OverlayRenderQueueNode::queueOverlay(const MapOverlayWrap& overlay) {
  if (overlay) m_queue.push_back(overlay);
}

void OverlayRenderQueueNode::DoLayout(vitrel::LayoutParameter* param) {
  layoutCommands(param);
  vitrel::LayoutNode::DoLayout(param);
  // Each overlay lays out as the sole writer of its items (the host's
  // changes are this thread's commands): its items' getters and setters
  // take no lock and time nothing; what a host thread reads of the pass's
  // writes the items publish.
  for (size_t i = 0; i < m_queue.size(); ++i) {
    MapBaseOverlay* overlay = m_queue[i]->getImpl();
    MapBaseOverlayItem::SoleWriterScope soleWriter(overlay);
    overlay->Layout(param);
  }
}

void OverlayRenderQueueNode::EndFrame() {
  m_queue.clear();
  OverlayLayoutNodeBase::EndFrame();
}

void OverlayRenderQueueNode::reset() {
  OverlayLayoutNodeBase::reset();
  m_queue.clear();
}

void RegisterOverlayInsertionPoints() {
  vitrel::ClassRegistry* registry = vitrel::ClassRegistry::Get();
  for (const char* name : kOverlayInsertionPointNames)
    registry->RegisterLayoutNodeCreator(name, &NewOverlayRenderQueueNode);
}

}  // namespace veld
