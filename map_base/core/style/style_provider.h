// The view's style provider: answers the style manager of the style the view
// shows now (null while none is installed). The view's style framework is
// one; the core user parameters read the current style through it.
#pragma once

namespace maco {

class StyleManager;

class StyleProvider {
 public:
  virtual ~StyleProvider() = default;
  // Borrowed; valid until the provider installs another style.
  virtual StyleManager* GetCurrentStyle() const = 0;
};

}  // namespace maco
