// The render context of a map controller as its map views see it.
#pragma once

namespace veld {

struct DeviceAttr;

class IRenderContext {
 public:
  virtual ~IRenderContext() {}
  // A map view of the device with these attributes is being destroyed: the
  // context lets go of what it keeps for the view (nothing here).
  virtual void onMapViewDestroy(const DeviceAttr* attr) { (void)attr; }
};

}  // namespace veld
