// What the fluency statistics read of their map view: the engine id, the
// state machine, the map mode state, the device side the frame measurements
// run on, the device grade, the camera and the tiles of the show-map
// statistics. The view's fluency tracking implements it over the view, so
// the statistics do not depend on the whole view.
#pragma once

#include <stdint.h>

#include <memory>

class CZvInnerMapEnv;
class CZvMapUserParameter;

namespace vitrel {
class StateMachine;
}

namespace veld {

class CMapPostureImpl;
class IFrameMeasurementSource;
class IShowMapTiles;

class IFluencyViewSource {
 public:
  virtual ~IFluencyViewSource() = default;
  virtual int32_t engineId() const = 0;
  virtual bool isOnLogicThread() const = 0;
  virtual vitrel::StateMachine* stateMachine() const = 0;
  virtual CZvInnerMapEnv* innerMapEnv() const = 0;
  // The view's device link when it measures frames, else null.
  virtual IFrameMeasurementSource* measurementSource() const = 0;
  virtual CZvMapUserParameter* frameworkEnv() const = 0;
  virtual CMapPostureImpl* posture() const = 0;
  virtual std::unique_ptr<IShowMapTiles> createShowMapTiles() const = 0;
};

}  // namespace veld
