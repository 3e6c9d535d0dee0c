#pragma once

#include <stdexcept>
#include <string>

#include "platform/data/DataExport.h"

namespace vcl {

// Base of every error the platform raises. Messages are UTF-8 and meant for the operator.
class PLATFORM_DATA_EXPORT Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A record set used in a way its state does not allow (closed, empty, unknown field).
class PLATFORM_DATA_EXPORT EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A variant read as a kind it does not hold, or an array index that is not there.
class PLATFORM_DATA_EXPORT EVariantError : public Exception {
 public:
  using Exception::Exception;
};

// A text that is not a valid number or date for the field or rule reading it.
class PLATFORM_DATA_EXPORT EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A window operation the current application cannot carry out.
class PLATFORM_DATA_EXPORT EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace vcl
