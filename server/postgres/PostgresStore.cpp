#include "server/postgres/PostgresStore.h"

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "server/postgres/PostgresSchema.h"

namespace server {

using postgres::Moment;
using postgres::Number;
using postgres::Param;
using postgres::PostgresError;
using postgres::Result;

namespace {

// Copies the characters, so the parameter does not depend on how long the caller's buffer lives.
Param Text(std::string_view text) { return std::string(text); }

// The row of reply_to_entry or delete_entry: what became of the change.
ChangeOutcome Outcome(const Result& result) {
  // Reads row 0 without counting rows, so the result must hold one, with the columns kind,
  // version, worker and time in that order. Settle's answer is read here too and needs the same
  // layout.
  ChangeOutcome outcome;
  const std::string kind = result.Text(0, 0);
  using Kind = ChangeOutcome::Kind;
  // The words are the database function's; one that is not listed here counts as Missing.
  outcome.kind = kind == "applied"             ? Kind::Applied
                 : kind == "replied"           ? Kind::Replied
                 : kind == "deleted"           ? Kind::Deleted
                 : kind == "locked"            ? Kind::Locked
                 : kind == "locked_by_session" ? Kind::LockedBySession
                                               : Kind::Missing;
  outcome.version = result.Int64(0, 1);
  outcome.by = result.Text(0, 2);
  // The time may be NULL, and `at` then keeps its default.
  if (!result.IsNull(0, 3)) outcome.at = result.Timestamp(0, 3);
  return outcome;
}

// A new request key, written as a UUID: the milliseconds of the clock in
// its first 48 bits, then 80 random ones. Keys made one after the other
// sort one after the other, so the store's index of keys grows at its end
// rather than on a random page for each change.
std::string RequestKey() {
  std::random_device random;
  // The wall clock and not steady_clock: keys from different machines and runs share one index, so
  // their times must have a common origin.
  const auto now =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  const std::array<std::uint32_t, 3> bits{random(), random(), random()};
  char text[40];
  // The clock's 48 bits fill the first two groups: 0x0123456789AB gives "01234567-89ab-". The
  // random part is 16 + 16 + 16 + 32 = 80 bits. That makes 36 characters and the terminator,
  // within the 40 of the buffer. No version bits are set, which PostgreSQL's uuid type accepts.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x",
                static_cast<std::uint32_t>(now >> 16), static_cast<std::uint32_t>(now & 0xFFFFu),
                bits[0] >> 16, bits[0] & 0xFFFFu, bits[1] >> 16, bits[2]);
  return text;
}

// A text[] literal for a parameter: every element quoted.
std::string ArrayLiteral(const std::vector<std::string>& values) {
  // Quoting keeps commas, braces, empty strings and the word NULL as plain text. The values a"b
  // and an empty one become {"a\"b",""}; no values give {}, an empty array.
  std::string literal = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) literal += ',';
    literal += '"';
    for (const char c : values[i]) {
      // Inside quotes just these two characters have a meaning in an array literal, so they alone
      // get a backslash.
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  return literal + "}";
}

// Elements of a text[] in text form, as PostgreSQL writes it.
std::vector<std::string> ArrayElements(std::string_view literal) {
  // Undoes ArrayLiteral for a one-dimensional array, and also takes the unquoted elements that
  // PostgreSQL writes where no quotes are needed: {a,"b,c",""} gives a, then b,c, then an empty
  // string. "{}" gives no elements.
  std::vector<std::string> values;
  std::size_t pos = 1;  // after "{"
  while (pos < literal.size() && literal[pos] != '}') {
    std::string value;
    if (literal[pos] == '"') {
      for (++pos; pos < literal.size() && literal[pos] != '"'; ++pos) {
        // Steps over the backslash and takes the next character as it is, so an escaped quote does
        // not end the element.
        if (literal[pos] == '\\') ++pos;
        value += literal[pos];
      }
      ++pos;  // the closing quote
    } else {
      for (; pos < literal.size() && literal[pos] != ',' && literal[pos] != '}'; ++pos) {
        value += literal[pos];
      }
    }
    values.push_back(std::move(value));
    // Passes the comma, so that the loop starts on the first character of the next element.
    if (pos < literal.size() && literal[pos] == ',') ++pos;
  }
  return values;
}

// A list target that failed is tried again after this long; lists go to
// the primary meanwhile.
constexpr std::chrono::seconds kListsRetry{10};

// Runs a statement that changes nothing, once more on a new session when
// the server went away under the first try (the session's end was not seen
// before the statement went out). Never inside a transaction.
template <typename Read>
auto Reading(postgres::Connection& connection, const Read& read) {
  // The read may run twice, so it must build its result afresh each time. An error of the second
  // try goes to the caller.
  try {
    return read();
  } catch (const PostgresError& error) {
    // Inside a transaction a new session would not have the transaction's earlier work and locks,
    // so the loss is reported instead of repeated.
    if (error.ErrorKind() != PostgresError::Kind::ConnectionLost || connection.InTransaction()) {
      throw;
    }
    return read();
  }
}

}  // namespace

std::unique_ptr<PostgresStore> PostgresStore::Open(const std::string& target,
                                                   const PasswordPrompt& askPassword,
                                                   const ListReplica& lists,
                                                   const std::string& listenTarget) {
  auto connection = std::make_unique<postgres::Connection>(target, askPassword);
  const std::string login = connection->Login();
  try {
    postgres::RequireSchema(*connection);
  } catch (const PostgresError& error) {
    // A role that may connect but was never granted the schema.
    if (error.ErrorKind() != PostgresError::Kind::PermissionDenied) throw;
    throw PostgresError(PostgresError::Kind::NotOperator, error.SqlState(),
                        "数据库角色“" + login + "”不是用户心语的操作员，无法登录。",
                        error.Detail());
  }
  std::unique_ptr<PostgresStore> store(new PostgresStore(std::move(connection)));
  Result worker = store->connection_->Exec("SELECT useridea.login_worker()");
  if (worker.IsNull(0, 0)) {
    throw PostgresError(
        PostgresError::Kind::NotOperator, "",
        "数据库角色“" + login + "”没有对应的工号，不是用户心语的操作员，无法登录。");
  }
  store->workerNo_ = worker.Text(0, 0);
  store->replica_ = lists;
  store->listenTarget_ = listenTarget;
  if (!lists.target.empty()) store->OpenLists();
  return store;
}

