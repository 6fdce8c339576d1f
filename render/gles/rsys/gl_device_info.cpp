/*
 * Collects device facts for later queries: the extension string is split once into a set, and the
 * Huawei answer is kept after the first question.
 */
#include "render/gles/rsys/gl_device_info.h"

#include <GLES2/gl2.h>

#include <string_view>

#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/gles/gles_functions.h"

namespace vitrel {

void OGLDeviceInfo::ReadExtensions() {
  const GLubyte* raw = GLES().GetString(GL_EXTENSIONS);
  const char* text = raw != nullptr ? reinterpret_cast<const char*>(raw) : "";
  VITREL_LOGI(kLogTagOgl, "glGetString(GL_EXTENSIONS)[%s]", text);
  extensions_.clear();
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == ' ' || *p == '\0') {
      // Adding the piece before testing for the end keeps a last name that has no space after it.
      // With "A  B" the second space finds p equal to start and adds nothing, leaving A and B.
      if (p > start) extensions_.emplace(start, static_cast<size_t>(p - start));
      if (*p == '\0') break;
      start = p + 1;
    }
  }
}

void OGLDeviceInfo::SetRendererName(const std::string& name) {
  is_power_vr_ = name.find("PowerVR") != std::string::npos;
}

bool OGLDeviceInfo::HasExtension(const char* name) const {
  if (name == nullptr) return false;
  // Matches whole names only, never a prefix.
  return extensions_.find(std::string_view(name)) != extensions_.end();
}

bool OGLDeviceInfo::IsHuaweiDevice() {
  if (huawei_answer_ == 255) {
    huawei_answer_ = IsHuaweiFamilyDevice() ? 1 : 0;
    VITREL_LOGI(kLogTagOgl, "IsHuawei=%d", static_cast<int>(huawei_answer_));
  }
  return huawei_answer_ == 1;
}

}  // namespace vitrel
