// The business-data functors of open layers, custom labels and styles and
// the subway selection, and their registration into a view's business-data
// functor table.
//
// The functors act on parts of the view that live above the messages (the
// smart-map controller, the label controller, the user parameters); the
// view side reaches them through one BusinessDataTarget it registers in the
// view framework's service table under kBusinessDataTargetService.
// A view without a target only gets the completion notices.
//
// The host's bytes are outside input: a byte buffer is read only within its
// stated size, whole 64-bit ids only.
//
// Threads: the view's logic thread (message functors).
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/track_utilities.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace veld {

class IMapView;

class BusinessDataTarget;
// Where a view registers its business-data target in its service table.
inline constexpr vitrel::ServiceKey<BusinessDataTarget> kBusinessDataTargetService{
    vitrel::ServiceSlot::kBusinessDataTarget};

// Business types handled here.
inline constexpr int32_t kBusinessAppendOpenLayer = 0;
inline constexpr int32_t kBusinessInsertOpenLayer = 1;
inline constexpr int32_t kBusinessDeleteOpenLayer = 2;
inline constexpr int32_t kBusinessOpenLayerParam = 3;
inline constexpr int32_t kBusinessAddCustomPoi = 4;
inline constexpr int32_t kBusinessRemoveCustomPoi = 5;
inline constexpr int32_t kBusinessHighlightSubways = 7;
inline constexpr int32_t kBusinessAddCustomStyle = 21;
inline constexpr int32_t kBusinessClearCustomStyle = 22;
inline constexpr int32_t kBusinessUpdateCustomPoi = 41;
inline constexpr int32_t kBusinessCustomPoiText = 44;

// A subway line id in the selection buffer.
inline constexpr uint32_t kSubwayIdBytes = 8;
// Boolean state set when a subway selection was made.
inline constexpr int32_t kBoolStateSubwaySelected = 12;

// Records of the host (the layouts the functors read).
struct BusinessRemoveCustomPoi {
  int32_t flag = 0;
  int32_t id = 0;
};
struct BusinessCustomPoiAdd {
  int32_t word = 0;
  int32_t count = 0;
  void* records = nullptr;  // the label layer's POI data records
};
struct BusinessCustomPoiUpdate {
  int32_t count = 0;
  const void* records = nullptr;
};
struct BusinessCustomPoiText {
  int32_t count = 0;
  const void* records = nullptr;
};
struct BusinessCustomStyle {
  uint8_t flag = 0;
  int32_t businessId = 0;
  const void* params = nullptr;  // the label layer's list of custom style parameters
};

// The view's parts the functors act on.
class BusinessDataTarget : public vitrel::RegistryObject {
 public:
  ~BusinessDataTarget() override {}

  // --- the smart-map controller (absent: the open-layer types do nothing)
  virtual bool hasSmartMapController() = 0;
  virtual void appendOpenLayer(const uint8_t* data, uint32_t size) = 0;
  virtual void deleteOpenLayer(int32_t layerId) = 0;
  virtual void setOpenLayerParam(const void* record) = 0;

  // --- the label controller
  // Positions of the records are in degrees; the target converts them to
  // level-20 pixels before they go to the labels.
  virtual void addCustomPoiData(const BusinessCustomPoiAdd& add) = 0;
  virtual void removeCustomPoiData(int32_t id, int32_t flag) = 0;
  virtual void updateCustomPoiData(const BusinessCustomPoiUpdate& update) = 0;
  virtual void setCustomPoiText(const BusinessCustomPoiText& texts) = 0;
  virtual void addCustomStyle(const BusinessCustomStyle& style) = 0;
  virtual void clearCustomStyle() = 0;
  virtual void markLabelsDirty() = 0;

  // --- the user parameters' subway selection
  virtual bool isSubwaySelectionLocked() = 0;
  // Replaces the selection with `ids` in order and tells the user
  // parameters that it changed.
  virtual void replaceSelectedSubways(const int64_t* ids, int32_t count) = 0;
};

// The target registered for the view (null: none).
// Placeholder: the view framework registers no target yet (its label
// controller, user parameters and smart-map controller still need an
// adapter), so in the engine these functors only give their completion
// notices.
BusinessDataTarget* FindBusinessDataTarget(IMapView* view);

// Whether the mode record lets subways be highlighted: map mode 0, 2 or 3
// with map state 8, 10 or 1001 to 1998, or map state 0 with its fourth
// value 1.
bool SubwayHighlightAllowed(const MapModeState& mode);

// The subway line ids of a selection buffer: whole 8-byte ids in order (a
// remainder is ignored).
void ReadSubwayIds(const ByteBufferRef& buffer, std::vector<int64_t>* ids);

bool Append_OpenLayer_Msg_Functor(void* data, void* context);
bool Delete_OpenLayer_Msg_Functor(void* data, void* context);
bool Param_OpenLayer_Msg_Functor(void* data, void* context);
bool Add_CustomPoi_Msg_Functor(void* data, void* context);
bool Remove_CustomPoi_Msg_Functor(void* data, void* context);
bool Update_CustomPoi_Msg_Functor(void* data, void* context);
bool CustomPoi_Text_Msg_Functor(void* data, void* context);
bool Add_CustomStyle_Msg_Functor(void* data, void* context);
bool Clear_CustomStyle_Msg_Functor(void* data, void* context);
bool Highlight_Subways_Msg_Functor(void* data, void* context);

// Puts the functors above into the table under their business types.
void RegisterBusinessMessageFunctors(std::unordered_map<int32_t, MsgFunctor>* table);

}  // namespace veld
