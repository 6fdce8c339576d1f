// The weather controller of a KML scene: it takes the weather package (a
// scene configuration of weather kind 1 listing weather scenes and their
// weather codes) from the grids the scene receives, asks the view once per
// cull whether weather is to play at the camera and with which code, and
// selects the weather scene that lists the code; the data of the other
// weather scenes is dropped.
//
// Threads: the view's logic thread; the package's pending flag is atomic
// because the scene controller reads it from its own culling step.
#pragma once

#include <stdint.h>

#include <string>

#include "render/base/ref_counted.h"
#include "smartmap/smart_data_item.h"

namespace smartmap {

class SmartGrid;

// The log tag of the weather controller.
inline constexpr char kWeatherLogTag[] = "weather";
// Unlisted codes reported per process at most.
inline constexpr int32_t kWeatherErrorReports = 3;
// The longest request query of a weather scene.
inline constexpr size_t kWeatherQueryChars = 255;

// What the controller needs of its scene and of the view.
class KmlWeatherHost {
 public:
  virtual ~KmlWeatherHost() = default;
  // The scene's category id text.
  virtual std::string categoryId() = 0;
  // Drops the data of the data source `id`.
  virtual void removeDataSource(const std::string& id) = 0;
  virtual float zoomLevel() = 0;
  // The view's weather play decision at the camera's world position: true
  // with the code to show when the weather has to change; false when it
  // does not, or the view has no weather service.
  virtual bool checkNeedPlay(int32_t& code) = 0;
};

// The request query of a scene: "type=1&category_id=<escaped>&scene_id=<id>".
std::string WeatherSceneQuery(const std::string& categoryId, int64_t sceneId);

class KMLWeatherController : public vitrel::RefCounted {
 public:
  explicit KMLWeatherController(KmlWeatherHost* host) : m_host(host) {}

  // Takes the weather package of a newly received grid (the last of them).
  void handleWeatherInfo(SmartGrid& grid);
  // The per-cull step.
  void Process();
  void ShowWeather(int32_t code);
  void removeWeatherScenes();
  // Whether the data of `dataSourceId` belongs to a listed weather scene
  // other than the selected one.
  bool isDiscardedWeatherScene(const std::string& dataSourceId) const;

  CZvSmartSceneConfigData* weatherInfo() const { return m_pWeatherInfo.Get(); }
  // Unlisted positive codes reported so far in this process.
  static int32_t reportedErrors();

 private:
  KmlWeatherHost* m_host;
  vitrel::SmartPtr<CZvSmartSceneConfigData> m_pWeatherInfo;
};

}  // namespace smartmap
