// The body of the business message consumer (zv_message_consumer.h): it
// reads the per-view framework that holds it.
#include <cmath>
#include <memory>
#include <vector>

#include "map_base/core/param/view_services.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/i_map_config_view.h"
#include "map_modules/config/zv_config_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/controllers/zv_cache_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_db_controler.h"
#include "map_modules/framework/view_framework/zv_business_constants.h"
#include "map_modules/framework/view_framework/zv_message_consumer.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "style/framework/zv_style_framework.h"
#include "style/service/orvo_srv_style_base.h"

namespace {

// Builds the word from its lowest byte up, so the result depends on neither the host's byte order
// nor the pointer's alignment: the bytes 01 02 00 00 give 0x0201, which is 513. Each byte is
// widened to unsigned before its shift, because shifting a set top bit of a plain int by 24 would
// reach the sign bit. The caller guarantees four readable bytes.
uint32_t McReadWordLe(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// trunc(value) as a signed 32-bit integer: 0 for NaN, the nearest bound
// beyond the range.
int32_t McTruncToInt(double value) {
  // NaN is the one value that differs from itself. It is caught first because both range tests
  // below are false for it, and the cast of a NaN to an integer is undefined.
  if (!(value == value)) return 0;
  // Both bounds are exact as doubles, and these tests must come before the cast, which is
  // undefined for values beyond the range. An input of 3e9 returns INT32_MAX.
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The map states of the subway refresh.
bool McIsSubwayRefreshState(int32_t state) {
  // Two single states plus one range with both ends included. SelectedSubways asks this with the
  // map state, not with the map mode that its clearing branch tests.
  return state == veld::kBizSubwayStateA || state == veld::kBizSubwayStateB ||
         (state >= veld::kBizStateRangeFirst && state <= veld::kBizStateRangeLast);
}

}  // namespace

// Reads one command of five little-endian words: the type, then four values. On false nothing has
// been written to out, so the caller's earlier contents stay as they were.
bool DecodeBusinessCommand(const uint8_t* bytes, size_t size, size_t offset, ZvBusinessCommand* out) {
  if (bytes == nullptr || out == nullptr) return false;
  // The offset is compared first so that size - offset cannot wrap. With size 10 and offset 12 the
  // unsigned difference would be huge and would pass the length test.
  if (!(offset <= size && kBusinessCommandBytes <= size - offset)) return false;
  const uint8_t* p = bytes + offset;
  out->type = static_cast<int32_t>(McReadWordLe(p));
  // Value i starts at byte 4 * (i + 1), right behind the type word: values[0] is read at byte 4
  // and values[3] at byte 16.
  for (int32_t i = 0; i < 4; ++i) out->values[i] = static_cast<int32_t>(McReadWordLe(p + 4 * (i + 1)));
  return true;
}

// The pointers are stored without being dereferenced, so null is accepted here. Helpers such as
// States, FrameRequest and EngineId test them at each use and fall back to doing nothing or to a
// neutral value.
CZvMessageConsumer::CZvMessageConsumer(CZvOrvoFramework* framework, vitrel::Framework* renderFramework,
                                       CZvMapUserParameter* userParam)
    : m_framework(framework), m_renderFramework(renderFramework), m_userParam(userParam) {}

CZvMessageConsumer::~CZvMessageConsumer() { LogFrameworkPartRelease(this, "CZvMessageConsumer"); }

// ---------------------------------------------------------------------------
// Helpers

vitrel::StateMachine* CZvMessageConsumer::States() const {
  // Looked up on each call instead of being kept, so the accessors below work on whatever the
  // render framework returns at that moment. Null means there is no state to read or write.
  return m_renderFramework != nullptr ? m_renderFramework->GetStateMachine() : nullptr;
}

// Without user parameters the optional log lines are written. With them the view's own flag
// decides, and a missing framework or view then means no logging. Only some commands ask this;
// others log unconditionally.
bool CZvMessageConsumer::LogEnabled() const {
  if (m_userParam == nullptr) return true;
  veld::IMapView* view = m_framework != nullptr ? m_framework->GetView() : nullptr;
  return view != nullptr && view->getViewLogFlag();
}

// Returns 0 when there are no user parameters. FrameBufferCapture stores this number as its
// switch, where 0 is also the value for off.
int32_t CZvMessageConsumer::EngineId() const { return m_userParam != nullptr ? m_userParam->GetEngineId() : 0; }

void CZvMessageConsumer::FrameRequest(int32_t count) {
  if (m_userParam != nullptr) m_userParam->RequireRenderFrames(count);
}

void CZvMessageConsumer::Notify(int32_t scene, int32_t code, void* argument) {
  if (m_renderFramework != nullptr) m_renderFramework->NotifyChange(scene, code, argument);
}

// The id is checked against the table of its own type, so a bool id must not be passed to SetInt
// or SetFloat. An invalid id or a missing state machine drops the write silently; the caller gets
// no sign of it.
void CZvMessageConsumer::SetBool(int32_t id, bool value) {
  vitrel::StateMachine* states = States();
  if (states != nullptr && states->IsValidId(vitrel::kStateTableBool, id)) states->SetBool(id, value);
}

void CZvMessageConsumer::SetInt(int32_t id, int32_t value) {
  vitrel::StateMachine* states = States();
  if (states != nullptr && states->IsValidId(vitrel::kStateTableInt, id)) states->SetInt(id, value);
}

void CZvMessageConsumer::SetFloat(int32_t id, float value) {
  vitrel::StateMachine* states = States();
  if (states != nullptr && states->IsValidId(vitrel::kStateTableFloat, id)) states->SetFloat(id, value);
}

// The three getters answer false, 0 and 0.0 when there is no state machine, so a caller cannot
// tell that case from a stored neutral value.
bool CZvMessageConsumer::GetBool(int32_t id) const {
  vitrel::StateMachine* states = States();
  return states != nullptr && states->GetBool(id);
}

int32_t CZvMessageConsumer::GetInt(int32_t id) const {
  vitrel::StateMachine* states = States();
  return states != nullptr ? states->GetInt(id) : 0;
}

float CZvMessageConsumer::GetFloat(int32_t id) const {
  vitrel::StateMachine* states = States();
  return states != nullptr ? states->GetFloat(id) : 0.0f;
}

// ---------------------------------------------------------------------------
// Commands

void CZvMessageConsumer::ProcessBusiness(int32_t type, int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  void* self = static_cast<void*>(this);
  // Both pointers may end up null. The cache cases then skip their cache calls but still run the
  // rest of their branch, such as the state write or the scene notification.
  CZvViewControlers* controlers = m_framework != nullptr ? m_framework->GetViewControlers() : nullptr;
  CZvCacheControler* cache = controlers != nullptr ? controlers->GetCacheControler() : nullptr;
  // The meaning of value1 to value4 depends entirely on the type, and the on/off flag is not
  // always value1. A type without a case is ignored without a log line.
  switch (type) {
    case veld::MAP_BUSINESSDATA_OPENLAYER_ON:
      // The arguments change places: value2 names the layer and value1 is its on/off flag.
      if (m_smartLayers != nullptr) m_smartLayers->SwitchOpenLayer(value2, value1 != 0);
      break;
    case veld::MAP_BUSINESSDATA_MAPMODE_NIGHT:
      if (value2 != 0 && m_framework != nullptr) {
        m_framework->GetViewControlers()->UseStyleFramework(
            [](CZvStyleFramework* styles) { styles->ChangeMode(false, true); });
      }
      break;
    case veld::MAP_BUSINESSDATA_MAPMODE_SATELLITE: {
      vitrel::SceneManager* scenes = m_renderFramework != nullptr ? m_renderFramework->GetSceneManager() : nullptr;
      // Without the DOM scene the whole command is dropped: no style change, no state write and no
      // frame request.
      if (scenes == nullptr || !scenes->FindScene(veld::kBizSceneDom)) break;
      // The style change and the state below are independent. Only a value2 of exactly 1 changes
      // the style mode, while the state follows value1 in either case.
      if (value2 == 1 && m_framework != nullptr) {
        m_framework->GetViewControlers()->UseStyleFramework(
            [](CZvStyleFramework* styles) { styles->ChangeMode(false, true); });
      }
      SetBool(vitrel::kBoolStateStiMode, value1 != 0);
      FrameRequest(veld::kBizFrameRequestSatellite);
      break;
    }
    case veld::MAP_BUSINESSDATA_CLEAN_SELECTED_SUBWAY:
      SelectedSubways(value1, value2, value3);
      break;
    case veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL:
      NaviLabels(value1, value2, value3);
      break;
    case veld::MAP_BUSINESSDATA_VIEW_DPI:
      ViewDpi(value1, value2, value3, value4);
      break;
    case veld::MAP_BUSINESSDATA_TEXTSCALE:
      TextScale(value1);
      break;
    case veld::MAP_BUSINESSDATA_TEXT_GL_UNIT: {
      const int32_t values[4] = {value1, value2, value3, value4};
      // The four values go to four consecutive float state ids, so those ids must stay adjacent
      // and in this order. Each value is in thousandths: 1500 is stored as 1.5.
      for (int32_t i = 0; i < 4; ++i) {
        SetFloat(vitrel::kFloatStateTextGlUnitFirst + i, static_cast<float>(values[i]) * veld::kBizMilli);
      }
      break;
    }
    case veld::MAP_BUSINESSDATA_BUILDING_ANIMATE_ALPHA: {
      SetBool(vitrel::kBoolStateBuildingAnimateAlphaA, value1 != 0);
      SetBool(vitrel::kBoolStateBuildingAnimateAlphaB, value2 != 0);
      float alpha = static_cast<float>(value3) * veld::kBizCenti;
      // Only the lower end is limited: an alpha below the minimum, including a negative one, is
      // raised to it, and a large value3 passes through as scaled.
      if (alpha < veld::kBizMinBuildingAlpha) alpha = veld::kBizMinBuildingAlpha;
      SetFloat(vitrel::kFloatStateBuildingAnimateAlpha, alpha);
      VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_BUILDING_ANIMATE_ALPHA %d, %d, %d", self, value1, value2,
                value3);
      break;
    }
    case veld::MAP_BUSINESSDATA_ON_OFF_DBLITE:
      LiteDatabase(value1, value2, value3);
      break;
    case veld::kBizTypeResetMapCache:
      if (cache != nullptr) cache->ResetMapCache(value1 != 0, false);
      break;
    case veld::MAP_BUSINESSDATA_CLEAN_INDOOR_DATA:
      SetBool(vitrel::kBoolStateCleanIndoorData, value1 != 0);
      break;
    case veld::MAP_BUSINESSDATA_CLEAN_OL_FILE_CACHE:
      if (cache != nullptr) {
        cache->ResetAll();
        cache->ClearFontAllCache();
      }
      // Sent even when there is no cache controller, so the batches are asked to update in that
      // case too.
      Notify(veld::kBizSceneCommon, veld::kSceneOpForceUpdateBatch, nullptr);
      VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_CLEAN_OL_FILE_CACHE", self);
      break;
    case veld::MAP_BUSINESSDATA_NETWORK_TYPE: {
      VELD_LOGI(kFrameworkLogTag, "[this=%p]current Network type  %d", self, value1);
      SetInt(vitrel::kIntStateNetworkType, value1);
      // Everything except 1 counts as not cellular: 0 and 2 give true, 1 gives false. The scenes
      // receive the address of this local variable, so it is valid only while the notifications
      // below run.
      bool notCellular = value1 != 1;
      // Scene 31 is also the low-level lane scene; the lane scenes take the
      // value as their network state.
      for (int32_t scene : {veld::kBizSceneSeniorIndoor, veld::kBizSceneIndoorParking, veld::kBizSceneDem,
                            veld::kBizSceneSmart, veld::kBizSceneLane}) {
        Notify(scene, veld::kSceneOpNetworkType, &notCellular);
      }
      break;
    }
    case veld::MAP_BUSINESSDATA_REFRESH_BASEMAP:
      FrameRequest(veld::kBizFrameRequestRefresh);
      if (LogEnabled()) {
        VELD_LOGI(kFrameworkLogTag, "[this=%p][engineid=%d]MAP_BUSINESSDATA_REFRESH_BASEMAP", self, EngineId());
      }
      break;
    case veld::MAP_BUSINESSDATA_SHOW_CONTENT:
      ShowContent(value1, value2);
      break;
    case veld::MAP_BUSINESSDATA_SHOW_OPTION:
      ShowOption(value1);
      break;
    case veld::MAP_BUSINESSDATA_VIEWPORT_CLIPFACTOR: {
      const int32_t values[4] = {value1, value2, value3, value4};
      ClipFactors(values);
      break;
    }
    case veld::MAP_BUSINESSDATA_ENTERFBO_TICKCOUNT:
      // Values below 1 are ignored and leave the frame requests as they are.
      if (value1 >= 1 && m_userParam != nullptr) m_userParam->GetFrameRequests().RequireFrameValue(value1);
      break;
    case veld::MAP_BUSINESSDATA_SET_CACHECOUNTFACTOR:
      // The caches are reset for every value1, before the factor is looked at. A value1 of 0
      // therefore resets them and keeps the current factor.
      if (cache != nullptr) cache->ResetAll();
      if (value1 >= 1) {
        const float factor = static_cast<float>(value1) * veld::kBizMilli;
        SetFloat(vitrel::kFloatStateCacheFactor, factor);
        if (cache != nullptr) cache->SetCacheCountFactor(factor);
      }
      break;
    case veld::MAP_BUSINESSDATA_TEXTSCALEEXT:
      if (value1 >= 1) {
        const float scale = static_cast<float>(value1) * veld::kBizMilli;
        if (m_framework != nullptr) m_framework->GetMapOperations()->SetMapScaleAndTextScale(0.0f, 0.0f, scale, 0.0f);
        // From here on the text scale belongs to this command: ViewDpi keeps the scale it finds,
        // and TextScale records the user's scale but stops before recomputing. No command in this
        // switch clears the flag again.
        SetBool(vitrel::kBoolStateExternalTextScale, true);
        if (LogEnabled()) {
          VELD_LOGI(kFrameworkLogTag, "[this=%p]checkbug, set MAP_BUSINESSDATA_TEXTSCALEEXT end:textscale=%f", self,
                    static_cast<double>(scale));
        }
      }
      break;
    case veld::MAP_BUSINESSDATA_ON_OFF_FB_CAPTURE:
      FrameBufferCapture(value1, value2);
      break;
    case veld::MAP_BUSINESSDATA_TYPE_89:
      SetBool(vitrel::kBoolStateStyleChangeGradual, value1 > 0);
      // A value2 below 1 keeps the duration set earlier, so the gradual change can be switched
      // without repeating it.
      if (value2 >= 1) SetFloat(vitrel::kFloatStateTransitionDuration, static_cast<float>(value2));
      break;
    case veld::MAP_BUSINESSDATA_LOWMEMORYMODE_ON:
      SetInt(vitrel::kIntStateLowMemory, value1);
      VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_LOWMEMORYMODE_ON value1 %d ", self, value1);
      break;
    case veld::MAP_BUSINESSDATA_DEBUG_LOG_MODE:
      SetInt(vitrel::kIntStateFrameLog, value1);
      break;
    case veld::MAP_BUSINESSDATA_GESTURE_TYPE:
      GestureMask(value1);
      break;
    case veld::MAP_BUSINESSDATA_TYPE_96:
      SetInt(vitrel::kIntStateBusiness76, value1);
      break;
    case veld::kBizTypeResetCacheByType:
    case veld::kBizTypeResetCacheByTypeKeepExtra:
      if (cache != nullptr) {
        ClearCacheDataType entry;
        entry.dataType = value1;
        // The two types share this branch and differ only here: kBizTypeResetCacheByType sets
        // clearExtra to true, the KeepExtra type to false.
        entry.clearExtra = type == veld::kBizTypeResetCacheByType;
        cache->ResetMapCacheByType(std::vector<ClearCacheDataType>{entry});
      }
      break;
    case veld::MAP_BUSINESSDATA_SET_ROAD_FADE:
      RoadFade(value1, value2);
      break;
    case veld::MAP_BUSINESSDATA_BUILD_COLLISION_INSIGHTLINE:
      InsightCollision(value1, value2);
      break;
    case veld::MAP_BUSINESSDATA_RENDER_OPTION:
      SetInt(vitrel::kIntStateOptionMask, value1);
      break;
    case veld::MAP_BUSINESSDATA_RENDER_OPTION_ONE: {
      VELD_LOGI(kFrameworkLogTag, "[this=%p]0x%x,0x%x", self, value1, value2);
      // MAP_BUSINESSDATA_RENDER_OPTION replaces this whole word; this command changes only the
      // bits named in value1. With a word of 0x6 and bits 0x2, a value2 of 0 leaves 0x4 and any
      // other value2 leaves 0x6.
      const uint32_t word = static_cast<uint32_t>(GetInt(vitrel::kIntStateOptionMask));
      const uint32_t bits = static_cast<uint32_t>(value1);
      SetInt(vitrel::kIntStateOptionMask, static_cast<int32_t>(value2 != 0 ? (word | bits) : (word & ~bits)));
      break;
    }
    case veld::MAP_BUSINESSDATA_TYPE_1015:
      DynamicLight(value1);
      break;
    case veld::MAP_BUSINESSDATA_SAVE_OVERLAY_TEXTURE:
      // The picture manager is made at the first switch-on and kept when the command switches the
      // saving off again.
      if (value1 >= 1) EnsureDebugPictures();
      SetBool(vitrel::kBoolStateSaveOverlayTexture, value1 >= 1);
      break;
    case veld::MAP_BUSINESSDATA_I18N_POI_SHOW_LOC_LANG: {
      const bool on = value1 >= 1;
      // The labels are collected again only on a real change, so repeating the command costs no
      // more than its log line.
      if (GetBool(vitrel::kBoolStatePoiLocLang) != on) {
        SetBool(vitrel::kBoolStatePoiLocLang, on);
        if (m_userParam != nullptr) m_userParam->RequestLabelRecollect();
      }
      VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_I18N_POI_SHOW_LOC_LANG value1=%d", self, value1);
      break;
    }
    default:
      break;
  }
}

// Handles three cases. A value2 below 1 ends the selection; the triple (0, 1, 0) only recomputes
// the flag; anything else deletes the id in value1 first. So (7, 1, 0) deletes id 7, while (0, 2,
// 0) deletes id 0.
void CZvMessageConsumer::SelectedSubways(int32_t value1, int32_t value2, int32_t value3) {
  if (m_userParam == nullptr) return;
  CZvLabelControler* labels = m_framework != nullptr ? m_framework->GetViewControlers()->GetLabelControler() : nullptr;
  const veld::MapModeState& mode = m_userParam->getMapModeState();
  if (value2 < 1) {
    SetBool(vitrel::kBoolStateSubwaySelected, false);
    const bool modeShowsSubways = mode.mapMode == veld::kBizSubwayModeA || mode.mapMode == veld::kBizSubwayModeB;
    // The flag is already cleared at this point. The refresh is asked for only in the two subway
    // modes, and only while the user parameters report active views.
    if (modeShowsSubways && m_userParam->HasActiveViews() && labels != nullptr) labels->RequestLabelRefresh();
    return;
  }
  if (!(value2 == 1 && value1 == 0 && value3 == 0)) {
    m_userParam->DeleteSelectedSubwayId(value1);
    if (McIsSubwayRefreshState(mode.mapState) && m_userParam->HasActiveViews() && labels != nullptr) {
      labels->RequestLabelRefresh();
    }
  }
  // Read after the deletion above, so the flag reflects what HasActiveViews reports once the id is
  // gone.
  SetBool(vitrel::kBoolStateSubwaySelected, m_userParam->HasActiveViews());
}

// The values are tested in order of priority. A non-zero value3 asks for one immediate refresh and
// leaves the period alone, whatever value1 and value2 hold. After that value1 switches the
// periodic refresh off or on, and value2 gives its period.
void CZvMessageConsumer::NaviLabels(int32_t value1, int32_t value2, int32_t value3) {
  if (m_userParam == nullptr) return;
  RefreshLabelController* refresh = m_userParam->GetLabelState().GetRefreshController();
  if (value3 != 0) {
    VELD_LOGI(kFrameworkLogTag,
              "[this=%p]call refreshLabelImmediately MAP_BUSINESSDATA_FORCE_NAVI_LABEL %d, engid = %d",
              static_cast<void*>(this), value3, EngineId());
    refresh->refreshLabelImmediately(veld::kBizRefreshSourceNavi);
    return;
  }
  if (value1 == 0) {
    // Switching off is expressed as a very long period, not as a separate flag.
    // GetBusinessParameter recognises such a period and reports value1 as 0.
    refresh->SetPeriod(veld::kBizNaviLabelNeverMicros);
    refresh->forbidRefreshLabel(0);
    return;
  }
  // value2 is widened to 64 bits before the multiplication, so the product in microseconds is not
  // cut to 32 bits. A value2 of 5 stores five units and is read back as 5; 0 or a negative value
  // takes the default period.
  refresh->SetPeriod(value2 > 0 ? static_cast<int64_t>(value2) * veld::kBizNaviLabelUnitMicros
                                : veld::kBizNaviLabelDefaultMicros);
  VELD_LOGI(kFrameworkLogTag, "[this=%p]call refreshLabelImmediately MAP_BUSINESSDATA_FORCE_NAVI_LABEL %d  engid = %d",
            static_cast<void*>(this), value2, EngineId());
  // The first refresh happens now instead of after one full period.
  refresh->refreshLabelImmediately(veld::kBizRefreshSourceNavi);
}

// The values arrive as map scale, dpi, dip and longitude per pixel. The first three are in
// thousandths; the last is scaled by kBizMicro.
void CZvMessageConsumer::ViewDpi(int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  const float dpi = static_cast<float>(value2) * veld::kBizMilli;
  const float dip = static_cast<float>(value3) * veld::kBizMilli;
  const float lonPerPixel = static_cast<float>(value4) * veld::kBizMicro;
  const float mapScale = static_cast<float>(value1) * veld::kBizMilli;
  // Starts from the stored scale so that one set through MAP_BUSINESSDATA_TEXTSCALEEXT survives a
  // dpi change. Otherwise it is recomputed: a value2 of 2000 gives a dpi of 2.0, and with a user
  // scale of 1.5 the text scale becomes 3.0.
  float textScale = GetFloat(vitrel::kFloatStateTextScale);
  if (!GetBool(vitrel::kBoolStateExternalTextScale)) {
    const float userScale = GetFloat(vitrel::kFloatStateUserTextScale);
    textScale = dpi * userScale;
    VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_VIEW_DPI(%d): %f, %f, %f", static_cast<void*>(this),
              EngineId(), static_cast<double>(userScale), static_cast<double>(textScale), static_cast<double>(dpi));
  }
  SetFloat(vitrel::kFloatStateTextScale, textScale);
  // Stored even while an external text scale is in force. TextScale multiplies the user's scale by
  // this base, so it must follow each dpi change.
  SetFloat(vitrel::kFloatStateTextScaleBase, dpi);
  VELD_LOGI(kFrameworkLogTag,
            "[this=%p]checkbug, set MAP_BUSINESSDATA_VIEW_DPI, dip = %f, longitudePerpixel = %f, engineID = %u\n",
            static_cast<void*>(this), static_cast<double>(dip), static_cast<double>(lonPerPixel),
            static_cast<uint32_t>(EngineId()));
  if (m_framework != nullptr)
    m_framework->GetMapOperations()->SetMapScaleAndTextScale(mapScale, lonPerPixel, textScale, dip);
}

