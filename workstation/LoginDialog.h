#pragma once

#include <optional>
#include <string>

namespace workstation {

// Asks the operator for the database password of `server` ("user@host:port/database") in a modal
// dialog; empty when they cancel, or when there is no screen to ask on.
std::optional<std::string> AskPassword(const std::string& server);

}  // namespace workstation
