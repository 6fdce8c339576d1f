// The tips and the V2X wave of MapNaviOverlayController (NaviTipsPart), run on
// the navigation overlay set that holds them; the class is declared below the
// set, its body built on it.
#include "map_modules/base_api/i_map_view.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_navi_overlay_controller.h"
#include "overlay/navi/navi_set_lock.h"
#include "overlay/navi/navi_tips_part.h"

namespace veld {

namespace {}  // namespace

// Both ids of every slot start as kNoItemId, which is how adasItem knows that a slot has no item
// yet. Index 0 is the direction item, index 1 the sign.
NaviTipsPart::NaviTipsPart(MapNaviOverlayControllerInnerImpl& set) : m_set(set) {
  for (auto& ids : m_adasIds) ids[0] = ids[1] = navi::kNoItemId;
}

// Looks the item up by id on every call instead of keeping a pointer, and gives null when the
// overlay, the id, the item or the expected type is missing. The raw pointer is good only while
// the overlay still holds the item, so use it before anything can remove it. Takes no lock itself.
MapNaviPointRadarWaveOverlayItem* NaviTipsPart::v2xItem() const {
  const MapOverlayWrap& overlay = m_set.m_overlays[kNaviOverlayV2x];
  if (!overlay || m_v2xId == navi::kNoItemId) return nullptr;
  MapOverlayItemWrap item = overlay->getItemById(m_v2xId);
  return item ? dynamic_cast<MapNaviPointRadarWaveOverlayItem*>(item->getImpl()) : nullptr;
}

MapNaviPointOverlayItem* NaviTipsPart::adasItem(int32_t slot, bool sign) const {
  const MapOverlayWrap& overlay = m_set.m_overlays[kNaviOverlayAdas];
  if (!overlay || slot < 0 || slot >= navi::kAdasSlotCount) return nullptr;
  const int32_t id = m_adasIds[slot][sign ? 1 : 0];
  if (id == navi::kNoItemId) return nullptr;
  MapOverlayItemWrap item = overlay->getItemById(id);
  return item ? dynamic_cast<MapNaviPointOverlayItem*>(item->getImpl()) : nullptr;
}

int32_t NaviTipsPart::getAdasItemId(int32_t slot, bool sign) const {
  if (slot < 0 || slot >= navi::kAdasSlotCount) return navi::kNoItemId;
  NAVI_SET_LOCKED(m_set);
  return m_adasIds[slot][sign ? 1 : 0];
}

// Builds the overlay but neither stores it in the set nor hands it to the operator. The callers do
// both, so that a failure on the way leaves the set unchanged.
MapOverlayWrap NaviTipsPart::makeLazyOverlay() {
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(m_set.m_view);
  if (!facet || m_set.mainView() == nullptr) return nullptr;
  MapOverlayWrap overlay = facet->createOverlay(navi::kPointOverlayCode, true);
  if (!overlay) return nullptr;
  // Ids come from setGuid in the callers, and getItemById later searches for exactly those, so the
  // overlay must not number the items itself.
  overlay->setAutoItemIds(false);
  overlay->setClickable(false);
  overlay->setAuxFlag(false);
  overlay->getImpl()->Attributes().setExtraFlag(false);
  overlay->setOverlayPriority(navi::kOverlayLayer, navi::kOverlaySubPriorityTips);
  // An overlay made while the set is hidden has to start hidden as well.
  overlay->setVisible(m_set.m_visible);
  return overlay;
}

bool NaviTipsPart::ensureAdasOverlay() {
  if (m_set.m_overlays[kNaviOverlayAdas]) return true;
  MapOverlayWrap overlay = makeLazyOverlay();
  if (!overlay) return false;
  m_set.m_overlays[kNaviOverlayAdas] = overlay;
  if (vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(m_set.m_view))
    facet->addOverlay(overlay);
  return true;
}

bool NaviTipsPart::setAdasItemsDataNow(const NaviAdasTipsData& data) {
  VELD_LOGI(navi::kNaviControllerLogTag,
            "[this=%p]setAdasItemsData slot = %d, directionResID = %d, signResID = %d, signBgResID = %d",
            static_cast<void*>(&m_set), data.slot, data.directionResID, data.signResID, data.signBgResID);
  // One unsigned comparison covers both ends: slot -1 turns into 4294967295 and fails it like a
  // slot that is too large.
  if (static_cast<uint32_t>(data.slot) >= static_cast<uint32_t>(navi::kAdasSlotCount)) return false;
  NAVI_SET_LOCKED(m_set);
  if (!ensureAdasOverlay()) return false;
  const MapOverlayWrap& overlay = m_set.m_overlays[kNaviOverlayAdas];
  const int32_t s = data.slot;
  // Only the missing items are made. A second call for the same slot finds both and goes on to
  // update them.
  for (bool sign : {false, true}) {
    if (adasItem(s, sign) != nullptr) continue;
    // Each slot gets two sub-kinds, direction first: slot 0 has 1 and 2, slot 1 has 3 and 4.
    const int32_t subKind = 2 * s + (sign ? 2 : 1);
    MapOverlayItemWrap item = CreateNaviOverlayItemByType(kNaviItemPoint, subKind, true);
    if (!item) return false;
    const int32_t id = (sign ? navi::kAdasSignIdBase : navi::kAdasDirectionIdBase) + 2 * s;
    item->setGuid(id);
    if (!overlay->addItem(item)) return false;
    auto* point = dynamic_cast<MapNaviPointOverlayItem*>(item->getImpl());
    if (point == nullptr) return false;
    point->setBillboardType(navi::kRotateFlat);
    if (sign) {
      point->setSignFlag(true);
    } else if (m_set.m_carLogo.type() == 0) {
      point->iconLayers().setGhostDraw(true);
    }
    // Recorded last, when the item is in the overlay and has the right type; until then adasItem
    // reports the slot as empty.
    m_adasIds[s][sign ? 1 : 0] = id;
  }
  // The record outlives this call: placeTips finds the slot through it and adds its angleOffset to
  // the bearing on each pass.
  NaviTipsSlotRecord record;
  record.angleOffset = data.angleOffset;
  record.directionResID = data.directionResID;
  record.directionScale = data.directionScale;
  record.directionMode = data.directionMode;
  record.signDistance = data.signDistance;
  record.signResID = data.signResID;
  record.signBgResID = data.signBgResID;
  record.signScale = data.signScale;
  m_adasSlots[s] = record;

  MapNaviPointOverlayItem* direction = adasItem(s, false);
  MapNaviPointOverlayItem* sign = adasItem(s, true);
  if (direction == nullptr || sign == nullptr) return false;
  NaviTextureRecord texture;
  texture.resId = data.directionResID;
  texture.scale = data.directionScale;
  direction->iconLayers().setIconParam(NaviTextureParam(texture));
  direction->setAdasMode(data.directionMode);
  if (data.animation.useScan) m_set.restartAnimation(direction, data.animation.scanAnimation);

  // The sign's picture is rebuilt from nothing, or repeated calls would pile up labels with ids 0
  // and 1.
  sign->subIcons().clearSubIcons();
  // The distance grows with the car logo. With a logo scale of 1.5 and a signDistance of 40, f is
  // 60, so offsetY is -60 and offsetX is 60 times the share. These are pixels, turned into world
  // units when the labels are laid out.
  const double f = static_cast<double>(m_set.m_carLogo.scale()) * data.signDistance;
  PointSubIcon label;
  label.id = 0;
  label.textureId = data.signBgResID;
  label.billboardType = navi::kLabelKind;
  label.offsetX = f * navi::kSignOffsetXShare;
  label.offsetY = -f;
  label.scale = m_set.m_carLogo.scale() * data.signScale;
  sign->subIcons().addSubIcon(label);
  // The icon reuses the background's offset, scale and billboard type, so the two coincide. With a
  // signResID of 0 or less the background stands alone.
  if (data.signResID > 0) {
    label.id = 1;
    label.textureId = data.signResID;
    sign->subIcons().addSubIcon(label);
  }
  sign->setLabelsEnabled(true);
  if (data.animation.useIcon) m_set.restartAnimation(sign, data.animation.iconAnimation);

  // Places both items at once from the car state the set already has, without waiting for the next
  // update pass. A bearing of 90 with an angleOffset of -30 gives 60.
  for (MapNaviPointOverlayItem* item : {direction, sign}) {
    item->setPosition(m_set.m_car2D.postion, kOverlayCoordLonLat, true);
    if (m_set.m_has3DPosition) item->setPosition3D(m_set.m_car3D.postion, kOverlayCoordLonLat, true);
    item->setRotateAngle(m_set.m_car2D.carBearing + data.angleOffset);
    item->HostValues().setCustomValue(m_set.m_carLogo.pitchRule(m_set.m_car3D.carPitch));
  }
  return true;
}

void NaviTipsPart::setAdasItemVisibleNow(int32_t slot, bool visible) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setAdasItemVisible slot = %d, visible = %d",
            static_cast<void*>(&m_set), slot, visible ? 1 : 0);
  const MapOverlayWrap& overlay = m_set.m_overlays[kNaviOverlayAdas];
  if (!overlay) return;
  if (slot == navi::kAdasAllSlots) {
    for (int32_t i = 0; i < overlay->getItemCount(); ++i) {
      if (MapOverlayItemWrap item = overlay->getItemAt(i)) item->getImpl()->setItemVisible(visible);
    }
  } else if (slot >= 0 && slot < navi::kAdasSlotCount) {
    // Visibility is set on the items that exist now and is not remembered: an item made later by
    // setAdasItemsDataNow does not pick it up.
    if (MapNaviPointOverlayItem* sign = adasItem(slot, true)) sign->setItemVisible(visible);
    if (MapNaviPointOverlayItem* direction = adasItem(slot, false)) direction->setItemVisible(visible);
  }
}

