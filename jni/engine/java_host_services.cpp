#include "jni/engine/java_host_services.h"

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "jni/glyph/java_text_generator.h"

namespace orvo_jni {

namespace {

class JavaHostIconSource : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string& name) override {
    std::shared_ptr<GLOverlayImage> image;
    if (JavaTextGenerator* generator = sharedJavaTextGenerator()) generator->getIconBitmap(name, image);
    return image;
  }
  bool GetStyleFileData(const std::string& name, std::vector<uint8_t>* out) override {
    JavaTextGenerator* generator = sharedJavaTextGenerator();
    return generator != nullptr && out != nullptr && generator->getMapStyleFileData(name, *out);
  }
};

}  // namespace

void installJavaHostServices() { SetGLHostIconSource(std::make_shared<JavaHostIconSource>()); }

}  // namespace orvo_jni