void CZvMessageConsumer::TextScale(int32_t value1) {
  const float scale = static_cast<float>(value1) * veld::kBizMilli;
  // A scale below the minimum is refused, not raised to it; the stored user scale stays.
  if (scale < veld::kBizMinTextScale) return;
  const double current = static_cast<double>(GetFloat(vitrel::kFloatStateUserTextScale)) * 1000.0;
  // The stored scale is turned back into thousandths for the comparison. A stored 1.5 gives 1500,
  // so a second command with 1500 ends here without touching the labels.
  if (value1 == McTruncToInt(current)) return;
  // Written before the test for an external scale, so the user's choice is remembered and can be
  // queried even when it does not take effect.
  SetFloat(vitrel::kFloatStateUserTextScale, scale);
  if (GetBool(vitrel::kBoolStateExternalTextScale)) return;
  const float base = GetFloat(vitrel::kFloatStateTextScaleBase);
  const float textScale = scale * base;
  // The state includes the enlarge factor, but the label state below gets the scale without it.
  // With a scale of 1.5, a base of 2.0 and an enlarge factor of 2.0, the state holds 6.0 and the
  // labels get 3.0.
  SetFloat(vitrel::kFloatStateTextScale, textScale * GetFloat(vitrel::kFloatStateTextEnlargeScale));
  VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_TEXTSCALE: %f, %f, %f", static_cast<void*>(this),
            static_cast<double>(scale), static_cast<double>(textScale), static_cast<double>(base));
  if (m_userParam != nullptr) m_userParam->GetLabelState().SetLabelScale(textScale);
  CZvLabelControler* labels = m_framework != nullptr ? m_framework->GetViewControlers()->GetLabelControler() : nullptr;
  // Called last, when the state and the label scale already hold the new values.
  if (labels != nullptr) labels->ChangeTextMode();
}