void NaviTipsPart::setAdasItemAnimationNow(int32_t slot, const NaviTipsItemAnimation& animation) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setAdasItemAnimation slot = %d, useScan = %d, useIcon = %d",
            static_cast<void*>(&m_set), slot, animation.useScan ? 1 : 0, animation.useIcon ? 1 : 0);
  if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(navi::kAdasSlotCount) ||
      !m_set.m_overlays[kNaviOverlayAdas]) {
    return;
  }
  if (animation.useScan) m_set.restartAnimation(adasItem(slot, false), animation.scanAnimation);
  if (animation.useIcon) m_set.restartAnimation(adasItem(slot, true), animation.iconAnimation);
}

void NaviTipsPart::clearAdasItemsNow(int32_t slot) {
  NAVI_SET_LOCKED(m_set);
  const MapOverlayWrap& overlay = m_set.m_overlays[kNaviOverlayAdas];
  if (!overlay) return;
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]clearAdasItems slot = %d, itemSize = %d", static_cast<void*>(&m_set),
            slot, overlay->getItemCount());
  if (slot == navi::kAdasAllSlots) {
    // The emptied overlay stays in the set for reuse. The id table has to be reset with it, or
    // adasItem would go on searching for removed items.
    overlay->getImpl()->clearAll();
    for (auto& ids : m_adasIds) ids[0] = ids[1] = navi::kNoItemId;
  } else if (slot >= 0 && slot < navi::kAdasSlotCount) {
    // The reference lets the loop write kNoItemId back into the table. The slot's record in
    // m_adasSlots stays, and placeTips passes over it because adasItem finds nothing.
    for (int32_t& id : m_adasIds[slot]) {
      if (id != navi::kNoItemId) overlay->getImpl()->removeItemById(id);
      id = navi::kNoItemId;
    }
  }
}

