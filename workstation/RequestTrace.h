#pragma once

#include <QLoggingCategory>
#include <functional>
#include <string>

#include "platform/data/Variant.h"

namespace workstation {

// "workstation.requests": one line per server request. Off unless enabled.
Q_DECLARE_LOGGING_CATEGORY(lcRequests)

// Turns the request trace on; it goes to standard error.
void EnableRequestTrace();

// Runs one server request and logs its flag, parameter text, outcome (rows
// returned, done, or the error) and time in milliseconds. Errors pass through.
vcl::Variant TraceRequest(const std::string& serverFlag, const std::string& parameters,
                          const std::function<vcl::Variant()>& request);

}  // namespace workstation
