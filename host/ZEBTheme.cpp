/*
 * Passes the owner to QObject, whose parent deletes its children.
 */
#include "host/ZEBTheme.h"

namespace zeb {

TZEBTheme::TZEBTheme(QObject* owner) : QObject(owner) {}

}  // namespace zeb