bool NaviTipsPart::ensureV2xItem() {
  if (v2xItem() != nullptr) return true;
  if (m_set.mainView() == nullptr) return false;
  MapOverlayWrap overlay = m_set.m_overlays[kNaviOverlayV2x];
  // A new overlay stays local until its item has been made and added. If either step fails it is
  // dropped, and the set still shows no V2X overlay, so the next call starts over.
  const bool fresh = !overlay;
  if (fresh) {
    overlay = makeLazyOverlay();
    if (!overlay) return false;
  }
  MapOverlayItemWrap item = CreateNaviOverlayItemByType(kNaviItemRadarWave, 0, true);
  if (!item) return false;
  item->setGuid(navi::kV2xItemId);
  if (!overlay->addItem(item)) return false;
  m_v2xId = navi::kV2xItemId;
  if (auto* wave = dynamic_cast<MapNaviPointRadarWaveOverlayItem*>(item->getImpl())) {
    wave->setBillboardType(navi::kRotateFlat);
    wave->setCustomFlag(false);
  }
  if (fresh) {
    m_set.m_overlays[kNaviOverlayV2x] = overlay;
    if (vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(m_set.m_view))
      facet->addOverlay(overlay);
  }
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]build radarWaveOverlayItem = %p", static_cast<void*>(&m_set),
            static_cast<void*>(item.Get()));
  return true;
}

bool NaviTipsPart::setV2xAttributeDataNow(const NaviV2xsItemData& data) {
  NAVI_SET_LOCKED(m_set);
  if (!ensureV2xItem()) return false;
  MapNaviPointRadarWaveOverlayItem* wave = v2xItem();
  if (wave == nullptr) return false;
  wave->setAttributeData(data);
  return true;
}

void NaviTipsPart::setV2xAnimationParamNow(const NaviV2xsItemAnimationParam& param) {
  NAVI_SET_LOCKED(m_set);
  if (!ensureV2xItem()) return;
  if (MapNaviPointRadarWaveOverlayItem* wave = v2xItem()) wave->setAnimationParam(param);
}

