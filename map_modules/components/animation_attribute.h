// Animation attributes: the reference-counted targets that animation tracks
// write and their owner (the map posture, a card, a label...) applies.
//
// A writer only sets flag bits for the components it wrote; the owner reads
// the flagged components once per logic frame and clears the flags.
//
// Keys: 1 animation state, 2 transform (translation, pitch / yaw / roll,
// scale), 4 and 5 scalars, 6 zoom, 7 projection centre, 8 pivot. The map
// posture owns keys 2, 6, 7 and 8.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

// Attribute keys (map components use keys 1, 2 and 4: display state,
// transform and alpha).
enum AnimationAttributeKey : int32_t {
  kAnimAttrKeyNone = 0,
  kAnimAttrKeyState = 1,
  kAnimAttrKeyTransform = 2,
  kAnimAttrKeyKind4 = 3,  // key of track kind 4 (no track class of its own)
  kAnimAttrKeyScalarA = 4,
  kAnimAttrKeyScalarB = 5,
  kAnimAttrKeyZoom = 6,
  kAnimAttrKeyProjectionCenter = 7,
  kAnimAttrKeyPivot = 8,
  kAnimAttrKeyKind10 = 10,  // key of track kind 10 (no track class of its own)
};

// Flag bits, one per written component.
enum AnimationAttributeFlag : int32_t {
  kAnimAttrFlagState = 0x1,
  kAnimAttrFlagTranslation = 0x2,
  kAnimAttrFlagPitch = 0x4,
  kAnimAttrFlagYaw = 0x8,
  kAnimAttrFlagRoll = 0x10,
  kAnimAttrFlagScale = 0x20,
  kAnimAttrFlagScalarA = 0x80,
  kAnimAttrFlagScalarB = 0x100,
  kAnimAttrFlagZoom = 0x200,
  kAnimAttrFlagProjectionCenter = 0x400,
  kAnimAttrFlagPivot = 0x800,
};

// Public states an animation writes into its state attributes (key 1).
enum AnimationAttributeState : int32_t {
  kAnimAttrStateReady = 0,  // resumed, or ready to be picked up
  kAnimAttrStatePaused = 1,
  kAnimAttrStateRunning = 2,
  kAnimAttrStateFinished = 3,
  // A map component's display state that was never applied: its first
  // application reports a change to kAnimAttrStateReady.
  kAnimAttrStateInitial = 4,
};

// One animated target. Plain data behind a reference count: written by the
// animation runtime and read by the owner, both on the view's logic thread.
class AnimationAttribute : public vitrel::RefCounted {
 public:
  explicit AnimationAttribute(int32_t key) : m_key(key) {}
  ~AnimationAttribute() override {}

  int32_t getKey() const { return m_key; }

  // Flag word: writers or-in bits, the consumer clears them.
  int32_t getFlags() const { return m_flags; }
  bool hasFlag(int32_t bits) const { return (m_flags & bits) != 0; }
  void setFlag(int32_t bits) { m_flags |= bits; }
  void clearFlags() { m_flags = 0; }

  // Scalar attributes (keys 1, 4, 5, 6): the value; pair attributes (keys 7,
  // 8): the pair, whose first float is the scalar value.
  float getValue() const { return m_value[0]; }
  void setValue(float v) { m_value[0] = v; }
  float getValueX() const { return m_value[0]; }
  float getValueY() const { return m_value[1]; }
  void setValuePair(float x, float y) {
    m_value[0] = x;
    m_value[1] = y;
  }

  // State attributes (key 1): the animation's public state (see
  // AnimationAttributeState), kept in the value.
  int32_t getState() const { return static_cast<int32_t>(m_value[0]); }
  void setState(int32_t state) { m_value[0] = static_cast<float>(state); }

  // Transform attribute (key 2). Rotation is pitch, yaw, roll in degrees.
  const double* getTranslation() const { return m_translation; }
  const double* getRotation() const { return m_rotation; }
  const double* getScale() const { return m_scale; }
  double getPitch() const { return m_rotation[0]; }
  double getYaw() const { return m_rotation[1]; }
  double getRoll() const { return m_rotation[2]; }
  int32_t getCoordType() const { return m_coordType; }

  void setTranslation(double x, double y, double z) {
    m_translation[0] = x;
    m_translation[1] = y;
    m_translation[2] = z;
  }
  void setPitch(double v) { m_rotation[0] = v; }
  void setYaw(double v) { m_rotation[1] = v; }
  void setRoll(double v) { m_rotation[2] = v; }
  void setScale(double x, double y, double z) {
    m_scale[0] = x;
    m_scale[1] = y;
    m_scale[2] = z;
  }
  void setCoordType(int32_t type) { m_coordType = type; }

 private:
  int32_t m_key;
  int32_t m_flags = 0;
  float m_value[2] = {0.0f, 0.0f};
  double m_translation[3] = {0.0, 0.0, 0.0};
  double m_rotation[3] = {0.0, 0.0, 0.0};
  double m_scale[3] = {1.0, 1.0, 1.0};
  int32_t m_coordType = 1;
};

// The attributes of one owner by key, under a read-write lock.
class AnimationAttributeSet {
 public:
  AnimationAttributeSet();
  // Releases every attribute.
  ~AnimationAttributeSet();
  AnimationAttributeSet(const AnimationAttributeSet&) = delete;
  AnimationAttributeSet& operator=(const AnimationAttributeSet&) = delete;

  // A retained reference to the attribute of `key`, or null.
  vitrel::SmartPtr<AnimationAttribute> Find(int32_t key) const;
  // Files `attribute` under its key; false for null or when the key is taken.
  bool Add(AnimationAttribute* attribute);
  // The attribute of `key`, created (with its initial values) when missing.
  vitrel::SmartPtr<AnimationAttribute> FindOrCreate(int32_t key);
  // Drops the attribute of `key`; true when one was there.
  bool Remove(int32_t key);
  size_t Count() const;

 private:
  mutable qtk::RWLock m_lock;
  std::unordered_map<int32_t, AnimationAttribute*> m_attributes;  // one reference each
};

}  // namespace veld
