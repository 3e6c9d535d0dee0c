#include "platform/ui/GridCellStyle.h"

#include <QApplication>
#include <QStyleFactory>

namespace vcl {

// A style of the application's kind of its own: the proxy owns its base.
TGridCellStyle::TGridCellStyle(QObject* parent)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
  setParent(parent);
}

int TGridCellStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
  // An item view keeps this margin plus one pixel beside a cell's text.
  if (metric == PM_FocusFrameHMargin) return 1;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace vcl
