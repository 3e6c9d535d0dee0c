#pragma once

#include <string>
#include <utility>

#include "platform/data/Errors.h"

namespace server {

// The store cannot be opened or reached, has a structure this build does not
// know, or a statement failed. The message is the operator's: in Chinese,
// what happened and what to do. The engine's own text (libpq's, SQLite's,
// the server's, in whatever language it speaks) is kept apart as the
// detail, for the request trace and the administrator, never shown in the
// message.
class StoreError : public vcl::Exception {
 public:
  // What a caller may act on whatever the kind of store: a password the
  // store refused (or none given where one is needed) can be asked again.
  enum class Reason { Other, WrongPassword };

  using vcl::Exception::Exception;
  StoreError(const std::string& message, std::string detail, Reason reason = Reason::Other)
      : vcl::Exception(message), reason_(reason), detail_(std::move(detail)) {}
  StoreError(const std::string& message, Reason reason)
      : vcl::Exception(message), reason_(reason) {}

  Reason Why() const { return reason_; }
  // The engine's own text behind the message; empty when there is none.
  const std::string& Detail() const { return detail_; }

 private:
  Reason reason_ = Reason::Other;
  std::string detail_;
};

}  // namespace server
