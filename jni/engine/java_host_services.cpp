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
  void CalculateTextBoundSize(GLHostTextBlock* block, const GLHostTextStyle& style,
                              const GLHostPoiStyleDesc& font) override {
    CallText(false, block, style, font);
  }
  void GenerateTextBitmap(GLHostTextBlock* block, const GLHostTextStyle& style,
                          const GLHostPoiStyleDesc& font) override {
    CallText(true, block, style, font);
  }
  bool GetStyleFileData(const std::string& name, std::vector<uint8_t>* out) override {
    JavaTextGenerator* generator = sharedJavaTextGenerator();
    return generator != nullptr && out != nullptr && generator->getMapStyleFileData(name, *out);
  }

 private:
  static void CallText(bool draw, GLHostTextBlock* block, const GLHostTextStyle& style,
                       const GLHostPoiStyleDesc& font) {
    JavaTextGenerator* generator = sharedJavaTextGenerator();
    if (generator == nullptr || block == nullptr) return;
    TextGenerateRequest request;
    request.text = block->text;
    request.width = block->width;
    request.height = block->height;
    TextGenerateTextStyle textStyle;
    textStyle.singleLineCharacterLimit = style.singleLineCharaterLimit;
    textStyle.textAlignment = style.textAlignment;
    textStyle.layoutDirection = style.layoutDirection;
    PoiStyleDesc poiStyle;
    poiStyle.fontSize = font.fontSize;
    poiStyle.fontColor = static_cast<int32_t>(font.fontColor);
    poiStyle.fontBorderColor = static_cast<int32_t>(font.fontBorderColor);
    poiStyle.fontBgColor = static_cast<int32_t>(font.fontBgColor);
    poiStyle.boldFont = font.boldFont;
    if (draw) {
      generator->generateTextBitmap(request, textStyle, poiStyle);
      block->bitmap = request.image;
    } else {
      generator->calculateTextBoundSize(request, textStyle, poiStyle);
    }
    block->width = request.width;
    block->height = request.height;
  }
};

}  // namespace

void installJavaHostServices() { SetGLHostIconSource(std::make_shared<JavaHostIconSource>()); }

}  // namespace orvo_jni
