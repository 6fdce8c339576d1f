/*
 * Runs the lane pass over the collision items and remembers the result for the next pass.
 * executeCollision holds m_mutex for the whole pass and sends line items to slotTest and point
 * items to iconTest; both ask laneOverlapTest, which weighs the service's coverage against the
 * item's entry in m_lastOutcomes. The two tests then write the new entry and mark the id in
 * m_seenIds, by which the pass drops stale entries at its end. Diagnostic events take a separate
 * path through the shared DiagnosticLink with its own mutex, since they can run on another thread
 * and after the proxy is gone.
 */
#include "map_modules/framework/view/collision/zv_lane_collision_proxy.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <utility>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/util/element_list.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

constexpr char kLaneLogTag[] = "lane.collision";
constexpr char kLaneLifecycleTag[] = "lifecycle";

lane::LaneScreenRect toLaneRect(const collision::CollisionRect& r) {
  lane::LaneScreenRect out;
  out.left = r.left;
  out.right = r.right;
  out.top = r.top;
  out.bottom = r.bottom;
  return out;
}

// The smallest rectangle around the placement's point records; the empty
// rectangle at 0 for an empty run.
collision::CollisionRect placementBox(const collision::CollisionPlacement& placement) {
  collision::CollisionRect box;
  // The first box replaces the default rectangle instead of being merged with it; otherwise the
  // box would stretch to the origin. Boxes spanning x 10 to 20 and 30 to 40 give 10 to 40, not 0
  // to 40.
  bool first = true;
  for (const collision::CollisionGlyphBox& glyph : placement.glyphBoxes) {
    const collision::CollisionRect r = glyph.rect();
    if (first) {
      box = r;
      first = false;
      continue;
    }
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  return box;
}

}  // namespace

CZvLaneCollisionProxy::CZvLaneCollisionProxy(vitrel::Framework* framework)
    : m_framework(framework), m_diagnosticLink(std::make_shared<DiagnosticLink>()) {
  m_seenIds.max_load_factor(1.0f);
  m_lastOutcomes.max_load_factor(1.0f);
  m_diagnosticLink->proxy = this;
  // The names come from the view's element list, which the lane parser
  // fills with the named elements of the loaded lane tiles.
  if (vitrel::SmartPtr<lane::LaneElementList> elements = lane::GetLaneElementList(framework)) {
    // The lambda keeps its own smart pointer to the list, so the lookup does not depend on the
    // caller's copy. The destructor lets go of it by clearing names.
    m_diagnosticLink->names = [elements](uint64_t itemId, std::string* name) {
      return elements->FindName(itemId, name);
    };
  }
  VELD_LOGI(kLaneLogTag, "[this=%p]alloc CZvLaneCollisionProxy object, ptr:%p.", static_cast<void*>(this),
            static_cast<void*>(this));
}

CZvLaneCollisionProxy::~CZvLaneCollisionProxy() {
  VELD_LOGI(kLaneLogTag, "[this=%p]release CZvLaneCollisionProxy object, ptr:%p.", static_cast<void*>(this),
            static_cast<void*>(this));
  {
    // A diagnostic event that runs from now on prints nothing; one that runs
    // at this moment finishes first.
    std::lock_guard<std::mutex> lock(m_diagnosticLink->mutex);
    m_diagnosticLink->alive = false;
    m_diagnosticLink->names = nullptr;
  }
  {
    // A running pass holds this mutex from start to end, so the destructor waits here until the
    // pass is done with the service and the framework.
    qtk::AutoLock lock(&m_mutex);
    m_laneService = nullptr;
    m_framework = nullptr;
  }
  VELD_LOGI(kLaneLifecycleTag, "[this=%p]~CZvLaneCollisionProxy", static_cast<void*>(this));
}

void CZvLaneCollisionProxy::attachLaneEngineService(lane::ILaneEngineService* service) {
  VELD_LOGI(kLaneLogTag, "[this=%p]attach lane service object, ptr:%p.", static_cast<void*>(this),
            static_cast<void*>(service));
  qtk::AutoLock lock(&m_mutex);
  m_laneService = service;
}