// A non-zero value1 opens, zero closes. The glyph database is reopened on each open command, while
// the databases behind m_liteDatabases are touched only when value3 equals the guard value. A
// close without the guard does nothing beyond the log line.
void CZvMessageConsumer::LiteDatabase(int32_t value1, int32_t value2, int32_t value3) {
  VELD_LOGI(kFrameworkLogTag, "[this=%p]2601 ---- %d.\n", static_cast<void*>(this), value1);
  const bool guarded = value3 == veld::kBizLiteDbGuard;
  if (value1 != 0) {
    CZvDbControler* db = m_framework != nullptr ? m_framework->GetViewControlers()->GetDbControler() : nullptr;
    if (db != nullptr) db->ReopenGlyphDB();
    if (guarded && m_liteDatabases != nullptr) {
      const int32_t* a = veld::kBizLiteDbOpenArgs;
      m_liteDatabases->Open(value2, a[0], a[1], a[2], a[3]);
    }
    return;
  }
  if (guarded && m_liteDatabases != nullptr) {
    m_liteDatabases->Close(value2, veld::kBizLiteDbCloseArgs[0], veld::kBizLiteDbCloseArgs[1]);
  }
}

// Takes the mask of the current configuration set and falls back to set 0 when that mask is 0.
// Without a configuration the result is 0: ShowContent then refuses each request and ShowOption
// stores 0.
uint32_t CZvMessageConsumer::AllowedContentMask() const {
  CZvConfigManager* config = m_framework != nullptr ? m_framework->GetConfigManager() : nullptr;
  if (config == nullptr) return 0;
  const uint32_t mask = config->GetContentMask(config->GetCurrentSet());
  return mask != 0 ? mask : config->GetContentMask(0);
}