// A list target that cannot be reached now is tried again later; one that
// refuses the operator (a wrong password, another role) is an error.
void PostgresStore::OpenLists() {
  using Kind = PostgresError::Kind;
  // Ends in one of three ways: lists_ is set, the standby is put off through ListsFailed, or an
  // error that waiting would not cure leaves the function.
  try {
    // The password the operator typed for the primary, if any, is theirs
    // on the standby too: the roles are the primary's.
    auto lists = std::make_unique<postgres::Connection>(
        replica_.target, [this](const std::string&) { return connection_->PromptedPassword(); });
    // The database decides by login what an operator may see and do, so lists must run under the
    // same role as changes.
    if (lists->Login() != connection_->Login()) {
      // A StoreError, not a PostgresError, so the handler below does not take it for a standby
      // that is briefly away.
      throw StoreError("查询用的数据库连接以角色“" + lists->Login() + "”登录，与主服务器的“" +
                       connection_->Login() + "”不同：两者须是同一个操作员的登录。");
    }
    // Locked for the assignment alone: connecting may take long, and CancelRequest must not wait
    // for it.
    const std::lock_guard<std::mutex> lock(listsMutex_);
    lists_ = std::move(lists);
  } catch (const PostgresError& error) {
    // These four kinds can pass by themselves and are retried later; the rest are rethrown.
    const Kind kind = error.ErrorKind();
    if (kind != Kind::Unreachable && kind != Kind::ServerUnavailable &&
        kind != Kind::TooManyConnections && kind != Kind::ConnectionLost) {
      throw;
    }
    ListsFailed(error);
  }
}

// What the standby answered is left out: the operator's work goes on on the
// primary, and nothing in it is theirs to act on.
void PostgresStore::ListsFailed(const StoreError& /*error*/) {
  {
    const std::lock_guard<std::mutex> lock(listsMutex_);
    lists_.reset();
  }
  listsRetryAt_ = std::chrono::steady_clock::now() + kListsRetry;
  notice_ = "用于查询的备用数据库服务器暂时连不上，查询改由主服务器完成，操作照常进行。";
}

