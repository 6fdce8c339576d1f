// The style object of custom models and of the model render effects: colour,
// emissive colour, opacity, the day or night estate and a texture, over the
// render style's flags word and light style.
#pragma once

#include <stdint.h>

#include <string>

#include "map_base/core/effect/render_style.h"
#include "render/base/ref_counted.h"

namespace maco {

class ModelStyleState : public RenderStyle {
 public:
  ModelStyleState();
  ~ModelStyleState() override;

  // Stores the texture of the view's image resources that the context's
  // texture name names; without a name, or when the view has no image of
  // that name (logged once per name), the context's default texture, or
  // none.
  void Update(const RenderStyleUpdateContext& context) override;
  // Ready when the opacity is above 0 and the ready flag is set (the
  // argument is not used).
  bool IsReady(bool query) override;

  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float opacity = 1.0f;
  int32_t night = 0;
  std::string estate;
  uint8_t color_override = 0;
  uint8_t glow_check = 0;
  vitrel::SmartPtr<vitrel::RefCounted> texture;

 private:
  // The last name that found no image (logged once).
  std::string missing_name_;
};

}  // namespace maco
