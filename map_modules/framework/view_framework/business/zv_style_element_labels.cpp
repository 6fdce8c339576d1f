/*
 * Turns decoded scene data into point labels and feeds them to a view's label collection.
 * LoadStyleElementScenePoints reads placemarks into points, ViewStyleElementItemMaker makes or
 * refreshes a label item from a point and its look, and StyleElementsLabelSource passes the
 * visible region to the elements manager and collects its items. MakeStyleElementsViewServices
 * bundles loader, maker and callbacks for one framework. The source holds the manager weakly, so
 * it does nothing once the manager is gone.
 */
#include "map_modules/framework/view_framework/business/zv_style_element_labels.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "labels/card/map_label_card_data.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/component/map_label_component.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/view_label_component.h"
#include "map_modules/config/refresh_label_controller.h"
#include "map_modules/config/zv_label_state.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/geo_converter.h"
#include "render/base/log.h"
#include "smartmap/records/scene_record_decoder.h"

namespace veld {

namespace {

using smartmap::RecordList;
using smartmap::RecordString;

// The icon code of an icon slot: a positive decimal number, else 0.
int64_t IconCodeOf(const std::map<std::string, std::string>& attributes) {
  auto found = attributes.find(kStyleElementIconSlot);
  if (found == attributes.end() || found->second.empty()) return 0;
  const std::string& text = found->second;
  // Checking each character first rejects what strtoll would accept, such as "12a", " 7" or "-5".
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  // On overflow strtoll returns the largest value and reports it only through errno, which
  // therefore has to be cleared beforehand.
  errno = 0;
  const long long code = strtoll(text.c_str(), nullptr, 10);
  return errno == 0 && code > 0 ? static_cast<int64_t>(code) : 0;
}

// A placemark's zoom bound in the point's 16-bit range (outside numbers
// would wrap into other levels).
int16_t ZoomBoundOf(bool has, int32_t zoom, int16_t missing) {
  if (!has) return missing;
  // A zoom of 70000 becomes 32767, where a plain cast would give 4464; a negative one becomes 0.
  return static_cast<int16_t>(std::min<int32_t>(std::max<int32_t>(zoom, 0), INT16_MAX));
}

// Appends to `points`, so several documents can be read into one list. Placemarks without a point
// geometry or without coordinates are skipped, and of several coordinates the first one counts.
void ReadPlacemarks(const smartmap_rec_smartmap_proto_kml_Document& document, std::vector<StyleElementPoint>& points) {
  for (const smartmap_rec_smartmap_proto_kml_placemark_Placemark& placemark :
       RecordList<smartmap_rec_smartmap_proto_kml_placemark_Placemark>(document.placemarks)) {
    if (!placemark.has_point_geometry) continue;
    RecordList<smartmap_rec_Coordinate> coordinates(placemark.point_geometry.the_coordinates.coordinates);
    if (coordinates.empty()) continue;
    const smartmap_rec_Coordinate& at = coordinates[0];
    StyleElementPoint point;
    point.id = RecordString(placemark.placemark_id);
    point.name = RecordString(placemark.name);
    point.styleKey = placemark.has_style_key ? placemark.style_key : 0;
    point.priority = placemark.priority;
    point.rank = placemark.has_rank ? placemark.rank : 0.0f;
    point.rankKey = placemark.has_v_64_bit_user_value ? placemark.v_64_bit_user_value : 0;
    point.minZoom = ZoomBoundOf(placemark.has_minimum_zoom, placemark.minimum_zoom, kStyleElementDefaultMinZoom);
    point.maxZoom = ZoomBoundOf(placemark.has_maximum_zoom, placemark.maximum_zoom, kStyleElementDefaultMaxZoom);
    // The integer coordinate is converted before the division, which keeps the fraction of a
    // degree.
    point.longitude = static_cast<double>(at.longitude) / kStyleElementMicroDegrees;
    point.latitude = static_cast<double>(at.latitude) / kStyleElementMicroDegrees;
    point.height = at.altitude;
    for (const smartmap_rec_KeyValue& pair : RecordList<smartmap_rec_KeyValue>(placemark.properties)) {
      // Pairs are appended in record order, with repeated names kept.
      point.attributes.emplace_back(RecordString(pair.name), RecordString(pair.value));
    }
    points.push_back(std::move(point));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The label item

bool StyleElementLabelItem::GetRecordInfo(LabelRecordInfo* out) const {
  // The base fills the record first, and the element's own fields are then laid over it; the
  // extension comes from a note stored by ApplyNote.
  if (!PointLabelItem::GetRecordInfo(out)) return false;
  out->firstId = trackingCode;
  if (hasNote) {
    out->hasExtension = true;
    out->extension = note.extendNote;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Scene data

bool LoadStyleElementScenePoints(const std::vector<uint8_t>& bytes, const std::string& /*styleName*/,
                                 std::vector<StyleElementPoint>& points) {
  // Cleared before anything can fail, so after false the caller holds an empty list and not the
  // points of an earlier load.
  points.clear();
  if (bytes.empty()) return false;
  smartmap::SceneRecordTree tree;
  std::string error;
  if (!tree.Decode(bytes.data(), bytes.size(), &error)) {
    VITREL_LOGW(kStyleElementsLogTag, "Element data does not load: %s", error.c_str());
    return false;
  }
  const smartmap::KmlProtoFile& file = tree.file();
  // Points of the further documents come before those of the main document in the result.
  if (file.has_further_documents) {
    for (const smartmap_rec_DocumentEntry& entry :
         RecordList<smartmap_rec_DocumentEntry>(file.further_documents.the_document_array.documents)) {
      ReadPlacemarks(entry.the_document, points);
    }
  }
  if (file.has_main_document) ReadPlacemarks(file.main_document, points);
  // True means that the data decoded; the list may still be empty.
  return true;
}

// ---------------------------------------------------------------------------
// The item maker

ViewStyleElementItemMaker::ViewStyleElementItemMaker(vitrel::Framework* framework, maco::LabelStyleProvider* provider)
    : m_framework(framework), m_provider(provider) {}

// A null item or one of another class gives 0, so 0 should not be used as the key of a real
// element.
uint64_t ViewStyleElementItemMaker::KeyOf(BaseLabelItem* item) {
  auto* own = dynamic_cast<StyleElementLabelItem*>(item);
  return own != nullptr ? own->elementKey : 0;
}

bool ViewStyleElementItemMaker::FindStyle(const StyleElementPoint& point, int32_t* index) {
  const int32_t found =
      m_provider != nullptr ? m_provider->GetStyleIndex(static_cast<uint64_t>(point.styleKey)) : kNoStyleIndex;
  // With a null provider `found` is kNoStyleIndex, so the test stops before it dereferences the
  // provider. `index` is written only on success.
  if (found == kNoStyleIndex || !m_provider->GetStyleRecord(found)) {
    VITREL_LOGW(kStyleElementsLogTag,
                "[this=%p]Not find style record for data: %s with style key: %ld by styleMgr is NULL: %d.",
                static_cast<void*>(this), point.id.c_str(), static_cast<long>(point.styleKey),
                m_provider == nullptr ? 1 : 0);
    return false;
  }
  *index = found;
  return true;
}

StyleElementRef ViewStyleElementItemMaker::Create(const StyleElementPoint& point, uint64_t key, int32_t moduleValue,
                                                  const StyleElementPointLook& look, int32_t zoom) {
  int32_t index = kNoStyleIndex;
  // A point without a style record gets no item at all; the caller receives an empty reference.
  if (!FindStyle(point, &index)) return StyleElementRef();
  // The provider's 64-bit style key is passed to the factory as two halves: 0x0000000500000007
  // gives keyA 5 and keyB 7. The unsigned cast keeps the shift well defined for a negative key.
  const uint32_t keyA = static_cast<uint32_t>(static_cast<uint64_t>(point.styleKey) >> 32);
  const uint32_t keyB = static_cast<uint32_t>(static_cast<uint64_t>(point.styleKey) & 0xFFFFFFFFu);
  vitrel::SmartPtr<StyleElementLabelItem> item = vitrel::MakeSmart<StyleElementLabelItem>();
  item->SetLabelType(kStyleElementLabelType);
  if (!PointLabelFactory::Init(item.Get(), m_provider, keyA, keyB, 0, kStyleElementLabelBaseState, 0, zoom, -1, -1)) {
    // No record of this level: the item is made unstyled and takes the
    // level, so that a later level restyles it.
    if (!PointLabelFactory::Init(item.Get(), m_provider, keyA, keyB, 0, kStyleElementLabelBaseState, 0,
                                 kPointLabelUnstyledLevel, -1, -1)) {
      return StyleElementRef();
    }
    item->cardInfo()->level = zoom;
  }
  item->component()->labelKind = kLabelKindPoint;
  item->kind = kLabelKindPoint;
  item->elementKey = key;
  item->moduleValue = moduleValue;
  item->source_kind = kStyleElementsSourceKind;
  item->SetBoundEntryValue(static_cast<uint16_t>(point.priority));
  // Runs after Init, so that the look's zoom bounds and icon are applied on top of the style.
  ApplyLook(item.Get(), point, look, false);
  return StyleElementRef(item.Get());
}

// Refreshes an existing item in place and ignores items of another class. If the style is no
// longer found, the item keeps its current styling, but texts, attributes and position are still
// updated.
void ViewStyleElementItemMaker::Update(BaseLabelItem* item, const StyleElementPoint& point,
                                       const StyleElementPointLook& look, int32_t zoom) {
  auto* own = dynamic_cast<StyleElementLabelItem*>(item);
  if (own == nullptr) return;
  int32_t index = kNoStyleIndex;
  if (FindStyle(point, &index)) {
    const uint32_t keyA = static_cast<uint32_t>(static_cast<uint64_t>(point.styleKey) >> 32);
    const uint32_t keyB = static_cast<uint32_t>(static_cast<uint64_t>(point.styleKey) & 0xFFFFFFFFu);
    PointLabelFactory::Init(own, m_provider, keyA, keyB, 0, kStyleElementLabelBaseState, 0, zoom, -1, -1);
    own->SetBoundEntryValue(static_cast<uint16_t>(point.priority));
  }
  ApplyLook(own, point, look, true);
  // Marked last, once the styling and the look are both in place.
  own->SetDirty(kCardChanged);
}

// Stores the note for GetRecordInfo to report; a later note replaces the earlier one. It raises no
// dirty mark or rebind.
void ViewStyleElementItemMaker::ApplyNote(BaseLabelItem* item, const StyleElementNote& note) {
  auto* own = dynamic_cast<StyleElementLabelItem*>(item);
  if (own == nullptr) return;
  own->hasNote = true;
  own->note = note;
}

// Shared by Create and Update; `update` decides whether changed attributes have to be announced to
// a card that may already be bound.
void ViewStyleElementItemMaker::ApplyLook(StyleElementLabelItem* item, const StyleElementPoint& point,
                                          const StyleElementPointLook& look, bool update) {
  // A negative bound in the look means none was given, and the item's present bound stays.
  if (look.minZoom >= 0) item->SetMinZoom(static_cast<float>(look.minZoom));
  if (look.maxZoom >= 0) item->SetMaxZoom(static_cast<float>(look.maxZoom));
  // The item's priority comes from the look's rankKey; the point's own priority went into the
  // bound entry value instead.
  item->priority = look.rankKey;
  item->elementType = look.elementType;
  // The texts: the point's name, and its foreign name as the card's second
  // line.
  item->SetUtf8Text(point.name.c_str(), nullptr, false, nullptr);
  item->name = point.name;
  MapLabelCardData& binder = item->component()->entries().binder;
  // Without the clear, each update would add the foreign name as one more line.
  binder.descriptions.clear();
  if (!look.foreignName.empty()) binder.appendDescription(look.foreignName);
  CardStringMap attributes(look.textAttributes.begin(), look.textAttributes.end());
  if (!update) {
    binder.setProperties(attributes);
  } else if (!binder.propertiesEqual(attributes)) {
    binder.setProperties(attributes);
    item->component()->MarkRebind();
    item->Relayout();
  }
  const int64_t icon = IconCodeOf(look.textAttributes);
  // A code of 0 means absent or unusable and leaves the card's icon key as it is.
  if (icon != 0) item->component()->entries().setIconKey(icon, false);
  double x = 0.0, y = 0.0, z = 0.0;
  LonLatToP20(point.longitude, point.latitude, point.height, kStyleElementWorldLevel, x, y, z);
  // Only the height is narrowed to float; x and y stay double to keep the precision of the
  // position.
  item->SetWorldPosition(x, y, static_cast<float>(z));
  (void)m_framework;
}

// ---------------------------------------------------------------------------
// The business source

StyleElementsLabelSource::StyleElementsLabelSource(std::weak_ptr<MapStyleElementsManager> manager,
                                                   std::function<vitrel::Rectd()> region)
    : m_manager(std::move(manager)), m_region(std::move(region)) {}

// The region is asked for anew at each call. The locked pointer keeps the manager alive until
// UpdateVisibility returns.
void StyleElementsLabelSource::UpdateForView() {
  std::shared_ptr<MapStyleElementsManager> manager = m_manager.lock();
  if (!manager || !m_region) return;
  const vitrel::Rectd rect = m_region();
  StyleElementsRegion region;
  region.minX = rect.minX;
  region.minY = rect.minY;
  region.maxX = rect.maxX;
  region.maxY = rect.maxY;
  manager->UpdateVisibility(region);
}

void StyleElementsLabelSource::FillBusinessLabels(std::vector<BaseLabelItemRef>* out, int32_t mode) {
  if (out == nullptr) return;
  // The clearing comes before the manager check, so in replace mode a vanished manager yields an
  // empty list and not stale labels. In other modes the items are appended to what is there.
  if (mode == kBusinessFillReplace) out->clear();
  std::shared_ptr<MapStyleElementsManager> manager = m_manager.lock();
  if (!manager) return;
  manager->CollectElements(m_scratch, true);
  out->insert(out->end(), m_scratch.begin(), m_scratch.end());
  // Emptied after the copy, so that the scratch list holds no item references between two fills.
  m_scratch.clear();
}

// ---------------------------------------------------------------------------
// The facet's services

StyleElementsViewServices MakeStyleElementsViewServices(CZvOrvoFramework* framework,
                                                        std::function<std::string()> styleName) {
  StyleElementsViewServices services;
  // Without a framework the services go back default-constructed, with none of the members set
  // here.
  if (framework == nullptr) return services;
  services.loader = &LoadStyleElementScenePoints;
  ViewPointLabels* labels = framework->GetPointLabels();
  // The provider is fetched once, at this point. If there are no point labels yet, the maker keeps
  // a null provider, and its Create returns empty references.
  services.maker = std::make_shared<ViewStyleElementItemMaker>(framework->GetRenderFramework(),
                                                               labels != nullptr ? labels->GetProvider() : nullptr);
  services.styleName = std::move(styleName);
  // This callback and the next capture the raw framework pointer, so the services must not be
  // called after the framework is destroyed.
  services.registerManager = [framework](const std::weak_ptr<MapStyleElementsManager>& manager) {
    // Without a label controller the registration is dropped silently and is not retried here.
    if (CZvLabelControler* controller = framework->GetViewControlers()->GetLabelControler()) {
      controller->SetStyleElements(manager);
    }
  };
  services.refreshLabels = [framework]() {
    CZvMapUserParameter* params = framework->GetUserParameter();
    if (params == nullptr) return;
    // The refresh is triggered for the style source first, and then the state machine is asked to
    // collect the labels again. Without user parameters neither happens.
    params->GetLabelState().GetRefreshController()->refreshLabelImmediately(RefreshLabelController::kSourceStyle);
    CZvLabelState::SetLabelRecollectAndRequest(params->GetStateMachine());
  };
  return services;
}

}  // namespace veld