void CZvMessageConsumer::ShowContent(int32_t value1, int32_t value2) {
  void* self = static_cast<void*>(this);
  VELD_LOGI(kFrameworkLogTag, "[this=%p]0x%x,0x%x", self, value1, value2);
  const uint32_t mask = AllowedContentMask();
  const uint32_t bits = static_cast<uint32_t>(value1);
  // A request that shares no bit with the allowed mask leaves the state word unchanged and ends in
  // the log line at the bottom, if logging is on.
  if ((mask & bits) != 0) {
    const uint32_t word = static_cast<uint32_t>(GetInt(vitrel::kIntStateContentMask));
    // Bits outside value1 keep their state. With a word of 0x5 and bits 0x4, a value2 of 0 leaves
    // 0x1.
    SetInt(vitrel::kIntStateContentMask, static_cast<int32_t>(value2 != 0 ? (word | bits) : (word & ~bits)));
    if (LogEnabled()) {
      VELD_LOGI(kFrameworkLogTag, "[this=%p][engineid=%d]MAP_PARAMETERNAME_SHOW_CONTENT value1 = 0x%x, value2 = 0x%x",
                self, EngineId(), value1, value2);
    }
    return;
  }
  if (LogEnabled()) {
    VELD_LOGI(kFrameworkLogTag,
              "[this=%p][engineid=%d]MAP_PARAMETERNAME_SHOW_CONTENT cfgContent = %u value1 = 0x%x, value2 = %d "
              "failed, mapprofileData=0",
              self, EngineId(), mask, value1, value2);
  }
}

