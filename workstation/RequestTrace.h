#pragma once

#include <QLoggingCategory>
#include <exception>
#include <functional>
#include <string>

#include "platform/data/Variant.h"

namespace workstation {

// "workstation.requests": one line per server request. Off unless enabled.
Q_DECLARE_LOGGING_CATEGORY(lcRequests)

// Turns the request trace on; it goes to standard error.
void EnableRequestTrace();

// Logs the store's own text behind `error` (libpq's or SQLite's, see
// server::StoreError::Detail), which the operator's message leaves out;
// nothing for an error without one.
void TraceErrorDetail(const std::exception& error);

// Runs one server request and logs its flag, parameter text, outcome (rows
// returned, done, or the error) and time in milliseconds. Errors pass through.
vcl::Variant TraceRequest(const std::string& serverFlag, const std::string& parameters,
                          const std::function<vcl::Variant()>& request);

// The same for a request whose answer is no variant (the workstation's own:
// its work orders): `request` returns what it gave, in the trace's words.
void TraceCall(const std::string& name, const std::string& parameters,
               const std::function<QString()>& request);

}  // namespace workstation
