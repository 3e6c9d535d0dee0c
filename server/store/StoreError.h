#pragma once

#include <string>

#include "platform/data/Errors.h"

namespace server {

// The store cannot be opened or reached, has a structure this build does not
// know, or a statement failed. The message reads Chinese first; the engine's
// own text follows as detail.
class StoreError : public vcl::Exception {
 public:
  // What a caller may act on whatever the kind of store: a password the
  // store refused (or none given where one is needed) can be asked again.
  enum class Reason { Other, WrongPassword };

  using vcl::Exception::Exception;
  StoreError(const std::string& message, Reason reason)
      : vcl::Exception(message), reason_(reason) {}

  Reason Why() const { return reason_; }

 private:
  Reason reason_ = Reason::Other;
};

}  // namespace server
