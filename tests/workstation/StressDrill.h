#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// Real workstation processes (workstation_drill) worked through for
// thousands of cycles on one store while another program (drill_writer)
// writes to it; what each was told was done is then looked for in the store.
namespace stress {

// One seat: its store target and the worker it names ("-": the login's),
// and the worker its changes are made under.
struct Seat {
  QString target;
  QString worker;
  std::string changesBy;
};

struct ReportedReply {
  std::int64_t id = 0;
  std::string answ, by;
};
struct ReportedChange {
  std::int64_t id = 0;
  std::string by;
};

// What one process did and said.
struct Report {
  QString program;
  bool ended = false;  // within its time; false: it hung and was killed
  int exitCode = -1;   // -1: it crashed
  int cycles = 0;
  std::vector<ReportedReply> replies;
  std::vector<ReportedChange> deletes, undos;
  std::vector<std::string> errors;    // shown to the operator
  std::vector<std::string> refusals;  // of those, refused as they should be
  int waitRefusals = 0;               // a timer's request refused during another
  std::string tail;                   // the end of what it wrote, for a failure
};

// Runs a drill for each seat (`cycles` each, or USERIDEA_STRESS_CYCLES when
// set) and the writer for as long as the drills run, all at once.
std::vector<Report> Run(const std::vector<Seat>& seats, int cycles, const Seat& writer);

// The store as the test reads it afterwards.
class StoredChanges {
 public:
  virtual ~StoredChanges() = default;
  // Rows of the reply history; of the archive, every delete or only the
  // restored ones.
  virtual long Replies(std::int64_t id, const std::string& answ, const std::string& by) = 0;
  virtual long Deletes(std::int64_t id, const std::string& by, bool restoredOnly) = 0;
};

// Fails the test for each process that crashed, hung or showed a fault of
// the store, and for each change reported done that the store does not
// hold; prints the run's figures.
void ExpectSound(const std::vector<Report>& reports, StoredChanges& store);

}  // namespace stress
