#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace testing_host {

// The child of `parent`, at any depth, of type T with the object name `name`:
// how tests reach a window's widgets, by the names its form gives them. A
// name no such child has, or more than one has, fails the test with the name
// and throws, so that the test goes no further.
template <typename T>
T* Child(const QObject& parent, const char* name) {
  const QList<T*> found = parent.findChildren<T*>(QString::fromUtf8(name));
  if (found.size() == 1) {
    return found.front();
  }
  const std::string what = (found.isEmpty() ? "no child named " : "more than one child named ") +
                           std::string(name) + " of the wanted type in " +
                           parent.objectName().toStdString();
  ADD_FAILURE() << what;
  throw std::runtime_error(what);
}

}  // namespace testing_host
