/*
 * Converts through year, month and day, so only the calendar date is carried.
 */
#include "platform/ui/DateConvert.h"

namespace vcl {

QDate ToQDate(TDateTime value) {
  const TDateTime::Parts p = value.Decode();
  return {p.year, p.month, p.day};
}

TDateTime FromQDate(QDate date) {
  return TDateTime::FromParts(date.year(), date.month(), date.day());
}

}  // namespace vcl
