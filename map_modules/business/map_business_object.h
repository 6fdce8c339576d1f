// Business objects: latest-value mailboxes of a map view's settings, numbered
// 0 to 7 and owned by the view's message manager. A set (any thread) copies
// the request under the object's mutex, marks the object pending and asks
// the view to render; the logic frame's process takes the pending value out
// under the mutex and applies it outside the lock. A second set before the
// frame overwrites the first, except that a map mode state's force flag is
// ORed and internal textures are kept per texture type.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_business_object_records.h"
#include "qtk/lock.h"

namespace veld {

class IMapView;
class IMapBusinessDataObserver;

// ---------------------------------------------------------------------------

class MapBusinessObject {
 public:
  MapBusinessObject() {}
  virtual ~MapBusinessObject() {}
  MapBusinessObject(const MapBusinessObject&) = delete;
  MapBusinessObject& operator=(const MapBusinessObject&) = delete;

  // Logic thread: applies the pending value (nothing with a null view or
  // without a pending value).
  virtual void process(IMapView* view) = 0;

  bool isPending();

 protected:
  // Asks the view to render (reason code) and gives its engine id.
  static void requireRender(IMapView* view, int32_t reason);
  static int32_t engineIdOf(IMapView* view);

  qtk::Mutex m_mutex;
  uint8_t m_pending = 0;
};

// 0: refreshes the base map.
class Business_RefreshRequest : public MapBusinessObject {
 public:
  void set(IMapView* view);
  bool take();
  void process(IMapView* view) override;
};

// 1: dynamic sky.
class Business_SetDynamicSky : public MapBusinessObject {
 public:
  void set(IMapView* view, const MsgDataDynamicSky& sky);
  bool take(MsgDataDynamicSky* out);
  void process(IMapView* view) override;

 private:
  MsgDataDynamicSky m_value;
};

// 2: custom style path; a path of 0 or more than 255 bytes is refused.
class Business_SetCustomPath : public MapBusinessObject {
 public:
  // False when the path was refused.
  bool set(IMapView* view, const CustomStylePath& path);
  bool take(CustomStylePath* out);
  void process(IMapView* view) override;

 private:
  CustomStylePath m_value;
};

// 3: map mode, time and state; force is ORed until applied.
class Business_SetMapModeState : public MapBusinessObject {
 public:
  void set(IMapView* view, const SetMapModeState& value, IMapBusinessDataObserver* listener);
  // Takes the pending record and listener; false (nothing written) when
  // nothing is pending.
  bool take(SetMapModeState* out, IMapBusinessDataObserver** listener);
  void process(IMapView* view) override;

 private:
  SetMapModeState m_value;
  IMapBusinessDataObserver* m_listener = nullptr;
};

// 4: 3D filter with day and night colour tables.
class Business_Set3DFilter : public MapBusinessObject {
 public:
  void set(IMapView* view, const MsgData3DFilter& filter);
  bool take(Pending3DFilter* out);
  void process(IMapView* view) override;

 private:
  Pending3DFilter m_value;
};

// 5: language.
class Business_SetLanguage : public MapBusinessObject {
 public:
  void set(IMapView* view, const MsgDataLanguage& language);
  bool take(MsgDataLanguage* out);
  void process(IMapView* view) override;

 private:
  MsgDataLanguage m_value;
};

// 7: internal textures by texture type; empty bytes cancel a pending texture
// of the type.
class Business_SetInternalTexture : public MapBusinessObject {
 public:
  void set(IMapView* view, const MsgDataInternalTexture& texture);
  // The pending textures in ascending order of type.
  bool take(std::vector<InternalTextureRecord>* out);
  void process(IMapView* view) override;

 private:
  std::map<int32_t, InternalTextureRecord> m_textures;
};

// Makes the business object of a number (null for 6 and unknown numbers).
std::unique_ptr<MapBusinessObject> CreateMapBusinessObject(int32_t index);

}  // namespace veld