// Replaces the whole content word, where ShowContent changes single bits of it. Bits that are not
// allowed are removed: a mask of 0x0F and a value1 of 0x13 store 0x03, and content that value1
// does not name is switched off.
void CZvMessageConsumer::ShowOption(int32_t value1) {
  const uint32_t option = AllowedContentMask() & static_cast<uint32_t>(value1);
  SetInt(vitrel::kIntStateContentMask, static_cast<int32_t>(option));
  if (LogEnabled()) {
    VELD_LOGI(kFrameworkLogTag,
              "[this=%p][engineid=%d]MAP_BUSINESSDATA_SHOW_OPTION value1=%x, config.m_uShowOption = 0x%x",
              static_cast<void*>(this), EngineId(), value1, option);
  }
}

void CZvMessageConsumer::ClipFactors(const int32_t values[4]) {
  // The count must not exceed 4, because the loop reads that many elements from the caller's array
  // of four.
  std::vector<float> factors(veld::kBizClipFactorCount);
  for (int32_t i = 0; i < veld::kBizClipFactorCount; ++i) {
    const float factor = static_cast<float>(values[i]) * veld::kBizMilli;
    // Zero and negative factors are replaced one by one by the default of the same index, so a
    // caller can send 0 for a side it does not want to set. A value of 1500 gives 1.5.
    factors[i] = factor > 0.0f ? factor : veld::kBizDefaultClipFactors[i];
  }
  CZvMapCameraControl* camera = m_userParam != nullptr ? m_userParam->getCameraControlSet()->current() : nullptr;
  if (camera != nullptr) camera->setBoundFactors(factors);
  // The frame is requested even if no current camera took the factors.
  FrameRequest(veld::kBizFrameRequestOne);
}

