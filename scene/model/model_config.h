// The settings block of a model component: how the model stands (heading,
// uniform scale) and how it collides (rank, whether it may overlap other
// models and the map's own content), read from a JSON object whose present
// keys overwrite the current values.
#pragma once

#include <string>

namespace veld {

class ModelConfig {
 public:
  virtual ~ModelConfig() = default;

  // Back to the defaults below.
  virtual void reset() { *this = ModelConfig(); }
  // False (nothing changed) for text that is not a JSON object; a value of
  // the wrong kind leaves its field as it was.
  virtual bool parse(const std::string& json);

  // Degrees.
  float headingAngle = 0.0f;
  float scale = 1.0f;
  float rank = 999999.0f;
  bool overlap = true;
  bool mapOverlap = true;
};

}  // namespace veld
