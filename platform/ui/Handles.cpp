#include "platform/ui/Handles.h"

#include <QObject>
#include <unordered_map>

namespace vcl {

namespace {

// Live widgets and their handles, both ways. Handles count up from 1 and skip
// 0 and any still in use when the counter wraps.
struct HandleRegistry {
  std::unordered_map<THandle, QWidget*> widgets;
  std::unordered_map<QWidget*, THandle> handles;
  THandle last = 0;

  THandle NextFree() {
    do {
      ++last;
    } while (last == 0 || widgets.contains(last));
    return last;
  }

  void Release(THandle handle) {
    const auto found = widgets.find(handle);
    if (found == widgets.end()) return;
    handles.erase(found->second);
    widgets.erase(found);
  }
};

// Never destroyed: a widget may outlive static destruction at exit.
HandleRegistry& Registry() {
  static auto* registry = new HandleRegistry;
  return *registry;
}

}  // namespace

THandle HandleOf(QWidget* widget) {
  if (!widget) return 0;
  HandleRegistry& registry = Registry();
  if (const auto found = registry.handles.find(widget); found != registry.handles.end())
    return found->second;
  const THandle handle = registry.NextFree();
  registry.widgets.emplace(handle, widget);
  registry.handles.emplace(widget, handle);
  QObject::connect(widget, &QObject::destroyed, [handle] { Registry().Release(handle); });
  return handle;
}

QWidget* FindControl(THandle handle) {
  const HandleRegistry& registry = Registry();
  const auto found = registry.widgets.find(handle);
  return found == registry.widgets.end() ? nullptr : found->second;
}

}  // namespace vcl