void CZvMessageConsumer::EnsureDebugPictures() {
  CZvUserParamServices* services = m_framework != nullptr ? m_framework->GetUserServices() : nullptr;
  // An existing manager is kept, so repeated calls are harmless to it. It is held by the user
  // services, not by this consumer, and without those services nothing is made.
  if (services != nullptr && !services->debugPictures) {
    services->debugPictures = std::make_unique<CDebugSavePictureManager>(m_renderFramework);
  }
}

void CZvMessageConsumer::FrameBufferCapture(int32_t value1, int32_t value2) {
  VELD_LOGI(kFrameworkLogTag, "[this=%p]checkbug, set MAP_BUSINESSDATA_ON_OFF_FB_CAPTURE, on_off %d, delaytime %dms",
            static_cast<void*>(this), value1, value2);
  if (value1 < 1) {
    // An engine id of 0 stands for capture off. The interval state is left as it was, and the
    // picture manager is not released.
    SetInt(vitrel::kIntStateCaptureEngine, 0);
    return;
  }
  SetInt(vitrel::kIntStateCaptureEngine, EngineId());
  SetInt(vitrel::kIntStateCaptureInterval, value2);
  EnsureDebugPictures();
}

// The sign of value1 selects the operation: positive adds its bits, negative removes bits, and 0
// clears the whole mask.
void CZvMessageConsumer::GestureMask(int32_t value1) {
  const uint32_t current = static_cast<uint32_t>(GetInt(vitrel::kIntStateGestureMask));
  VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_GESTURE_TYPE gestureSrc %d value1 %d ",
            static_cast<void*>(this), static_cast<int32_t>(current), value1);
  const uint32_t bits = static_cast<uint32_t>(value1);
  uint32_t mask = 0;
  if (value1 > 0) {
    mask = current | bits;
  } else if (value1 < 0) {
    // The low 31 bits name the gestures to switch off.
    mask = current & (~bits | veld::kBizGestureKeepBit);
  }
  VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_GESTURE_TYPE gestureDec %d ", static_cast<void*>(this),
            static_cast<int32_t>(mask));
  SetInt(vitrel::kIntStateGestureMask, static_cast<int32_t>(mask));
}

