/*
 * Carries the view's frame context through the visitor parameter held by the framework's scene
 * manager. Publishing stores only a pointer in that parameter, and readers follow it back, by
 * reference from a parameter or as a nullable pointer from a framework. Work for other threads
 * takes a full copy instead.
 */
#include "map_base/core/keys/frame_context.h"

#include <utility>

#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace maco {

namespace {

// What a parameter without a context shows: nothing.
const FrameContext kNoFrameContext{};

FrameVisitorParameter* InstalledParameter(const vitrel::Framework* framework) {
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  // The cast also gives null when the installed parameter is of another type.
  return scenes != nullptr ? dynamic_cast<FrameVisitorParameter*>(scenes->GetVisitorParameter()) : nullptr;
}

}  // namespace

const FrameContext& FrameVisitorParameter::GetFrameContext() const {
  return context_ != nullptr ? *context_ : kNoFrameContext;
}

const FrameContext& GetFrameContext(const vitrel::VisitorParameter* param) {
  const auto* frame = dynamic_cast<const FrameVisitorParameter*>(param);
  return frame != nullptr ? frame->GetFrameContext() : kNoFrameContext;
}

FrameVisitorParameter* GetFrameParameter(vitrel::Framework* framework) {
  if (FrameVisitorParameter* installed = InstalledParameter(framework)) return installed;
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return nullptr;
  auto parameter = std::make_unique<FrameVisitorParameter>(framework);
  // Taken before the move, which empties `parameter`; handed out only if the install succeeds.
  FrameVisitorParameter* made = parameter.get();
  return scenes->InstallVisitorParameter(std::move(parameter)) ? made : nullptr;
}

bool SetFrameContext(vitrel::Framework* framework, const FrameContext* context) {
  if (framework == nullptr || framework->GetSceneManager() == nullptr) return false;
  // Clearing never installs a parameter: with none there, nothing needs detaching and the result
  // is still true.
  FrameVisitorParameter* parameter = context != nullptr ? GetFrameParameter(framework) : InstalledParameter(framework);
  if (parameter != nullptr) parameter->SetFrameContext(context);
  return parameter != nullptr || context == nullptr;
}

const FrameContext* GetFrameContext(const vitrel::Framework* framework) {
  const FrameVisitorParameter* parameter = InstalledParameter(framework);
  // Without the HasFrameContext test, callers would get the address of the shared empty context
  // instead of null.
  return parameter != nullptr && parameter->HasFrameContext() ? &parameter->GetFrameContext() : nullptr;
}

std::shared_ptr<const FrameContext> CopyFrameContext(const vitrel::Framework* framework) {
  const FrameContext* context = GetFrameContext(framework);
  // The copied camera pointer shares ownership, so the camera outlives the published context.
  return context != nullptr ? std::make_shared<const FrameContext>(*context) : nullptr;
}

}  // namespace maco