// Fit: not in recovery (a standby promoted since), or no further behind
// than the lag allowed and past the operator's own last change, which it
// is given a bounded time to apply.
bool PostgresStore::CaughtUp(postgres::Connection& lists) {
  // Needs ownChangeLsn_ to be set, which FitStandby sees to. The wait is for the operator's own
  // change only; too great a lag is refused at once.
  const auto deadline = std::chrono::steady_clock::now() + replica_.ownChangeWait;
  for (;;) {
    // Column 0 tells whether the own change has been replayed, column 1 the lag in milliseconds.
    // The lag counts as 0 when everything received has been replayed, since the time of the last
    // replayed transaction would otherwise make a standby look late whenever the primary is idle.
    const Result state = lists.Exec(
        "SELECT NOT pg_is_in_recovery() OR coalesce(pg_last_wal_replay_lsn() >= $1::pg_lsn, "
        "false), "
        "CASE WHEN NOT pg_is_in_recovery() "
        "  OR pg_last_wal_receive_lsn() = pg_last_wal_replay_lsn() THEN 0 "
        "ELSE (extract(epoch FROM clock_timestamp() - pg_last_xact_replay_timestamp()) * 1000)"
        "::bigint END",
        {*ownChangeLsn_});
    // An unknown lag (nothing applied since the standby started) is too much.
    if (state.IsNull(0, 1) || state.Int64(0, 1) > replica_.maxLag.count()) return false;
    // With a limit of 1000 ms, a lag of 1500 has already returned false above. A lag of 400 gets
    // here, and is polled again while the own change is not yet replayed.
    if (state.Text(0, 0) == "t") return true;
    // Tested after the query, so a wait of zero still asks the standby once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Returns the standby connection if it may answer the next list, or null when the primary should.
// lists_ keeps ownership.
postgres::Connection* PostgresStore::FitStandby() {
  if (replica_.target.empty()) return nullptr;
  // Outside the try blocks below, so a standby that refuses the operator ends the list with that
  // error instead of being passed over.
  if (!lists_ && std::chrono::steady_clock::now() >= listsRetryAt_) OpenLists();
  if (!lists_) return nullptr;
  // Empty before the first list and after NoteOwnChange could not read it. The primary's present
  // position is at or past the operator's last change, so it is a sufficient mark, if a stricter
  // one.
  if (!ownChangeLsn_) {
    try {
      ownChangeLsn_ = connection_->Exec("SELECT pg_current_wal_insert_lsn()").Text(0, 0);
    } catch (const StoreError&) {
      return nullptr;  // the primary fails this list by itself
    }
  }
  try {
    const bool fit = CaughtUp(*lists_);
    lists_->TakeNotice();  // its reconnecting is no news to the operator
    return fit ? lists_.get() : nullptr;
  } catch (const PostgresError& error) {
    // Treating this as a failed standby would run the list on the primary after the operator had
    // cancelled it.
    if (error.ErrorKind() == PostgresError::Kind::Cancelled) throw;  // the operator's cancel
    ListsFailed(error);
    return nullptr;
  }
}

// Read after the change's commit, so at or past its end. A change already
// done is never reported failed for this: when the session is lost just
// after it, the position is read at the next list instead.
void PostgresStore::NoteOwnChange() {
  // Without a standby nothing reads the position, so the extra query is saved.
  if (replica_.target.empty()) return;
  // Cleared before reading: if the query fails, the old position would remain, and a standby that
  // lacks this change would pass as caught up.
  ownChangeLsn_.reset();
  try {
    ownChangeLsn_ = connection_->Exec("SELECT pg_current_wal_insert_lsn()").Text(0, 0);
  } catch (const StoreError&) {  // read again by FitStandby
  }
}

// The caller cannot know which server is answering, so both connections are told. The lock keeps
// ListsFailed from destroying the standby connection meanwhile; a running list does not hold it,
// so cancelling need not wait for the list.
void PostgresStore::CancelRequest() {
  connection_->Cancel();
  const std::lock_guard<std::mutex> lock(listsMutex_);
  if (lists_) lists_->Cancel();
}

// Reaches the same two connections as CancelRequest, under the same lock.
void PostgresStore::ResumeRequests() {
  connection_->Resume();
  const std::lock_guard<std::mutex> lock(listsMutex_);
  if (lists_) lists_->Resume();
}

// The primary's notice goes first; one about the standby then stays for the next call. The
// exchange empties notice_, so it is told once.
std::optional<std::string> PostgresStore::TakeNotice() {
  std::optional<std::string> notice = connection_->TakeNotice();
  if (!notice) notice = std::exchange(notice_, std::nullopt);
  return notice;
}

// A boolean comes back in text form, as "t" or "f".
bool PostgresStore::IsKnownOperator(std::string_view workerNo) {
  return connection_->Exec("SELECT useridea.is_operator($1)", {Text(workerNo)}).Text(0, 0) == "t";
}

void PostgresStore::ListEntries(const EntryFilter& filter, EntrySink& sink) {
  // These two are $1 and $2, the range of time, and BETWEEN counts both its ends.
  std::vector<Param> params{Moment(filter.begin), Moment(filter.end)};
  // Adds a value and returns its placeholder, so the numbers fit whichever filters are set: phone
  // and staffNo become $3 and $4, homeCity alone becomes $3. Values thus travel as parameters and
  // are never pasted into the SQL.
  const auto next = [&params](Param value) {
    params.push_back(std::move(value));
    return "$" + std::to_string(params.size());
  };
  // The column order is the contract with the reads by index at the end of this method. The LEFT
  // JOIN keeps entries whose home city is unset or has no region row.
  std::string sql =
      "SELECT u.logdate, u.callerno, u.id, u.ques, u.answ, u.cityid, u.nickname, "
      "r.cityname, u.home_cityid, u.staffno, u.version "
      "FROM useridea.user_idea u LEFT JOIN useridea.regions r ON r.cityid = u.home_cityid "
      "WHERE u.logdate BETWEEN $1::timestamp AND $2::timestamp";
  if (filter.phone) sql += " AND u.callerno = " + next(*filter.phone);
  // The same expression as the condition of the partial index user_idea_home_unreplied.
  if (filter.notReplied) sql += R"( AND (u.answ IS NULL OR btrim(u.answ, E' \t\n\r') = ''))";
  if (filter.staffNo) sql += " AND u.staffno = " + next(*filter.staffNo);
  if (filter.homeCity) sql += " AND u.home_cityid = " + next(*filter.homeCity);
  // Takes changes after the given number, not the one with it. With IN, an entry changed several
  // times is still listed once.
  if (filter.changedSince) {
    sql += " AND u.id IN (SELECT c.id FROM useridea.entry_changes c WHERE c.seq > " +
           next(Number(*filter.changedSince)) + "::bigint)";
  }
  // The id settles the order of entries with the same time, so repeated lists agree.
  sql += " ORDER BY u.logdate DESC, u.id";

  const auto read = [&](postgres::Connection& connection) {
    // The last argument goes with the BinaryTimestamp and BinaryInt64 reads below; queries sent
    // without it are read with Timestamp and Int64.
    return Reading(connection, [&] { return connection.Exec(sql, params, true); });
  };
  // Called on the spot, so one constant result comes from either server. Rows are passed to the
  // sink only afterwards; a standby that fails midway therefore leaves no half list there.
  const Result rows = [&] {
    if (postgres::Connection* standby = FitStandby()) {
      try {
        return read(*standby);
      } catch (const PostgresError& error) {
        // A standby cancels a query whose rows its replay must remove
        // (40001, a conflict with recovery): the primary answers this one.
        const PostgresError::Kind kind = error.ErrorKind();
        // Reading has already tried a lost connection once more, so the standby is now given up
        // for a while. After a conflict it is kept, as just this one query was hit.
        if (kind == PostgresError::Kind::ConnectionLost ||
            kind == PostgresError::Kind::Unreachable) {
          ListsFailed(error);
        } else if (kind != PostgresError::Kind::Conflict) {
          // Other errors, the operator's cancel among them, are not retried on the primary.
          throw;
        }
      }
    }
    return read(*connection_);
  }();
  // One object is filled again for each entry, so a sink must not keep a reference to it.
  EntryRow row;
  for (int i = 0, count = rows.Rows(); i < count; ++i) {
    row.logdate = rows.BinaryTimestamp(i, 0);
    row.callerno = rows.View(i, 1);
    row.id = rows.BinaryInt64(i, 2);
    row.ques = rows.View(i, 3);
    row.answ = rows.View(i, 4);
    row.cityid = rows.View(i, 5);
    row.nickname = rows.View(i, 6);
    row.homeCityName = rows.View(i, 7);
    row.homeCityId = rows.View(i, 8);
    row.staffno = rows.View(i, 9);
    row.version = rows.BinaryInt64(i, 10);
    sink.Add(row);
  }
}

std::vector<Region> PostgresStore::Regions() {
  // The "C" collation sorts by bytes, so the order is the same whatever the language settings of
  // the database.
  const Result rows = connection_->Exec(
      "SELECT cityid, cityname FROM useridea.regions ORDER BY cityid COLLATE \"C\"");
  std::vector<Region> regions;
  for (int i = 0; i < rows.Rows(); ++i) regions.push_back({rows.Text(i, 0), rows.Text(i, 1)});
  return regions;
}

bool PostgresStore::RegionExists(std::string_view cityid) {
  return connection_->Exec("SELECT 1 FROM useridea.regions WHERE cityid = $1", {Text(cityid)})
             .Rows() > 0;
}

std::vector<CallerMessage> PostgresStore::CallerMessages(std::string_view callerno) {
  // Newest first, with the id deciding between equal times.
  const Result rows = connection_->Exec(
      "SELECT id, logdate, ques, answ, staffno, answdate FROM useridea.user_idea "
      "WHERE callerno = $1 ORDER BY logdate DESC, id",
      {Text(callerno)});
  std::vector<CallerMessage> messages;
  for (int i = 0; i < rows.Rows(); ++i) {
    CallerMessage message{rows.Int64(i, 0),        rows.Timestamp(i, 1),    rows.Text(i, 2),
                          rows.OptionalText(i, 3), rows.OptionalText(i, 4), std::nullopt};
    // Stays empty where the database has no answer time.
    if (!rows.IsNull(i, 5)) message.answdate = rows.Timestamp(i, 5);
    messages.push_back(std::move(message));
  }
  return messages;
}

std::vector<ReplyRecord> PostgresStore::EntryReplies(std::int64_t id) {
  // Ordered by seq, not by time, so replies with equal times still have a fixed order.
  const Result rows = connection_->Exec(
      "SELECT answ, cityid, staffno, replied_at FROM useridea.reply_history "
      "WHERE entry_id = $1 ORDER BY seq",
      {Number(id)});
  std::vector<ReplyRecord> replies;
  for (int i = 0; i < rows.Rows(); ++i) {
    replies.push_back({rows.Text(i, 0), rows.Text(i, 1), rows.Text(i, 2), rows.Timestamp(i, 3)});
  }
  return replies;
}

std::optional<Profile> PostgresStore::FindProfile(std::string_view callerno) {
  // The inner JOIN means that a profile without a subscriber row is not found, while one whose
  // city has no region row still is.
  const Result rows = connection_->Exec(
      "SELECT p.name, p.level, p.sex, p.brand, p.county, r.cityname "
      "FROM useridea.profiles p "
      "JOIN useridea.subscribers s ON s.callerno = p.callerno "
      "LEFT JOIN useridea.regions r ON r.cityid = s.cityid "
      "WHERE p.callerno = $1",
      {Text(callerno)});
  if (rows.Rows() == 0) return std::nullopt;
  return Profile{rows.Text(0, 0), rows.Text(0, 1), rows.Text(0, 2),
                 rows.Text(0, 3), rows.Text(0, 4), rows.Text(0, 5)};
}

// Sends a change under a fresh key. The key is put in front as $1, so callers' statements count
// their own parameters from $2: in Reply, $2 is the entry's id and $5 the city.
Result PostgresStore::Change(std::string_view sql, std::vector<Param> params) {
  const std::string key = RequestKey();
  params.insert(params.begin(), key);
  try {
    return connection_->Exec(sql, params);
  } catch (const PostgresError& error) {
    // Other errors are the definite answer to the statement. A lost connection leaves open whether
    // the change was committed, and that is for Settle to find out.
    if (error.ErrorKind() != PostgresError::Kind::ConnectionLost) throw;
    return Settle(key, error);
  }
}

// The answer of the change sent under `key` when the connection broke:
// settle_request waits for the call if it still runs and makes sure it can
// no longer run if it has not yet, so that "not done" is only said of a
// change that is not done. A store that cannot be asked leaves the outcome
// unknown, and the message says so.
Result PostgresStore::Settle(const std::string& key, const PostgresError& lost) {
  std::optional<Result> settled;
  try {
    settled.emplace(
        connection_->Exec("SELECT * FROM useridea.settle_request($1::uuid)", {Param(key)}));
  } catch (const StoreError& error) {
    throw PostgresError(PostgresError::Kind::ConnectionLost, lost.SqlState(),
                        "与数据库服务器的连接已断开，无法确认本次操作是否完成，请稍后重新查询，"
                        "看修改是否已经生效。",
                        error.Detail().empty() ? std::string(error.what()) : error.Detail());
  }
  if (settled->Rows() == 0 || settled->Text(0, 0) == "abandoned") throw lost;
  return std::move(*settled);
}

ChangeOutcome PostgresStore::Reply(const EntryChange& change, std::string_view answ,
                                   std::string_view cityid) {
  // The order matters: the change is settled first, its position noted next, and the announcement
  // sent last, when the change is committed. The position is noted for refusals too, which costs a
  // query but does no harm.
  ChangeOutcome outcome =
      Outcome(Change("SELECT * FROM useridea.reply_to_entry($1::uuid, $2, $3, $4, $5)",
                     {Number(change.id), Number(change.listedVersion), Text(answ), Text(cityid)}));
  NoteOwnChange();
  return Announced(std::move(outcome));
}

// Takes the same three steps as Reply, in the same order.
ChangeOutcome PostgresStore::Delete(const EntryChange& change) {
  ChangeOutcome outcome = Outcome(Change("SELECT * FROM useridea.delete_entry($1::uuid, $2, $3)",
                                         {Number(change.id), Number(change.listedVersion)}));
  NoteOwnChange();
  return Announced(std::move(outcome));
}

bool PostgresStore::NewestEntry(std::int64_t id, EntrySink& sink) {
  // Asks the primary, never the standby, so the row is the current one. The columns match those of
  // ListEntries and must change together with them.
  const Result rows = connection_->Exec(
      "SELECT u.logdate, u.callerno, u.id, u.ques, u.answ, u.cityid, u.nickname, "
      "r.cityname, u.home_cityid, u.staffno, u.version "
      "FROM useridea.user_idea u LEFT JOIN useridea.regions r ON r.cityid = u.home_cityid "
      "WHERE u.id = $1",
      {Number(id)}, true);
  // No such entry: the sink gets nothing.
  if (rows.Rows() == 0) return false;
  EntryRow row;
  row.logdate = rows.BinaryTimestamp(0, 0);
  row.callerno = rows.View(0, 1);
  row.id = rows.BinaryInt64(0, 2);
  row.ques = rows.View(0, 3);
  row.answ = rows.View(0, 4);
  row.cityid = rows.View(0, 5);
  row.nickname = rows.View(0, 6);
  row.homeCityName = rows.View(0, 7);
  row.homeCityId = rows.View(0, 8);
  row.staffno = rows.View(0, 9);
  row.version = rows.BinaryInt64(0, 10);
  sink.Add(row);
  return true;
}

UndoOutcome PostgresStore::UndoDelete(std::int64_t id, std::string_view /*workerNo*/,
                                      std::chrono::seconds /*window*/) {
  // Only the id is sent; the worker number and the window given by the caller play no part here.
  const Result result = connection_->Exec("SELECT * FROM useridea.undo_delete($1)", {Number(id)});
  const std::string kind = result.Text(0, 0);
  using Kind = UndoOutcome::Kind;
  UndoOutcome outcome;
  // A word not listed here counts as NotDeleted.
  outcome.kind = kind == "restored"   ? Kind::Restored
                 : kind == "by_other" ? Kind::ByOther
                 : kind == "too_late" ? Kind::TooLate
                 : kind == "taken"    ? Kind::Taken
                                      : Kind::NotDeleted;
  outcome.version = result.Int64(0, 1);
  outcome.by = result.Text(0, 2);
  if (!result.IsNull(0, 3)) outcome.at = result.Timestamp(0, 3);
  return outcome;
}

// Hands the outcome back unchanged whatever becomes of the announcement, so Reply and Delete can
// return it directly.
ChangeOutcome PostgresStore::Announced(ChangeOutcome outcome) {
  // Only after the commit: the store's pace counts on what it announces
  // being committed (see notify_paced). A failed announcement only leaves
  // the other lists to learn of the change with the next one.
  if (outcome.kind != ChangeOutcome::Kind::Applied || connection_->InTransaction()) return outcome;
  try {
    connection_->Exec("SELECT useridea.announce_change()");
  } catch (const StoreError&) {
  }
  return outcome;
}

// The moment of the order is the database's own.
void PostgresStore::RecordWorkOrder(const WorkOrder& order) {
  // The function's answer is not needed: a failure arrives as an exception. The values travel as
  // one array literal, cast to text[] by the statement.
  Change("SELECT useridea.add_work_order($1::uuid, $2, $3, $4::text[])",
         {order.callerNo, order.message, ArrayLiteral(order.values)});
  NoteOwnChange();
}

std::vector<WorkOrder> PostgresStore::WorkOrders(std::string_view /*workerNo*/) {
  // The database answers with the login's own work orders only.
  const Result rows = connection_->Exec("SELECT * FROM useridea.my_work_orders()");
  std::vector<WorkOrder> orders;
  for (int i = 0; i < rows.Rows(); ++i) {
    // Read by position from SELECT *, so this depends on the column order of my_work_orders. The
    // values are in column 4 but come before column 3 in WorkOrder.
    orders.push_back({rows.Text(i, 0), rows.Text(i, 1), rows.Text(i, 2),
                      ArrayElements(rows.Text(i, 4)), rows.Text(i, 3), rows.Text(i, 5),
                      rows.Text(i, 6), rows.Text(i, 7), rows.Text(i, 8), rows.Int64(i, 9)});
  }
  return orders;
}

// The answer has two forms: usually the new order's number, but the word of an outcome if Settle
// supplied it. The word must be tested before the number is read. A caller has to take 0 as filed
// with the number unknown, not as a failure.
std::int64_t PostgresStore::FileWorkOrder(const WorkOrder& order) {
  const Result filed =
      Change("SELECT useridea.file_work_order($1::uuid, $2, $3, $4::text[], $5, $6, $7)",
             {order.callerNo, order.message, ArrayLiteral(order.values), order.category,
              order.urgency, order.description});
  NoteOwnChange();
  // Settled after a broken connection, the answer is the change's outcome,
  // which names no order: the order is filed, its number unknown here.
  if (filed.Text(0, 0) == "applied") return 0;
  return filed.Int64(0, 0);
}

std::vector<Claim> PostgresStore::ClaimEntry(std::int64_t id, std::string_view /*workerNo*/,
                                             bool anyway) {
  // The claim is the login's.
  const Result rows = connection_->Exec("SELECT * FROM useridea.claim_entry($1, $2)",
                                        {Number(id), anyway ? "true" : "false"});
  // Empty when the function returns no rows.
  std::vector<Claim> others;
  for (int i = 0; i < rows.Rows(); ++i) {
    others.push_back({rows.Text(i, 0), rows.Text(i, 1), rows.Int64(i, 2), rows.Int64(i, 3)});
  }
  return others;
}

void PostgresStore::EndClaim(std::int64_t id, std::string_view /*workerNo*/) {
  // As in ClaimEntry, the worker number is not sent.
  connection_->Exec("SELECT useridea.end_claim($1)", {Number(id)});
}

std::int64_t PostgresStore::LatestChange() {
  return connection_->Exec("SELECT useridea.latest_change()").Int64(0, 0);
}

std::vector<EntryNews> PostgresStore::ChangesSince(std::int64_t change, const EntryFilter& listed) {
  const Result rows = connection_->Exec(
      "SELECT * FROM useridea.entry_news($1, $2::timestamp, $3::timestamp, $4, $5)",
      {Number(change), Moment(listed.begin), Moment(listed.end), listed.phone, listed.homeCity});
  std::vector<EntryNews> news;
  for (int i = 0; i < rows.Rows(); ++i) {
    const std::int64_t id = rows.Int64(i, 0);
    if (news.empty() || news.back().id != id) {
      EntryNews entry;
      entry.id = id;
      entry.change = rows.Int64(i, 1);
      const std::string state = rows.Text(i, 2);
      entry.state = state == "present"   ? EntryNews::State::Present
                    : state == "deleted" ? EntryNews::State::Deleted
                                         : EntryNews::State::Gone;
      entry.by = rows.Text(i, 3);
      entry.byName = rows.IsNull(i, 10) ? entry.by : rows.Text(i, 10);
      entry.answ = rows.OptionalText(i, 4);
      if (!rows.IsNull(i, 9)) entry.version = rows.Int64(i, 9);
      news.push_back(std::move(entry));
    }
    if (!rows.IsNull(i, 5)) {
      news.back().claims.push_back(
          {rows.Text(i, 5), rows.Text(i, 6), rows.Int64(i, 7), rows.Int64(i, 8)});
    }
  }
  return news;
}

namespace {

class NotificationSignal final : public ChangeSignal {
  // Reads of the socket per call at most: a megabyte of notifications.
  static constexpr int kMostReads = 64;

 public:
  explicit NotificationSignal(std::unique_ptr<postgres::Connection> connection)
      : connection_(std::move(connection)) {
    Listen();
  }
  int Socket() override { return connection_->Socket(); }
  bool Changed() override {
    // All the socket holds, one buffer of libpq's at a time: a listener
    // that reads less than it is sent holds back the server's queue of
    // notifications, which every session's NOTIFY needs room in.
    bool changed = false;
    for (int read = 0; read < kMostReads; ++read) {
      if (!connection_->TakeNotifications()) break;
      changed = true;
      // A lost connection missed what came meanwhile: listening again,
      // the caller asks for the changes anyway.
      if (connection_->Socket() < 0) {
        Relisten();
        break;
      }
      pollfd socket{connection_->Socket(), POLLIN, 0};
      if (poll(&socket, 1, 0) <= 0) break;
    }
    return changed;
  }

 private:
  // LISTEN holds for one session, so it has to be repeated after each reconnection.
  void Listen() { connection_->Run("LISTEN useridea_changes"); }
  void Relisten() {
    try {
      Listen();
    } catch (const StoreError&) {
      // The server is away; the next call tries again.
    }
  }
  std::unique_ptr<postgres::Connection> connection_;
};

}  // namespace

std::unique_ptr<ChangeSignal> PostgresStore::WatchChanges() {
  // A separate connection, so waiting for notifications does not share a session with the store's
  // statements. It is already listening when the signal is returned.
  return std::make_unique<NotificationSignal>(connection_->Another(listenTarget_));
}

std::unique_ptr<PostgresAdministration> PostgresAdministration::Initialize(
    const std::string& target, const PasswordPrompt& askPassword) {
  auto connection = std::make_unique<postgres::Connection>(target, askPassword);
  // Creates or upgrades the schema, where Open merely checks it and refuses a database of another
  // version.
  postgres::Migrate(*connection);
  return std::unique_ptr<PostgresAdministration>(new PostgresAdministration(std::move(connection)));
}

std::unique_ptr<PostgresAdministration> PostgresAdministration::Open(
    const std::string& target, const PasswordPrompt& askPassword) {
  auto connection = std::make_unique<postgres::Connection>(target, askPassword);
  postgres::RequireSchema(*connection);
  return std::unique_ptr<PostgresAdministration>(new PostgresAdministration(std::move(connection)));
}

bool PostgresAdministration::HasEntries() {
  // One row is enough to know, so the table is not counted.
  return connection_->Exec("SELECT 1 FROM useridea.user_idea LIMIT 1").Rows() > 0;
}

// Runs up to three statements that belong together, so the caller must hold the transaction, as
// AddOperator and Seed do.
void PostgresAdministration::AddOperatorRow(const SeedData::Operator& op, int connectionLimit) {
  // An empty city is stored as NULL rather than as a city with an empty code.
  connection_->Exec(
      "INSERT INTO useridea.operators (staffno, name, cityid) VALUES ($1, $2, NULLIF($3, ''))",
      {op.staffno, op.name, op.cityid});
  // An operator without a login is recorded but gets no way to connect.
  if (op.login.empty()) return;
  connection_->Exec("INSERT INTO useridea.operator_logins (login, staffno) VALUES ($1, $2)",
                    {op.login, op.staffno});
  connection_->Exec("SELECT useridea.add_login($1, $2)", {op.login, Number(connectionLimit)});
}

void PostgresAdministration::AddOperator(const SeedData::Operator& op) {
  AddOperator(op, kDefaultConnectionLimit);
}

void PostgresAdministration::AddOperator(const SeedData::Operator& op, int connectionLimit) {
  // Keeps an operator from being left with a row but no login if a later statement fails.
  postgres::Transaction transaction(*connection_);
  AddOperatorRow(op, connectionLimit);
  transaction.Commit();
}

// Loads the data in one transaction, so a failure leaves none of it behind. Regions go in before
// the rows that carry their codes, and subscribers before profiles and entries.
void PostgresAdministration::Seed(const SeedData& data) {
  {
    postgres::Transaction transaction(*connection_);
    for (const SeedData::Region& r : data.regions) {
      connection_->Exec("INSERT INTO useridea.regions (cityid, cityname) VALUES ($1, $2)",
                        {r.cityid, r.cityname});
    }
    for (const SeedData::Operator& op : data.operators) {
      AddOperatorRow(op, kDefaultConnectionLimit);
    }
    // Caller number to home city, collected here so that each entry below can be given its
    // home_cityid without a query.
    std::map<std::string, std::string, std::less<>> homes;
    std::string subscribers;
    for (const SeedData::Subscriber& s : data.subscribers) {
      // In COPY's text format a tab separates values and a newline ends the row, so values go
      // through AppendCopyValue and only the separators are added raw.
      postgres::AppendCopyValue(subscribers, s.callerno);
      subscribers += '\t';
      postgres::AppendCopyValue(subscribers, s.cityid);
      subscribers += '\n';
      homes.emplace(s.callerno, s.cityid);
    }
    connection_->Copy("COPY useridea.subscribers (callerno, cityid) FROM STDIN", subscribers);
    std::string profiles;
    for (const SeedData::Profile& p : data.profiles) {
      for (const std::string* value :
           {&p.callerno, &p.name, &p.level, &p.sex, &p.brand, &p.county}) {
        // Compares addresses, not contents: the first field gets no tab before it even if another
        // field has the same text.
        if (value != &p.callerno) profiles += '\t';
        postgres::AppendCopyValue(profiles, *value);
      }
      profiles += '\n';
    }
    connection_->Copy(
        "COPY useridea.profiles (callerno, name, level, sex, brand, county) FROM STDIN", profiles);
    std::string entries;
    for (const SeedData::Entry& e : data.entries) {
      const auto home = homes.find(e.callerno);
      // The order must match the column list of the COPY below. A missing answer time, or a caller
      // who is not among the subscribers, gives an empty optional.
      const std::optional<std::string> fields[] = {
          *Number(e.id),
          *Moment(e.logdate),
          e.callerno,
          e.nickname,
          e.ques,
          e.answ,
          e.cityid,
          e.staffno,
          e.answdate ? Moment(*e.answdate) : std::nullopt,
          home != homes.end() ? std::optional<std::string>(home->second) : std::nullopt};
      for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) entries += '\t';
        postgres::AppendCopyValue(entries, fields[i]);
      }
      entries += '\n';
    }
    connection_->Copy(
        "COPY useridea.user_idea (id, logdate, callerno, nickname, ques, answ, cityid, staffno, "
        "answdate, home_cityid) FROM STDIN",
        entries);
    for (const SeedData::Template& t : data.templates) {
      connection_->Exec("INSERT INTO useridea.reply_templates (title, body) VALUES ($1, $2)",
                        {t.title, t.text});
    }
    transaction.Commit();
  }
  // Runs after the commit, so a failure here leaves the loaded data in place. It gives the planner
  // statistics for the new rows.
  connection_->Run("ANALYZE useridea.user_idea");
}

