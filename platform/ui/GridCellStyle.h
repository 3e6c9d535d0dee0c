#pragma once

#include <QProxyStyle>

namespace vcl {

// The application's style with a data grid's narrow cell margins: two
// pixels beside a cell's text instead of the item view's three, so that a
// column laid out for its widest value shows it whole.
class TGridCellStyle : public QProxyStyle {
  Q_OBJECT
 public:
  explicit TGridCellStyle(QObject* parent);
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
};

}  // namespace vcl
