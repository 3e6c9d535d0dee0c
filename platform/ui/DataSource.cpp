/*
 * Observes one record set and passes its events on as Qt signals, so controls connect to the
 * source and stay connected when the record set is exchanged.
 */
#include "platform/ui/DataSource.h"

namespace vcl {

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::~TDataSource() {
  // Otherwise the record set would go on calling a destroyed observer.
  if (dataSet_) dataSet_->RemoveObserver(this);
}

void TDataSource::SetDataSet(TClientDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemoveObserver(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AddObserver(this);
  // The controls now show other rows altogether.
  emit dataSetChanged();
}

void TDataSource::DataSetEvent(TDataEvent event, const TField* field) {
  switch (event) {
    case TDataEvent::ActiveChanged:
      emit activeChanged();
      break;
    case TDataEvent::DataSetChanged:
      emit dataSetChanged();
      break;
    case TDataEvent::RecordChanged:
      // A change reported without a field goes out with an empty name.
      emit recordChanged(field ? QString::fromStdString(field->FieldName()) : QString());
      break;
    case TDataEvent::DataSetScroll:
      emit scrolled();
      break;
    case TDataEvent::StateChanged:
      emit stateChanged();
      break;
  }
}

}  // namespace vcl