void NaviTipsPart::updateV2xDirectionAngleNow(double angle) {
  NAVI_SET_LOCKED(m_set);
  if (!ensureV2xItem()) return;
  if (MapNaviPointRadarWaveOverlayItem* wave = v2xItem()) wave->updateDirectionAngle(angle);
}

void NaviTipsPart::removeV2xsItemNow() {
  NAVI_SET_LOCKED(m_set);
  // Unlike clearAdasItemsNow this gives up the overlay itself, and ensureV2xItem builds another
  // when one is needed.
  MapOverlayWrap overlay = m_set.m_overlays[kNaviOverlayV2x];
  if (!overlay) return;
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]remove radarWaveOverlayItem size = %d", static_cast<void*>(&m_set),
            overlay->getItemCount());
  if (m_set.mainView() == nullptr) return;
  if (vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(m_set.m_view))
    facet->removeOverlay(overlay);
  m_v2xId = navi::kNoItemId;
  m_set.m_overlays[kNaviOverlayV2x] = nullptr;
}

// ---------------------------------------------------------------------------
// The update pass's steps

void NaviTipsPart::placeTips(const NaviRenderAttr& attr, double bearing) {
  // Neither this nor placeV2x takes the set lock itself. With no tips in the overlay there is
  // nothing to place, and the step ends at once.
  if (!m_set.m_overlays[kNaviOverlayAdas] || m_set.m_overlays[kNaviOverlayAdas]->getItemCount() == 0) return;
  for (const auto& entry : m_adasSlots) {
    for (bool sign : {false, true}) {
      MapNaviPointOverlayItem* item = adasItem(entry.first, sign);
      if (item == nullptr) continue;
      m_set.positionPoint(item, attr);
      if (attr.use3d) item->HostValues().setCustomValue(m_set.m_carLogo.pitchRule(m_set.m_car3D.carPitch));
      // The sum is not wrapped here: bearing 350 with offset 20 gives 370.
      item->setRotateAngle(bearing + entry.second.angleOffset);
    }
  }
}

void NaviTipsPart::placeV2x(const NaviRenderAttr& attr, double bearing) {
  MapNaviPointRadarWaveOverlayItem* v2x = v2xItem();
  if (v2x == nullptr) return;
  m_set.positionPoint(v2x, attr);
  if (attr.use3d) v2x->HostValues().setCustomValue(m_set.m_carLogo.pitchRule(m_set.m_car3D.carPitch));
  v2x->setRotateAngle(bearing);
}

// ---------------------------------------------------------------------------
// The host's calls: commands of the set (NaviTipsPart::*Now apply them)

bool NaviTipsPart::setAdasItemsData(const NaviAdasTipsData& data) {
  bool made = false;
  // The flag made is captured by reference, so it holds the answer only if the change has run by
  // the time AskNaviSetChange returns. The && reads it after the ask and gives false when the ask
  // itself fails.
  return AskNaviSetChange(m_set, [&] { made = setAdasItemsDataNow(data); }) && made;
}

void NaviTipsPart::setAdasItemVisible(int32_t slot, bool visible) {
  SubmitNaviSetChange(m_set, [this, slot, visible] { setAdasItemVisibleNow(slot, visible); });
}

void NaviTipsPart::setAdasItemAnimation(int32_t slot, const NaviTipsItemAnimation& animation) {
  // The slot and the animation are copied into the lambda, so it does not depend on the caller's
  // object. The this pointer is captured bare: the part must outlive a submitted change.
  SubmitNaviSetChange(m_set, [this, slot, animation] { setAdasItemAnimationNow(slot, animation); });
}

void NaviTipsPart::clearAdasItems(int32_t slot) {
  SubmitNaviSetChange(m_set, [this, slot] { clearAdasItemsNow(slot); });
}

bool NaviTipsPart::setV2xAttributeData(const NaviV2xsItemData& data) {
  bool made = false;
  return AskNaviSetChange(m_set, [&] { made = setV2xAttributeDataNow(data); }) && made;
}

void NaviTipsPart::setV2xAnimationParam(const NaviV2xsItemAnimationParam& param) {
  SubmitNaviSetChange(m_set, [this, param] { setV2xAnimationParamNow(param); });
}

void NaviTipsPart::updateV2xDirectionAngle(double angle) {
  SubmitNaviSetChange(m_set, [this, angle] { updateV2xDirectionAngleNow(angle); });
}

void NaviTipsPart::removeV2xsItem() {
  SubmitNaviSetChange(m_set, [this] { removeV2xsItemNow(); });
}

}  // namespace veld
