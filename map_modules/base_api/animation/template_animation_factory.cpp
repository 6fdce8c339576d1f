/*
 * Turns a kind code into an animation object and brings it to a running state.
 * CreateTemplateAnimation() picks the class and sets the defaults that follow from the code;
 * BuildTemplateAnimation() adds tracks, description, outputs and parameters in a fixed order and
 * starts the tracks last. An unknown code gives null at each stage, and callers have to test for
 * it.
 */
#include "map_modules/base_api/animation/template_animation_factory.h"

#include "map_modules/base_api/animation/template_animation_camera_kinds.h"
#include "map_modules/base_api/animation/template_animation_element_kinds.h"

namespace {

vitrel::SmartPtr<TemplateAnimation> MakeKind(int32_t kind) {
  switch (kind) {
    case kTemplateKindElementScale:
    case kTemplateKindElementScaleEase:
      // The class serves two kinds and needs the code to choose its scale curve in setup().
      return vitrel::MakeSmart<ElementScaleAnimation>(kind);
    case kTemplateKindElementProgress:
      return vitrel::MakeSmart<ElementProgressAnimation>();
    case kTemplateKindElementMove:
      return vitrel::MakeSmart<ElementMoveAnimation>();
    case kTemplateKindCameraFlyTo:
      return vitrel::MakeSmart<FlyToAnimation>();
    case kTemplateKindCameraFitRect:
      return vitrel::MakeSmart<FitRectAnimation>();
    case kTemplateKindCameraPitchLimit:
      return vitrel::MakeSmart<PitchLimitAnimation>();
    case kTemplateKindCameraZoom:
      return vitrel::MakeSmart<ZoomTemplateAnimation>();
    case kTemplateKindCameraRotate:
      return vitrel::MakeSmart<RotateTemplateAnimation>();
    case kTemplateKindCameraPitch:
      return vitrel::MakeSmart<PitchTemplateAnimation>();
    case kTemplateKindCameraPan:
      return vitrel::MakeSmart<PanTemplateAnimation>();
    case kTemplateKindPath:
      return vitrel::MakeSmart<PathAnimation>();
    case kTemplateKindDrop:
      return vitrel::MakeSmart<DropAnimation>();
    default:
      return nullptr;
  }
}

int32_t CategoryOf(int32_t kind) {
  // The tests are numeric ranges, so a new code between the two ends falls into the category
  // without any change here, while one outside them gets none.
  if (kind >= kTemplateKindCameraFlyTo && kind <= kTemplateKindCameraPan) return kTemplateCategoryCamera;
  if (kind >= kTemplateKindElementScale && kind <= kTemplateKindElementScaleEase) return kTemplateCategoryElement;
  return kTemplateCategoryNone;  // 3007; 3000 takes its category from its record
}

}  // namespace

vitrel::SmartPtr<TemplateAnimation> CreateTemplateAnimation(int32_t kind) {
  vitrel::SmartPtr<TemplateAnimation> animation = MakeKind(kind);
  if (!animation) return nullptr;
  animation->setToken(kind);
  // Only a default: a path animation overwrites it when its record is applied.
  animation->setCategory(CategoryOf(kind));
  animation->setFrameRate(kTemplateDefaultFrameRate);
  return animation;
}

vitrel::SmartPtr<TemplateAnimation> BuildTemplateAnimation(const TemplateAnimationDesc& desc,
                                                           const TemplateAnimationRecord* record) {
  vitrel::SmartPtr<TemplateAnimation> animation = CreateTemplateAnimation(desc.kind);
  if (!animation) return nullptr;
  // Has to come before applyParameters(), which dereferences the tracks made here.
  animation->setup();
  animation->setId(desc.id);
  animation->setElementType(desc.elementType);
  animation->setName(desc.name);
  // The outputs are filed before startTracks(), which starts the tracks against them.
  animation->setAttributes(desc.outputs);
  animation->setUserData(desc.userValueA);
  animation->setTime(desc.userValueB);
  // Follows the default category, so that a path record's own category wins.
  animation->applyParameters(record);
  animation->startTracks();
  return animation;
}
