/*
 * Ends the process when a connection is used off its owner thread, naming that connection on
 * stderr first.
 */
#include "server/store/OwnerThread.h"

#include <cstdio>
#include <cstdlib>

namespace server {

void OwnerThread::Violated(std::string_view connection) {
  // The precision bounds the text, since a string_view need not end in a null.
  std::fprintf(stderr,
               "store connection used off its owner thread: %.*s (opened on one thread, used "
               "on another)\n",
               static_cast<int>(connection.size()), connection.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace server