void CZvLaneCollisionProxy::detachLaneEngineService() {
  VELD_LOGI(kLaneLogTag, "[this=%p]detach lane service object.", static_cast<void*>(this));
  // Once this lock is taken no pass is using the old service, and the next pass finds null and
  // returns early.
  qtk::AutoLock lock(&m_mutex);
  m_laneService = nullptr;
}

lane::ILaneEngineService* CZvLaneCollisionProxy::getLaneEngineService() const {
  qtk::AutoLock lock(&m_mutex);
  return m_laneService;
}

void CZvLaneCollisionProxy::printDebugInfo(uint64_t itemId, const char* format, ...) const {
  // The switch is tested before any formatting, so a pass with diagnostics off pays only for an
  // atomic read. Text longer than 1023 characters is cut by vsnprintf.
  if (!getDebugSwitch() || format == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logDebugLine(this, itemId, text);
}

// Static, with the proxy as a bare pointer that is only printed, so that a diagnostic event can
// log without touching the proxy object.
void CZvLaneCollisionProxy::logDebugLine(const void* proxy, uint64_t itemId, const char* text) {
  VELD_LOGI(kLaneLogTag, "[this=%p]itemId:%lu %s", proxy, static_cast<unsigned long>(itemId), text);
}

void CZvLaneCollisionProxy::setElementNameLookup(ElementNameLookup lookup) {
  // Uses the link's mutex, not m_mutex, because the events read names under that one.
  std::lock_guard<std::mutex> lock(m_diagnosticLink->mutex);
  m_diagnosticLink->names = std::move(lookup);
}

bool CZvLaneCollisionProxy::isLaneMapState(const collision::MapCollisionParam& param) {
  // The map state of the frame in which the pass was posted: the pass's
  // copy of the frame context, never the view's state table.
  if (!param.frame) return false;
  const int32_t state = param.frame->mapState.mapState;
  return state == kLaneMapStateA || state == kLaneMapStateB;
}

void CZvLaneCollisionProxy::executeCollision(const collision::MapCollisionParam& param,
                                             const collision::LayerDefinitionMapMap&,
                                             collision::ICollisionItemPtrVector& items) {
  qtk::AutoLock lock(&m_mutex);
  m_seenIds.clear();
  if (items.empty() || m_laneService == nullptr || m_framework == nullptr || !isLaneMapState(param)) {
    // Out of lane mode every item starts again as not shown before.
    m_lastOutcomes.clear();
    return;
  }
  int32_t clashes = 0;
  for (const collision::ICollisionItemPtr& item : items) {
    if (!item) continue;
    const collision::MapCollisionIdentity id = item->getIdentity();
    // Items of other groups are left as they are and are not marked as seen, so they keep no
    // outcome either.
    if (id.groupId != collision::kCollisionGlobalGroupId) continue;
    bool clash = false;
    switch (item->getTemplateType()) {
      case collision::kTemplateLine:
        clash = slotTest(*item, id.itemId);
        break;
      case collision::kTemplatePoint:
        clash = iconTest(*item, id.itemId);
        break;
      default:
        break;
    }
    if (clash) ++clashes;
  }
  // Items missing from this pass lose their outcome.
  for (auto it = m_lastOutcomes.begin(); it != m_lastOutcomes.end();) {
    it = m_seenIds.count(it->first) == 0 ? m_lastOutcomes.erase(it) : std::next(it);
  }
  m_seenIds.clear();
  VELD_LOGI(kLaneLogTag, "[this=%p]collisionItems:%d, intersectItems:%d.", static_cast<void*>(this),
            static_cast<int>(items.size()), clashes);
}

bool CZvLaneCollisionProxy::laneOverlapTest(int32_t kind, uint64_t itemId, int32_t slotIndex, int32_t slotCount,
                                            const lane::LaneScreenRect& rect, bool hasSlot) {
  if (m_laneService == nullptr) return false;
  // A box without area covers nothing: it is not asked about (its share
  // would divide by zero) and never clashes.
  const double boxArea = (rect.right - rect.left) * (rect.bottom - rect.top);
  // Written as a negated comparison so that a NaN area is also treated as empty.
  if (!(boxArea > 0.0)) {
    printDebugInfo(itemId, "slotIdx:%d(%d) empty box, no query", slotIndex, slotCount);
    return false;
  }
  // Starts at 0 so that the fraction is 0 if the service leaves the value unwritten.
  double area = 0.0;
  const bool overlaps = m_laneService->getLaneCoverage(&rect, &area);
  const double fraction = area / boxArea;
  printDebugInfo(itemId, "box:[%d %d %d %d] areaPercent:%f", static_cast<int>(rect.left), static_cast<int>(rect.top),
                 static_cast<int>(rect.right), static_cast<int>(rect.bottom), fraction);

  // An item without an entry counts as not shown, so any reported overlap makes it clash the first
  // time.
  bool shownBefore = false;
  auto last = m_lastOutcomes.find(itemId);
  if (last != m_lastOutcomes.end()) {
    shownBefore = last->second.shown;
    // A label's placement answers for itself when the last pass saw it.
    if (kind == collision::kTemplateLine && hasSlot && !last->second.slots.empty()) {
      // If the last pass had no slot with this index, for example because the label now has more
      // placements, the item's own shown flag stands in.
      for (const LaneSlotOutcome& slot : last->second.slots) {
        if (slot.slotIndex == slotIndex) {
          shownBefore = slot.usable;
          break;
        }
      }
    }
  }
  // The two thresholds keep an item from flickering at the lane edge. For a box of 100 by 20, area
  // 2000, a covered area of 30 gives 0.015: an item shown before stays, a hidden one clashes. At
  // 50 the fraction is 0.025 and both clash.
  const bool clash = overlaps && (!shownBefore || fraction >= kShownClashFraction);
  if (clash && getDebugSwitch()) {
    // The decision is already made; a refused event only costs a log line.
    if (!postDiagnosticEvent(makeDiagnosticEvent(itemId, slotCount, slotIndex, fraction))) {
      printDebugInfo(itemId, "diagnostic event not taken");
    }
  }
  printDebugInfo(itemId, "slotIdx:%d(%d) area:%f collisionRes:%d", slotIndex, slotCount, fraction, clash ? 1 : 0);
  return clash;
}

// Tests the anchor rectangle of the active shape; the slot index -1 and count 0 mean that the item
// has no placements. An item without an active shape is not marked as seen, so its earlier outcome
// is dropped at the end of the pass.
bool CZvLaneCollisionProxy::iconTest(collision::MapCollisionItem& item, uint64_t itemId) {
  collision::MapCollisionTemplateData* data = item.getTemplateData();
  collision::CollisionShape* shape = data != nullptr ? data->activeShape : nullptr;
  if (shape == nullptr) return false;
  m_seenIds.insert(itemId);
  const bool clash =
      laneOverlapTest(collision::kTemplatePoint, itemId, -1, 0, toLaneRect(shape->anchorRect()), /*hasSlot=*/false);
  // The flag is only cleared here, not raised. An icon that was already hidden on entry is
  // recorded as hidden and faces the stricter rule in the next pass.
  if (clash) shape->visible = false;
  LaneCollisionOutcome& outcome = m_lastOutcomes[itemId];
  outcome.itemId = itemId;
  outcome.slots.clear();
  outcome.shown = shape->visible;
  printDebugInfo(itemId, "icon only result visable:%d", shape->visible ? 1 : 0);
  return clash;
}

// Tests each primary placement on its own, marks those on the lanes unusable and chooses the first
// one left. With placement 0 on the lanes, 1 disabled and 2 clear, lost ends at 2 and
// chosenPrimary at 2. The return value reports a clash measured in this pass, so a label whose
// placements were all disabled beforehand is hidden yet returns false.
bool CZvLaneCollisionProxy::slotTest(collision::MapCollisionItem& item, uint64_t itemId) {
  collision::MapCollisionTemplateData* data = item.getTemplateData();
  auto* shape = data != nullptr ? dynamic_cast<collision::CollisionLineShape*>(data->activeShape) : nullptr;
  if (shape == nullptr) return false;
  m_seenIds.insert(itemId);
  std::vector<collision::CollisionPlacement>& placements = shape->primaryPlacements;
  const int32_t count = static_cast<int32_t>(placements.size());
  std::vector<LaneSlotOutcome> slots;
  slots.reserve(placements.size());
  bool anyClash = false;
  bool chosen = false;
  int32_t lost = 0;
  for (int32_t i = 0; i < count; ++i) {
    collision::CollisionPlacement& placement = placements[static_cast<size_t>(i)];
    if (!placement.enabled || !placement.usable) {
      // Disabled by the template or the pass: not asked about.
      ++lost;
      printDebugInfo(itemId, "slotIdx:%d(%d) layoutValid:%d resVisable:%d", i, count, 0, 0);
    } else {
      const bool clash = laneOverlapTest(collision::kTemplateLine, itemId, i, count,
                                         toLaneRect(placementBox(placement)), /*hasSlot=*/true);
      if (clash) {
        placement.usable = false;
        ++lost;
        anyClash = true;
      } else if (!chosen) {
        shape->chosenPrimary = i;
        chosen = true;
      }
      printDebugInfo(itemId, "slotIdx:%d(%d) layoutValid:%d resVisable:%d", i, count, 1,
                     placement.enabled && placement.usable ? 1 : 0);
    }
    LaneSlotOutcome slot;
    slot.slotIndex = i;
    // A placement skipped as disabled is stored as not usable too, so once enabled it must be free
    // of any overlap to be taken.
    slot.usable = placement.enabled && placement.usable;
    slots.push_back(slot);
  }
  // With no placements both numbers are 0, so the empty list takes this branch as well.
  if (lost == count) {
    // No placement off the lanes (or none at all): the label is not shown.
    shape->visible = false;
    shape->chosenPrimary = -1;
  }
  // Written after the loop, because laneOverlapTest still reads the last pass's slots while the
  // loop runs.
  LaneCollisionOutcome& outcome = m_lastOutcomes[itemId];
  outcome.itemId = itemId;
  outcome.slots = std::move(slots);
  outcome.shown = shape->visible;
  printDebugInfo(itemId, "result visable:%d", shape->visible ? 1 : 0);
  return anyClash;
}

std::function<void()> CZvLaneCollisionProxy::makeDiagnosticEvent(uint64_t itemId, int32_t slotCount, int32_t slotIndex,
                                                                 double fraction) const {
  std::weak_ptr<DiagnosticLink> link = m_diagnosticLink;
  return [link, itemId, slotCount, slotIndex, fraction] {
    std::shared_ptr<DiagnosticLink> held = link.lock();
    if (!held) return;
    // Held through the lookup and the log line, which makes the destructor wait for a running
    // event. A name lookup must therefore not call setElementNameLookup on the same proxy: it
    // would lock this mutex twice.
    std::lock_guard<std::mutex> lock(held->mutex);
    // The switch is read again because it can have been turned off between posting and running.
    if (!held->alive || !held->debug.load(std::memory_order_relaxed) || !held->names) return;
    std::string name;
    if (!held->names(itemId, &name)) return;
    char text[1024];
    snprintf(text, sizeof text, "name:%s area:%f slots:%d curSlot:%d\n", name.c_str(), fraction, slotCount, slotIndex);
    logDebugLine(held->proxy, itemId, text);
  };
}

bool CZvLaneCollisionProxy::postDiagnosticEvent(std::function<void()> event) const {
  // The cast gives null both for missing services and for services of another type, and either way
  // the event counts as not taken.
  auto* user = dynamic_cast<CZvMapUserParameter*>(maco::GetCullServices(m_framework));
  if (user == nullptr) return false;
  return user->PostToBusinessObserver(kDiagnosticEventCode, std::move(event));
}

}  // namespace veld
