// The parser of a view's static light style message. It decodes the bytes,
// then applies the environment (render settings, sky states, fog and shadow
// splits of the core user parameters), creates the lights into the render
// settings' two light lists, and registers the light-shadow styles of the
// message's effect styles with the light style controller by render kind
// and by primitive key.
//
// The caller clears both light lists first, then calls Decode and, on
// success, ParseEnvironment, ParseLightObj and BuildAllRecords.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map_base/core/light/light_style.pb.h"
#include "map_base/core/style/environment_settings.h"
#include "render/base/ref_counted.h"

class CoreUserParameter;

namespace vitrel {
class LightObj;
struct SecondEnvironmentSettings;
}  // namespace vitrel

namespace maco {

class LightShadowStyle;
class LightStyleControler;
class StyleRecord;

// What the light style writes to: the render settings of the view's main
// pipeline with its state machine (the targets of the document's light
// configuration), the pipeline's second environment block and the
// framework's core user parameters. A null member is passed over.
struct LightStyleTargets {
  LightConfigTarget render;
  vitrel::SecondEnvironmentSettings* secondEnvironment = nullptr;
  CoreUserParameter* params = nullptr;
};

class LightStylePBParser {
 public:
  LightStylePBParser();
  // Releases the lights, clears the key sets and frees the message.
  ~LightStylePBParser();
  LightStylePBParser(const LightStylePBParser&) = delete;
  LightStylePBParser& operator=(const LightStylePBParser&) = delete;

  // False for null data or a length that is not positive; otherwise frees
  // an earlier message and decodes the bytes: false for malformed bytes or
  // a message (at any level) without one of its required fields.
  bool Decode(const uint8_t* data, int32_t length);

  // Applies the message's environment. True.
  bool ParseEnvironment(const LightStyleTargets& targets);
  // Creates the lights into the two light lists. False when it
  // stopped at a light of an unknown type.
  bool ParseLightObj(const LightStyleTargets& targets);
  // Clears the controller, then BuildRecords for every effect style.
  void BuildAllRecords(LightStyleControler* controller);
  void BuildRecords(const maco_light_Effect_Style& style, LightStyleControler* controller);
  // A new light-shadow style of one level entry (one reference for the
  // caller).
  vitrel::SmartPtr<LightShadowStyle> BuildLevelStyle(const maco_light_EffectStyleLevel& level);

  // The decoded message (all zero before a successful Decode).
  const maco_light_LightStyle& GetMessage() const { return *message_; }
  // The light created for `id`, or null.
  vitrel::LightObj* FindLight(int32_t id) const;
  size_t GetLightCount() const { return lights_.size(); }

 private:
  void FreeMessage();

  std::unique_ptr<maco_light_LightStyle> message_;
  bool decoded_ = false;
  std::map<int32_t, vitrel::SmartPtr<vitrel::LightObj>> lights_;
  std::set<uint64_t> usedPrimitiveKeys_;
  std::set<std::string> usedLayers_;
};

}  // namespace maco