void CZvMessageConsumer::RoadFade(int32_t value1, int32_t value2) {
  // Only a negative value2 takes the default; 0 is passed on as a duration of 0 ms. The scenes get
  // the address of this local, which is valid only until the method returns.
  int32_t duration = value2 < 0 ? veld::kBizDefaultRoadFadeMs : value2;
  void* self = static_cast<void*>(this);
  if (value1 == 1) {
    VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_SET_ROAD_FADE, fadein, duration=%d ms", self, duration);
    Notify(veld::kBizSceneRoad, veld::kSceneOpRoadFadeIn, &duration);
  } else if (value1 == 0) {
    VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_SET_ROAD_FADE, fadeout, duration=%d ms", self, duration);
    Notify(veld::kBizSceneRoad, veld::kSceneOpRoadFadeOut, &duration);
  } else {
    VELD_LOGI(kFrameworkLogTag, "[this=%p]MAP_BUSINESSDATA_SET_ROAD_FADE, wrong value1=%d, value2=%d ms", self, value1,
              duration);
  }
}

void CZvMessageConsumer::InsightCollision(int32_t value1, int32_t value2) {
  if (LogEnabled()) {
    VELD_LOGI(kFrameworkLogTag,
              "[this=%p][engineid=%d]MAP_BUSINESSDATA_BUILD_COLLISION_INSIGHTLINE, on=%d, zoomlevel=%d",
              static_cast<void*>(this), EngineId(), value1, value2);
  }
  SetInt(vitrel::kIntStateCollisionInsightLine, value1);
  // The level counts only while the switch is on and only within the range, both ends included. In
  // all other cases, switching off among them, the default level is written, so no earlier level
  // stays behind.
  const bool levelTaken = value1 > 0 && value2 >= veld::kBizInsightMinLevel && value2 <= veld::kBizInsightMaxLevel;
  SetFloat(vitrel::kFloatStateCollisionInsightZoom,
           levelTaken ? static_cast<float>(value2) : veld::kBizInsightDefaultLevel);
}

