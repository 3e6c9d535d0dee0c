#pragma once

#include <QDate>

#include "platform/data/DateTime.h"
#include "platform/ui/UiExport.h"

namespace vcl {

// Date pickers hold QDate; the record set and the text rules use TDateTime.
PLATFORM_UI_EXPORT QDate ToQDate(TDateTime value);
PLATFORM_UI_EXPORT TDateTime FromQDate(QDate date);

}  // namespace vcl
