// The operations through which the engine drives the junction scene, and
// the look-up of a view's junction operator: through the view's component
// table by the junction host id and the operator key. The operator, its
// host and the "vmcross" plugin are in vector_cross_plugin.h.
#pragma once

#include <stdint.h>

#include <string>

#include "junction/cross_state_types.h"
#include "junction/vector_cross_types.h"
#include "render/framework/scenes/component_table.h"
#include "render/system/texture.h"

namespace vitrel {
class ComponentTable;
class Framework;
class LayoutParameter;
}  // namespace vitrel

// The scene type and component type of the junction view.
inline constexpr char kVectorCrossSceneType[] = "vmcross";
// The key of the junction operator inside its host.
inline constexpr uint32_t kVectorCrossOperatorKey = 0x4A564F50u;
// The component id of the junction host (taken once from the engine's
// id counter).
int32_t GetVectorCrossHostId();

// The operations through which the engine drives a junction scene.
class CZvVectorCrossSceneOperatorBase : public vitrel::Component {
 public:
  ~CZvVectorCrossSceneOperatorBase() override {}
  virtual int32_t SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* overlay,
                                CrossViewParams* params) = 0;
  virtual void Clear() = 0;
  virtual bool LayoutCross(vitrel::LayoutParameter* layout) = 0;
  virtual bool LayoutLabels(vitrel::LayoutParameter* layout) = 0;
  // Local coordinates of a world point (metres with `sourceLevel` -1);
  // false without a data service.
  virtual bool ToLocal(const double point[3], int32_t sourceLevel, int32_t out[3]) = 0;
  virtual uint8_t GetAttributeFlag() = 0;
  virtual void SetRefreshFlag(uint8_t flag) = 0;
  // 5 clears, 4 sets the resource path, 1 is a posture event, 2 asks for a
  // refresh, 3 sets the scene id.
  virtual int32_t SetCrossState(int32_t type, void* data) = 0;
  virtual void Reserved() = 0;
  virtual int32_t ReservedValue() = 0;
  // The texture of a named image of the view's junction resources
  // (resource group 10); null when the view has none.
  virtual vitrel::SmartPtr<vitrel::Texture> GetResourceTexture(const std::string& name) = 0;
  // What the rectangle (left, top, right, bottom in pixels of the junction
  // view's area) hits of the view as last drawn: kCrossHitNone (0), else
  // the part (junction/cross_render_object_kinds.h).
  virtual int32_t HitTest(const int32_t rect[4]) = 0;
};

// The junction operator of a component table or of a view's framework, or
// null.
vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> FindVectorCrossOperator(vitrel::ComponentTable* table);
vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> FindVectorCrossOperator(const vitrel::Framework* framework);