void CZvMessageConsumer::DynamicLight(int32_t value1) {
  if (m_framework == nullptr || m_framework->GetView() == nullptr) return;
  // Only 1 means on; any other value, 2 for example, switches the light off.
  const bool on = value1 == 1;
  // An unchanged state ends here, so the style service is called only on a real change. The state
  // is written before that call and stays changed even if no style service is found.
  if (GetBool(vitrel::kBoolStateDynamicLight) == on) return;
  SetBool(vitrel::kBoolStateDynamicLight, on);
  // The view's style service switches its light styles.
  vitrel::SmartPtr<veld::IMapConfigView> config =
      vitrel::ServiceTable(m_framework->GetView()->GetMapEnv()).Find(veld::kMapConfigViewService);
  if (COrvoSrvStyleBase* style = config ? config->getStyleService() : nullptr) style->SetDynamicLight(on);
}

// ---------------------------------------------------------------------------
// Queries

bool CZvMessageConsumer::GetBusinessParameter(int32_t type, veld::MapParameter* out) {
  // False is returned only for a null out. For a type without a case the result is true and out is
  // unchanged, so a caller should set its fields beforehand.
  if (out == nullptr) return false;
  switch (type) {
    case veld::MAP_BUSINESSDATA_MAPMODE_NIGHT: {
      maco::RenderRequestComponent* requests = maco::GetRenderRequestComponent(m_renderFramework);
      out->value1 = requests != nullptr && requests->Query(maco::RenderRequestComponent::kQueryNightTime) ? 1 : 0;
      break;
    }
    case veld::MAP_BUSINESSDATA_MAPMODE_SATELLITE:
      // This is a different state from the one the satellite command writes, kBoolStateStiMode, so
      // the answer need not echo the last command.
      out->value1 = GetBool(vitrel::kBoolStateSatelliteShown) ? 1 : 0;
      break;
    case veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL: {
      // Without user parameters out keeps its contents, yet the method still returns true.
      if (m_userParam == nullptr) break;
      const int64_t period = m_userParam->GetLabelState().GetRefreshController()->GetPeriod();
      // The controller's own "no periodic refresh" (100 x 365 days) lies
      // below the command's (100 years): both mean none.
      if (period > veld::kBizNaviLabelPeriodicMaxMicros || period >= RefreshLabelController::kDefaultPeriodMicros) {
        out->value1 = 0;
        out->value2 = 0;
      } else {
        out->value1 = 1;
        // The division is done on integers, so the answer is in whole units and a remainder is
        // dropped: a period of five and a half units reads as 5. The conversion then limits the
        // result to 32 bits.
        out->value2 = McTruncToInt(static_cast<double>(period / veld::kBizNaviLabelUnitMicros));
      }
      break;
    }
    case veld::MAP_BUSINESSDATA_TEXTSCALE:
      out->value1 = McTruncToInt(static_cast<double>(GetFloat(vitrel::kFloatStateUserTextScale)) * 1000.0);
      break;
    case veld::MAP_BUSINESSDATA_NETWORK_TYPE:
      out->value1 = GetInt(vitrel::kIntStateNetworkType);
      break;
    case veld::MAP_BUSINESSDATA_SHOW_OPTION:
      // The same word that both ShowContent and ShowOption write, so the answer includes changes
      // made by either command.
      out->value1 = GetInt(vitrel::kIntStateContentMask);
      break;
    case veld::MAP_BUSINESSDATA_TEXTSCALEEXT: {
      // The stored scale may contain the enlarge factor that TextScale multiplies in, so it is
      // divided out here. A text scale of 3.0 with an enlarge factor of 2.0 answers 1500.
      const float textScale = GetFloat(vitrel::kFloatStateTextScale);
      const float enlarge = GetFloat(vitrel::kFloatStateTextEnlargeScale);
      // An enlarge factor of 0 has no quotient: the answer is 0 then.
      out->value1 =
          enlarge != 0.0f ? McTruncToInt(static_cast<double>(textScale) / static_cast<double>(enlarge) * 1000.0) : 0;
      VELD_LOGI(kFrameworkLogTag, "[this=%p]get MAP_BUSINESSDATA_TEXTSCALEEXT textScale=%f textEnlargeScale=%f val=%d",
                static_cast<void*>(this), static_cast<double>(textScale), static_cast<double>(enlarge), out->value1);
      break;
    }
    case veld::MAP_BUSINESSDATA_GESTURE_TYPE: {
      int32_t mask = GetInt(vitrel::kIntStateGestureMask);
      // The bit is removed from the answer only. The stored mask keeps it, so it shows again in
      // the query once the earth state is off.
      if (GetBool(vitrel::kBoolStateShowEarth)) mask &= ~veld::kBizGestureEarthBit;
      out->value1 = mask;
      break;
    }
    case veld::MAP_BUSINESSDATA_TYPE_96:
      out->value1 = GetInt(vitrel::kIntStateBusiness76);
      break;
    default:
      break;
  }
  return true;
}
