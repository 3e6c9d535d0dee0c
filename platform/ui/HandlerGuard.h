#pragma once

#include <functional>
#include <utility>

#include "platform/ui/UiExport.h"

namespace vcl {

// Runs an event handler; any std::exception it throws goes to the current
// application's standard error display. No exception leaves it.
PLATFORM_UI_EXPORT void RunGuarded(const std::function<void()>& handler);

// A slot for typed connects: calls object->method() under the guard and
// ignores whatever arguments the signal carries.
template <class Object>
auto Guarded(Object* object, void (Object::*method)()) {
  return [object, method](auto&&...) { RunGuarded([&] { (object->*method)(); }); };
}

}  // namespace vcl
