#pragma once

#include <QObject>

#include "platform/data/ClientDataSet.h"
#include "platform/ui/UiExport.h"

namespace vcl {

// Links a record set to the controls that show it, and tells them in Qt
// signals what the record set reports.
class PLATFORM_UI_EXPORT TDataSource : public QObject, private TDataSetObserver {
  Q_OBJECT
 public:
  explicit TDataSource(QObject* parent = nullptr);
  ~TDataSource() override;

  TClientDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TClientDataSet* dataSet);

 signals:
  void activeChanged();
  void dataSetChanged();                         // the rows as a whole changed
  void recordChanged(const QString& fieldName);  // a value of the current row
  void scrolled();                               // the current row moved
  void stateChanged();

 private:
  void DataSetEvent(TDataEvent event, const TField* field) override;
  TClientDataSet* dataSet_ = nullptr;
};

}  // namespace vcl
