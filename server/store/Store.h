#pragma once

#include "server/store/Directory.h"
#include "server/store/EntryChanges.h"
#include "server/store/EntryList.h"
#include "server/store/LiveDesk.h"
#include "server/store/OperatorIdentity.h"
#include "server/store/StoreError.h"
#include "server/store/StoreUpkeep.h"
#include "server/store/TemplateBook.h"
#include "server/store/WorkOrderBook.h"

namespace server {

// The feedback store as one operator's session uses it: every role its
// callers use, for a kind of store to implement. Each caller takes only the
// roles it uses (the handlers, server/Handlers.h). Implementations keep
// every value out of statement text (bound parameters only).
//
// Threads: a store, and every connection it opens, belongs to the thread
// that opened it, for its whole life: every call is made there, the close
// included, and a call on any other thread aborts (OwnerThread). A host
// that keeps its window apart from the store's waits runs the store on a
// StoreThread and posts its calls there. CancelRequest is the one call made
// for other threads.
class Store : public OperatorIdentity,
              public EntryList,
              public Directory,
              public EntryChanges,
              public LiveDesk,
              public TemplateBook,
              public WorkOrderBook,
              public StoreUpkeep {
 public:
  virtual ~Store() = default;
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
};

}  // namespace server
