#include "forms/ModuleReferences.h"

TfrmUserIdea* frmUserIdea = nullptr;
TfrmAnsw* frmAnsw = nullptr;
