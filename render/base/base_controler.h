// The engine's base controller: the object a host's map controller hands to
// every per-view framework it creates.
#pragma once

namespace vitrel {

class BaseControler {
 public:
  BaseControler() {}
  virtual ~BaseControler() {}
  BaseControler(const BaseControler&) = delete;
  BaseControler& operator=(const BaseControler&) = delete;
};

}  // namespace vitrel
