#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace workstation {

// The host's common-information record: named fields of the customer being
// served, in the order they were first set.
class CommonInfo {
 public:
  void Clear();
  // Sets a field; a field set again keeps its place.
  void Set(const QString& name, const QString& value);
  // The field's value; empty when it was never set.
  QString Value(const QString& name) const;
  const QList<QPair<QString, QString>>& Fields() const { return fields_; }

 private:
  QList<QPair<QString, QString>> fields_;
};

}  // namespace workstation
