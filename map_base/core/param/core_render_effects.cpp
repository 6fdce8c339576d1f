/*
 * Keeps three things in step when render effects change: the values in the state machine, the flag
 * bits of the render settings and the framework's listeners. SetInitRenderEffect stores what is
 * wanted, SetSceneRenderEffect turns the scene effect on or off, and SwitchRenderEffect combines
 * both into the effective flags and announces them. The loading of light textures reads those
 * effective flags, so it does something only after a switch that left lighting on.
 */
#include "map_base/core/param/core_render_effects.h"

#include "map_base/core/cull/cull_types.h"
#include "map_base/core/param/core_state_queries.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/param/view_services.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/render_system.h"

namespace {

// Change notices of the render-effect switch: everything changed first, then
// a style notice to each listening target.
constexpr int32_t kNotifyAllTargets = -1;
constexpr int32_t kNotifyReasonChanged = 28;
constexpr int32_t kNotifyReasonStyle = 15;
constexpr int32_t kRenderEffectTargets[] = {1, 21, 24, 27, 32, 35};

// Image-based light textures: kinds, variant pairs, and the default texture.
constexpr int32_t kIblFirstTextureKind = 23;
constexpr int32_t kIblSecondTextureKind = 24;
constexpr int32_t kIblVariantsFirst[2] = {1, 2};
constexpr int32_t kIblVariantsSecond[2] = {3, 4};
constexpr int32_t kIblDefaultVariant = 7;
constexpr float kRadianceMapOn = 0.5f;

vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

// Whether the framework renders at shading level 2 (OpenGL ES 2.0).
bool AtShadingLevelTwo(vitrel::Framework* framework) {
  vitrel::RenderSystem* rs = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  return rs != nullptr && rs->GetVersion() == vitrel::kRenderSystemGLES2;
}

}  // namespace

void CoreRenderEffects::AttachFramework(vitrel::Framework* framework) {
  // Settings that are already there stay, whether given by a caller or made for an earlier
  // framework, so DetachFramework has to run before another framework is attached.
  if (!m_renderSettings) m_renderSettings = std::make_unique<maco::PipelineRenderEffectSettings>(framework);
}

void CoreRenderEffects::DetachFramework() {
  // The cast picks out settings of the pipeline kind, which were made with the framework; settings
  // of another kind survive the detach. Null settings fail the cast and nothing happens.
  if (dynamic_cast<maco::PipelineRenderEffectSettings*>(m_renderSettings.get()) != nullptr) m_renderSettings.reset();
}

void CoreRenderEffects::SetInitRenderEffect(vitrel::Framework* framework, int32_t flags) {
  // The start-up record keeps the flags as requested, even when the start-up override below
  // publishes kRenderEffectNone to the states.
  m_startup.SetInitRenderEffect(flags);
  m_startup.SetSceneEffectBit((flags & maco::kRenderEffectLighting) != 0);
  vitrel::StateMachine* states = StatesOf(framework);
  int32_t effective = flags;
  if (m_startup.IsActive() && maco::ReadBoolState(states, maco::kBoolStateStartupNoEffect))
    effective = maco::kRenderEffectNone;
  if (states != nullptr) states->SetBool(maco::kBoolStateSceneLight, (effective & maco::kRenderEffectLighting) != 0);
  VITREL_LOGI(maco::kLogTagMaps, "[this=%p]init effect %d", m_logOwner, effective);
  // This only stores the value; the effective flags follow at the next SwitchRenderEffect, which
  // reads it back.
  if (states != nullptr) states->SetInt(maco::kIntStateInitRenderEffect, effective);
}

void CoreRenderEffects::SetSceneRenderEffect(vitrel::Framework* framework, bool on, bool loadIbl, bool force) {
  vitrel::StateMachine* states = StatesOf(framework);
  // A missing state machine reads as 0 and returns here too, which is why the states need no null
  // check below.
  if ((maco::ReadIntState(states, maco::kIntStateInitRenderEffect) & maco::kRenderEffectLighting) == 0) return;
  // Must be set before the switch, which reads this state back and would otherwise work with the
  // old value.
  states->SetBool(maco::kBoolStateSceneEffect, on);
  SwitchRenderEffect(framework, on, force);
  VITREL_LOGI(maco::kLogTagMaps, "[this=%p]scene effect %d", m_logOwner, on ? 1 : 0);
  if (!on) {
    if (m_renderSettings) m_renderSettings->ClearLights();
    if (m_lightStyle != nullptr) m_lightStyle->Clear();
  }
  // Comes after the switch because the loading checks the effective flags that the switch has just
  // written.
  if (loadIbl) LoadIblTextures(framework);
}

