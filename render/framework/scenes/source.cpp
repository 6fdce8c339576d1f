#include "render/framework/scenes/source.h"

namespace vitrel {

Source::~Source() { SetAttribute(nullptr); }

void Source::SetAttribute(SourceAttr* attribute) {
  if (attribute == attribute_.Get()) return;
  if (attribute != nullptr) attribute->source_ = this;
  SmartPtr<SourceAttr> previous = std::move(attribute_);
  attribute_ = attribute;
  // The record may live on with another holder; it must not name this source.
  if (previous && previous->source_ == this) previous->source_ = nullptr;
}

}  // namespace vitrel
