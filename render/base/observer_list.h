// Delegate entries and the observer list that calls them.
//
// A StateObserver binds a member function (or a plain function) to a target
// object; an ObserverList keeps entries in registration order and notifies
// them from a snapshot, so observers may add or remove entries (themselves
// included) while being notified; such changes take effect from the next
// notification.
#pragma once

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <vector>

#include "qtk/lock.h"

namespace vitrel {

struct StateObserver;

// Called as invoker(entry, argument).
using StateObserverInvoker = void (*)(const StateObserver& entry, void* argument);

struct StateObserver {
  // Function part of the member-function pointer (the function address, or
  // the virtual-function encoding); for a plain function its address.
  uint64_t function = 0;
  // This-adjustment of the member-function pointer.
  uint64_t adjustment = 0;
  void* target = nullptr;
  StateObserverInvoker invoker = nullptr;

  // Callable: a function part and an invoker.
  bool IsValid() const { return function != 0 && invoker != nullptr; }

  // Equal when function part, target and invoker are equal (the adjustment
  // is not compared).
  bool operator==(const StateObserver& other) const {
    return function == other.function && target == other.target && invoker == other.invoker;
  }
  bool operator!=(const StateObserver& other) const { return !(*this == other); }

  void Invoke(void* argument) const {
    if (invoker) invoker(*this, argument);
  }

  // Binds `method` of `object`; the argument of a notification is passed on
  // as `Arg*` (a pointer to the new value for state tables, a FuncParameter
  // for frame-phase and layout lists).
  template <class T, class Arg>
  static StateObserver Bind(T* object, void (T::*method)(Arg*)) {
    StateObserver e;
    e.StoreMethod(method);
    e.target = object;
    e.invoker = &InvokeMethod<T, Arg>;
    return e;
  }
  // Binds a member function that takes no argument.
  template <class T>
  static StateObserver Bind(T* object, void (T::*method)()) {
    StateObserver e;
    e.StoreMethod(method);
    e.target = object;
    e.invoker = &InvokeMethod0<T>;
    return e;
  }
  // Binds a plain function called as fn(target, argument).
  static StateObserver BindFunction(void (*fn)(void* target, void* argument), void* target) {
    StateObserver e;
    e.function = reinterpret_cast<uintptr_t>(fn);
    e.target = target;
    e.invoker = &InvokeFunction;
    return e;
  }

 private:
  template <class M>
  void StoreMethod(M method) {
    static_assert(sizeof(M) <= 2 * sizeof(uint64_t), "member-function pointer fits the entry");
    uint64_t words[2] = {0, 0};
    memcpy(words, &method, sizeof(M));
    function = words[0];
    adjustment = words[1];
  }
  template <class M>
  M LoadMethod() const {
    uint64_t words[2] = {function, adjustment};
    M method;
    memcpy(&method, words, sizeof(M));
    return method;
  }
  template <class T, class Arg>
  static void InvokeMethod(const StateObserver& e, void* argument) {
    using M = void (T::*)(Arg*);
    (static_cast<T*>(e.target)->*e.LoadMethod<M>())(static_cast<Arg*>(argument));
  }
  template <class T>
  static void InvokeMethod0(const StateObserver& e, void*) {
    using M = void (T::*)();
    (static_cast<T*>(e.target)->*e.LoadMethod<M>())();
  }
  static void InvokeFunction(const StateObserver& e, void* argument) {
    reinterpret_cast<void (*)(void*, void*)>(static_cast<uintptr_t>(e.function))(e.target, argument);
  }
};

// Argument of frame-phase and layout notifications, built on the stack by
// the notifier.
struct FuncParameter {
  int32_t phase = 0;  // index of the list being notified
  int64_t value = 0;
  int32_t reserved = 0;
  void* owner = nullptr;     // the node, tree or manager that notifies
  void* argument = nullptr;  // e.g. the layout parameter; null where none
};

class ObserverList {
 public:
  // Mode 1 makes the list with its lock; any other mode without one.
  explicit ObserverList(int32_t mode = 1);
  ~ObserverList();
  ObserverList(ObserverList&& other) noexcept;
  ObserverList& operator=(ObserverList&& other) noexcept;
  ObserverList(const ObserverList&) = delete;
  ObserverList& operator=(const ObserverList&) = delete;

  // Appends a copy unless an equal entry is present; true when appended.
  bool Add(const StateObserver& entry);
  // Erases the first equal entry; true when one was erased.
  bool Remove(const StateObserver& entry);
  // Refreshes the snapshot when entries changed, then calls every snapshot
  // entry in registration order with `argument`, without the lock.
  void Notify(void* argument);
  void Notify(FuncParameter* parameter) { Notify(static_cast<void*>(parameter)); }
  // Notify with a FuncParameter of the phase, the notifier and its argument.
  void NotifyPhase(int32_t phase, void* owner, void* argument = nullptr) {
    FuncParameter parameter;
    parameter.phase = phase;
    parameter.owner = owner;
    parameter.argument = argument;
    Notify(&parameter);
  }

  size_t Count() const;
  bool HasLock() const { return lock_ != nullptr; }

 private:
  void EnterBusy();
  void LeaveBusy() { busy_.store(false, std::memory_order_release); }

  std::unique_ptr<qtk::Mutex> lock_;
  std::vector<StateObserver> entries_;
  std::vector<StateObserver> snapshot_;
  bool dirty_ = false;
  std::atomic<bool> busy_{false};
};

}  // namespace vitrel
