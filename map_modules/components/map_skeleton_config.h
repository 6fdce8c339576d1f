// The configuration of a skeletal-model component: the actions to play,
// frame rate, alpha, the zoom-to-scale table, border colour and width, the
// image-based-lighting URI, how the model follows the map's rotation, pitch
// and scale, and the posture record card places copy whole. It is read from
// a JSON text (a scene's skeleton record, a card place's "config"
// parameter); a text that names only some keys changes only those, and a
// text that is not JSON changes nothing.
//
// Threads: a plain value; the owner's logic thread reads and writes it.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace qtk::dyobj {
class Dyobj;
}

namespace veld {

// Zoom levels the scale table accepts; ranges are clamped to them.
inline constexpr int32_t kSkeletonScaleMinLevel = 0;
inline constexpr int32_t kSkeletonScaleMaxLevel = 30;

struct SkeletonPosture {
  float pitch = 0.0f;
  float roll = 0.0f;
  float yaw = 0.0f;
  float startPitch = -1.0f;
  float startValue = -1.0f;
  float endPitch = -1.0f;
  float endValue = -1.0f;
  bool needResolveConflict = false;
  int32_t renderMode = 0;
  bool needReplayAnimation = false;
};

class CMapSkeletonConfig {
 public:
  CMapSkeletonConfig() = default;
  CMapSkeletonConfig(const CMapSkeletonConfig&) = default;
  CMapSkeletonConfig& operator=(const CMapSkeletonConfig& other);
  virtual ~CMapSkeletonConfig() = default;

  // Every field back to its default.
  virtual void reset();
  // Reads the known keys of `json` over the current values; a text that is
  // not JSON (or a JSON null) leaves everything as it was.
  virtual void parseJson(const std::string& json);

  // The scale at a fractional zoom: the table's values at floor and ceil
  // (1.0 where a level is absent), interpolated linearly.
  float scaleAtZoom(double zoom) const;

  const std::vector<std::string>& actionNames() const { return m_actionNames; }
  const std::vector<int32_t>& repeatTimes() const { return m_repeatTimes; }
  bool hasActions() const { return m_hasActions; }
  int32_t frameRate() const { return m_frameRate; }
  float alpha() const { return m_alpha; }
  float scale() const { return m_scale; }
  const std::map<int32_t, float>& zoomScale() const { return m_zoomScale; }
  float rotate() const { return m_rotate; }
  const float* borderColor() const { return m_borderColor; }
  float borderWidth() const { return m_borderWidth; }
  int32_t pauseStateBegin() const { return m_pauseStateBegin; }
  int32_t pauseStateStop() const { return m_pauseStateStop; }
  const std::string& iblUri() const { return m_iblUri; }
  int32_t dataType() const { return m_dataType; }
  SkeletonPosture posture() const { return m_posture; }
  bool scaleWithMap() const { return m_scaleWithMap; }
  bool rotateWithMap() const { return m_rotateWithMap; }
  bool pitchWithMap() const { return m_pitchWithMap; }
  int32_t endFrame() const { return m_endFrame; }
  bool overlap() const { return m_overlap; }
  bool mapOverlap() const { return m_mapOverlap; }

 private:
  void readDocument(const qtk::dyobj::Dyobj& root);
  // "from,to,scale" ranges joined by ";" into the zoom table.
  void parseScaleDesc(const std::string& text);

  std::vector<std::string> m_actionNames;
  std::vector<int32_t> m_repeatTimes;
  bool m_hasActions = false;
  int32_t m_frameRate = -1;
  float m_alpha = 1.0f;
  float m_scale = 1.0f;
  std::map<int32_t, float> m_zoomScale;
  float m_rotate = 0.0f;
  float m_borderColor[4] = {0.337f, 0.514f, 0.91f, 1.0f};
  float m_borderWidth = 0.0f;
  int32_t m_pauseStateBegin = 0;
  int32_t m_pauseStateStop = 0;
  std::string m_iblUri;
  int32_t m_dataType = 0;
  SkeletonPosture m_posture;
  bool m_scaleWithMap = false;
  bool m_rotateWithMap = false;
  bool m_pitchWithMap = false;
  int32_t m_endFrame = -2;
  bool m_overlap = true;
  bool m_mapOverlap = true;
};

}  // namespace veld
