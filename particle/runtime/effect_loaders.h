// The loaders an effect resolves its files through. Paths are zero-terminated
// strings of 16-bit code units. The host (or the drawing side) implements
// them; the settings own them.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace particle {

// A texture of the drawing side; the runtime only holds references.
using TextureRef = vitrel::SmartPtr<vitrel::RefCounted>;

// Reads a whole effect file.
class EffectLoader {
 public:
  virtual ~EffectLoader() = default;
  // Hands out the file's bytes (null for an empty file) and their size;
  // false when the file cannot be read. The bytes stay the loader's until
  // Unload.
  virtual bool Load(const char16_t* path, void** bytes, int32_t* size) = 0;
  virtual void Unload(void* bytes) = 0;
};

class TextureLoader {
 public:
  virtual ~TextureLoader() = default;
  // The texture of the path with a reference for the caller, or null.
  virtual TextureRef Load(const char16_t* path) = 0;
  // Hands a texture back: the loader drops what it keeps for it. The
  // caller's own reference is the caller's to drop.
  virtual void Unload(const TextureRef& texture) = 0;
};

class ModelLoader {
 public:
  virtual ~ModelLoader() = default;
  // The model file's bytes and their size, or null. The bytes stay the
  // loader's until Unload of the same path.
  virtual const void* Load(const char16_t* path, int32_t* size) = 0;
  virtual void Unload(const char16_t* path) = 0;
};

}  // namespace particle
