/*
 * Turns a business type number and a caller's raw record into an owned payload, and applies some
 * of those payloads to the map view. A table row per type gives its input rule, layout and copy
 * mode, and unlisted types fall back to a MapParameter. PrepareBusinessRecord looks up the row,
 * checks the input, copies it into the record and returns how the message is to be dispatched. The
 * functors later read that copy, change the view or its state machine and mostly tell the
 * observer. ReleaseBusinessRecord frees the payload through the function stored beside it, so the
 * pointer and its release function must be set together.
 */
#include "map_modules/business/map_business_data_types.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/map_business_object_records.h"
#include "map_modules/business/map_engine_dumps.h"
#include "map_modules/business/track_utilities.h"
#include "qtk/clock.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/scenes/shock_wave_control.h"

namespace veld {

namespace {

constexpr char kBizTagMaps[] = "maps";
constexpr char kBizTagMsg[] = "msg";
constexpr char kBizTagIndoor[] = "indoor";
constexpr char kBizTagScreenshots[] = "screenshots";

// Render request reason of the business data.
constexpr int32_t kBizRenderReason = 2004;
// Observer calls slower than this are logged (ms).
constexpr int64_t kBizSlowObserverMs = 100;
// The words of a view-rectangle record.
constexpr size_t kViewPortWords = 6;
// Indoor info levels: the lowest accepted minimum, the payload's start
// values and the map's maximum level.
constexpr float kBizIndoorMinLevel = 14.999999f;
constexpr float kBizIndoorDefaultMin = 17.0f;
constexpr float kBizIndoorDefaultMax = 20.0f;
constexpr float kBizMapMaxLevel = 20.0f;
// Type 87: the byte offset of its count word.
constexpr size_t kBizStyleIconCountOffset = 64;
// The shock-wave message: the 84-byte record, the enable byte, padding.
constexpr size_t kBizShakeWaveRecordBytes = 88;
// The point-light message of type 46, copied whole: light id, light type,
// coordinate kind and operation (four 32-bit words), x and y (two doubles),
// then one 20-byte entry for each of the levels 0..20.
constexpr size_t kBizPointLightHeaderBytes = 32;
constexpr size_t kBizPointLightLevels = 21;
constexpr size_t kBizPointLightLevelBytes = 20;
// The header of 32 bytes plus 21 entries of 20 bytes gives 452. The table row for the point light
// and its functor share this constant, so the number of bytes copied and the number handed to the
// view stay equal.
constexpr size_t kBizPointLightRecordBytes =
    kBizPointLightHeaderBytes + kBizPointLightLevels * kBizPointLightLevelBytes;
static_assert(kBizPointLightRecordBytes == 452, "the point-light message is 452 bytes");

// Pairs a type number with a string literal, so a name handed out from the table stays valid for
// the whole run and is not freed by anyone.
struct BizTypeName {
  int32_t type;
  const char* name;
};

// The name table (not every named type of the enum has an entry).
constexpr BizTypeName kBizTypeNames[] = {
    {0, "MAP_BUSINESSDATA_APPEND_OPENLAYER"},
    {1, "MAP_BUSINESSDATA_INSERT_OPENLAYER"},
    {2, "MAP_BUSINESSDATA_DELETE_OPENLAYER"},
    {3, "MAP_BUSINESSDATA_PARAM_OPENLAYER"},
    {4, "MAP_BUSINESSDATA_ADD_LABEL3RD"},
    {5, "MAP_BUSINESSDATA_CLEAR_LABEL3RD"},
    {6, "MAP_BUSINESSDATA_ACTIVATE_MAPHEAT"},
    {7, "MAP_BUSINESSDATA_HIGHLIGHT_SUBWAYS"},
    {8, "MAP_BUSINESSDATA_SET_STYLE_DATA"},
    {9, "MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE"},
    {11, "MAP_BUSINESSDATA_ADD_POIFILTER"},
    {12, "MAP_BUSINESSDATA_REMOVE_POIFILTER"},
    {13, "MAP_BUSINESSDATA_CLEAR_POIFILTER"},
    {14, "MAP_BUSINESSDATA_BACKGROUND_COLOR"},
    {15, "MAP_BUSINESSDATA_SET_SCENIC_FILTER"},
    {16, "MAP_BUSINESSDATA_CLEAN_SCENIC_SELECT"},
    {17, "MAP_BUSINESSDATA_MASK_COLOR"},
    {18, "MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING"},
    {19, "MAP_BUSINESSDATA_VIEW_PORT"},
    {20, "MAP_BUSINESSDATA_TEXTURE_EXIST"},
    {21, "MAP_BUSINESSDATA_ADD_CUSTOMSTYLE"},
    {22, "MAP_BUSINESSDATA_CLEAR_CUSTOMSTYLE"},
    {23, "MAP_BUSINESSDATA_SCREEN_SHOT"},
    {26, "MAP_BUSINESSDATA_MAP_CACHE_PATH"},
    {27, "MAP_BUSINESSDATA_MAPMODESTATE"},
    {28, "MAP_BUSINESSDATA_RESTORED_MAPMODESTATE"},
    {29, "MAP_BUSINESSDATA_HIGHLIGHT_BUILDING"},
    {30, "MAP_BUSINESSDATA_SET_SKYBOX"},
    {41, "MAP_BUSINESSDATA_CLEAR_LABEL3RD_POIDATA"},
    {44, "MAP_BUSINESSDATA_UPDATE_LABEL3RD_POIDATA"},
    {60, "MAP_BUSINESSDATA_OPENLAYER_ON"},
    {61, "MAP_BUSINESSDATA_MAPMODE_NIGHT"},
    {62, "MAP_BUSINESSDATA_MAPMODE_SATELLITE"},
    {63, "MAP_BUSINESSDATA_CLEAN_SELECTED_SUBWAY"},
    {65, "MAP_BUSINESSDATA_SCENIC_WIDGET_ICON_MAX"},
    {66, "MAP_BUSINESSDATA_FORCE_NAVI_LABEL"},
    {67, "MAP_BUSINESSDATA_VIEW_DPI"},
    {68, "MAP_BUSINESSDATA_TEXTSCALE"},
    {69, "MAP_BUSINESSDATA_TEXT_GL_UNIT"},
    {70, "MAP_BUSINESSDATA_BUILDING_ANIMATE_ALPHA"},
    {72, "MAP_BUSINESSDATA_ON_OFF_DBLITE"},
    {74, "MAP_BUSINESSDATA_CLEAN_INDOOR_DATA"},
    {75, "MAP_BUSINESSDATA_CLEAN_OL_FILE_CACHE"},
    {76, "MAP_BUSINESSDATA_NETWORK_TYPE"},
    {77, "MAP_BUSINESSDATA_REFRESH_BASEMAP"},
    {78, "MAP_BUSINESSDATA_SHOW_QUADTREE"},
    {79, "MAP_BUSINESSDATA_SHOW_CONTENT"},
    {80, "MAP_BUSINESSDATA_SHOW_OPTION"},
    {81, "MAP_BUSINESSDATA_VIEWPORT_CLIPFACTOR"},
    {82, "MAP_BUSINESSDATA_ENTERFBO_TICKCOUNT"},
    {83, "MAP_BUSINESSDATA_SET_CACHECOUNTFACTOR"},
    {85, "MAP_BUSINESSDATA_TEXTSCALEEXT"},
    {86, "MAP_BUSINESSDATA_AR_SETTING"},
    {87, "MAP_BUSINESSDATA_STYLE_ICON_UPDATE"},
    {88, "MAP_BUSINESSDATA_ON_OFF_FB_CAPTURE"},
    {92, "MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT"},
    {93, "MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH"},
    {94, "MAP_BUSINESSDATA_DEBUG_LOG_MODE"},
    {97, "MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE"},
    {102, "MAP_BUSINESSDATA_CAN_HIGHLIGHT_SUBWAYS"},
    {105, "MAP_BUSINESSDATA_SET_POI_COLLISION_ATTRIBUTE"},
    {202, "MAP_BUSINESSDATA_STYLE_ICON_PART_UPDATE"},
    {1001, "MAP_BUSINESSDATA_REMOVE_NAVIROUTENAMEGROUP"},
    {1003, "MAP_BUSINESSDATA_RENDER_OPTION"},
    {1004, "MAP_BUSINESSDATA_RENDER_OPTION_ONE"},
    {1005, "MAP_BUSINESSDATA_HDMAP_RESET_ACTIVE_DATA"},
    {1010, "MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION"},
    {1011, "MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION"},
    {1012, "MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE"},
    {1021, "MAP_BUSINESSDATA_SET_FOG_TYPE"},
    {1022, "MAP_BUSINESSDATA_SET_NAVI_VIEW_STATUS"},
    {1023, "MAP_BUSINESSDATA_SET_IMMERSIVE_STYLE"},
    {1024, "MAP_BUSINESSDATA_SET_IMMERSIVE_SWITCH"},
    {1025, "MAP_BUSINESSDATA_FINE_MODEL_EXIST"},
    {1027, "MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_ON"},
    {1028, "MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_PARAM"},
    {1029, "MAP_BUSINESSDATA_SELECT_ALL_POI"},
    {1030, "MAP_BUSINESSDATA_BMD_MAP_STYLE_TYPE"},
    {1031, "MAP_BUSINESSDATA_SET_FOCUS_SCENE_ON"},
    {1032, "MAP_BUSINESSDATA_SET_FOCUS_SCENE_PARAM"},
    {1033, "MAP_BUSINESSDATA_GET_RENDER_STATISTICS_INFO"},
    {1034, "MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER"},
    {1035, "MAP_BUSINESSDATA_REMOVE_OVERLAY_VIEW_FILTER"},
    {1036, "MAP_BUSINESSDATA_CLEAR_OVERLAY_VIEW_FILTER"},
    {1037, "MAP_BUSINESSDATA_SET_OVERLAY_SCREEN_BOUND"},
    {1038, "MAP_BUSINESSDATA_SET_OVERLAY_DIRECTION_CONFIG"},
    {1039, "MAP_BUSINESSDATA_SET_OVERLAY_VIEW_OFFSET"},
    {1040, "MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_ALGORITHM"},
    {1041, "MAP_BUSINESSDATA_SAVE_OVERLAY_TEXTURE"},
    {1042, "MAP_BUSINESSDATA_SET_TRACK_RECORD_SCENE"},
    {1043, "MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH"},
    {1044, "MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH"},
    {1045, "MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH"},
    {1046, "MAP_BUSINESSDATA_SET_COLLISION_MAP_AREA_FILTER"},
    {1047, "MAP_BUSINESSDATA_REMOVE_COLLISION_MAP_AREA_FILTER"},
    {1048, "MAP_BUSINESSDATA_CLEAR_COLLISION_MAP_AREA_FILTER"},
    {1049, "MAP_BUSINESSDATA_I18N_POI_SHOW_LOC_LANG"},
    {1050, "MAP_BUSINESSDATA_CHECKIN_SHOW_DYNAMIC_CONTENT"},
    {1051, "MAP_BUSINESSDATA_CHECKIN_PRELOAD_CHECKINDATA"},
    {1052, "MAP_BUSINESSDATA_CHECKIN_ENTER"},
    {1053, "MAP_BUSINESSDATA_CHECKIN_EXIT"},
    {1055, "MAP_BUSINESSDATA_CHECKIN_POI_ACTIVE_GROW"},
    {1056, "MAP_BUSINESSDATA_SET_SHAKEWAVE_INFO"},
    {1057, "MAP_BUSINESSDATA_SET_PAGEID"},
    {1058, "MAP_BUSINESSDATA_MAX"},
};

// --- payload helpers ----------------------------------------------------------

// A record's payload crosses the type-erased valueIn field: an attach hands
// the record a unique_ptr's object, and the record's release function takes
// it back into a unique_ptr of the same type, which frees it.

void BizReleaseBytes(void** valueIn) {
  // The array form of unique_ptr frees with delete[], which matches the make_unique<uint8_t[]>
  // that made the bytes. The field is nulled afterwards so that the record no longer holds a
  // dangling address.
  std::unique_ptr<uint8_t[]> bytes(static_cast<uint8_t*>(*valueIn));
  *valueIn = nullptr;
}

// Each T gives a function of its own, so the function pointer stored in the record is what
// remembers the type once valueIn is a void pointer. The destructor of T runs here, which frees
// what strings and vectors inside the payload hold.
template <class T>
void BizReleaseTyped(void** valueIn) {
  std::unique_ptr<T> value(static_cast<T*>(*valueIn));
  *valueIn = nullptr;
}

// The field holds the address of the MapBusinessDataBlock base, so the cast goes first to that
// base and then down to the copy. Casting the void pointer straight to the copy would give a wrong
// address if the base did not lie at its start. Deleting it as the copy type also frees its
// storage.
void BizReleaseBlock(void** valueIn) {
  std::unique_ptr<MapBusinessDataBlockCopy> copy(
      static_cast<MapBusinessDataBlockCopy*>(static_cast<MapBusinessDataBlock*>(*valueIn)));
  *valueIn = nullptr;
}

// Ownership passes from the unique_ptr to the record. A payload already in the record is
// overwritten without being freed, so attach only to a record that holds none.
void BizAttachBytes(MapBusinessDataPayload* record, std::unique_ptr<uint8_t[]> bytes) {
  record->valueIn = bytes.release();
  record->releaseValueIn = &BizReleaseBytes;
}

// A copy of `size` bytes of `source` (zeros where `copied` < size).
void BizAttachBytes(MapBusinessDataPayload* record, const void* source, size_t size, size_t copied) {
  // make_unique fills the array with zeros, so a null source or a short copy leaves zeros in the
  // rest. With size 8 and copied 3, bytes 3 to 7 stay 0.
  auto bytes = std::make_unique<uint8_t[]>(size);
  // The copy length is capped at the size of the new array, so a larger `copied` cannot write past
  // its end.
  if (source != nullptr) memcpy(bytes.get(), source, copied < size ? copied : size);
  BizAttachBytes(record, std::move(bytes));
}

// A copy of the host's byte buffer: the buffer record, then its bytes, to
// which the record's data points. False for an empty buffer or one larger
// than kBusinessBufferMaxBytes.
bool BizAttachBuffer(const void* facet, int32_t engineId, MapBusinessDataPayload* record, const void* valueIn) {
  // The header and the bytes share one allocation, so one delete[] frees both and the receiver can
  // read a ByteBufferRef at the start of valueIn. If ByteBufferRef takes 16 bytes, a 10-byte
  // source gives a 26-byte allocation whose data pointer is its start plus 16.
  ByteBufferRef source;
  memcpy(&source, valueIn, sizeof source);
  // Checked before anything is allocated: the size comes from the caller and decides both the
  // allocation and the length of the copy. A size of exactly kBusinessBufferMaxBytes is accepted.
  if (source.data == nullptr || source.size == 0 || source.size > kBusinessBufferMaxBytes) {
    VELD_LOGI(kBizTagMaps, "[this=%p][engineid=%d]business buffer refused, size = %u", facet, engineId, source.size);
    return false;
  }
  auto bytes = std::make_unique<uint8_t[]>(sizeof(ByteBufferRef) + source.size);
  // The copied header must point into the new allocation and not at the caller's bytes, which may
  // be gone when the message is handled. The address stays good because handing over the
  // unique_ptr does not move the bytes.
  const ByteBufferRef copy{bytes.get() + sizeof(ByteBufferRef), source.size};
  memcpy(bytes.get() + sizeof(ByteBufferRef), source.data, source.size);
  memcpy(bytes.get(), &copy, sizeof copy);
  BizAttachBytes(record, std::move(bytes));
  return true;
}

// T is deduced from the unique_ptr, so the stored pointer and its release function agree on the
// type. Passing a pointer to a base class would make the release function delete through that
// base.
template <class T>
void BizAttachTyped(MapBusinessDataPayload* record, std::unique_ptr<T> value) {
  record->valueIn = value.release();
  record->releaseValueIn = &BizReleaseTyped<T>;
}

// A copy of the caller's value of type T.
template <class T>
void BizAttachCopy(MapBusinessDataPayload* record, const void* valueIn) {
  // The copy constructor of T makes the payload, so the caller's pointer must be non-null, aligned
  // for T and refer to a live T. The rules of the table keep null away from the types that use
  // this without an input-only flag.
  BizAttachTyped(record, std::make_unique<T>(*static_cast<const T*>(valueIn)));
}

// The 32-bit input word, sign-extended into the valueIn field itself.
void BizAttachValue(MapBusinessDataPayload* record, const void* valueIn) {
  // The number takes the place of the pointer, so nothing is allocated and the release function
  // stays null. An input of -1 becomes a pointer with all bits set, and casting it back to int32_t
  // gives -1 again. An input of 0 looks like a null pointer, which is why valueInWord is set:
  // readers must test that flag, not valueIn, to learn whether a word was given.
  int32_t word = 0;
  memcpy(&word, valueIn, sizeof word);
  record->valueIn = reinterpret_cast<void*>(static_cast<intptr_t>(word));
  record->releaseValueIn = nullptr;
  record->valueInWord = true;
}

// Copies the first `count` entries of the caller's list into a payload of its own. A null list
// counts as length 0, so a null list with count 0 is accepted as an empty batch, while count 3
// with a list of two entries is refused. With count 2 and five entries, the first two are copied.
template <class T>
bool BizAttachBatch(const void* facet, int32_t engineId, MapBusinessDataPayload* record, const void* valueIn) {
  const auto* batch = static_cast<const MapBusinessBatch<T>*>(valueIn);
  const size_t length = batch->list != nullptr ? batch->list->size() : 0u;
  // The count comes from the caller: never copy past the list it hands over.
  if (batch->count < 0 || static_cast<size_t>(batch->count) > length) {
    VELD_LOGI(kBizTagMaps, "[this=%p][engineid=%d]batch count %d out of range, size = %zu", facet, engineId,
              batch->count, length);
    return false;
  }
  auto payload = std::make_unique<MapBusinessBatchPayload<T>>();
  payload->count = batch->count;
  // The test on the count also guards the list pointer: a null list can only get this far with a
  // count of 0.
  if (batch->count > 0) payload->items.assign(batch->list->begin(), batch->list->begin() + batch->count);
  BizAttachTyped(record, std::move(payload));
  return true;
}

// A caller's count of the records of its list: never past the list.
bool BizCountFits(const void* facet, int32_t engineId, int32_t type, int32_t count, size_t length) {
  // The sign is tested before the cast to size_t, and a count equal to the length is allowed. A
  // count of 0 therefore fits an empty list, and -1 fits none.
  if (count >= 0 && static_cast<size_t>(count) <= length) return true;
  VELD_LOGE(kBizTagMaps, "[this=%p][engineid=%d]type=%d count %d out of range, size = %zu", facet, engineId, type,
            count, length);
  return false;
}

// A copy of the caller's counted list record: its count and the first
// `count` entries of its `list`; null when the count does not fit the list.
template <class T, class List>
std::unique_ptr<T> BizCountedCopy(const void* facet, int32_t engineId, int32_t type, const T& input, List T::*list) {
  // The pointer to member lets one function serve records whose list fields have different names.
  // Only the count and that list are copied. A record with further fields needs them copied by its
  // caller, as the ADD_LABEL3RD case does with `word`.
  const List& entries = input.*list;
  if (!BizCountFits(facet, engineId, type, input.count, entries.size())) return nullptr;
  // A fresh T is filled instead of copying the input whole, so entries beyond the count are not
  // carried along.
  auto payload = std::make_unique<T>();
  payload->count = input.count;
  ((*payload).*list).assign(entries.begin(), entries.begin() + input.count);
  return payload;
}

// Attaches a payload made by BizCountedCopy; false when there is none.
template <class T>
bool BizAttachCounted(MapBusinessDataPayload* record, std::unique_ptr<T> payload) {
  // A null payload means that BizCountedCopy has already logged and refused the count, so this
  // passes the refusal on without a second message.
  if (payload == nullptr) return false;
  BizAttachTyped(record, std::move(payload));
  return true;
}

// The test is written as a negated range so that NaN fails it too, since a comparison with NaN is
// false. Both ends are allowed and an empty list passes.
bool BizInRange01(const std::vector<float>& values) {
  for (float value : values) {
    if (!(value >= 0.0f && value <= 1.0f)) return false;
  }
  return true;
}

// A missing view or state machine reads as 0. For the busy states asked for in
// PrepareBusinessRecord this means not busy, so the request goes on.
int32_t BizIntState(IMapView* view, int32_t id) {
  vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
  return states != nullptr ? states->GetInt(id) : 0;
}

// Sets only the input rule and the path. The dispatch kind and the handler keep the defaults of
// MapBusinessTypeRule.
constexpr MapBusinessTypeRule BizRule(MapBusinessInputRule input, MapBusinessPath path = kBusinessPathCallers) {
  MapBusinessTypeRule rule;
  rule.input = input;
  rule.path = path;
  return rule;
}

// For types that a dedicated handler takes. The path stays at the struct's default, and `handler`
// is returned to the caller in the dispatch result.
constexpr MapBusinessTypeRule BizHandlerRule(MapBusinessInputRule input, int32_t handler) {
  MapBusinessTypeRule rule;
  rule.input = input;
  rule.kind = kBusinessDispatchHandler;
  rule.handler = handler;
  return rule;
}

// For types whose outcome is fixed, whatever they are sent. The input rule has no effect here,
// because PrepareBusinessRecord returns refused and failed kinds before it looks at the input.
constexpr MapBusinessTypeRule BizKindRule(MapBusinessDispatchKind kind) {
  MapBusinessTypeRule rule;
  rule.input = kBusinessInputIgnored;
  rule.kind = kind;
  return rule;
}

}  // namespace

// --- names --------------------------------------------------------------------

const char* FindBusinessDataTypeName(int32_t type) {
  // A linear search that gives null for a type without an entry, such as 10.
  // GetBusinessDataTypeName is the variant that gives a text for every number.
  for (const BizTypeName& entry : kBizTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return nullptr;
}

// Falls back to the number as text, so an unlisted type 10 gives "10".
std::string GetBusinessDataTypeName(int32_t type) {
  const char* name = FindBusinessDataTypeName(type);
  if (name != nullptr) return name;
  // Sixteen characters hold the longest 32-bit number, -2147483648, which needs 11 and the
  // terminator.
  char text[16];
  snprintf(text, sizeof text, "%d", type);
  return text;
}

// --- rules and layouts --------------------------------------------------------

namespace {

// How the set makes a type's payload from its input.
enum BizCopyMode : uint8_t {
  kBizCopyOwn,    // the type's own case in PrepareBusinessRecord
  kBizCopyNone,   // no payload
  kBizCopyBytes,  // the first `layout` bytes of the input
  kBizCopyValue,  // a copy of the input's record type (`attach`)
};

// One business data type: the layout its input must have and how its
// payload is made.
struct BizTypeRow {
  int32_t type;
  // Used as a minimum: an input of known size that is longer is accepted. For byte copies it is
  // also the number of bytes copied.
  size_t layout;  // the bytes the input holds
  // When false, any input that comes with a known size is refused. Such records hold pointers or
  // containers, which cannot be made out of a run of bytes, so they must come as the real object
  // with kBusinessSizeUnknown.
  bool plain;     // plain numbers: the input may come as bytes
  BizCopyMode mode;
  // With this set, a null input ends the preparation with the normal result and no payload.
  // Without it the rule must require an input, because the copy step does not test for null.
  bool inputOnly;  // the payload is made only when there is an input
  // Must be set when the mode is kBizCopyValue, since PrepareBusinessRecord calls it without a
  // test. It is null in the other modes.
  void (*attach)(MapBusinessDataPayload* record, const void* valueIn);
  // The input rule, path and dispatch kind.
  MapBusinessTypeRule rule = BizRule(kBusinessInputRequired);

  // Returns a changed copy, so it can be chained onto a row while the table is built. The rule is
  // replaced as a whole and not merged, so the last call decides the input rule, path and kind
  // together.
  constexpr BizTypeRow With(MapBusinessTypeRule typeRule) const {
    BizTypeRow row = *this;
    row.rule = typeRule;
    return row;
  }
};

// A type listed this way needs a case of its own in the switch of PrepareBusinessRecord. Without
// one it would reach the default case, which reads the input as a MapParameter whatever its layout
// is. Types whose kind is refused or failed are the exception, as they return before the switch.
constexpr BizTypeRow BizOwn(int32_t type, size_t layout, bool plain = false) {
  return BizTypeRow{type, layout, plain, kBizCopyOwn, false, nullptr};
}

// A message without input: the default path's layout, which is not checked.
constexpr BizTypeRow BizNone(int32_t type) {
  return BizTypeRow{type, sizeof(MapParameter), true, kBizCopyNone, false, nullptr};
}

// The layout is both the least size accepted and the size copied. For a row of 24 bytes, an input
// of 20 is refused, and one of 30 is accepted with its last 6 bytes ignored.
constexpr BizTypeRow BizBytes(int32_t type, size_t layout, bool inputOnly = false) {
  return BizTypeRow{type, layout, true, kBizCopyBytes, inputOnly, nullptr};
}

// The layout and the copy function come from the same T, so the size check and the copy cannot
// drift apart. Mark a type as plain only if its bytes alone make a valid value, because a byte
// input is then read through a T pointer.
template <class T>
constexpr BizTypeRow BizCopy(int32_t type, bool inputOnly = false, bool plain = false) {
  return BizTypeRow{type, sizeof(T), plain, kBizCopyValue, inputOnly, &BizAttachCopy<T>};
}

template <class T>
constexpr BizTypeRow BizPlainCopy(int32_t type) {
  return BizCopy<T>(type, false, true);
}

// Rules shared by many types; the default takes a required input on the
// callers' path.
constexpr MapBusinessTypeRule kBizNoInput = BizRule(kBusinessInputIgnored);
// With an optional input a null passes the first check, so the row must be input-only or its own
// case must handle null.
constexpr MapBusinessTypeRule kBizOptional = BizRule(kBusinessInputOptional);
constexpr MapBusinessTypeRule kBizOptionalQueued = BizRule(kBusinessInputOptional, kBusinessPathQueued);
constexpr MapBusinessTypeRule kBizQueued = BizRule(kBusinessInputRequired, kBusinessPathQueued);
constexpr MapBusinessTypeRule kBizNow = BizRule(kBusinessInputRequired, kBusinessPathNow);

// One row per type with a rule, layout or payload of its own; types not
// listed take a MapParameter on the default path.
const BizTypeRow kBizTypeRows[] = {
    // Handlers.
    BizOwn(MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, sizeof(MsgDataInternalTexture))
        .With(BizHandlerRule(kBusinessInputRequired, kBusinessInternalTexture)),
    BizOwn(MAP_BUSINESSDATA_SET_DYNAMIC_SKY, sizeof(MsgDataDynamicSky))
        .With(BizHandlerRule(kBusinessInputRequired, kBusinessDynamicSky)),
    BizOwn(MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH, sizeof(CustomStylePath))
        .With(BizHandlerRule(kBusinessInputRequired, kBusinessCustomPath)),
    BizOwn(MAP_BUSINESSDATA_SET_3DFILTER, sizeof(MsgData3DFilter))
        .With(BizHandlerRule(kBusinessInputRequired, kBusiness3DFilter)),
    BizOwn(MAP_BUSINESSDATA_SET_SKYBOX, 0).With(BizHandlerRule(kBusinessInputRequired, kBusinessSkyBox)),
    BizOwn(MAP_BUSINESSDATA_REFRESH_BASEMAP, 0).With(BizHandlerRule(kBusinessInputIgnored, kBusinessRefreshRequest)),
    BizOwn(MAP_BUSINESSDATA_TYPE_111, 0).With(BizKindRule(kBusinessDispatchRefused)),
    // Words carried in the record itself.
    BizOwn(MAP_BUSINESSDATA_DELETE_OPENLAYER, sizeof(int32_t), true),
    BizOwn(MAP_BUSINESSDATA_MASK_COLOR, sizeof(int32_t), true),
    BizOwn(MAP_BUSINESSDATA_SET_FOG_TYPE, sizeof(int32_t), true).With(kBizOptional),
    // No payload.
    BizNone(MAP_BUSINESSDATA_CLEAR_CUSTOMSTYLE).With(kBizNoInput),
    BizNone(MAP_BUSINESSDATA_CLEAN_OL_FILE_CACHE).With(kBizNoInput),
    BizNone(MAP_BUSINESSDATA_HDMAP_RESET_ACTIVE_DATA).With(kBizNoInput),
    BizNone(MAP_BUSINESSDATA_CLEAR_OVERLAY_VIEW_FILTER).With(kBizNoInput),
    BizNone(MAP_BUSINESSDATA_CHECKIN_EXIT).With(kBizNoInput),
    BizNone(MAP_BUSINESSDATA_TYPE_1019).With(kBizNoInput),
    // Plain blocks copied as bytes.
    BizBytes(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_ALGORITHM, sizeof(int32_t)),
    BizBytes(MAP_BUSINESSDATA_CHECKIN_SHOW_DYNAMIC_CONTENT, 1),
    BizBytes(MAP_BUSINESSDATA_CLEAR_LABEL3RD, 8),
    BizBytes(MAP_BUSINESSDATA_CLEAR_POIFILTER, 8),
    BizBytes(MAP_BUSINESSDATA_TYPE_1016, 8),
    BizBytes(MAP_BUSINESSDATA_SET_POI_COLLISION_ATTRIBUTE, 12),
    BizBytes(MAP_BUSINESSDATA_SET_IMMERSIVE_SWITCH, 12).With(kBizQueued),
    BizBytes(MAP_BUSINESSDATA_BACKGROUND_COLOR, 16),
    BizBytes(MAP_BUSINESSDATA_RESTORED_MAPMODESTATE, 16).With(kBizNow),
    BizBytes(MAP_BUSINESSDATA_VIEW_PORT, 24, true).With(kBizOptionalQueued),
    BizBytes(MAP_BUSINESSDATA_TYPE_45, 24, true).With(kBizOptional),
    BizBytes(MAP_BUSINESSDATA_CLEAN_SELECTED_SUBWAY, 24, true).With(kBizOptional),
    BizBytes(MAP_BUSINESSDATA_TYPE_1015, 24, true).With(kBizOptional),
    BizBytes(MAP_BUSINESSDATA_SET_NAKE_EYE_VIEW, 56, true).With(kBizOptionalQueued),
    BizBytes(MAP_BUSINESSDATA_SET_SHAKEWAVE_INFO, kBizShakeWaveRecordBytes),
    BizBytes(MAP_BUSINESSDATA_SET_POINT_LIGHT, kBizPointLightRecordBytes),
    BizOwn(MAP_BUSINESSDATA_STYLE_ICON_UPDATE, 72, true).With(kBizQueued),
    BizOwn(MAP_BUSINESSDATA_SCREEN_SHOT, 16, true).With(kBizOptionalQueued),
    BizOwn(MAP_BUSINESSDATA_SET_INDOOR_INFO_LEVEL, 2 * sizeof(float), true).With(kBizOptional),
    // Plain records copied as their type.
    BizPlainCopy<MsgDataSunDirection>(MAP_BUSINESSDATA_SET_SUN_DIRECTION),
    BizPlainCopy<SetMapModeState>(MAP_BUSINESSDATA_MAPMODESTATE),
    BizPlainCopy<MapOverlayCollisionRemoveRecord>(MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION)
        .With(kBizQueued),
    BizPlainCopy<MapOverlayCollisionGroupActive>(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE).With(kBizQueued),
    BizPlainCopy<MapParameter>(MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_ON),
    BizPlainCopy<MapParameter>(MAP_BUSINESSDATA_BMD_MAP_STYLE_TYPE),
    BizPlainCopy<MapParameter>(MAP_BUSINESSDATA_SET_FOCUS_SCENE_ON),
    BizPlainCopy<MapParameter>(MAP_BUSINESSDATA_I18N_POI_SHOW_LOC_LANG),
    BizOwn(MAP_BUSINESSDATA_QUERY_MAP_ITEMS, sizeof(SelectPoiInfo), true),
    BizOwn(MAP_BUSINESSDATA_SELECT_ALL_POI, sizeof(SelectPoiInfo), true),
    BizOwn(MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH,
           sizeof(MapBusinessBatch<MapOverlayCollisionRemoveRecord>))
        .With(kBizQueued),
    BizOwn(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH,
           sizeof(MapBusinessBatch<MapOverlayCollisionDefinition>))
        .With(kBizQueued),
    BizOwn(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH,
           sizeof(MapBusinessBatch<MapOverlayCollisionGroupActive>))
        .With(kBizQueued),
    // Byte buffers and blocks.
    BizOwn(MAP_BUSINESSDATA_APPEND_OPENLAYER, sizeof(ByteBufferRef)),
    BizOwn(MAP_BUSINESSDATA_INSERT_OPENLAYER, sizeof(ByteBufferRef)),
    BizOwn(MAP_BUSINESSDATA_HIGHLIGHT_SUBWAYS, sizeof(ByteBufferRef)),
    BizOwn(MAP_BUSINESSDATA_AR_SETTING, sizeof(MapBusinessDataBlock)),
    BizOwn(MAP_BUSINESSDATA_REMOVE_NAVIROUTENAMEGROUP, sizeof(MapBusinessDataBlock)),
    BizOwn(MAP_BUSINESSDATA_STYLE_ICON_PART_UPDATE, sizeof(MsgDataStyleIconPartUpdate)),
    // Records checked or logged by their own case.
    BizOwn(MAP_BUSINESSDATA_ADD_LABEL3RD, sizeof(MsgDataCustomPoiAdd)),
    BizOwn(MAP_BUSINESSDATA_CLEAR_LABEL3RD_POIDATA, sizeof(MsgDataCustomPoiKeys)),
    BizOwn(MAP_BUSINESSDATA_UPDATE_LABEL3RD_POIDATA, sizeof(MsgDataCustomPoiVisibility)),
    BizOwn(MAP_BUSINESSDATA_SET_STYLE_DATA, sizeof(MsgDataStyleData)),
    BizOwn(MAP_BUSINESSDATA_SET_LANE_AVOID_INFO, sizeof(MsgDataLaneAvoidInfo)),
    BizOwn(MAP_BUSINESSDATA_PERFORMANCE_WARNING, sizeof(MsgDataPerformanceWarning)).With(kBizQueued),
    BizOwn(MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT, sizeof(MapPoiLinearGradient)),
    BizOwn(MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE, sizeof(MsgDataCustomMapProfile)),
    // Records copied as their type.
    BizCopy<MsgDataCustomStyle>(MAP_BUSINESSDATA_ADD_CUSTOMSTYLE),
    BizCopy<MsgDataIndoorBuilding>(MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING, true).With(kBizOptional),
    BizCopy<MsgDataHighlightBuilding>(MAP_BUSINESSDATA_HIGHLIGHT_BUILDING),
    BizCopy<MsgDeviceRatingProfileParam>(MAP_BUSINESSDATA_SET_CURRENT_MAPPROFILE_SCENE),
    BizCopy<MsgDataType106>(MAP_BUSINESSDATA_TYPE_106),
    BizCopy<std::vector<uint8_t>>(MAP_BUSINESSDATA_TYPE_1018, true).With(kBizOptional),
    BizCopy<MsgDataImmersiveStyle>(MAP_BUSINESSDATA_SET_IMMERSIVE_STYLE).With(kBizQueued),
    BizCopy<MsgDataImmersiveCommand>(MAP_BUSINESSDATA_SET_IMMERSIVE_COMMAND).With(kBizQueued),
    BizCopy<MsgDataSceneParam>(MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_PARAM),
    BizCopy<MsgDataSceneParam>(MAP_BUSINESSDATA_SET_FOCUS_SCENE_PARAM),
    BizCopy<MsgDataCheckinPreload>(MAP_BUSINESSDATA_CHECKIN_PRELOAD_CHECKINDATA),
    BizCopy<MsgDataMapHeat>(MAP_BUSINESSDATA_ACTIVATE_MAPHEAT),
    BizCopy<PoiFilterRecord>(MAP_BUSINESSDATA_ADD_POIFILTER),
    BizCopy<std::vector<PoiFilterRecord>>(MAP_BUSINESSDATA_ADD_POIFILTER_BY_GROUP),
    BizCopy<std::vector<MapFilterRect>>(MAP_BUSINESSDATA_UPDATE_FILTER_RECT),
    BizCopy<MapOverlayViewFilterList>(MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER),
    BizCopy<MapOverlayViewIdList>(MAP_BUSINESSDATA_REMOVE_OVERLAY_VIEW_FILTER),
    BizCopy<MapOverlayScreenBound>(MAP_BUSINESSDATA_SET_OVERLAY_SCREEN_BOUND),
    BizCopy<MapOverlayDirectionConfig>(MAP_BUSINESSDATA_SET_OVERLAY_DIRECTION_CONFIG),
    BizCopy<MapOverlayViewOffset>(MAP_BUSINESSDATA_SET_OVERLAY_VIEW_OFFSET),
    BizCopy<MapCollisionMapAreaFilter>(MAP_BUSINESSDATA_SET_COLLISION_MAP_AREA_FILTER),
    BizCopy<MapCollisionMapAreaRemove>(MAP_BUSINESSDATA_REMOVE_COLLISION_MAP_AREA_FILTER),
    BizCopy<MapOverlayGroupIdSet>(MAP_BUSINESSDATA_CLEAR_COLLISION_MAP_AREA_FILTER),
    BizCopy<MsgDataPoiFilterRemove>(MAP_BUSINESSDATA_REMOVE_POIFILTER),
    BizCopy<std::vector<MsgDataPoiFilterRemove>>(MAP_BUSINESSDATA_REMOVE_POIFILTER_BY_GROUP),
    BizCopy<MsgDataCustomResPath>(MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH).With(kBizNow),
    BizCopy<std::vector<std::string>>(MAP_BUSINESSDATA_SET_INDOOR_PARKING_PRELOAD, true).With(kBizOptional),
    BizCopy<std::map<std::string, int32_t>>(MAP_BUSINESSDATA_SET_INDOOR_PARKING_ACTIVE_PARAM, true).With(kBizOptional),
    BizCopy<MsgDataSetGISState>(MAP_BUSINESSDATA_TYPE_204),
    BizCopy<MsgDataSetGISState>(MAP_BUSINESSDATA_SET_GIS_STATE),
    BizCopy<MapOverlayCollisionDefinition>(MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION).With(kBizQueued),
    BizCopy<std::string>(MAP_BUSINESSDATA_UPDATE_SPM_PAGEID, true),
    BizCopy<std::string>(MAP_BUSINESSDATA_CHECKIN_ENTER, true),
    BizCopy<std::string>(MAP_BUSINESSDATA_CHECKIN_POI_ACTIVE_GROW, true),
    BizCopy<std::string>(MAP_BUSINESSDATA_SET_PAGEID, true).With(kBizOptional),
    // Records defined by services the messages do not reach (the smart
    // map's open-layer parameters, the scenic filter): no copy of them can
    // be made, so the set fails.
    BizOwn(MAP_BUSINESSDATA_PARAM_OPENLAYER, sizeof(MapParameter), true).With(BizKindRule(kBusinessDispatchFailed)),
    BizOwn(MAP_BUSINESSDATA_SET_SCENIC_FILTER, sizeof(MapParameter), true).With(BizKindRule(kBusinessDispatchFailed)),
};

// The first match wins, so a second row for the same type would have no effect. The result points
// into the static table, and null means that the type takes the default path.
const BizTypeRow* FindBizTypeRow(int32_t type) {
  for (const BizTypeRow& row : kBizTypeRows) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

}  // namespace

// An unlisted type must have an input. The default case of PrepareBusinessRecord relies on this
// when it reads the MapParameter without testing for null.
MapBusinessTypeRule GetBusinessTypeRule(int32_t type) {
  const BizTypeRow* row = FindBizTypeRow(type);
  return row != nullptr ? row->rule : BizRule(kBusinessInputRequired);
}

namespace {

// The layout of the hidden-buildings record: its kind decides the rest; the
// kind is read only when the input holds it.
size_t BizBuildingsHiddenLayout(const void* valueIn, size_t size, bool* plain) {
  // The three outcomes are the end of the kind word, the end of the id word for hiding by id, and
  // the full struct for the polygon and body kinds. Only the id form counts as plain, so the two
  // larger kinds cannot come as sized bytes.
  const size_t kindEnd = offsetof(MsgDataBuildingsHidden, kind) + sizeof(int32_t);
  // Too short to hold the kind: its size refuses it.
  *plain = true;
  // Reporting a short input as plain lets it pass the bytes check in PrepareBusinessRecord and
  // fail on its size, so the log names the true cause.
  if (valueIn == nullptr || size < kindEnd) return kindEnd;
  *plain = false;
  int32_t kind = 0;
  // The kind is copied out because a byte input need not be aligned for the struct.
  memcpy(&kind, static_cast<const uint8_t*>(valueIn) + offsetof(MsgDataBuildingsHidden, kind), sizeof kind);
  if (kind == kBuildingsHiddenById) {
    *plain = true;
    return offsetof(MsgDataBuildingsHidden, id) + sizeof(int32_t);
  }
  if (kind == kBuildingsHiddenAddPolygon || kind == kBuildingsHiddenApplyBody) return sizeof(MsgDataBuildingsHidden);
  // An unknown kind stays not plain, so a sized input is refused here. One of unknown size is
  // refused later by the kind test in its own case.
  return kindEnd;
}

// The layout of `type`'s record and whether it is plain numbers.
size_t BizRecordLayout(int32_t type, const void* valueIn, size_t size, bool* plain) {
  // This type has no table row because its layout depends on the contents of the input and not on
  // the type alone. It must be tested before the lookup, which would otherwise treat it as a
  // MapParameter.
  if (type == MAP_BUSINESSDATA_BUILDINGS_HIDDEN) return BizBuildingsHiddenLayout(valueIn, size, plain);
  const BizTypeRow* row = FindBizTypeRow(type);
  // The default path's MapParameter.
  *plain = row != nullptr ? row->plain : true;
  return row != nullptr ? row->layout : sizeof(MapParameter);
}

}  // namespace

// This and BusinessRecordIsPlain are two views of the same lookup, so a layout and its plain flag
// always come from one source.
size_t BusinessRecordLayoutSize(int32_t type, const void* valueIn, size_t size) {
  bool plain = false;
  return BizRecordLayout(type, valueIn, size, &plain);
}

bool BusinessRecordIsPlain(int32_t type, const void* valueIn, size_t size) {
  bool plain = false;
  BizRecordLayout(type, valueIn, size, &plain);
  return plain;
}

// --- set ----------------------------------------------------------------------

MapBusinessDispatch PrepareBusinessRecord(const void* facet, IMapView* view, int32_t type, const void* valueIn,
                                          IMapBusinessDataObserver* observer, bool isAsync,
                                          MapBusinessDataPayload* record, size_t valueInSize) {
  // The steps run from cheap to costly: the type's fixed outcome, a missing input, the size and
  // form of the input, the generic copies of the table, then the type's own case. Whenever the
  // result is refused or failed, no payload has been attached, since each check comes before the
  // attach. Keep that order when adding a case, or the caller would be left with a payload on a
  // request that is not sent.
  const int32_t engineId = view != nullptr ? view->getEngineId() : 0;
  const MapBusinessTypeRule rule = GetBusinessTypeRule(type);
  MapBusinessDispatch result;
  result.kind = rule.kind;
  result.handler = rule.handler;
  result.path = rule.path;
  // A separate result for failures, so that a late failure does not carry the handler or path of
  // the type's rule. Cases that refuse change the kind in `result` instead, which keeps the path.
  MapBusinessDispatch failed;
  failed.kind = kBusinessDispatchFailed;
  // Must come before any use of the input, because these types have no case that could read it.
  if (rule.kind == kBusinessDispatchRefused || rule.kind == kBusinessDispatchFailed) return result;
  if (rule.input == kBusinessInputRequired && valueIn == nullptr) return failed;
  // Only inputs of known size can be checked. With kBusinessSizeUnknown the caller vouches that
  // the pointer refers to the record type of this business type.
  if (valueIn != nullptr && valueInSize != kBusinessSizeUnknown && rule.input != kBusinessInputIgnored) {
    const size_t layout = BusinessRecordLayoutSize(type, valueIn, valueInSize);
    // Asked before the length, because enough bytes still do not make a record that holds pointers
    // or containers.
    if (!BusinessRecordIsPlain(type, valueIn, valueInSize)) {
      VELD_LOGE(kBizTagMaps, "[this=%p][engineid=%d]type=%d takes a record of its own, not bytes", facet, engineId,
                type);
      return failed;
    }
    if (valueInSize < layout) {
      VELD_LOGE(kBizTagMaps, "[this=%p][engineid=%d]type=%d record of %zu bytes is shorter than its %zu", facet,
                engineId, type, valueInSize, layout);
      return failed;
    }
  }

  // No payload, or a copy of the input as bytes or as its record type.
  const BizTypeRow* row = FindBizTypeRow(type);
  // The table finishes these types here. What goes on to the switch is a type marked kBizCopyOwn
  // or one without a row.
  if (row != nullptr && row->mode != kBizCopyOwn) {
    if (row->mode == kBizCopyNone || (row->inputOnly && valueIn == nullptr)) return result;
    if (row->mode == kBizCopyBytes) {
      // The input is known to hold this many bytes, either from the size check above or by the
      // caller's word, so the layout serves as both the size and the copied length.
      BizAttachBytes(record, valueIn, row->layout, row->layout);
    } else {
      // A null input cannot arrive here: input-only rows have returned above, and the other rows
      // that copy by type have a rule that requires an input. A new row must keep to one of the
      // two.
      row->attach(record, valueIn);
    }
    return result;
  }

  switch (type) {
    // --- handlers -----------------------------------------------------------
    case MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE: {
      const auto* texture = static_cast<const MsgDataInternalTexture*>(valueIn);
      // Only checks are made for the handler types, and no payload is attached. The handler must
      // get at the caller's own record.
      if (texture->buffer == nullptr || texture->bufferLen == 0) return failed;
      // A non-zero busy state fails the request at once; nothing is kept here for a later try.
      if (BizIntState(view, vitrel::kIntStateTextureBusy) != 0) return failed;
      return result;
    }
    case MAP_BUSINESSDATA_SET_SKYBOX:
    case MAP_BUSINESSDATA_SET_DYNAMIC_SKY:
      if (BizIntState(view, vitrel::kIntStateSkyBusy) != 0) return failed;
      return result;
    case MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH: {
      const auto* path = static_cast<const CustomStylePath*>(valueIn);
      // The length counts bytes without a terminator, and a path of exactly kCustomStylePathMax is
      // accepted.
      if (path->path.size() > kCustomStylePathMax) {
        VELD_LOGI(kBizTagMaps, "[this=%p][engineid=%d]Custom style path over max folder length, path = %s", facet,
                  engineId, path->path.c_str());
        return failed;
      }
      return result;
    }
    case MAP_BUSINESSDATA_SET_3DFILTER:
    case MAP_BUSINESSDATA_REFRESH_BASEMAP:
      return result;

    // --- values carried in the record itself ----------------------------------
    case MAP_BUSINESSDATA_DELETE_OPENLAYER:
    case MAP_BUSINESSDATA_MASK_COLOR:
      BizAttachValue(record, valueIn);
      return result;
    case MAP_BUSINESSDATA_SET_FOG_TYPE:
      // Without an input valueInWord is not set, and by that SetFogType_Msg_Functor tells no input
      // from a fog type of 0.
      if (valueIn != nullptr) {
        BizAttachValue(record, valueIn);
        VELD_LOGI(kBizTagMaps, "[this=%p][engineid=%d][BusinessData] Set Fog Type, type=%d", facet, engineId,
                  static_cast<int32_t>(reinterpret_cast<intptr_t>(record->valueIn)));
      }
      return result;

    // --- the host's byte buffers ---------------------------------------------
    case MAP_BUSINESSDATA_APPEND_OPENLAYER:
    case MAP_BUSINESSDATA_INSERT_OPENLAYER:
    case MAP_BUSINESSDATA_HIGHLIGHT_SUBWAYS:
      return BizAttachBuffer(facet, engineId, record, valueIn) ? result : failed;

    // --- fixed-size copies ----------------------------------------------------
    case MAP_BUSINESSDATA_QUERY_MAP_ITEMS:
      // Queued, the answer can only come through an observer.
      if (isAsync && observer == nullptr) {
        result.kind = kBusinessDispatchRefused;
        return result;
      }
      [[fallthrough]];
    case MAP_BUSINESSDATA_SELECT_ALL_POI:
      BizAttachCopy<SelectPoiInfo>(record, valueIn);
      // Both out fields now name the same place, so NotifyBusinessDataObserver passes the caller's
      // output as its second and third argument alike.
      record->auxOut = record->valueOut;
      return result;
    case MAP_BUSINESSDATA_STYLE_ICON_UPDATE: {
      const auto* bytes = static_cast<const uint8_t*>(valueIn);
      int32_t count = 0;
      memcpy(&count, bytes + kBizStyleIconCountOffset, sizeof count);
      // The first byte must be non-zero and the count at offset 64 at least 1. The count ends at
      // byte 68, within the 72 bytes that the table row demands, so change the two numbers
      // together.
      if (bytes[0] == 0 || count < 1) return failed;
      BizAttachBytes(record, valueIn, 72, 72);
      return result;
    }
    case MAP_BUSINESSDATA_SCREEN_SHOT: {
      // The request of a screenshot comes in through valueOut, while valueIn only holds an
      // optional region. Without the request there is nothing to copy, so this fails before the
      // observer is looked at.
      if (record->valueOut == nullptr) return failed;
      if (observer == nullptr) {
        result.kind = kBusinessDispatchRefused;
        return result;
      }
      auto shot = std::make_unique<MsgDataScreenShot>();
      memcpy(&shot->request, record->valueOut, sizeof shot->request);
      if (valueIn != nullptr) {
        ScreenShotRegion& region = shot->region;
        memcpy(&region, valueIn, sizeof region);
        VELD_LOGI(kBizTagScreenshots, "[this=%p][engineid=%d]left = %d right = %d top = %d bottom = %d", facet,
                  engineId, region.left, region.right, region.top, region.bottom);
        // No surface is that large: such numbers are garbage, and the
        // rectangle arithmetic keeps within 32 bits below the limit.
        const int32_t values[4] = {region.left, region.right, region.top, region.bottom};
        for (int32_t value : values) {
          // Both limits are inclusive, and the log line above shows the values before they are
          // judged. On refusal the unique_ptr frees the half-filled payload.
          if (value < -kScreenShotRegionLimit || value > kScreenShotRegionLimit) {
            VELD_LOGE(kBizTagScreenshots, "[this=%p][engineid=%d]screenshot region out of range", facet, engineId);
            return failed;
          }
        }
      }
      BizAttachTyped(record, std::move(shot));
      // The request now lives in the payload, so the caller's address is dropped and the observer
      // will get null as its last argument. This must stay after the copy of the request above.
      record->valueOut = nullptr;
      return result;
    }

    // --- records --------------------------------------------------------------
    case MAP_BUSINESSDATA_PERFORMANCE_WARNING: {
      const auto* warning = static_cast<const MsgDataPerformanceWarning*>(valueIn);
      VELD_LOGI(kBizTagMaps,
                "[this=%p][engineid=%d]set MAP_BUSINESSDATA_PERFORMANCE_WARNING engid = %d, event = %d, params = %s",
                facet, engineId, engineId, warning->event, warning->params.c_str());
      BizAttachTyped(record, std::make_unique<MsgDataPerformanceWarning>(*warning));
      return result;
    }
    case MAP_BUSINESSDATA_AR_SETTING:
    case MAP_BUSINESSDATA_REMOVE_NAVIROUTENAMEGROUP: {
      // The caller's block is copied so that it may be freed on return, as
      // with every other type.
      const auto* block = static_cast<const MapBusinessDataBlock*>(valueIn);
      // No data with a size of 0 is a valid empty block. No data with any other size would make
      // the copy below read from null.
      if (block->data == nullptr && block->size != 0) return failed;
      auto copy = std::make_unique<MapBusinessDataBlockCopy>();
      if (block->size != 0) {
        const auto* first = static_cast<const uint8_t*>(block->data);
        copy->storage.assign(first, first + block->size);
      }
      // Set after the storage is filled, because filling it allocates. The pointer refers to the
      // copy's own vector, so that vector must not be resized afterwards.
      copy->data = copy->storage.empty() ? nullptr : copy->storage.data();
      copy->size = block->size;
      // The cast to the base comes before the pointer turns into a void pointer, so receivers can
      // read it as a MapBusinessDataBlock, and BizReleaseBlock undoes the same two steps.
      record->valueIn = static_cast<MapBusinessDataBlock*>(copy.release());  // freed by BizReleaseBlock
      record->releaseValueIn = &BizReleaseBlock;
      return result;
    }
    case MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT: {
      const auto* gradient = static_cast<const MapPoiLinearGradient*>(valueIn);
      // Two positions with one alpha are refused here. Two empty lists pass this test and the
      // range test, and give an empty gradient.
      if (gradient->positions.size() != gradient->alphas.size()) {
        VELD_LOGI(kBizTagMaps, "[this=%p][engineid=%d]gradient size not equal position size = %lu, alpha size = %ld",
                  facet, engineId, static_cast<unsigned long>(gradient->positions.size()),
                  static_cast<long>(gradient->alphas.size()));
        return failed;
      }
      if (!BizInRange01(gradient->positions) || !BizInRange01(gradient->alphas)) {
        VELD_LOGI(kBizTagMaps, "[this=%p][engineid=%d]gradient value not in [0.0, 1.0]", facet, engineId);
        return failed;
      }
      BizAttachTyped(record, std::make_unique<MapPoiLinearGradient>(*gradient));
      return result;
    }
    case MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE: {
      const auto* input = static_cast<const MsgDataCustomMapProfile*>(valueIn);
      auto payload = std::make_unique<MsgDataCustomMapProfile>();
      // An input without entries gives a default payload and its kind is not taken over. With
      // entries, kind 0 copies them, while another kind is sent alone: kind 2 with three entries
      // becomes kind 2 with an empty list.
      if (!input->entries.empty()) {
        payload->kind = input->kind;
        if (payload->kind == 0) payload->entries = input->entries;
      }
      BizAttachTyped(record, std::move(payload));
      return result;
    }
    case MAP_BUSINESSDATA_SET_INDOOR_INFO_LEVEL: {
      // The input is optional, and without it the message is sent with no payload.
      if (valueIn == nullptr) return result;
      float levels[2];
      memcpy(levels, valueIn, sizeof levels);
      VELD_LOGI(kBizTagIndoor, "[this=%p][engineid=%d]infoMinlevel = %f, infoMaxlevel = %f, mapMaxLevel = %f", facet,
                engineId, static_cast<double>(levels[0]), static_cast<double>(levels[1]),
                static_cast<double>(kBizMapMaxLevel));
      // Written as a negated range so that NaN is refused too. The lower bound lies just below 15,
      // so a level of 15 passes even with a small rounding error, while 14.9 and 20.5 are refused.
      if (!(levels[0] >= kBizIndoorMinLevel && levels[0] <= kBizMapMaxLevel)) {
        result.kind = kBusinessDispatchRefused;
        return result;
      }
      const float start[2] = {kBizIndoorDefaultMin, kBizIndoorDefaultMax};
      BizAttachBytes(record, start, sizeof start, sizeof start);
      memcpy(record->valueIn, levels, sizeof levels);
      return result;
    }
    case MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH:
      return BizAttachBatch<MapOverlayCollisionDefinition>(facet, engineId, record, valueIn) ? result : failed;
    case MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH:
      return BizAttachBatch<MapOverlayCollisionRemoveRecord>(facet, engineId, record, valueIn) ? result : failed;
    case MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH:
      return BizAttachBatch<MapOverlayCollisionGroupActive>(facet, engineId, record, valueIn) ? result : failed;

    case MAP_BUSINESSDATA_ADD_LABEL3RD: {
      const auto& add = *static_cast<const MsgDataCustomPoiAdd*>(valueIn);
      auto payload = BizCountedCopy(facet, engineId, type, add, &MsgDataCustomPoiAdd::records);
      // BizCountedCopy fills only the count and the records, so this field is carried over by
      // hand. The payload is null when the count was refused.
      if (payload != nullptr) payload->word = add.word;
      return BizAttachCounted(record, std::move(payload)) ? result : failed;
    }
    case MAP_BUSINESSDATA_CLEAR_LABEL3RD_POIDATA: {
      const auto& keys = *static_cast<const MsgDataCustomPoiKeys*>(valueIn);
      auto payload = BizCountedCopy(facet, engineId, type, keys, &MsgDataCustomPoiKeys::entries);
      return BizAttachCounted(record, std::move(payload)) ? result : failed;
    }
    case MAP_BUSINESSDATA_UPDATE_LABEL3RD_POIDATA: {
      const auto& entries = *static_cast<const MsgDataCustomPoiVisibility*>(valueIn);
      auto payload = BizCountedCopy(facet, engineId, type, entries, &MsgDataCustomPoiVisibility::entries);
      return BizAttachCounted(record, std::move(payload)) ? result : failed;
    }
    case MAP_BUSINESSDATA_SET_STYLE_DATA: {
      const auto* style = static_cast<const MsgDataStyleData*>(valueIn);
      // The size is checked on the caller's object before the copy, so an oversized style is not
      // duplicated just to be refused.
      if (style->bytes.size() > kBusinessBufferMaxBytes) {
        VELD_LOGE(kBizTagMaps, "[this=%p][engineid=%d]style data of %zu bytes refused", facet, engineId,
                  style->bytes.size());
        return failed;
      }
      BizAttachCopy<MsgDataStyleData>(record, valueIn);
      return result;
    }
    case MAP_BUSINESSDATA_BUILDINGS_HIDDEN: {
      // Queued, the hidden buildings can only be answered through an
      // observer.
      if (isAsync && observer == nullptr) {
        result.kind = kBusinessDispatchRefused;
        return result;
      }
      const auto* input = static_cast<const uint8_t*>(valueIn);
      auto payload = std::make_unique<MsgDataBuildingsHidden>();
      memcpy(&payload->kind, input + offsetof(MsgDataBuildingsHidden, kind), sizeof payload->kind);
      // The whole struct may be read only for these two kinds. The id form may end right after its
      // id word, so reading a full struct there would run past the caller's record.
      if (payload->kind == kBuildingsHiddenAddPolygon || payload->kind == kBuildingsHiddenApplyBody) {
        *payload = *static_cast<const MsgDataBuildingsHidden*>(valueIn);
      } else if (payload->kind == kBuildingsHiddenById) {
        // The short record: the kind and the two words only.
        memcpy(&payload->head, input, sizeof payload->head);
        memcpy(&payload->value, input + offsetof(MsgDataBuildingsHidden, value), sizeof payload->value);
        memcpy(&payload->id, input + offsetof(MsgDataBuildingsHidden, id), sizeof payload->id);
      } else {
        VELD_LOGI(kBizTagMaps, "[this=%p][engineid=%d]buildings hidden of kind %d refused", facet, engineId,
                  payload->kind);
        return failed;
      }
      BizAttachTyped(record, std::move(payload));
      // This is the caller's own address and not the copy's, and NotifyBusinessDataObserver passes
      // it on. If the observer reads through it, the caller's record must still exist at that
      // time.
      record->auxOut = const_cast<void*>(valueIn);
      return result;
    }
    case MAP_BUSINESSDATA_STYLE_ICON_PART_UPDATE: {
      const auto* input = static_cast<const MsgDataStyleIconPartUpdate*>(valueIn);
      // A missing block is fine only with a size of 0. The upper limit is tested before the
      // allocation that depends on it.
      if ((input->block == nullptr && input->blockSize != 0) || input->blockSize > kBusinessBufferMaxBytes) {
        return failed;
      }
      auto payload = std::make_unique<MsgDataStyleIconPartCopy>();
      // The length is brought into range instead of being refused: -5 becomes 0, and a value above
      // kStyleIconPartInlineMax becomes that maximum. The copy below depends on this, as its
      // length goes straight to memcpy as a size_t.
      payload->length = input->length < 0 ? 0 : std::min(input->length, kStyleIconPartInlineMax);
      memcpy(payload->data, input->data, static_cast<size_t>(payload->length));
      if (input->blockSize != 0) payload->block.assign(input->block, input->block + input->blockSize);
      payload->value1 = input->value1;
      payload->value2 = input->value2;
      BizAttachTyped(record, std::move(payload));
      return result;
    }
    case MAP_BUSINESSDATA_SET_LANE_AVOID_INFO: {
      const auto* info = static_cast<const MsgDataLaneAvoidInfo*>(valueIn);
      VELD_LOGI("laneavoid", "[this=%p][engineid=%d]receive Message lane avoid lane stage=%d Avoid tile size=%d", facet,
                engineId, info->stage, static_cast<int32_t>(info->tiles.size()));
      BizAttachCopy<MsgDataLaneAvoidInfo>(record, valueIn);
      return result;
    }

    // --- the default path -----------------------------------------------------
    default: {
      // Taken by types without a row. Their rule requires an input, so the pointer is not null,
      // and a sized input has been checked to hold a MapParameter.
      auto owned = std::make_unique<MapParameter>(*static_cast<const MapParameter*>(valueIn));
      MapParameter* const parameter = owned.get();  // for the log only
      BizAttachTyped(record, std::move(owned));
      // Set on this path only. Types whose table row copies a MapParameter do not set it, so the
      // flag tells which path was taken and not just what the payload is.
      record->valueInParameter = true;
      VELD_LOGI(kBizTagMaps, "[this=%p][engineid=%d][BusinessData] type=%d, MapParameter=%p new ", facet, engineId,
                type, static_cast<void*>(parameter));
      return result;
    }
  }
}

// A payload without a release function is a word held in the field itself, and it is only cleared.
// Both fields end up null, so a second call does nothing. The release function gets the address of
// the field so that it can clear it.
void ReleaseBusinessRecord(MapBusinessDataPayload* record) {
  if (record == nullptr) return;
  if (record->valueIn != nullptr && record->releaseValueIn != nullptr) record->releaseValueIn(&record->valueIn);
  record->valueIn = nullptr;
  record->releaseValueIn = nullptr;
}

// --- functors -------------------------------------------------------------------

void NotifyBusinessDataObserver(MapBusinessDataPayload* record, void* observerSlot) {
  // The slot is a pointer to the observer pointer, so there are two levels that may be null: no
  // slot at all, or a slot with no observer in it. Both mean that there is nobody to tell.
  if (record == nullptr || observerSlot == nullptr) return;
  auto* observer = static_cast<IMapBusinessDataObserver*>(*static_cast<void**>(observerSlot));
  if (observer == nullptr) return;
  // An observer must not block: a slow one is logged.
  const int64_t start = qtk::MonotonicMillis();
  // The observer runs on the calling thread and gets the type and the two out fields, but not the
  // payload. The time is taken around this call alone.
  observer->onBusinessDataResult(record->type, record->auxOut, record->valueOut);
  const int64_t cost = qtk::MonotonicMillis() - start;
  // A call of exactly 100 ms is not logged, one of 101 ms is.
  if (cost > kBizSlowObserverMs) {
    MapLogPrint(kMapLogInfo, "duration", __func__, __LINE__, "{\"code\":\"%s:%d\", \"cost\":\"%d\", \"mess\":\"%s\"}",
                __FILE__, __LINE__, static_cast<int>(cost), record->typeName.c_str());
  }
}

namespace {

// A functor's frame: `apply` runs on the record, then the observer is told
// when `notify`; false without a record.
template <class Apply>
bool BizFunctor(void* data, void* context, bool notify, Apply apply) {
  // Here `data` is the record and `context` is the observer slot. The observer is told after
  // `apply` has returned, so it sees the finished change. It is also told when `apply` found
  // nothing to do, and the result is true in that case as well.
  auto* record = static_cast<MapBusinessDataPayload*>(data);
  if (record == nullptr) return false;
  apply(record);
  if (notify) NotifyBusinessDataObserver(record, context);
  return true;
}

}  // namespace

bool BackGround_Color_Msg_Functor(void* data, void* context) {
  return BizFunctor(data, context, true, [](MapBusinessDataPayload* record) {
    IMapView* view = record->view;
    if (record->valueIn != nullptr && view != nullptr) {
      // The table row copies 16 bytes for this type, which is exactly four floats in the order
      // red, green, blue, alpha.
      float color[4];
      memcpy(color, record->valueIn, sizeof color);
      // A channel outside [0, 1] is clamped; NaN (a host's garbage) counts as 0.
      const auto channel = [](float value) -> uint32_t {
        // The negated comparison catches NaN, since NaN > 0 is false.
        const float clamped = !(value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
        // Adding 0.5 rounds to the nearest step: 0.5 gives 128 and 1.0 gives 255.
        return static_cast<uint32_t>(clamped * 255.0f + 0.5f);
      };
      // Moves alpha to the top byte, so the input {1, 0.5, 0, 1} becomes 0xFFFF8000. This word is
      // used for the log only; the state machine below gets the four floats as they came.
      const uint32_t argb =
          channel(color[3]) << 24 | channel(color[0]) << 16 | channel(color[1]) << 8 | channel(color[2]);
      VELD_LOGI(kBizTagMsg, "[engineid=%d]MAP_BUSINESSDATA_BACKGROUND_COLOR backgroundcolor=0x%X [%f,%f,%f,%f]",
                view->getEngineId(), argb, static_cast<double>(color[0]), static_cast<double>(color[1]),
                static_cast<double>(color[2]), static_cast<double>(color[3]));
      if (vitrel::StateMachine* states = view->getStateMachine()) {
        vitrel::Value value;
        value.SetBytes(color, sizeof color, vitrel::kValueFloat);
        states->SetValue(vitrel::kValueStateBackgroundColor, value);
      }
      // Asked for after the new value is stored, so that the frame is drawn with it. It is asked
      // for even when the view has no state machine.
      view->RequireMapRender(kBizRenderReason);
    }
  });
}

// The fog type the sky's fog layout draws with: integer engine parameter
// 36 := the input word (-1 hands the choice back to the fog settings). A
// message without input changes nothing.
bool SetFogType_Msg_Functor(void* data, void* context) {
  return BizFunctor(data, context, true, [](MapBusinessDataPayload* record) {
    IMapView* view = record->view;
    vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
    // The flag is tested and not valueIn, because a fog type of 0 is stored as a null pointer.
    if (record->valueInWord && states != nullptr) {
      states->SetInt(vitrel::kIntStateFogType, static_cast<int32_t>(reinterpret_cast<intptr_t>(record->valueIn)));
    }
  });
}

// The shock-wave record (84 bytes and the enable byte, in the 88 bytes the
// dispatch copied) goes to the framework's shock-wave controller; the
// observer is not told.
bool ShakeWaveInfo_Msg_Functor(void* data, void* context) {
  return BizFunctor(data, context, false, [](MapBusinessDataPayload* record) {
    // The flag test keeps a number that is held in the field from being used as an address. The
    // size passed below is the same constant with which the table row copied the record.
    if (record->valueIn != nullptr && !record->valueInWord && record->view != nullptr) {
      vitrel::HandleShockWaveMessage(record->view->GetMapEnv(), record->valueIn, kBizShakeWaveRecordBytes);
    }
  });
}

// The point-light record (in the bytes the dispatch copied) goes to the
// view, which decodes it.
bool SetPointLight_Msg_Functor(void* data, void* context) {
  return BizFunctor(data, context, true, [](MapBusinessDataPayload* record) {
    // Needs the same care as the shock wave: the field must hold an address, and the length is the
    // constant that the table row used for the copy.
    if (record->valueIn != nullptr && !record->valueInWord && record->view != nullptr) {
      record->view->processPointLightRecord(static_cast<const uint8_t*>(record->valueIn), kBizPointLightRecordBytes);
    }
  });
}

bool ViewPort_Msg_Functor(void* data, void* context) {
  return BizFunctor(data, context, true, [](MapBusinessDataPayload* record) {
    IMapView* view = record->view;
    if (record->valueIn != nullptr && view != nullptr) {
      // Six unsigned words: x, y, width, height, screen width, screen height.
      uint32_t words[kViewPortWords];
      // Six words of 4 bytes are the 24 bytes that the table row copies for this type. Without an
      // input there is no payload, and the view is left alone.
      memcpy(words, record->valueIn, sizeof words);
      bool fits = true;
      // A word above INT32_MAX would turn negative in the casts below. The edge sums that follow
      // are made in 64 bits so that they cannot wrap: x 2147483000 with width 1000 gives
      // 2147484000, which is above 2147483647 and is refused.
      for (uint32_t word : words) fits = fits && word <= static_cast<uint32_t>(INT32_MAX);
      // The rectangle's right and bottom edges must be 32-bit values too.
      fits = fits && uint64_t{words[0]} + words[2] <= static_cast<uint64_t>(INT32_MAX) &&
             uint64_t{words[1]} + words[3] <= static_cast<uint64_t>(INT32_MAX);
      if (fits) {
        MapViewportParam viewport;
        viewport.x = static_cast<int32_t>(words[0]);
        viewport.y = static_cast<int32_t>(words[1]);
        viewport.width = static_cast<int32_t>(words[2]);
        viewport.height = static_cast<int32_t>(words[3]);
        // A screen of no size is the rectangle's own extent: the view fills
        // whatever target it is drawn into.
        viewport.screenWidth = words[4] != 0 ? static_cast<int32_t>(words[4]) : viewport.x + viewport.width;
        // With y 20, height 400 and a screen height of 0 the result is 420. The edge check above
        // guarantees that this sum fits in 32 bits.
        viewport.screenHeight = words[5] != 0 ? static_cast<int32_t>(words[5]) : viewport.y + viewport.height;
        view->setMapViewport(viewport);
        // Only an accepted rectangle leads to a new frame. The observer is told after a refused
        // one as well, because BizFunctor does that whatever happens here.
        view->RequireMapRender(kBizRenderReason);
      } else {
        VELD_LOGE(kBizTagMsg, "[engineid=%d]MAP_BUSINESSDATA_VIEW_PORT refused: a value or an edge above %d",
                  view->getEngineId(), INT32_MAX);
      }
    }
  });
}

// Assigning by key replaces a functor already registered for one of these types and leaves the
// other entries of the table as they are. Calling it again therefore gives the same table.
void RegisterBusinessDataTypeFunctors(std::unordered_map<int32_t, MsgFunctor>* table) {
  if (table == nullptr) return;
  (*table)[MAP_BUSINESSDATA_VIEW_PORT] = ViewPort_Msg_Functor;
  (*table)[MAP_BUSINESSDATA_BACKGROUND_COLOR] = BackGround_Color_Msg_Functor;
  (*table)[MAP_BUSINESSDATA_SET_FOG_TYPE] = SetFogType_Msg_Functor;
  (*table)[MAP_BUSINESSDATA_SET_SHAKEWAVE_INFO] = ShakeWaveInfo_Msg_Functor;
  (*table)[MAP_BUSINESSDATA_SET_POINT_LIGHT] = SetPointLight_Msg_Functor;
  (*table)[MAP_BUSINESSDATA_GET_RENDER_STATISTICS_INFO] = RenderStatisticsInfo_Msg_Functor;
}

}  // namespace veld
