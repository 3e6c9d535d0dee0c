/*
 * Defines the two shared window pointers, which start out null.
 */
#include "forms/ModuleReferences.h"

namespace useridea {

TfrmUserIdea* frmUserIdea = nullptr;
TfrmAnsw* frmAnsw = nullptr;

}  // namespace useridea
