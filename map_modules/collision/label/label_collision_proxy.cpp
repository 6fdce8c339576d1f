/*
 * Turns map labels into the items and value records that collision works on. Each proxy takes a
 * snapshot of its label when constructed, and a later fill builds the item from that snapshot plus
 * geometry: card shapes for a point label, candidate points for a line label. A shared builder
 * sets priority, identity and level range first and its callers then adjust priority and enabled
 * state, so the order of those setters matters. An empty item pointer means there is nothing to
 * place; plain line labels that end that way queue their key for the logic thread.
 */
#include "map_modules/collision/label/label_collision_proxy.h"

#include <algorithm>
#include <utility>

#include "collision/core/collision_log.h"

namespace veld {

namespace {

// Slots a candidate of a point label may take (the core lays out 32).
constexpr int32_t kPointLabelSlotLimit = 32;

}  // namespace

// Keys are appended without a duplicate check, so a label whose fill fails for two cameras before
// a drain is in the list twice.
void LabelRelayoutQueue::push(uint64_t key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_keys.push_back(key);
}

// Clearing `out` before the swap hands the queue an empty vector, so the caller's old keys can't
// come back as new ones. Swapping instead of copying keeps the lock short.
void LabelRelayoutQueue::drain(std::vector<uint64_t>* out) {
  out->clear();
  std::lock_guard<std::mutex> lock(m_mutex);
  out->swap(m_keys);
}

LabelCollisionSnapshot LabelCollisionSnapshot::Take(BaseLabelItem& label) {
  LabelCollisionSnapshot s;
  s.key = label.GetLabelKey();
  s.kind = label.kind;
  s.labelType = label.label_type;
  s.styleType = label.StyleRecord().GetStyleType();
  s.style = label.collision_style;
  s.order = label.priority;
  // The alias is replaced before the comparison: with the alias as display minimum and a style
  // value of 0 the range starts at 1, with a style value of 5 it starts at 5.
  const float displayMin = label.GetMinDisplayZoom() == kLabelMinZoomAlias ? 1.0f : label.GetMinDisplayZoom();
  s.minLevel = std::max(displayMin, static_cast<float>(label.GetStyleValue1()));
  s.maxLevel = std::min(label.GetMaxDisplayZoom(), static_cast<float>(label.GetStyleValue2()));
  label.GetPosition(&s.worldX, &s.worldY);
  s.lineFlag = label.line_flag;
  s.priorityOverride = label.priority_override;
  s.nameHash = label.GetNameHash();
  return s;
}

// ---------------------------------------------------------------------------
// Base proxy

LabelCollisionProxy::LabelCollisionProxy(vitrel::Framework* env, BaseLabelItemRef label)
    : m_env(env), m_label(std::move(label)) {
  if (m_label) m_snapshot = LabelCollisionSnapshot::Take(*m_label);
}

LabelCollisionProxy::~LabelCollisionProxy() = default;

collision::ICollisionItemPtr LabelCollisionProxy::fillCollisionItem(const vitrel::Camera* camera) {
  (void)camera;
  return collision::ICollisionItemPtr();
}

bool LabelCollisionProxy::fillValueRecord(LabelValueRecord* record) {
  (void)record;
  return false;
}

void LabelCollisionProxy::fillItemIdRecord(collision::MapCollisionIdentity& record) const {
  record.groupId = kLabelCollisionGroupId;
  record.layerId = m_layer.load();
  record.itemId = m_snapshot.key;
}

// ---------------------------------------------------------------------------
// Item builders

collision::ICollisionItemPtr CreateLabelCollisionItem(const LabelCollisionSnapshot& label, int32_t templateType,
                                                      uint32_t itemType, int32_t mode) {
  auto item = vitrel::MakeSmart<collision::MapCollisionItem>(templateType, itemType, mode);
  item->setPriority(kLabelItemPriority, kLabelItemSubPriority);
  uint32_t layer = kLabelLayerId;
  if (templateType == kNaviPointSetTemplate) {
    layer = kNaviLineSecondLayerId;
  } else if (itemType == kPointLabelOwnStyleItemType) {
    layer = kLabelOwnStyleLayerId;
  }
  item->setIdentity(kLabelCollisionGroupId, layer, label.key, -1, 0);
  item->setLevelRange(label.minLevel, label.maxLevel);
  item->setCollisionMask(kLabelItemCollisionMask);
  return item;
}

collision::ICollisionItemPtr BuildLabelLineItem(BaseLabelItem& label, const LabelCollisionSnapshot& snapshot,
                                                const vitrel::Camera* camera) {
  std::vector<LabelCandidatePoint> points;
  if (!label.AlongLine().CollectCandidateBoxes(camera, &points) || points.empty())
    return collision::ICollisionItemPtr();
  collision::ICollisionItemPtr item =
      CreateLabelCollisionItem(snapshot, kLineLabelTemplate, kLineLabelItemType, kLineLabelItemMode);
  // For a navigation line label the line flag decides whether the item is enabled, and the name
  // hash isn't set even if its label type is a road type.
  if (snapshot.kind == kLabelKindNaviLine) {
    item->setEnabled(snapshot.lineFlag != 0);
  } else if (snapshot.labelType == kRoadLabelTypeA || snapshot.labelType == kRoadLabelTypeB) {
    item->setLineKey(snapshot.nameHash);
  }
  // Must follow the line flag test: an override also turns on an item that was just disabled
  // there, and it replaces the builder's default priority.
  if (snapshot.priorityOverride != 0) {
    item->setEnabled(true);
    item->setPriority(kLabelItemTopPriority, kLabelItemSubPriority);
  }
  item->setOrderKey(snapshot.order);
  // The candidate points are the glyph boxes in world units, one run per
  // candidate anchor (consecutive points of one anchor), best first; the
  // result names the run it chose by its anchor.
  std::vector<collision::MapCollisionGlyphRun> runs;
  for (const LabelCandidatePoint& p : points) {
    // Only the last run is compared, so points of one anchor must be adjacent. Anchors 4, 4, 9
    // give two runs with two glyphs and one; 4, 9, 4 would give three runs, two of them with the
    // same id.
    if (runs.empty() || runs.back().id != p.anchor) {
      runs.emplace_back();
      runs.back().id = p.anchor;
    }
    collision::MapCollisionGlyph glyph;
    glyph.x = p.x;
    glyph.y = p.y;
    glyph.z = p.z;
    glyph.width = p.width;
    glyph.height = p.height;
    runs.back().glyphs.push_back(glyph);
  }
  item->setProjectionMode(kLabelItemProjectionWorld);
  item->setGlyphRecords(runs);
  return item;
}

collision::ICollisionItemPtr BuildNaviPointSetItem(BaseLabelItem& label, const LabelCollisionSnapshot& snapshot) {
  std::vector<LabelCandidatePoint> points;
  const int32_t count = label.AlongLine().GetGlyphPointSet(&points);
  if (points.empty()) return collision::ICollisionItemPtr();
  collision::ICollisionItemPtr item =
      CreateLabelCollisionItem(snapshot, kNaviPointSetTemplate, kNaviPointSetItemType, kNaviPointSetItemMode);
  // Without the line flag the item's order key is one below its label's order, for example 119 for
  // order 120; with the flag it stays 120.
  item->setOrderKey(snapshot.lineFlag != 0 ? snapshot.order : snapshot.order - 1);
  std::vector<collision::MapCollisionPointF> linePoints;
  linePoints.reserve(points.size());
  for (const LabelCandidatePoint& p : points) {
    linePoints.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
  item->setLinePoints(linePoints, count);
  return item;
}

// ---------------------------------------------------------------------------
// Point labels

PointLabelProxy::PointLabelProxy(vitrel::Framework* env, BaseLabelItemRef label, const PointLabelProxyParams& params)
    : LabelCollisionProxy(env, std::move(label)), m_params(params) {}

void PointLabelProxy::setHint(int32_t a, int32_t b, int32_t c) {
  m_hint[0] = a;
  m_hint[1] = b;
  m_hint[2] = c;
}

bool PointLabelProxy::fillValueRecord(LabelValueRecord* record) {
  if (!m_label || record == nullptr) return false;
  m_label->RefreshCollisionState(m_env);
  record->groupId = kLabelCollisionGroupId;
  record->layerId = kLabelLayerId;
  record->itemId = m_snapshot.key;
  record->value = m_label->GetCollisionValue();
  return true;
}

// The first shape flagged as main gives the item its box, anchor and slot count, then the other
// valid shapes become candidates measured from that box. The result is empty without a label,
// shapes or a main box of positive size, so callers must test it.
collision::ICollisionItemPtr PointLabelProxy::fillCollisionItem(const vitrel::Camera* camera) {
  (void)camera;
  if (!m_label) return collision::ICollisionItemPtr();
  BaseLabelItem& label = *m_label;
  const LabelCollisionStyle& style = m_snapshot.style;
  const bool ownLayer = m_snapshot.styleType == kLabelStyleTypeOwnLayer;
  const uint32_t itemType = ownLayer ? kPointLabelOwnStyleItemType : kPointLabelItemType;
  // Stored before the shapes are checked, so the proxy reports this layer even if the fill then
  // yields no item.
  if (ownLayer) m_layer.store(kLabelOwnStyleLayerId);

  // The label's style refreshed its collision side when the mediator
  // registered it (logic thread); here only the card's shapes are read.
  std::vector<LabelCollisionShape> shapes;
  if (!label.GetCollisionShapes(m_env, &shapes) || shapes.empty()) return collision::ICollisionItemPtr();
  const int32_t m = m_params.marginX;
  const int32_t n = m_params.marginY;

  const auto main =
      std::find_if(shapes.begin(), shapes.end(), [](const LabelCollisionShape& s) { return s.main != 0; });
  if (main == shapes.end() || main->boxes.empty()) {
    COLLISION_LOGI("[this=%p]fill failed %p, itemId:%ld", static_cast<void*>(this), static_cast<void*>(&label),
                   static_cast<long>(m_snapshot.key));
    return collision::ICollisionItemPtr();
  }
  collision::ICollisionItemPtr item =
      CreateLabelCollisionItem(m_snapshot, kPointLabelTemplate, itemType, kPointLabelItemMode);
  item->setEnabled(style.enabled);
  if (style.enabled && ownLayer) item->setPriority(kLabelItemOwnStylePriority, kLabelItemSubPriority);
  // Comes last so that it wins: a label with `enabled` false and `topPriority` true still ends up
  // enabled, and an own-style priority set above is replaced.
  if (style.topPriority) {
    item->setEnabled(true);
    item->setPriority(kLabelItemTopPriority, kLabelItemSubPriority);
  }
  item->setOrderKey(m_snapshot.order);
  item->setSlotCount(std::min(main->slotCount, kPointLabelSlotLimit));

  // The main box around the label's anchor; the item follows the camera
  // from the label's world position.
  const LabelCollisionBox& box = main->boxes.front();
  const float width = box.right - box.left;
  const float height = box.bottom - box.top;
  collision::MapCollisionPointData* data = item->getPointData();
  // The negated comparisons also reject NaN, and they guard the divisions by width and height
  // below.
  if (data == nullptr || !(width > 0.0f) || !(height > 0.0f)) {
    COLLISION_LOGI("[this=%p]fill failed %p, itemId:%ld", static_cast<void*>(this), static_cast<void*>(&label),
                   static_cast<long>(m_snapshot.key));
    return collision::ICollisionItemPtr();
  }
  data->anchorWord = main->id;
  data->width = width;
  data->height = height;
  // The anchor is a fraction of the box: for a box from 100 to 180 and a screen x of 120 it is 20
  // / 80 = 0.25. It isn't clamped, so an anchor outside the box falls below 0 or above 1.
  data->anchorX = (main->screenX - box.left) / width;
  data->anchorY = (main->screenY - box.top) / height;
  data->left = m;
  data->right = m;
  data->top = n;
  data->bottom = n;
  data->secondWord = main->extra;
  data->resultByte = main->flag;
  // The main box always collides; candidates add to it.
  data->ownBoxIncluded = true;
  item->setProjectionMode(kLabelItemProjectionWorld);
  item->setWorldPosition(m_snapshot.worldX, m_snapshot.worldY, 0.0);

  // Every other valid shape is a candidate placement, its boxes placed
  // relative to the main box.
  collision::MapCollisionCandidateList* candidates = item->getCandidateList(true);
  if (candidates != nullptr) {
    collision::MapCollisionCandidatePart part;
    int32_t slot = 0;
    for (const LabelCollisionShape& shape : shapes) {
      // The main shape is skipped by address, so a further shape that also has its main flag set
      // still counts as a candidate if valid. Slots number the accepted shapes only: main, valid,
      // invalid, valid gives slots 0 and 1.
      if (&shape == &*main || shape.valid == 0) continue;
      collision::MapCollisionCandidate candidate;
      candidate.slot = slot++;
      // Boxes are placed by their pixel offsets from the main box's corner.
      auto addGlyph = [&candidate](float dx, float dy, float w, float h, int32_t mx, int32_t my) {
        collision::MapCollisionGlyphSource glyph;
        // The cast drops the fraction toward zero, so 12.7 becomes 12 and -12.7 becomes -12.
        glyph.offsetX = static_cast<int32_t>(dx);
        glyph.offsetY = static_cast<int32_t>(dy);
        glyph.width = w;
        glyph.height = h;
        glyph.left = glyph.right = mx;
        glyph.top = glyph.bottom = my;
        candidate.glyphs.push_back(glyph);
      };
      if (shape.boxes.empty()) {
        // Without sub-boxes: the main box with the margins, moved to the
        // shape's screen position.
        addGlyph(shape.screenX - main->screenX, shape.screenY - main->screenY, width, height, m, n);
      } else {
        for (const LabelCollisionBox& sub : shape.boxes) {
          // Sub-boxes keep their own size and get no margins. With the main box's left edge at
          // 100, one starting at 130 gets the x offset 30.
          addGlyph(sub.left - box.left, sub.top - box.top, sub.right - sub.left, sub.bottom - sub.top, 0, 0);
        }
      }
      part.candidates.push_back(std::move(candidate));
    }
    if (!part.candidates.empty()) candidates->push_back(std::move(part));
  }
  return item;
}

// ---------------------------------------------------------------------------
// Line labels

LineLabelProxy::LineLabelProxy(vitrel::Framework* env, BaseLabelItemRef label,
                               std::shared_ptr<LabelRelayoutQueue> relayout)
    : LabelCollisionProxy(env, std::move(label)), m_relayout(std::move(relayout)) {
  // The copy is taken here, in the constructor, so later fills can place geometry without touching
  // the logic thread's label; if no copy comes back, collisionLabel falls back to the label.
  if (m_label) m_copy = m_label->AlongLine().TakeCollisionCopy(m_env);
}

bool LineLabelProxy::fillValueRecord(LabelValueRecord* record) {
  if (!m_label || record == nullptr) return false;
  record->groupId = kLabelCollisionGroupId;
  record->layerId = kLabelLayerId;
  record->itemId = m_snapshot.key;
  record->value = m_label->GetCollisionValue();
  return true;
}

// Geometry comes from the copy, but key, order and level range come from the snapshot. The key is
// queued only for the plain line kind; a navigation line label without points just yields no item.
collision::ICollisionItemPtr LineLabelProxy::fillCollisionItem(const vitrel::Camera* camera) {
  BaseLabelItem* label = collisionLabel();
  if (label == nullptr) return collision::ICollisionItemPtr();
  collision::ICollisionItemPtr item = BuildLabelLineItem(*label, m_snapshot, camera);
  // A line label without candidate points lays out again at the next
  // refresh; the logic thread tells it so.
  if (!item && m_snapshot.kind == kLabelKindLine && m_relayout) m_relayout->push(m_snapshot.key);
  return item;
}

}  // namespace veld
