#pragma once

#include <QDate>

#include "platform/data/DateTime.h"

namespace vcl {

// Date pickers hold QDate; the record set and the text rules use TDateTime.
QDate ToQDate(TDateTime value);
TDateTime FromQDate(QDate date);

}  // namespace vcl