std::optional<StoredEntry> PostgresAdministration::FindEntry(std::int64_t id) {
  const Result rows = connection_->Exec(
      "SELECT answ, cityid, staffno, version, answdate FROM useridea.user_idea WHERE id = $1",
      {Number(id)});
  // Covers live entries only; a deleted one is found through Archive.
  if (rows.Rows() == 0) return std::nullopt;
  StoredEntry entry{id,
                    rows.OptionalText(0, 0),
                    rows.OptionalText(0, 1),
                    rows.OptionalText(0, 2),
                    rows.Int64(0, 3),
                    std::nullopt};
  if (!rows.IsNull(0, 4)) entry.answdate = rows.Timestamp(0, 4);
  return entry;
}

std::vector<HistoryEntry> PostgresAdministration::ReplyHistory(std::int64_t entryId) {
  const Result rows = connection_->Exec(
      "SELECT answ, cityid, staffno, replied_at FROM useridea.reply_history "
      "WHERE entry_id = $1 ORDER BY seq",
      {Number(entryId)});
  std::vector<HistoryEntry> history;
  for (int i = 0; i < rows.Rows(); ++i) {
    history.push_back(
        {entryId, rows.Text(i, 0), rows.Text(i, 1), rows.Text(i, 2), rows.Timestamp(i, 3)});
  }
  return history;
}

