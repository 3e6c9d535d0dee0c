/*
 * Tests the numeric handles given to widgets and the lookup from a handle back to its widget. A
 * handle must be unique among live widgets, stay the same for its widget, and find nothing once
 * that widget is destroyed.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <set>
#include <vector>

#include "platform/ui/Handles.h"

namespace {

TEST(Handles, LiveWidgetsHaveDistinctNonZeroHandlesThatFindThemBack) {
  std::vector<std::unique_ptr<QWidget>> widgets;
  // All five widgets stay alive through the checks, since only live widgets are required to have
  // different handles.
  for (int i = 0; i < 5; ++i) widgets.push_back(std::make_unique<QWidget>());
  std::set<vcl::THandle> seen;
  for (const auto& widget : widgets) {
    const vcl::THandle handle = vcl::HandleOf(widget.get());
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " given twice";
    EXPECT_EQ(vcl::HandleOf(widget.get()), handle) << "a widget keeps its handle";
    EXPECT_EQ(vcl::FindControl(handle), widget.get());
  }
}

TEST(Handles, DestroyedWidgetReleasesItsHandle) {
  auto widget = std::make_unique<QWidget>();
  const vcl::THandle handle = vcl::HandleOf(widget.get());
  widget.reset();
  // The handle was copied beforehand, as the widget can no longer be asked. Whether a later widget
  // gets the same number is left open; it only has to find its own widget.
  EXPECT_EQ(vcl::FindControl(handle), nullptr);

  QWidget survivor;
  const vcl::THandle next = vcl::HandleOf(&survivor);
  EXPECT_EQ(vcl::FindControl(next), &survivor);
}

TEST(Handles, ChildDestroyedWithItsParentIsReleasedToo) {
  auto parent = std::make_unique<QWidget>();
  auto* child = new QWidget(parent.get());
  const vcl::THandle handle = vcl::HandleOf(child);
  // The child is deleted by its parent and not directly, and its handle must be released all the
  // same.
  parent.reset();
  EXPECT_EQ(vcl::FindControl(handle), nullptr);
}

TEST(Handles, NoWidgetAndHandleZeroMatchNothing) {
  // Zero stands for no widget in both directions.
  EXPECT_EQ(vcl::HandleOf(nullptr), 0u);
  EXPECT_EQ(vcl::FindControl(0), nullptr);
}

}  // namespace