void CoreRenderEffects::SwitchRenderEffect(vitrel::Framework* framework, bool on, bool force) {
  vitrel::StateMachine* states = StatesOf(framework);
  const int32_t init = maco::ReadIntState(states, maco::kIntStateInitRenderEffect);
  const bool scene = maco::ReadBoolState(states, maco::kBoolStateSceneEffect);
  // Both the argument and the stored scene state must be on; with either one off the initial flags
  // are ignored.
  int32_t effective = (on && scene) ? init : maco::kRenderEffectNone;
  // The lit techniques and the pipeline's lighting stages have no level-2
  // texts: at that level the effects draw with their fake-light tables and
  // the lighting, shadow and reflection switches stay off (and with the
  // lighting the pre-pass stages: ambient occlusion and fog).
  const int32_t unavailable = effective & static_cast<int32_t>(maco::kRenderEffectSwitchMask);
  if (unavailable != 0 && AtShadingLevelTwo(framework)) {
    effective &= ~static_cast<int32_t>(maco::kRenderEffectSwitchMask);
    // Flags made up of switch bits alone would end as 0, so they become kRenderEffectNone, the
    // same value as for a switched-off effect.
    if (effective == 0) effective = maco::kRenderEffectNone;
    if (!m_levelTwoLogged) {
      m_levelTwoLogged = true;
      VITREL_LOGI(
          maco::kLogTagMaps,
          "[this=%p]shading level 2: lighting, shadow, reflection, ambient occlusion and fog effects left out (%d)",
          m_logOwner, unavailable);
    }
  }
  VITREL_LOGI(maco::kLogTagMaps, "[this=%p]switch effect %d, %d, %d", m_logOwner, on ? 1 : 0, scene ? 1 : 0, effective);
  // Without a state machine the call ends here: the switch is logged, but neither settings nor
  // listeners hear of it.
  if (states == nullptr) return;
  // An unchanged value sends no notices. `force` writes the settings and notifies again all the
  // same, for instance after the settings object was replaced.
  if (effective == states->GetInt(maco::kIntStateRenderEffect) && !force) return;
  states->SetInt(maco::kIntStateRenderEffect, effective);
  if (m_renderSettings) {
    const uint32_t flags = m_renderSettings->GetEffectFlags();
    // Only the switch bits are replaced, the others keep their value: with mask 0xC10, flags 0xC03
    // and effective 0x410 give 0x413.
    m_renderSettings->SetEffectFlags((flags & ~maco::kRenderEffectSwitchMask) |
                                     (static_cast<uint32_t>(effective) & maco::kRenderEffectSwitchMask));
  }
  if (framework != nullptr) {
    // Notices go out last, so that a listener that reads the state or the settings already finds
    // the new values.
    framework->NotifyChange(kNotifyAllTargets, kNotifyReasonChanged, nullptr);
    for (int32_t target : kRenderEffectTargets) framework->NotifyChange(target, kNotifyReasonStyle, nullptr);
  }
}

void CoreRenderEffects::LoadIblTextures(vitrel::Framework* framework) {
  vitrel::StateMachine* states = StatesOf(framework);
  // The switch must lie above 0.5; exactly 0.5 counts as off, and so does NaN because of the
  // negated comparison.
  if ((maco::ReadIntState(states, maco::kIntStateRenderEffect) & maco::kRenderEffectLighting) == 0 ||
      !m_renderSettings || !(m_renderSettings->GetRadianceMapSwitch() > kRadianceMapOn)) {
    return;
  }
  const int32_t option = maco::ReadIntState(states, maco::kIntStateCreationOption);
  // Options 6, 7 and 8 take variants 3 and 4; any other option, including the 0 read without a
  // state machine, takes 1 and 2.
  const int32_t* variants = (option == 6 || option == 7 || option == 8) ? kIblVariantsSecond : kIblVariantsFirst;
  maco::TextureManagerComponent* textures = maco::GetTextureManagerComponent(framework);
  if (textures == nullptr) return;
  maco::TextureRequest request;
  request.variant = variants[0];
  vitrel::SmartPtr<vitrel::RefCounted> first = textures->RequestTexture(kIblFirstTextureKind, request);
  request.variant = variants[1];
  vitrel::SmartPtr<vitrel::RefCounted> second = textures->RequestTexture(kIblSecondTextureKind, request);
  // The textures are set as a pair or not at all. If either one has no source data yet, nothing is
  // kept here and a later call has to request them again.
  if (!first || !second || !textures->HasSourceData(first.Get()) || !textures->HasSourceData(second.Get())) return;
  SetIblTextures(framework, first.Get(), second.Get(), false, 0);
}

void CoreRenderEffects::SetIblTextures(vitrel::Framework* framework, vitrel::RefCounted* first,
                                       vitrel::RefCounted* second, bool secondary, int32_t mipCount) {
  if (!m_renderSettings) return;
  if (!secondary) {
    // The primary pair needs no default texture, and `mipCount` is ignored for it.
    m_renderSettings->SetIblTexturePair(first, second, false);
    return;
  }
  EnsureDefaultIblTexture(framework);
  m_renderSettings->SetIblTexturePair(first, second, true);
  // A count of 0 or less means that the caller gives none, and the settings keep theirs.
  if (mipCount > 0 && mipCount != m_renderSettings->GetIblMipCount()) m_renderSettings->SetIblMipCount(mipCount);
}

void CoreRenderEffects::EnsureDefaultIblTexture(vitrel::Framework* framework) {
  if (!m_renderSettings || m_renderSettings->HasDefaultIblTexture()) return;
  if ((maco::ReadIntState(StatesOf(framework), maco::kIntStateRenderEffect) & maco::kRenderEffectLighting) == 0 ||
      !(m_renderSettings->GetRadianceMapSwitch() > kRadianceMapOn)) {
    return;
  }
  maco::TextureManagerComponent* textures = maco::GetTextureManagerComponent(framework);
  if (textures == nullptr) return;
  maco::TextureRequest request;
  request.variant = kIblDefaultVariant;
  vitrel::SmartPtr<vitrel::RefCounted> texture = textures->RequestTexture(kIblFirstTextureKind, request);
  // If the request gives nothing, no default is set, and the next secondary pair tries again.
  if (texture) m_renderSettings->SetDefaultIblTexture(texture.Get());
}

void CoreRenderEffects::SetRenderEffectSettings(std::unique_ptr<maco::RenderEffectSettings> settings) {
  // The previous settings are destroyed here, so pointers from GetRenderEffectSettings become
  // invalid. The new ones do not get the current effect flags until a switch changes the value or
  // is forced. Null is accepted: the methods here check for it.
  m_renderSettings = std::move(settings);
}