std::vector<ArchivedEntry> PostgresAdministration::Archive() {
  // Restoring marks a row here rather than removing it, so restored ones are filtered out. The
  // latest deletion comes first.
  const Result rows = connection_->Exec(
      "SELECT id, callerno, ques, answ, deleted_by, deleted_at FROM useridea.deleted_entries "
      "WHERE restored_at IS NULL ORDER BY seq DESC");
  std::vector<ArchivedEntry> archive;
  for (int i = 0; i < rows.Rows(); ++i) {
    archive.push_back({rows.Int64(i, 0), rows.Text(i, 1), rows.OptionalText(i, 2),
                       rows.OptionalText(i, 3), rows.Text(i, 4), rows.Timestamp(i, 5)});
  }
  return archive;
}

void PostgresAdministration::Restore(std::int64_t id) {
  // An error below leaves before Commit, so the entry cannot become live while the archive still
  // shows it as deleted, or the reverse.
  postgres::Transaction transaction(*connection_);
  // An id can have been deleted more than once; the highest seq is its latest deletion. FOR UPDATE
  // holds that row until the transaction ends, against a second restore of it.
  const Result found = connection_->Exec(
      "SELECT seq FROM useridea.deleted_entries WHERE id = $1 AND restored_at IS NULL "
      "ORDER BY seq DESC LIMIT 1 FOR UPDATE",
      {Number(id)});
  if (found.Rows() == 0) throw StoreError("已删除的留言中没有编号 " + std::to_string(id));
  if (connection_->Exec("SELECT 1 FROM useridea.user_idea WHERE id = $1", {Number(id)}).Rows() >
      0) {
    throw StoreError("编号 " + std::to_string(id) + " 已有留言，无法恢复");
  }
  const Param seq = found.Text(0, 0);
  // The row is copied inside the database with its version raised, say from 3 to 4, so a list made
  // before the deletion no longer has the current version. changed_by is NULL because no operator
  // made this change.
  connection_->Exec(
      "INSERT INTO useridea.user_idea (id, logdate, callerno, nickname, ques, answ, cityid, "
      "staffno, answdate, home_cityid, version, changed_by, changed_at) "
      "SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate, "
      "home_cityid, version + 1, NULL, localtimestamp(0) FROM useridea.deleted_entries "
      "WHERE seq = $1",
      {seq});
  // Marks just the deletion that was restored; earlier ones of the same id stay in the archive.
  connection_->Exec(
      "UPDATE useridea.deleted_entries SET restored_at = localtimestamp(0) WHERE seq = $1", {seq});
  transaction.Commit();
}

