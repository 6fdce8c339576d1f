// The files an effect names (the images and models of its package), read
// whole by their path of 16-bit code units. The particle component
// implements it over the package it unpacked; the loaders read through it.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace particle {

class ParticleFileSource : public vitrel::RefCounted {
 public:
  ~ParticleFileSource() override = default;
  // The file's bytes into `bytes`; false when there is no such file.
  virtual bool Read(const char16_t* path, std::vector<uint8_t>* bytes) = 0;
};

using ParticleFileSourceRef = vitrel::SmartPtr<ParticleFileSource>;

}  // namespace particle
