// One strong reference to a counted Lottie object (qtk::RefBase): taken on
// construction and copy, dropped on reset and destruction. References are
// taken and dropped under the holder's own address.
#pragma once

#include <utility>

#include "qtk/refcount.h"

namespace orvo {
namespace lottie {

template <typename T>
class LottieRef {
 public:
  LottieRef() {}
  explicit LottieRef(T* object) : m_object(object) {
    if (m_object != nullptr) m_object->IncStrong(this);
  }
  ~LottieRef() { Reset(); }
  LottieRef(const LottieRef& other) : LottieRef(other.m_object) {}
  template <typename U>
  LottieRef(const LottieRef<U>& other) : LottieRef(other.Get()) {}  // NOLINT: upcast
  LottieRef& operator=(const LottieRef& other) {
    if (other.m_object != nullptr) other.m_object->IncStrong(this);
    Reset();
    m_object = other.m_object;
    return *this;
  }
  void Reset() {
    if (m_object != nullptr) m_object->DecStrong(this);
    m_object = nullptr;
  }
  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // A new object of type T, held by the returned reference; `made` (may be
  // null) receives the object.
  template <typename U = T, typename... Args>
  static LottieRef Make(U** made, Args&&... args) {
    U* object = new U(std::forward<Args>(args)...);
    if (made != nullptr) *made = object;
    return LottieRef(object);
  }
  template <typename U = T, typename... Args>
  static LottieRef New(Args&&... args) {
    return LottieRef(new U(std::forward<Args>(args)...));
  }

 private:
  T* m_object = nullptr;
};

}  // namespace lottie
}  // namespace orvo