std::vector<ArchivedEntry> PostgresAdministration::RestoreDeleted(const DeletedFilter& filter,
                                                                  bool dryRun) {
  // Restores all matching entries or none. A filter that is not set arrives as NULL, which makes
  // its condition true.
  postgres::Transaction transaction(*connection_);
  // Locked, so that a restore running beside this one waits and then finds
  // them restored.
  const Result found = connection_->Exec(
      "SELECT seq, id, callerno, ques, answ, deleted_by, deleted_at "
      "FROM useridea.deleted_entries WHERE restored_at IS NULL "
      "AND ($1::text IS NULL OR deleted_by = $1) "
      "AND ($2::timestamp IS NULL OR deleted_at >= $2) "
      "AND ($3::timestamp IS NULL OR deleted_at <= $3) ORDER BY seq DESC FOR UPDATE",
      {filter.deletedBy, filter.from ? Moment(*filter.from) : std::nullopt,
       filter.to ? Moment(*filter.to) : std::nullopt});
  std::vector<ArchivedEntry> entries;
  // Array literals with matching elements: seqs picks the archive rows to restore, ids is for the
  // check against live entries.
  std::string seqs = "{";
  std::string ids = "{";
  std::set<std::int64_t> seen;
  for (int i = 0; i < found.Rows(); ++i) {
    const std::int64_t id = found.Int64(i, 1);
    // Rows come with the highest seq first, so the first one of an id is its latest deletion. Rows
    // (seq 9, id 5), (7, 6), (4, 5) give seqs {9,7} and ids {5,6}.
    if (!seen.insert(id).second) continue;  // an earlier deletion of the same id
    // Tested before the entry is added below, so the first element gets no comma.
    if (!entries.empty()) {
      seqs += ',';
      ids += ',';
    }
    seqs += found.Text(i, 0);
    ids += std::to_string(id);
    entries.push_back({id, found.Text(i, 2), found.OptionalText(i, 3), found.OptionalText(i, 4),
                       found.Text(i, 5), found.Timestamp(i, 6)});
  }
  seqs += '}';
  ids += '}';
  const Result live = connection_->Exec(
      "SELECT id FROM useridea.user_idea WHERE id = ANY($1::bigint[]) ORDER BY id", {ids});
  // Checked in a dry run as well, so it reports the same conflict as the real one. One taken id
  // stops the whole restore.
  if (live.Rows() > 0) {
    std::vector<std::int64_t> taken;
    for (int i = 0; i < live.Rows(); ++i) taken.push_back(live.Int64(i, 0));
    throw StoreError(TakenIdsMessage(taken));
  }
  // Leaves without Commit: nothing has been written yet, and the row locks end with the
  // transaction.
  if (dryRun || entries.empty()) return entries;
  // As in Restore, the version goes up by one and no operator is named as the author of the
  // change.
  connection_->Exec(
      "INSERT INTO useridea.user_idea (id, logdate, callerno, nickname, ques, answ, cityid, "
      "staffno, answdate, home_cityid, version, changed_by, changed_at) "
      "SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate, "
      "home_cityid, version + 1, NULL, localtimestamp(0) FROM useridea.deleted_entries "
      "WHERE seq = ANY($1::bigint[])",
      {seqs});
  connection_->Exec(
      "UPDATE useridea.deleted_entries SET restored_at = localtimestamp(0) "
      "WHERE seq = ANY($1::bigint[])",
      {seqs});
  transaction.Commit();
  return entries;
}

