#include "render/framework/resource.h"

namespace vitrel {

Resource::~Resource() {
  loader_ = nullptr;
  filter_ = nullptr;
  if (request_info_ && request_info_->resource_ == this) request_info_->resource_ = nullptr;
  request_info_ = nullptr;
}

void Resource::SetRequestInfo(RequestInfo* info) {
  if (info == request_info_.Get()) return;
  // The old record may outlive this slot (other holders): it must stop
  // pointing here.
  SmartPtr<RequestInfo> old = request_info_;
  request_info_ = info;
  if (old && old->resource_ == this) old->resource_ = nullptr;
  if (info != nullptr) info->resource_ = this;
}

}  // namespace vitrel
