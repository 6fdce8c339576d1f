/*
 * Holds the collision items of map labels, lines and areas and places them against one another. An
 * item owns template data of its type, which owns one or two shapes; setters write to the data
 * and, where needed, to the shapes as well. Registration lays boxes out around the anchor, the
 * build step then checks level and layer definition and projects the anchor, the item loop tries
 * the shapes against the world in item order, and the result step reports the outcome. A layer
 * definition has to be applied before the build, or the item stays hidden.
 */
#include "collision/core/collision_item.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "collision/core/collision_log.h"

namespace veld {
namespace collision {

// ---------------------------------------------------------------------------
// Template data base

MapCollisionTemplateData::MapCollisionTemplateData(int32_t templateType, uint32_t type)
    : itemType(type), m_templateType(templateType) {}

// Copies the settings but neither the shapes nor the template type, so the target keeps its own
// shapes. Their projected boxes still belong to the old values, which is why the geometry is
// marked dirty.
void MapCollisionTemplateData::copyFrom(const MapCollisionTemplateData& o) {
  identity = o.identity;
  userWord = o.userWord;
  priority = o.priority;
  subPriority = o.subPriority;
  orderKey = o.orderKey;
  minLevel = o.minLevel;
  maxLevel = o.maxLevel;
  itemType = o.itemType;
  selectMask = o.selectMask;
  collisionMask = o.collisionMask;
  familyA = o.familyA;
  familyB = o.familyB;
  projectionMode = o.projectionMode;
  preferred = o.preferred;
  enabled = o.enabled;
  duplicate = o.duplicate;
  suppressResult = o.suppressResult;
  geometryDirty = true;
}

// The shapes keep a pointer to the definition, so it has to outlive them or be replaced by another
// call.
void MapCollisionTemplateData::applyLayerDefinition(const MapCollisionLayerDefinition& definition) {
  for (CollisionShape* s : {shape0.get(), shape1.get()}) {
    if (s == nullptr) continue;
    s->layerDefinition = &definition;
    s->collisionRule = definition.collisionRule;
    s->forcePlace = definition.collisionRule == 3;
    // The layer's collision sets serve only as a default, for an item that has no mask of its own.
    if (collisionMask == kCollisionMaskNone) s->collisionMask = definition.collisionSets;
  }
}

// Picks the shape for this pass and decides from the level whether it shows. Returns false, with
// the shape hidden, when no layer definition was applied.
bool MapCollisionTemplateData::buildCollisionData(const MapCollisionParam& param, float) {
  CollisionShape* s = activeShape;
  if (s == nullptr) return false;
  if (s->layerDefinition == nullptr) {
    s->visible = false;
    return false;
  }
  // The second shape is taken when the layer's mask holds all bits of the item's: 0x2 fits into
  // 0x6, 0x3 does not. A select mask of 0 fits into any. If the shape asked for does not exist,
  // the active one stays.
  const bool useSecond = (s->layerDefinition->shapeSelectMask & selectMask) == selectMask;
  if (CollisionShape* chosen = shape(useSecond ? 1 : 0)) {
    activeShape = chosen;
    shapeIndex = useSecond ? 2 : 1;
    s = chosen;
  }
  // Level and minimum are cut to whole numbers, the maximum is not. At level 12.9 an item with
  // maximum 12 still shows, one with minimum 12.5 shows too, and one with minimum 13 does not.
  const int32_t level = static_cast<int32_t>(param.level);
  bool shown = false;
  if (enabled && static_cast<int32_t>(minLevel) <= level) shown = maxLevel >= static_cast<float>(level);
  // levelVisible keeps this answer, while visible may change during placement; the item loop goes
  // back to it when it gives a name a second try.
  s->visible = s->levelVisible = shown;
  if (!shown) {
    COLLISION_LOGI("[this=%p]itemId:%ld, level:%f, minLevel:%f, maxLevel:%f", static_cast<void*>(this),
                   static_cast<long>(identity.itemId), param.level, minLevel, maxLevel);
  }
  return shown;
}

// State and shown can differ: a visible shape whose layer definition is disabled gives state 1 but
// shown false. A shape without a definition counts as enabled here.
void MapCollisionTemplateData::fillResult(MapCollisionResult& r) const {
  r.identity = identity;
  r.userWord = userWord;
  r.shapeIndex = shapeIndex;
  if (activeShape != nullptr) {
    r.collisionRule = activeShape->collisionRule;
    r.state = activeShape->visible ? 1 : 0;
    r.shown =
        activeShape->visible && (activeShape->layerDefinition == nullptr || activeShape->layerDefinition->enabled != 0);
  } else {
    r.state = 0;
    r.shown = false;
  }
}

// Turns a position into screen coordinates by projectionMode. An unknown mode or, outside mode 0,
// a missing context returns false and leaves the outputs as they were, so callers must set them
// beforehand or check the answer.
bool MapCollisionTemplateData::project(const MapCollisionParam& param, double x, double y, double z, float* sx,
                                       float* sy) const {
  switch (projectionMode) {
    // Mode 0 positions are screen coordinates already, so this is the one mode that works without
    // a context.
    case 0:
      *sx = static_cast<float>(x);
      *sy = static_cast<float>(y);
      return true;
    case 1:
      return param.context != nullptr && param.context->lonLatToScreen(x, y, z, sx, sy);
    case 2:
      return param.context != nullptr && param.context->worldToScreenChecked(x, y, z, sx, sy);
    case 3:
      // The height counts only in a tilted view; at pitch 0 the point is projected as if it lay on
      // the ground.
      return param.context != nullptr && param.context->worldToScreen(x, y, param.pitch > 0.0f ? z : 0.0, sx, sy);
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Point template

void MapCollisionPointData::createShapes(int32_t) {
  shape0 = std::make_unique<CollisionBoxShape>();
  activeShape = shape0.get();
}

void MapCollisionPointData::copyFrom(const MapCollisionTemplateData& other) {
  MapCollisionTemplateData::copyFrom(other);
  // A source that is no point template gives only the common settings copied above.
  const auto* o = dynamic_cast<const MapCollisionPointData*>(&other);
  if (o == nullptr) return;
  anchorWord = o->anchorWord;
  secondWord = o->secondWord;
  anchorX = o->anchorX;
  anchorY = o->anchorY;
  width = o->width;
  height = o->height;
  left = o->left;
  right = o->right;
  top = o->top;
  bottom = o->bottom;
  familyASource = o->familyASource;
  familyBSwitch = o->familyBSwitch;
  ownBoxIncluded = o->ownBoxIncluded;
  resultByte = o->resultByte;
  relatedItems = o->relatedItems;
  worldX = o->worldX;
  worldY = o->worldY;
  worldZ = o->worldZ;
  alternative = o->alternative;
  hasAlternative = o->hasAlternative;
}

// Lays the box out relative to the anchor, with the insets taken off. Width 40, anchorX 0.5, left
// 2 and right 3 give boxX -18 and a box width of 35.
void MapCollisionPointData::onRegistered() {
  familyA = familyASource;
  familyB = familyBSwitch ? static_cast<int32_t>(identity.layerId) : -1;
  CollisionShape* s = activeShape;
  s->familyA = familyA;
  s->familyB = familyB;
  s->boxX = -anchorX * width + static_cast<float>(left);
  s->boxY = -anchorY * height + static_cast<float>(top);
  s->width = width - static_cast<float>(left + right);
  s->height = height - static_cast<float>(top + bottom);
}

bool MapCollisionPointData::pointBuild(const MapCollisionParam& param, float extra) {
  if (!MapCollisionTemplateData::buildCollisionData(param, extra)) return false;
  const MapCollisionLayerDefinition* def = activeShape->layerDefinition;
  m_alternativeAllowed = hasAlternative && def->alternativeSwitch != 0;
  // Items of type 16 or 2 need param.flag as well before they may use their alternative box.
  if ((itemType == 16 || itemType == 2) && m_alternativeAllowed) m_alternativeAllowed = param.flag;
  auto* box = boxShape();
  box->alternativeAllowed = m_alternativeAllowed;
  box->worldX = worldX;
  box->worldY = worldY;
  box->overlapRatio = extra;
  // Clean geometry keeps the screen position and boxes of an earlier build.
  if (geometryDirty) projectAnchor(param);
  return box->visible;
}

bool MapCollisionPointData::buildCollisionData(const MapCollisionParam& param, float extra) {
  return pointBuild(param, extra);
}

// If the projection fails, the shape keeps its last screen position.
void MapCollisionPointData::projectPoint(const MapCollisionParam& param) {
  float sx = 0.0f, sy = 0.0f;
  if (project(param, worldX, worldY, worldZ, &sx, &sy)) {
    activeShape->screenX = sx;
    activeShape->screenY = sy;
  }
}

void MapCollisionPointData::projectAnchor(const MapCollisionParam& param) {
  projectPoint(param);
  // Positions in mode 0 are on the screen already and are worked out once; in the other modes the
  // flag stays set, so that each build projects again for the current view.
  geometryDirty = projectionMode != 0;
  if (m_alternativeAllowed) {
    alternative.x1 = activeShape->screenX;
    alternative.y1 = activeShape->screenY;
  }
  computeBoxes();
}

// The corner of the alternative box is the sum of three offsets on each axis, of which x1 and y1
// are the projected anchor. With x0 4, x1 100 and x2 -10 its left side is 94. The anchor therefore
// has to be projected before this runs.
void MapCollisionPointData::computeBoxes() {
  auto* box = boxShape();
  box->primaryBox = box->anchorRect();
  if (hasAlternative) {
    const float l = alternative.x0 + alternative.x1 + alternative.x2;
    const float t = alternative.y0 + alternative.y1 + alternative.y2;
    box->alternativeBox = {l, t, l + alternative.width, t + alternative.height};
  }
}

// Moves the item to the mean of its own position and those of its related items; null entries do
// not count. Own x 0 with related items at 3 and 6 gives 3. The result replaces the own position,
// so a second call would average from there.
void MapCollisionPointData::averageRelatedPosition() {
  double x = worldX, y = worldY, z = worldZ;
  size_t n = 1;
  for (const auto& item : relatedItems) {
    if (!item) continue;
    const MapCollisionPointD p = item->getWorldPosition();
    x += p.x;
    y += p.y;
    z += p.z;
    ++n;
  }
  worldX = x / static_cast<double>(n);
  worldY = y / static_cast<double>(n);
  worldZ = z / static_cast<double>(n);
}

void MapCollisionPointData::averageRelatedPositionIfMany() {
  // A single related item leaves the position as it is.
  if (relatedItems.size() > 1) averageRelatedPosition();
}

void MapCollisionPointData::fillResult(MapCollisionResult& r) const {
  MapCollisionTemplateData::fillResult(r);
  const auto* box = boxShape();
  r.blockerMark = box->blockerMark;
  r.alternativeUsed = box->alternativeUsed;
  r.worldX = worldX;
  r.worldY = worldY;
  // The blocking history, when there is one, takes the place of the related items' identities; the
  // two are not merged.
  if (!box->blockingHistory.empty()) {
    r.relatedItems = box->blockingHistory;
  } else {
    for (const auto& item : relatedItems) {
      if (item) r.relatedItems.push_back(item->getIdentity());
    }
  }
  // State 4 stands for a visible item in its alternative box and replaces the 1 set by the base.
  if (box->visible && box->alternativeUsed) r.state = 4;
  r.anchorWord = anchorWord;
  r.secondWord = secondWord;
  r.templateByte = resultByte;
  if (ownBoxIncluded) r.thirdWord = 0;
  MapCollisionAnchorRecord a;
  // The alternative box has no stored anchor, so it is derived back from the offset: x2 -10 with
  // width 40 gives 0.25. Testing both sizes first keeps the division away from zero.
  if (box->alternativeUsed && alternative.width != 0.0f && alternative.height != 0.0f) {
    a.anchorX = -alternative.x2 / alternative.width;
    a.anchorY = -alternative.y2 / alternative.height;
    a.width = alternative.width;
    a.height = alternative.height;
  } else {
    a = {anchorX, anchorY, width, height, left, right, top, bottom};
  }
  r.anchors.push_back(a);
}

// ---------------------------------------------------------------------------
// Line label templates

void MapCollisionLineData::createShapes(int32_t flags) {
  shape0 = std::make_unique<CollisionLineShape>();
  // Only the flag value 2 brings a second shape. The item constructor without flags passes 1 and
  // so gets just the first.
  if ((flags & 2) != 0) shape1 = std::make_unique<CollisionLineShape>();
  activeShape = shape0.get();
}

void MapCollisionLineData::copyFrom(const MapCollisionTemplateData& other) {
  MapCollisionPointData::copyFrom(other);
  const auto* o = dynamic_cast<const MapCollisionLineData*>(&other);
  if (o == nullptr) return;
  primaryList = o->primaryList;
  secondaryList = o->secondaryList;
  slotCount = o->slotCount;
  secondShapeMargin = o->secondShapeMargin;
  layoutScale = o->layoutScale;
  positions = o->positions;
  screenOffsets = o->screenOffsets;
  glyphRuns = o->glyphRuns;
  deduplicate = o->deduplicate;
}

// Road names are laid out from their glyph runs, the other line labels from their candidate lists.
// The repetition has to follow layout, because it copies the placements made there.
void MapCollisionLineData::onRegistered() {
  if (templateType() == kTemplateRoadName) {
    layoutRoadName();
    return;
  }
  layout();
  if (templateType() == kTemplateLinePositions && (!screenOffsets.empty() || positions.size() > 1)) {
    repeatForPositions();
  }
}

// Scales the alternative box about its centre and lays the item out again. With x2 -20, width 40
// and a factor of 2 the centre stays at 0, the width becomes 80 and x2 -40. An old scale of 0
// gives no factor, so the box is then left alone.
void MapCollisionLineData::setScale(float value) {
  if (std::fabs(value - layoutScale) <= 1e-8f) return;
  if (hasAlternative && layoutScale != 0.0f) {
    const float f = value / layoutScale;
    const float cx = alternative.x2 + alternative.width * 0.5f, cy = alternative.y2 + alternative.height * 0.5f;
    alternative.width *= f;
    alternative.height *= f;
    alternative.x2 = cx - alternative.width * 0.5f;
    alternative.y2 = cy - alternative.height * 0.5f;
  }
  layoutScale = value;
  onRegistered();
}

namespace {

// Slots become bits of a 32-bit mask, so slot 32 and above are refused whatever the slot count
// says; shifting by them would be undefined.
bool slotUsable(int32_t slot, int32_t slotCount) { return slot >= 0 && slot < 32 && slot < slotCount; }

}  // namespace

// Builds the item's own box and the glyph boxes of each candidate relative to the anchor, then
// combines them into primary and secondary placements. The screen positions are filled in later by
// projectAnchor.
void MapCollisionLineData::layout() {
  CollisionLineShape* s = static_cast<CollisionLineShape*>(shape0.get());
  const float sc = layoutScale;
  const int32_t layerFamilyB = static_cast<int32_t>(identity.layerId);

  CollisionGlyphBox own;
  own.boxX = -anchorX * width * sc + static_cast<float>(left);
  own.boxY = -anchorY * height * sc + static_cast<float>(top);
  own.width = width * sc - static_cast<float>(left + right);
  own.height = height * sc - static_cast<float>(top + bottom);
  own.familyA = familyASource;
  own.familyB = familyBSwitch ? layerFamilyB : -1;
  own.ownBox = true;
  own.included = ownBoxIncluded;
  familyA = s->familyA = own.familyA;
  familyB = s->familyB = own.familyB;
  // One part without a family is enough to set the template's value to -1; the shape keeps the
  // family of the own box.
  for (const MapCollisionCandidateList* list : {&primaryList, &secondaryList}) {
    for (const auto& part : *list) {
      if (part.familyA == -1) familyA = -1;
      if (!part.familyBSwitch) familyB = -1;
    }
  }

  // Glyph boxes start from the corner without insets, cut to a whole number towards zero: -10.6
  // becomes -10.
  const float originX = static_cast<float>(static_cast<int32_t>(own.boxX - static_cast<float>(left)));
  const float originY = static_cast<float>(static_cast<int32_t>(own.boxY - static_cast<float>(top)));
  // An item that belongs to no system yet is laid out with full-size glyph boxes.
  const bool fullSize = ownerSystem == nullptr || ownerSystem->fullSizeGlyphBoxes;

  // Candidate placements of a list: the usable candidates of its part. The
  // parts of a longer list would have to be combined slot by slot; no such
  // combination is laid out, so only single-part lists give placements.
  // Candidate placements of a list: the usable candidates of its part, each
  // with its slot bit. The parts of a longer list would have to be combined
  // slot by slot; no such combination is laid out, so only single-part lists
  // give placements.
  struct Candidate {
    uint32_t slots;
    std::vector<CollisionGlyphBox> boxes;
  };
  auto candidatePlacements = [&](const MapCollisionCandidateList& list) {
    std::vector<Candidate> out;
    if (list.size() != 1) return out;
    const MapCollisionCandidatePart& part = list[0];
    for (const MapCollisionCandidate& c : part.candidates) {
      if (!slotUsable(c.slot, slotCount)) continue;
      Candidate placement{1u << c.slot, {}};
      for (const MapCollisionGlyphSource& g : c.glyphs) {
        CollisionGlyphBox b;
        b.boxX = originX + c.offsetX * width * sc - g.anchorX * g.width * sc + static_cast<float>(g.left);
        b.boxY = originY + c.offsetY * height * sc - g.anchorY * g.height * sc + static_cast<float>(g.top);
        b.width = g.width * sc - static_cast<float>(g.left + g.right);
        b.height = g.height * sc - static_cast<float>(g.top + g.bottom);
        // Grows the scaled box back to the glyph's full size about its centre. A glyph of width 20
        // at scale 0.5 first gets 10, then 10 more, and moves left by 5.
        if (sc < 1.0f && fullSize) {
          b.boxX -= 0.5f * g.width * (1.0f - sc);
          b.boxY -= 0.5f * g.height * (1.0f - sc);
          b.width += g.width * (1.0f - sc);
          b.height += g.height * (1.0f - sc);
        }
        b.offsetX = static_cast<float>(g.offsetX);
        b.offsetY = static_cast<float>(g.offsetY);
        b.partIndex = 0;
        b.slot = c.slot;
        b.familyA = part.familyA;
        b.familyB = part.familyBSwitch ? layerFamilyB : -1;
        placement.boxes.push_back(b);
      }
      out.push_back(std::move(placement));
    }
    return out;
  };
  const auto primary = candidatePlacements(primaryList);
  const auto secondary = candidatePlacements(secondaryList);

  s->offsetX = own.offsetX;
  s->offsetY = own.offsetY;
  s->screenX = own.screenX;
  s->screenY = own.screenY;
  s->boxX = own.boxX;
  s->boxY = own.boxY;
  s->width = own.width;
  s->height = own.height;
  s->primaryPlacements.clear();
  s->secondaryPlacements.clear();
  for (size_t i = 0; i < primary.size(); ++i) {
    CollisionPlacement p;
    // The own box goes ahead of the glyph boxes: computeBoxes takes the first box of the first
    // placement as the shape's primary box.
    if (own.included) p.glyphBoxes.push_back(own);
    p.glyphBoxes.insert(p.glyphBoxes.end(), primary[i].boxes.begin(), primary[i].boxes.end());
    // A primary placement carries its own index as a bit, and a secondary one carries the bits of
    // all primaries it can stand beside. Indexes from 32 on wrap round to bit 0.
    p.slotMask = 1u << (i % 32);
    s->primaryPlacements.push_back(std::move(p));
  }
  // Without usable primary candidates the own box alone makes up one placement. It is disabled
  // when the own box is not to be included, which leaves the item with nothing usable among its
  // primaries.
  if (primary.empty()) {
    CollisionPlacement p;
    p.glyphBoxes.push_back(own);
    p.enabled = own.included;
    s->primaryPlacements.push_back(std::move(p));
  }
  for (const Candidate& c : secondary) {
    uint32_t mask = 0;
    if (primary.empty()) {
      // Bit 0 ties the secondary candidate to the single stand-alone placement made above.
      mask = 1;
    } else {
      for (size_t i = 0; i < primary.size(); ++i) {
        // The two lists must not use the same slot. With primaries in slots 0 and 1, a secondary
        // candidate in slot 1 gets mask 1, so it goes with the first primary only.
        if ((primary[i].slots & c.slots) == 0) mask |= 1u << (i % 32);
      }
    }
    // This candidate shares its slot with every primary, so there is none it could stand beside.
    if (mask == 0) continue;
    CollisionPlacement p;
    p.glyphBoxes = c.boxes;
    p.slotMask = mask;
    s->secondaryPlacements.push_back(std::move(p));
  }
  s->resetChoices();
  // The second shape is the first grown by the margin, also by none: a
  // second shape left without placements would hide its item whenever
  // the layer selects it.
  applySecondShapeMargin();
}

// Rebuilds the second shape from the first with each box grown by the margin on all sides: margin
// 2 turns width 30 into 34 and moves boxX by -2. Starting from the first shape each time keeps
// repeated calls from adding up.
void MapCollisionLineData::applySecondShapeMargin() {
  auto* first = static_cast<CollisionLineShape*>(shape0.get());
  auto* second = static_cast<CollisionLineShape*>(shape1.get());
  if (second == nullptr) return;
  const float m = static_cast<float>(secondShapeMargin);
  const size_t oldPrimary = second->primaryPlacements.size(), oldSecondary = second->secondaryPlacements.size();
  second->offsetX = first->offsetX;
  second->offsetY = first->offsetY;
  second->screenX = screenX;
  second->screenY = screenY;
  second->boxX = first->boxX - m;
  second->boxY = first->boxY - m;
  second->width = first->width + 2 * m;
  second->height = first->height + 2 * m;
  second->primaryPlacements = first->primaryPlacements;
  second->secondaryPlacements = first->secondaryPlacements;
  for (auto* list : {&second->primaryPlacements, &second->secondaryPlacements}) {
    for (auto& p : *list) {
      for (auto& b : p.glyphBoxes) {
        b.boxX -= m;
        b.boxY -= m;
        b.width += 2 * m;
        b.height += 2 * m;
        b.screenX = screenX;
        b.screenY = screenY;
      }
    }
  }
  second->chosenPrimary = -1;
  // The preferred placements are indexes into these lists. The primary one is kept only if both
  // lists have their old sizes and both indexes lie within them; otherwise it could name a
  // different placement.
  const bool unchanged = oldPrimary == second->primaryPlacements.size() &&
                         oldSecondary == second->secondaryPlacements.size() &&
                         second->preferredPrimary < static_cast<int32_t>(oldPrimary) &&
                         second->preferredSecondary < static_cast<int32_t>(oldSecondary);
  if (!unchanged) second->preferredPrimary = -1;
  // The area lists run parallel to the placement lists, so they are sized anew along with them.
  second->primaryAreas.assign(second->primaryPlacements.size(), 0);
  second->secondaryAreas.assign(second->secondaryPlacements.size(), 0);
}

// Adds a copy of every placement for each further position, with the position's index as its id.
// Three positions turn 2 placements into 6, the added ones with ids 1 and 2; projectAnchor uses
// the id to find the screen point.
void MapCollisionLineData::repeatForPositions() {
  CollisionLineShape* s = lineShape();
  // projectGlyphs stretches the shape's box over all positions and has to start from this
  // unstretched one each time.
  m_savedAnchor = {s->offsetX, s->offsetY, s->screenX, s->screenY, s->boxX, s->boxY, s->width, s->height};
  // Screen offsets are counted from the main position, which needs a placement of its own, hence
  // the one more.
  const size_t n = !screenOffsets.empty() ? screenOffsets.size() + 1 : positions.size();
  for (auto* list : {&s->primaryPlacements, &s->secondaryPlacements}) {
    // The list grows inside the loop, so the copies are taken from a snapshot of it.
    const std::vector<CollisionPlacement> base = *list;
    for (size_t k = 1; k < n; ++k) {
      for (CollisionPlacement p : base) {
        p.id = static_cast<int32_t>(k);
        list->push_back(std::move(p));
      }
    }
  }
  s->resetChoices();
}

// Makes one placement per glyph run and one box per glyph, in the same order, which projectAnchor
// relies on when it pairs them by index. With no runs the lists stay empty and the build hides the
// item.
void MapCollisionLineData::layoutRoadName() {
  CollisionLineShape* s = lineShape();
  s->preferredPrimary = -1;
  s->primaryPlacements.clear();
  s->secondaryPlacements.clear();
  if (!glyphRuns.empty()) {
    familyA = s->familyA = familyASource;
    familyB = s->familyB = familyBSwitch ? static_cast<int32_t>(identity.layerId) : -1;
    for (const MapCollisionGlyphRun& run : glyphRuns) {
      CollisionPlacement p;
      p.id = run.id;
      p.slotMask = 0;
      for (const MapCollisionGlyph& g : run.glyphs) {
        CollisionGlyphBox b;
        // Centres the box on the glyph's position in whole steps: widths 12 and 13 both start at
        // -6.
        b.boxX = static_cast<float>(-(g.width >> 1));
        b.boxY = static_cast<float>(-(g.height >> 1));
        b.width = static_cast<float>(g.width);
        b.height = static_cast<float>(g.height);
        b.partIndex = run.id;
        b.familyA = familyA;
        b.familyB = familyB;
        p.glyphBoxes.push_back(b);
      }
      s->primaryPlacements.push_back(std::move(p));
    }
  }
  s->resetChoices();
}

bool MapCollisionLineData::buildCollisionData(const MapCollisionParam& param, float extra) {
  CollisionLineShape* s = lineShape();
  auto anyUsable = [](const std::vector<CollisionPlacement>& list) {
    return std::any_of(list.begin(), list.end(), [](const CollisionPlacement& p) { return p.enabled && p.usable; });
  };
  // With no placement that could be used, the item is hidden before anything is projected.
  if (!anyUsable(s->primaryPlacements) && !anyUsable(s->secondaryPlacements)) {
    s->visible = false;
    return false;
  }
  if (!pointBuild(param, extra)) return false;
  // The shape is fetched again, since pointBuild may have switched to the other one.
  const auto& table = lineShape()->layerDefinition->layoutWordTable;
  const auto it = table.find(selectMask);
  if (it != table.end() && it->second != secondShapeMargin) {
    secondShapeMargin = it->second;
    // The layer can set another margin for this select mask. The rebuild has to come after
    // pointBuild, because the grown boxes take the screen position that the projection stored in
    // the template.
    applySecondShapeMargin();
  }
  // projectAnchor leaves the boxes of labels other than road names to this call, which also picks
  // up a margin changed just above.
  computeBoxes();
  return true;
}

// Gives one screen point per placement id, so that point k serves the placements with id k. If any
// of several positions cannot be projected the list comes back empty, and projectAnchor then keeps
// the old screen positions.
void MapCollisionLineData::projectGlyphs(const MapCollisionParam& param, std::vector<MapCollisionPointF>& points) {
  auto point = [&](double x, double y, double z, MapCollisionPointF* out) {
    return project(param, x, y, z, &out->x, &out->y);
  };
  MapCollisionPointF p;
  if (templateType() != kTemplateLinePositions || (positions.size() <= 1 && screenOffsets.empty())) {
    if (point(worldX, worldY, worldZ, &p)) points.push_back(p);
    return;
  }
  if (param.context == nullptr && projectionMode != 0) return;
  if (positions.size() > 1) {
    for (const MapCollisionPointD& w : positions) {
      if (!point(w.x, w.y, w.z, &p)) return points.clear();
      points.push_back(p);
    }
  } else {
    if (!point(worldX, worldY, worldZ, &p)) return;
    points.push_back(p);
    // Offsets are in screen units, so only the main position is projected: a point at 100, 50 with
    // offset 10, -5 gives 110, 45.
    for (const auto& [dx, dy] : screenOffsets) {
      points.push_back({p.x + static_cast<float>(dx), p.y + static_cast<float>(dy), 0.0f});
    }
  }
  float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
  for (const auto& q : points) {
    minX = std::min(minX, q.x);
    minY = std::min(minY, q.y);
    maxX = std::max(maxX, q.x);
    maxY = std::max(maxY, q.y);
  }
  // The shape's box now spans all points: it sits at their least corner and grows by their spread.
  // A saved width of 40 with points at x 100 and 160 gives 100.
  CollisionLineShape* s = lineShape();
  s->offsetX = m_savedAnchor.offsetX;
  s->offsetY = m_savedAnchor.offsetY;
  s->boxX = m_savedAnchor.boxX;
  s->boxY = m_savedAnchor.boxY;
  s->screenX = minX;
  s->screenY = minY;
  s->width = m_savedAnchor.width + (maxX - minX);
  s->height = m_savedAnchor.height + (maxY - minY);
}

void MapCollisionLineData::projectAnchor(const MapCollisionParam& param) {
  CollisionLineShape* s = lineShape();
  if (templateType() == kTemplateRoadName) {
    if (param.context == nullptr && projectionMode != 0) return;
    if (glyphRuns.empty()) return;
    for (size_t i = 0; i < s->primaryPlacements.size() && i < glyphRuns.size(); ++i) {
      auto& boxes = s->primaryPlacements[i].glyphBoxes;
      const auto& glyphs = glyphRuns[i].glyphs;
      // A run whose glyph count has changed since the layout is passed over, because its boxes no
      // longer match its glyphs one to one.
      if (boxes.size() != glyphs.size()) continue;
      for (size_t g = 0; g < glyphs.size(); ++g) {
        project(param, glyphs[g].x, glyphs[g].y, glyphs[g].z, &boxes[g].screenX, &boxes[g].screenY);
      }
    }
    computeBoxes();
    geometryDirty = projectionMode != 0;
    return;
  }
  std::vector<MapCollisionPointF> points;
  projectGlyphs(param, points);
  if (!points.empty()) {
    for (auto* list : {&s->primaryPlacements, &s->secondaryPlacements}) {
      for (auto& p : *list) {
        // An id without a point of its own falls back to point 0, the main position.
        const size_t k = p.id >= 0 && static_cast<size_t>(p.id) < points.size() ? static_cast<size_t>(p.id) : 0;
        for (auto& b : p.glyphBoxes) {
          b.screenX = points[k].x;
          b.screenY = points[k].y;
        }
      }
    }
    screenX = points[0].x;
    screenY = points[0].y;
    // With several positions projectGlyphs has put the shape at the least corner of all points;
    // writing the first point here would shift the stretched box.
    if (templateType() != kTemplateLinePositions || (positions.size() <= 1 && screenOffsets.empty())) {
      s->screenX = screenX;
      s->screenY = screenY;
    }
    alternative.x1 = screenX;
    alternative.y1 = screenY;
  }
  geometryDirty = projectionMode != 0;
}

void MapCollisionLineData::computeBoxes() {
  CollisionLineShape* s = lineShape();
  // Keeps the boxes and glyph rectangles parallel to the placements, with an entry even for a
  // placement that has no glyphs.
  auto fill = [](const std::vector<CollisionPlacement>& list, std::vector<CollisionRect>& boxes,
                 std::vector<std::vector<CollisionRect>>& rects) {
    boxes.assign(list.size(), {});
    rects.assign(list.size(), {});
    for (size_t i = 0; i < list.size(); ++i) {
      // Starts inside out, so that the first glyph sets all four sides. A placement without glyphs
      // gets the default box instead of this one.
      CollisionRect bound{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
      for (const auto& g : list[i].glyphBoxes) {
        const CollisionRect r = g.rect();
        rects[i].push_back(r);
        bound = {std::min(bound.left, r.left), std::min(bound.top, r.top), std::max(bound.right, r.right),
                 std::max(bound.bottom, r.bottom)};
      }
      if (!list[i].glyphBoxes.empty()) boxes[i] = bound;
    }
  };
  fill(s->primaryPlacements, s->primaryBoxes, s->primaryGlyphRects);
  fill(s->secondaryPlacements, s->secondaryBoxes, s->secondaryGlyphRects);
  if (!s->primaryGlyphRects.empty() && !s->primaryGlyphRects[0].empty()) s->primaryBox = s->primaryGlyphRects[0][0];
  if (hasAlternative) {
    const float l = alternative.x0 + alternative.x1 + alternative.x2;
    const float t = alternative.y0 + alternative.y1 + alternative.y2;
    s->alternativeBox = {l, t, l + alternative.width, t + alternative.height};
  }
}

// Although const, this writes to the shape for road names: the chosen placement id is remembered
// there for the next pass.
void MapCollisionLineData::fillResult(MapCollisionResult& r) const {
  CollisionLineShape* s = lineShape();
  if (templateType() == kTemplateRoadName) {
    MapCollisionTemplateData::fillResult(r);
    const bool shown =
        s->visible && s->chosenPrimary >= 0 && s->chosenPrimary < static_cast<int32_t>(s->primaryPlacements.size());
    r.placementId = shown ? s->primaryPlacements[s->chosenPrimary].id : -1;
    // keepsPreferred compares later choices with this id to tell whether a name stayed where it
    // was. A hidden name stores -1.
    s->preferredPlacementId = r.placementId;
    return;
  }
  MapCollisionPointData::fillResult(r);
  r.chosenPrimary = s->chosenPrimary;
  r.chosenSecondary = s->chosenSecondary;
  // No glyph placement is in use when the item is hidden or stands in its alternative box, so the
  // part results are left unfilled.
  if (!s->visible || s->alternativeUsed) return;
  // Makes one record per part of the list, even when nothing was chosen. Slot and glyphs come from
  // the first box of that part in the chosen placement, and a disabled or unusable placement
  // leaves them at their defaults. Returns false if the index names no placement.
  auto records = [](const MapCollisionCandidateList& list, const std::vector<CollisionPlacement>& placements,
                    int32_t chosen, std::vector<MapCollisionPartResult>& out) {
    out.assign(list.size(), {});
    for (size_t i = 0; i < list.size(); ++i) {
      out[i].resultId = list[i].resultId;
      out[i].word = list[i].word;
      out[i].resultWord = list[i].resultWord;
      out[i].resultByte = list[i].resultByte;
    }
    if (chosen < 0 || chosen >= static_cast<int32_t>(placements.size())) return false;
    const CollisionPlacement& p = placements[chosen];
    std::vector<bool> filled(list.size(), false);
    for (const auto& b : p.glyphBoxes) {
      if (b.ownBox || b.partIndex < 0 || b.partIndex >= static_cast<int32_t>(list.size()) || filled[b.partIndex]) {
        continue;
      }
      filled[b.partIndex] = true;
      MapCollisionPartResult& rec = out[b.partIndex];
      if (b.included && p.enabled && p.usable) {
        rec.slot = b.slot;
        for (const auto& c : list[b.partIndex].candidates) {
          if (c.slot == b.slot) {
            rec.glyphs = c.glyphs;
            break;
          }
        }
      }
    }
    return true;
  };
  records(primaryList, s->primaryPlacements, s->chosenPrimary, r.primaryParts);
  const bool secondaryChosen = records(secondaryList, s->secondaryPlacements, s->chosenSecondary, r.secondaryParts);
  if (!secondaryChosen && !r.secondaryParts.empty()) r.secondaryParts[0].resultId = secondaryList[0].resultId;
  if (templateType() == kTemplateLinePositions && s->chosenPrimary >= 0 &&
      s->chosenPrimary < static_cast<int32_t>(s->primaryPlacements.size())) {
    const int32_t id = s->primaryPlacements[s->chosenPrimary].id;
    r.placementId = id;
    // Placements made from screen offsets have ids too but no entry in positions, so the range is
    // checked before the lookup.
    if (id >= 0 && static_cast<size_t>(id) < positions.size()) r.position = positions[id];
  }
}

// ---------------------------------------------------------------------------
// Polyline and area templates

void MapCollisionPolylineData::createShapes(int32_t) {
  shape0 = std::make_unique<CollisionPolylineShape>();
  activeShape = shape0.get();
}

bool MapCollisionPolylineData::buildCollisionData(const MapCollisionParam& param, float extra) {
  const bool shown = MapCollisionTemplateData::buildCollisionData(param, extra);
  // The runs of an earlier build are reused until the points change or param.changed is set.
  // Unlike in the point template, the dirty flag is cleared in every projection mode, so
  // param.changed alone brings such lines up to date.
  if (!shown || !(geometryDirty || param.changed)) return shown;
  auto* s = static_cast<CollisionPolylineShape*>(activeShape);
  s->runs.clear();
  s->boxes.clear();
  // The view grown by the extra size, in the units of the points.
  CollisionRect clip{-extra, -extra, param.viewRight + extra, param.viewBottom + extra};
  // Outside mode 0 the points are not in screen units, so the four corners of the grown view are
  // converted back and their bounding rectangle does the clipping. Corners that cannot be
  // converted are left out.
  if (projectionMode != 0) {
    clip = {};
    if (param.context != nullptr) {
      const int32_t xs[2] = {static_cast<int32_t>(-extra), static_cast<int32_t>(param.viewRight + extra)};
      const int32_t ys[2] = {static_cast<int32_t>(-extra), static_cast<int32_t>(param.viewBottom + extra)};
      bool first = true;
      for (int32_t x : xs) {
        for (int32_t y : ys) {
          double wx = 0, wy = 0;
          if (!param.context->screenToWorld(x, y, &wx, &wy)) continue;
          const float fx = static_cast<float>(wx), fy = static_cast<float>(wy);
          clip = first ? CollisionRect{fx, fy, fx, fy}
                       : CollisionRect{std::min(clip.left, fx), std::min(clip.top, fy), std::max(clip.right, fx),
                                       std::max(clip.bottom, fy)};
          first = false;
        }
      }
    }
  }
  // Each segment is cut to the clip rectangle (a segment whose ends both
  // lie outside may still cross it); the parts that join end to end make
  // one run on the screen, a gap starts the next.
  auto cut = [&clip](MapCollisionPointF& a, MapCollisionPointF& b) {
    // t0 and t1 bound the part of the segment that lies inside. From x -10 to 30 with a clip from
    // 0 to 20, the left side raises t0 to 0.25 and the right side lowers t1 to 0.75, which cuts
    // the ends to 0 and 20.
    float t0 = 0.0f, t1 = 1.0f;
    const float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float p[4] = {-d[0], d[0], -d[1], d[1]};
    const float q[4] = {a.x - clip.left, clip.right - a.x, a.y - clip.top, clip.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
      // The segment runs parallel to this side: it is either wholly beyond it or not cut by it,
      // and dividing would fail.
      if (p[i] == 0.0f) {
        if (q[i] < 0.0f) return false;
        continue;
      }
      const float t = q[i] / p[i];
      if (p[i] < 0.0f) {
        t0 = std::max(t0, t);
      } else {
        t1 = std::min(t1, t);
      }
      if (t0 > t1) return false;
    }
    const MapCollisionPointF from = a;
    if (t1 < 1.0f) b = {from.x + t1 * d[0], from.y + t1 * d[1], from.z + t1 * d[2]};
    if (t0 > 0.0f) a = {from.x + t0 * d[0], from.y + t0 * d[1], from.z + t0 * d[2]};
    return true;
  };
  auto project = [&](const MapCollisionPointF& p, MapCollisionPointF& out) {
    out = p;
    return projectionMode == 0 ||
           (param.context != nullptr && param.context->worldToScreenChecked(p.x, p.y, p.z, &out.x, &out.y));
  };
  auto closeRun = [s](std::vector<MapCollisionPointF>& run) {
    // A single point makes no line and is dropped. Boxes and runs are added together, so the same
    // index belongs to both.
    if (run.size() >= 2) {
      CollisionRect box{run[0].x, run[0].y, run[0].x, run[0].y};
      for (const MapCollisionPointF& p : run) {
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
      }
      s->boxes.push_back(box);
      s->runs.push_back(std::move(run));
    }
    // Also needed after the move, which leaves the vector in an unspecified state.
    run.clear();
  };
  for (const MapCollisionPolyline& line : polylines) {
    if (line.points.size() < 2) break;
    s->lineWidth = static_cast<uint32_t>(line.lineWidth);
    std::vector<MapCollisionPointF> run;
    if (clip.empty()) continue;
    for (size_t i = 1; i < line.points.size(); ++i) {
      MapCollisionPointF a = line.points[i - 1];
      MapCollisionPointF b = line.points[i];
      const bool whole = cut(a, b);
      // A start moved by the cut means the line comes in from outside here, so the piece must not
      // be joined to the run before it.
      const bool startsCut = whole && (a.x != line.points[i - 1].x || a.y != line.points[i - 1].y);
      MapCollisionPointF sa, sb;
      if (!whole || !project(a, sa) || !project(b, sb)) {
        closeRun(run);
        continue;
      }
      if (startsCut) closeRun(run);
      if (run.empty()) run.push_back(sa);
      run.push_back(sb);
      // The end was moved by the cut, so the line leaves the clip here and the run ends with it.
      if (b.x != line.points[i].x || b.y != line.points[i].y) closeRun(run);
    }
    closeRun(run);
  }
  // The boxes hold the line's width too, so that a shape beside the line
  // within half its width meets it.
  const float half = static_cast<float>(s->lineWidth) / 2.0f;
  for (CollisionRect& box : s->boxes) box = {box.left - half, box.top - half, box.right + half, box.bottom + half};
  geometryDirty = false;
  return shown;
}

void MapCollisionAreaData::createShapes(int32_t) {
  shape0 = std::make_unique<CollisionBoxListShape>();
  activeShape = shape0.get();
}

// Lets the polygon collide as the bounding box of its projected points. Points that cannot be
// projected are left out, and an empty box or one outside the view is not added, so such an area
// blocks nothing.
bool MapCollisionAreaData::buildCollisionData(const MapCollisionParam& param, float extra) {
  const bool shown = MapCollisionTemplateData::buildCollisionData(param, extra);
  familyA = activeShape->familyA = familyASource;
  if (!shown || !(geometryDirty || param.changed)) return shown;
  auto* s = static_cast<CollisionBoxListShape*>(activeShape);
  s->boxes.clear();
  CollisionRect bound{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                      -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (const MapCollisionPointF& p : polygon) {
    float sx = 0, sy = 0;
    if (!project(param, p.x, p.y, p.z, &sx, &sy)) continue;
    bound = {std::min(bound.left, sx), std::min(bound.top, sy), std::max(bound.right, sx), std::max(bound.bottom, sy)};
  }
  if (!bound.empty() && rectsOverlap(bound, {0.0f, 0.0f, param.viewRight, param.viewBottom})) s->boxes.push_back(bound);
  geometryDirty = false;
  return shown;
}

// ---------------------------------------------------------------------------
// Item

namespace {

// Returns null for an unknown type. The item is then made without data, which is why its methods
// test m_data or the template type before they use it.
std::unique_ptr<MapCollisionTemplateData> makeTemplateData(int32_t templateType, uint32_t itemType) {
  switch (templateType) {
    case kTemplatePoint:
      return std::make_unique<MapCollisionPointData>(templateType, itemType);
    case kTemplateLine:
    case kTemplateLinePositions:
    case kTemplateRoadName:
      return std::make_unique<MapCollisionLineData>(templateType, itemType);
    case kTemplatePolyline:
      return std::make_unique<MapCollisionPolylineData>(itemType);
    case kTemplateArea:
      return std::make_unique<MapCollisionAreaData>(itemType);
    default:
      return nullptr;
  }
}

}  // namespace

MapCollisionItem::MapCollisionItem(int32_t templateType, uint32_t itemType)
    : MapCollisionItem(templateType, itemType, 1) {}

MapCollisionItem::MapCollisionItem(int32_t templateType, uint32_t itemType, int32_t shapeFlags)
    : m_data(makeTemplateData(templateType, itemType)), m_templateType(templateType) {
  if (!m_data) {
    COLLISION_LOGW("[this=%p]no template of type %d", static_cast<void*>(this), templateType);
    return;
  }
  m_data->createShapes(shapeFlags);
  for (CollisionShape* s : {m_data->shape0.get(), m_data->shape1.get()}) {
    if (s != nullptr) s->itemType = itemType;
  }
}

MapCollisionItem::~MapCollisionItem() = default;

// The line template extends the point template, so line types are served here too. Polyline and
// area items have no single position and get null, which turns the position setters into no-ops
// for them.
MapCollisionPointData* MapCollisionItem::getPointData() const {
  switch (m_templateType) {
    case kTemplatePoint:
    case kTemplateLine:
    case kTemplateLinePositions:
    case kTemplateRoadName:
      return static_cast<MapCollisionPointData*>(m_data.get());
    default:
      return nullptr;
  }
}

MapCollisionLineData* MapCollisionItem::lineData() const {
  if (m_templateType == kTemplateLine || m_templateType == kTemplateLinePositions ||
      m_templateType == kTemplateRoadName) {
    return static_cast<MapCollisionLineData*>(m_data.get());
  }
  return nullptr;
}

void MapCollisionItem::setUserWord(uint64_t value) {
  if (m_data) m_data->userWord = value;
}

void MapCollisionItem::setIdentity(uint32_t groupId, uint32_t layerId, uint64_t itemId, int32_t keyWord,
                                   uint32_t flagWord) {
  if (!m_data) return;
  m_data->identity = {groupId, layerId, itemId, keyWord, flagWord};
  // Both shapes get the identity, since the build may make either one active.
  for (CollisionShape* s : {m_data->shape0.get(), m_data->shape1.get()}) {
    if (s != nullptr) s->setIdentity(m_data->identity);
  }
}

MapCollisionIdentity MapCollisionItem::getIdentity() const {
  return m_data ? m_data->identity : MapCollisionIdentity{};
}

void MapCollisionItem::setProjectionMode(int32_t mode) {
  if (!m_data) return;
  m_data->projectionMode = mode;
  m_data->geometryDirty = true;
}

void MapCollisionItem::setWorldPosition(double x, double y, double z) {
  if (MapCollisionPointData* p = getPointData()) {
    p->worldX = x;
    p->worldY = y;
    p->worldZ = z;
    p->geometryDirty = true;
  }
}

MapCollisionPointD MapCollisionItem::getWorldPosition() const {
  if (MapCollisionPointData* p = getPointData()) return {p->worldX, p->worldY, p->worldZ};
  return {};
}

// The placements for the positions are made in onRegistered, so the list has to be set before
// that. An empty list leaves the main position as it was.
void MapCollisionItem::setPositions(const std::vector<MapCollisionPointD>& positions) {
  if (m_templateType != kTemplateLinePositions) return;
  MapCollisionLineData* d = lineData();
  d->positions = positions;
  // The first position doubles as the main one, which is what gets projected when the list holds
  // no more than one.
  if (!positions.empty()) setWorldPosition(positions[0].x, positions[0].y, positions[0].z);
  d->geometryDirty = true;
}

std::vector<MapCollisionPointD> MapCollisionItem::getPositions() const {
  if (m_templateType != kTemplateLinePositions) return {};
  return lineData()->positions;
}

void MapCollisionItem::setItemType(uint32_t itemType) {
  if (!m_data) return;
  m_data->itemType = itemType;
  for (CollisionShape* s : {m_data->shape0.get(), m_data->shape1.get()}) {
    if (s != nullptr) s->itemType = itemType;
  }
}

uint32_t MapCollisionItem::getItemType() const { return m_data ? m_data->itemType : 0; }

void MapCollisionItem::setPriority(int32_t priority, int32_t subPriority) {
  if (!m_data) return;
  m_data->priority = priority;
  m_data->subPriority = subPriority;
  for (CollisionShape* s : {m_data->shape0.get(), m_data->shape1.get()}) {
    if (s == nullptr) continue;
    s->priority = priority;
    s->subPriority = subPriority;
  }
}

int32_t MapCollisionItem::getPriority() const { return m_data ? m_data->priority : 0; }

void MapCollisionItem::setOrderKey(uint64_t key) {
  if (!m_data) return;
  m_data->orderKey = key;
  if (m_data->activeShape != nullptr) m_data->activeShape->orderKey = key;
}

uint64_t MapCollisionItem::getOrderKey() const { return m_data ? m_data->orderKey : 0; }

void MapCollisionItem::setLevelRange(float minLevel, float maxLevel) {
  if (!m_data) return;
  m_data->minLevel = minLevel;
  m_data->maxLevel = maxLevel;
}

std::pair<float, float> MapCollisionItem::getLevelRange() const {
  return m_data ? std::make_pair(m_data->minLevel, m_data->maxLevel) : std::make_pair(0.0f, 0.0f);
}

void MapCollisionItem::setEnabled(bool enabled) {
  if (m_data) m_data->enabled = enabled;
}

void MapCollisionItem::setSlotCount(int32_t count) {
  if (MapCollisionLineData* d = lineData()) d->slotCount = count;
}

MapCollisionCandidateList* MapCollisionItem::getCandidateList(bool primary) {
  MapCollisionLineData* d = lineData();
  if (d == nullptr) return nullptr;
  return primary ? &d->primaryList : &d->secondaryList;
}

void MapCollisionItem::setRelatedItems(const std::vector<vitrel::SmartPtr<MapCollisionItem>>& items) {
  if (MapCollisionPointData* p = getPointData()) p->relatedItems = items;
}

void MapCollisionItem::setPreferred(bool preferred) {
  if (m_data) m_data->preferred = preferred;
}

bool MapCollisionItem::isPreferred() const { return m_data && m_data->preferred; }

void MapCollisionItem::setCollisionMask(uint32_t mask) {
  if (!m_data) return;
  m_data->collisionMask = mask;
  for (CollisionShape* s : {m_data->shape0.get(), m_data->shape1.get()}) {
    if (s != nullptr) s->collisionMask = mask;
  }
}

// For a polyline the value is the line's width and the points replace any earlier line; for an
// area it is not used. Other templates ignore the call.
void MapCollisionItem::setLinePoints(const std::vector<MapCollisionPointF>& points, int32_t value) {
  COLLISION_LOGI("[this=%p]templateType = %d, itemType:%d, pointSize:%zu", static_cast<void*>(this), m_templateType,
                 static_cast<int>(getItemType()), points.size());
  if (m_templateType == kTemplateArea) {
    auto* d = static_cast<MapCollisionAreaData*>(m_data.get());
    d->polygon = points;
    d->geometryDirty = true;
  } else if (m_templateType == kTemplatePolyline) {
    auto* d = static_cast<MapCollisionPolylineData*>(m_data.get());
    d->polylines.assign(1, {points, static_cast<float>(value)});
    d->geometryDirty = true;
  }
}

// The placements are made from the runs in layoutRoadName, so new runs need another layout before
// their boxes follow.
void MapCollisionItem::setGlyphRecords(const std::vector<MapCollisionGlyphRun>& runs) {
  if (m_templateType != kTemplateRoadName) return;
  lineData()->glyphRuns = runs;
  lineData()->geometryDirty = true;
}

void MapCollisionItem::setAlternativeBox(const MapCollisionAlternativeBox& box) {
  if (MapCollisionPointData* p = getPointData()) p->alternative = box;
}

void MapCollisionItem::setAlternativeEnabled(bool enabled) {
  if (MapCollisionPointData* p = getPointData()) p->hasAlternative = enabled;
}

void MapCollisionItem::setSecondShapeMargin(int32_t pixels) {
  if (MapCollisionLineData* d = lineData()) d->secondShapeMargin = pixels;
}

// Shape 2 names the second shape and any other value the first, the same numbering as shapeIndex.
// Nothing happens if that shape was not created.
void MapCollisionItem::setPreferredPlacements(int32_t shape, int32_t primary, int32_t secondary) {
  MapCollisionLineData* d = lineData();
  if (d == nullptr) return;
  auto* s = static_cast<CollisionLineShape*>(shape == 2 ? d->shape1.get() : d->shape0.get());
  if (s == nullptr) return;
  s->preferredPrimary = primary;
  s->preferredSecondary = secondary;
}

// Only stores the scale: in contrast to MapCollisionLineData::setScale, the boxes follow at the
// next layout and the alternative box keeps its size.
void MapCollisionItem::setLayoutScale(float scale) {
  if (MapCollisionLineData* d = lineData()) d->layoutScale = scale;
}

void MapCollisionItem::setSelectMask(uint32_t mask) {
  if (m_data) m_data->selectMask = mask;
}

void MapCollisionItem::addScreenOffset(int32_t x, int32_t y) {
  if (m_templateType == kTemplateLinePositions) lineData()->screenOffsets.emplace_back(x, y);
}

// Names with the same key compete for their line in placeRuntimeItems. Labels with several
// positions take no part in that and are refused.
void MapCollisionItem::setLineKey(uint64_t key) {
  if (m_templateType != kTemplateLine && m_templateType != kTemplateRoadName) return;
  static_cast<CollisionLineShape*>(lineData()->activeShape)->lineKey = key;
}

void MapCollisionItem::setForceMark(bool mark) {
  if (!m_data) return;
  for (CollisionShape* s : {m_data->shape0.get(), m_data->shape1.get()}) {
    if (s != nullptr) s->forceMark = mark;
  }
}

// ---------------------------------------------------------------------------
// Item loop

namespace {

// A hidden shape still gets its turn if it is forced, but not when the item is disabled, a
// duplicate or already handled in this pass.
bool skipped(const MapCollisionTemplateData& d, const CollisionShape& s) {
  return !d.enabled || (!s.visible && !s.forced) || d.duplicate || s.processed;
}

// Rule 3 puts the item into the world in spite of the clash. For other rules settle decides, so
// callers have to read visible again afterwards.
void handleBlocked(CollisionShape& s, CollisionWorld& world) {
  if (s.collisionRule == 3) {
    s.forcePlaceIn(world);
  } else {
    s.settle();
  }
}

// The type is tested first, because the cast to a line shape holds only for these templates. The
// key 0xFFFFFFFF means that the item has none.
bool hasLineKey(const MapCollisionTemplateData& d) {
  if (d.templateType() != kTemplateLine && d.templateType() != kTemplateRoadName) return false;
  return static_cast<const CollisionLineShape*>(d.activeShape)->lineKey != 0xFFFFFFFFu;
}

// Length of the chosen run (first to last glyph) and its middle glyph.
bool chosenRun(const CollisionLineShape& s, float* length, float* mx, float* my) {
  if (s.chosenPrimary < 0 || s.chosenPrimary >= static_cast<int32_t>(s.primaryPlacements.size())) return false;
  const auto& boxes = s.primaryPlacements[s.chosenPrimary].glyphBoxes;
  if (boxes.empty()) return false;
  // This is the straight distance between the outer glyphs, so a name on a bend counts as shorter
  // than its path.
  const float dx = boxes.back().screenX - boxes.front().screenX, dy = boxes.back().screenY - boxes.front().screenY;
  *length = std::sqrt(dx * dx + dy * dy);
  const CollisionGlyphBox& mid = boxes[boxes.size() / 2];
  *mx = mid.screenX;
  *my = mid.screenY;
  return true;
}

int32_t placementIdOf(const CollisionLineShape& s) {
  if (s.chosenPrimary < 0 || s.chosenPrimary >= static_cast<int32_t>(s.primaryPlacements.size())) return -1;
  return s.primaryPlacements[s.chosenPrimary].id;
}

// Also true when both are -1, that is, for a name with no choice now and none remembered.
bool keepsPreferred(const CollisionLineShape& s) { return placementIdOf(s) == s.preferredPlacementId; }

// Dropping the choice as well makes chosenRun and placementIdOf find nothing for this shape.
void hideLine(CollisionLineShape& s) {
  s.visible = false;
  s.chosenPrimary = -1;
}

}  // namespace

// Places the items in the given order, so earlier ones take their room first, and settles which
// names a line keeps. If a name that had already taken room is hidden for a later one, all is
// placed again without the losers. Members of a pair follow their hidden partner at the very end.
// Without a world nothing is changed.
void placeRuntimeItems(const std::vector<MapCollisionItem*>& items, const CollisionContext& ctx) {
  if (ctx.world == nullptr) return;
  CollisionWorld& world = *ctx.world;
  bool allPlaced = true;
  // For each line key, the names that hold the line so far; the run again uses it to tell the
  // losers.
  std::unordered_map<uint64_t, std::vector<MapCollisionTemplateData*>> lines;
  std::unordered_set<uint32_t> hiddenIds;
  std::vector<MapCollisionTemplateData*> pairMembers;

  for (MapCollisionItem* item : items) {
    MapCollisionTemplateData* d = item != nullptr ? item->getTemplateData() : nullptr;
    if (d == nullptr || d->activeShape == nullptr) continue;
    CollisionShape& s = *d->activeShape;
    // The route-aware offset hid the item for this pass.
    if (d->offsetResultSet && !d->offsetVisible) {
      s.visible = false;
      continue;
    }
    if (skipped(*d, s)) continue;
    const MapCollisionLayerDefinition* def = s.layerDefinition;
    if (s.collide(ctx)) {
      // One such clash takes down the whole set: every item is hidden and the grid emptied, so
      // that none of them keeps room.
      if (s.collisionRule == 0 && def != nullptr && def->hideRuntimeOnForeignClash && s.foreignClash) {
        for (MapCollisionItem* other : items) {
          MapCollisionTemplateData* od = other != nullptr ? other->getTemplateData() : nullptr;
          if (od != nullptr && od->activeShape != nullptr) od->activeShape->visible = false;
        }
        world.grid.clear();
        return;
      }
      handleBlocked(s, world);
      // Noted by the low 32 bits of the item id, so that the pair members with the same id can be
      // hidden at the end.
      if (s.collisionRule == 0 && s.itemType == 0x80 && (def == nullptr || def->pairRole != 1) && !s.visible) {
        hiddenIds.insert(static_cast<uint32_t>(s.identity.itemId));
      }
    }
    if (hasLineKey(*d)) {
      auto& line = *static_cast<CollisionLineShape*>(d->activeShape);
      auto& entry = lines[line.lineKey];
      auto* ld = static_cast<MapCollisionLineData*>(d);
      const bool roadName = d->templateType() == kTemplateRoadName;
      if (roadName && ld->deduplicate) {
        float length = 0, mx = 0, my = 0;
        if (line.visible && chosenRun(line, &length, &mx, &my)) {
          // Longer names need more distance. A length of 80.6 at scale 1 gives 80 + 150 = 230, and
          // two names on a line whose middle glyphs are closer than that count as repeats.
          const float threshold = static_cast<float>(static_cast<int32_t>(length)) + world.scale * 150.0f;
          std::vector<MapCollisionTemplateData*> collected;
          bool hidden = false;
          for (MapCollisionTemplateData* o : entry) {
            auto& os = *static_cast<CollisionLineShape*>(o->activeShape);
            float ol = 0, ox = 0, oy = 0;
            if (!chosenRun(os, &ol, &ox, &oy)) continue;
            if (std::hypot(ox - mx, oy - my) >= threshold) continue;
            // The later name wins only if it was shown before in the same placement and the
            // earlier one was not. This keeps names from swapping between passes.
            if (!line.wasVisible || !keepsPreferred(line) || (os.wasVisible && keepsPreferred(os))) {
              hideLine(line);
              hidden = true;
              break;
            }
            collected.push_back(o);
          }
          if (!hidden) {
            // Reached only when the name lost to none of its neighbours. Those it beat have
            // already taken room in the grid, so clearing allPlaced asks for the run again that
            // frees it.
            for (MapCollisionTemplateData* o : collected) {
              hideLine(*static_cast<CollisionLineShape*>(o->activeShape));
              entry.erase(std::remove(entry.begin(), entry.end(), o), entry.end());
              allPlaced = false;
            }
            entry.push_back(d);
          }
        }
      } else if (line.visible) {
        // A name that was not shown before, or a road name that changed its placement, gives way
        // to whatever holds the line already.
        if (!line.wasVisible || (roadName && !keepsPreferred(line))) {
          if (!entry.empty()) line.visible = false;
        } else {
          // A name that stayed put takes the line over from those placed earlier, except from a
          // road name that stayed put as well.
          for (MapCollisionTemplateData* o : entry) {
            auto& os = *static_cast<CollisionLineShape*>(o->activeShape);
            if (o->templateType() == kTemplateRoadName && os.wasVisible && keepsPreferred(os)) {
              line.visible = false;
            } else {
              os.visible = false;
              allPlaced = false;
            }
          }
          entry.clear();
        }
        if (line.visible) entry.push_back(d);
      }
    }
    if (s.itemType == 0x80 && s.visible && def != nullptr && def->pairRole == 1) pairMembers.push_back(d);
    s.processed = true;
  }

  if (!allPlaced) {
    // Names hidden after they were placed still fill the grid, so it is emptied and each shape
    // reset before the second run.
    world.grid.clear();
    for (MapCollisionItem* item : items) {
      MapCollisionTemplateData* d = item != nullptr ? item->getTemplateData() : nullptr;
      if (d != nullptr && d->activeShape != nullptr) d->activeShape->resetForRerun();
    }
    // Names left out because their line shows another one, in item order.
    std::vector<MapCollisionTemplateData*> leftOut;
    for (MapCollisionItem* item : items) {
      MapCollisionTemplateData* d = item != nullptr ? item->getTemplateData() : nullptr;
      if (d == nullptr || d->activeShape == nullptr) continue;
      CollisionShape& s = *d->activeShape;
      if (skipped(*d, s)) continue;
      if (hasLineKey(*d)) {
        const auto it = lines.find(static_cast<CollisionLineShape&>(s).lineKey);
        // Other names hold this line and this one is not among them, so it must not take room
        // again.
        if (it != lines.end() && !it->second.empty() &&
            std::find(it->second.begin(), it->second.end(), d) == it->second.end()) {
          s.visible = false;
          s.processed = true;
          leftOut.push_back(d);
          continue;
        }
      }
      if (s.collide(ctx)) handleBlocked(s, world);
      s.processed = true;
    }
    // A line whose kept names all lost their room in the run again (what
    // they had hidden took it) would show no name at all: its names left
    // out get their turn in the room that is left, the first that fits
    // stays.
    for (MapCollisionTemplateData* d : leftOut) {
      auto& line = *static_cast<CollisionLineShape*>(d->activeShape);
      std::vector<MapCollisionTemplateData*>& entry = lines[line.lineKey];
      const bool named = std::any_of(entry.begin(), entry.end(), [d](const MapCollisionTemplateData* o) {
        return o != d && o->activeShape != nullptr && o->activeShape->visible;
      });
      if (named) continue;
      // Goes back to what the level alone allowed, since the name was hidden above only because of
      // its line.
      line.visible = line.levelVisible;
      if (!line.visible) continue;
      if (line.collide(ctx)) handleBlocked(line, world);
      // Listing the name lets the next one left out on the same line see it and stand back.
      if (line.visible) entry.push_back(d);
    }
  }

  // Comes last because the run again may have made pair members visible once more. The ids are
  // those of partners hidden in the first run.
  for (MapCollisionTemplateData* d : pairMembers) {
    if (hiddenIds.count(static_cast<uint32_t>(d->activeShape->identity.itemId)) != 0) d->activeShape->visible = false;
  }
}

}  // namespace collision
}  // namespace veld