std::vector<LockHolder> PostgresAdministration::LockHolders() {
  // Every lock a session holds on a table of the schema: a row lock or a
  // change comes with a lock on its table, so no holder is missed. What
  // pg_stat_activity hides from a role without the right to see it is NULL
  // or "<insufficient privilege>".
  const Result holders = connection_->Exec(
      "WITH held AS ("
      "  SELECT l.pid, c.relname, string_agg(l.mode, ', ' ORDER BY l.mode) AS modes"
      "    FROM pg_catalog.pg_locks l"
      "    JOIN pg_catalog.pg_class c ON c.oid = l.relation"
      "   WHERE l.locktype = 'relation' AND l.granted AND l.pid <> pg_backend_pid()"
      "     AND l.database = (SELECT oid FROM pg_catalog.pg_database"
      "                        WHERE datname = current_database())"
      "     AND c.relnamespace = 'useridea'::regnamespace AND c.relkind IN ('r', 'p')"
      "   GROUP BY l.pid, c.relname)"
      "SELECT h.pid, coalesce(a.usename::text, ''), coalesce(o.staffno, ''),"
      "       string_agg(h.relname || ' (' || h.modes || ')', '; ' ORDER BY h.relname),"
      "       to_char(a.xact_start, 'YYYY-MM-DD HH24:MI:SS'),"
      "       CASE WHEN a.state = '<insufficient privilege>' THEN '' ELSE"
      "            coalesce(a.state, '') END"
      "  FROM held h"
      "  LEFT JOIN pg_catalog.pg_stat_activity a ON a.pid = h.pid"
      "  LEFT JOIN useridea.operator_logins o ON o.login = a.usename"
      " GROUP BY h.pid, a.usename, o.staffno, a.xact_start, a.state"
      " ORDER BY a.xact_start NULLS LAST, h.pid");
  std::vector<LockHolder> list;
  // Maps a process id to an index into list, since a pointer to an element would not survive the
  // vector's growth.
  std::map<int, std::size_t> byPid;
  for (int i = 0; i < holders.Rows(); ++i) {
    LockHolder holder;
    holder.pid = static_cast<int>(holders.Int64(i, 0));
    holder.role = holders.Text(i, 1);
    holder.workerNo = holders.Text(i, 2);
    holder.holds = holders.Text(i, 3);
    // Stays empty when the start of the transaction is not known.
    if (!holders.IsNull(i, 4)) holder.since = holders.Timestamp(i, 4);
    holder.state = holders.Text(i, 5);
    // The size before the push_back below is the index the holder will get.
    byPid.emplace(holder.pid, list.size());
    list.push_back(std::move(holder));
  }
  // Without holders there is nothing to attach entries to, so the second query over the entries is
  // spared.
  if (list.empty()) return list;
  // The entries each holds: a row lock is kept in the row, as the locking
  // transaction's id in its xmax, and a running transaction holds the lock
  // of its own id (see useridea.lock_holder).
  const Result rows = connection_->Exec(
      "SELECT l.pid, u.id FROM useridea.user_idea u"
      "  JOIN pg_catalog.pg_locks l ON l.locktype = 'transactionid'"
      "   AND l.transactionid = u.xmax AND l.granted AND l.mode = 'ExclusiveLock'"
      " WHERE l.pid <> pg_backend_pid() ORDER BY l.pid, u.id");
  for (int i = 0; i < rows.Rows(); ++i) {
    const auto at = byPid.find(static_cast<int>(rows.Int64(i, 0)));
    // The two queries see different moments: a session that took its first lock in between is not
    // in the list and is passed over.
    if (at != byPid.end()) list[at->second].entries.push_back(rows.Int64(i, 1));
  }
  return list;
}

