#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/store/SeedData.h"
#include "server/store/StoreAdministration.h"

namespace workstation {

// A command an administrator runs instead of the workstation: it opens no
// window, does its work on the store and ends. On PostgreSQL it runs as the
// role the target logs in as, which must own the schema (and, to add
// operators, may create roles).
struct AdminCommand {
  enum class Kind {
    InitStore,       // schema, rights and version; demo data and operators on request
    RestoreEntry,    // moves a deleted entry back from the archive
    ListDeleted,     // prints the archive of deleted entries
    RestoreDeleted,  // moves back every deleted entry a filter takes, or lists them (dry run)
    ListLocks,       // prints the sessions holding locks on the store's tables
    EndSession,      // ends one database session of the store's database
    // The centre's shared reply templates.
    AddTemplate,
    ListTemplates,
    ChangeTemplate,
    RemoveTemplate,
  };
  Kind kind = Kind::InitStore;
  QString target;         // the store, as server::ResolveTarget reads it
  bool demoData = false;  // InitStore: seed the demo data into a store without entries
  // InitStore: operators to add; `login` is the database role that logs in
  // as the operator, on a store with logins (the store's kind says what its
  // operators must give).
  std::vector<server::SeedData::Operator> operators;
  std::int64_t entryId = 0;       // RestoreEntry
  server::DeletedFilter deleted;  // RestoreDeleted: which entries
  bool dryRun = false;            // RestoreDeleted: only list them
  int pid = 0;                    // EndSession: the session's server process
  // The template commands: the template's id (Change, Remove), its title
  // and text (Add, Change).
  std::int64_t templateId = 0;
  QString title, text;
};

// What the command did (for standard output) or why it failed (one Chinese
// message, for standard error).
struct AdminOutcome {
  bool ok = false;
  QString message;
};

AdminOutcome RunAdminCommand(const AdminCommand& command, vcl::TDateTime today = vcl::Now());

}  // namespace workstation
