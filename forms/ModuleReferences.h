#pragma once

class TfrmUserIdea;
class TfrmAnsw;

// The module's live windows: the one feedback window and the reply dialog
// while it exists. Each is cleared by whoever ends the window's life.
namespace useridea {

extern TfrmUserIdea* frmUserIdea;
extern TfrmAnsw* frmAnsw;

}  // namespace useridea