LockHolder PostgresAdministration::EndSession(int pid) {
  const Result found = connection_->Exec(
      "SELECT a.usename, coalesce(o.staffno, '') FROM pg_catalog.pg_stat_activity a"
      "  LEFT JOIN useridea.operator_logins o ON o.login = a.usename"
      " WHERE a.pid = $1 AND a.datname = current_database() AND a.pid <> pg_backend_pid()",
      {Number(pid)});
  const std::string process = "进程 " + std::to_string(pid);
  if (found.Rows() == 0) {
    throw StoreError(process +
                     " 不是此数据库的其他会话，没有结束任何会话。请用 --list-locks "
                     "查看占用此库的会话及其进程号。");
  }
  LockHolder ended;
  ended.pid = pid;
  ended.role = found.Text(0, 0);
  ended.workerNo = found.Text(0, 1);
  bool done = false;
  try {
    // Waits up to 5 seconds for the process to end.
    done =
        connection_->Exec("SELECT pg_terminate_backend($1, 5000)", {Number(pid)}).Text(0, 0) == "t";
  } catch (const PostgresError& error) {
    if (error.ErrorKind() != PostgresError::Kind::PermissionDenied) throw;
    throw StoreError("没有结束" + process + "（角色 " + ended.role +
                         "）的权限：请由数据库服务器的超级用户执行 GRANT pg_signal_backend TO " +
                         connection_->Login() +
                         "，或以超级用户运行此命令（超级用户的会话只有超级用户能结束）。",
                     error.Detail());
  }
  if (!done) {
    throw StoreError("已通知" + process + "（角色 " + ended.role +
                     "）结束，但它在 5 秒内没有结束，请稍后用 --list-locks 查看。");
  }
  return ended;
}

}  // namespace server
