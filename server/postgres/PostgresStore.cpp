#include "server/postgres/PostgresStore.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

#include "server/postgres/PostgresSchema.h"

namespace server {

using postgres::Moment;
using postgres::Number;
using postgres::Param;
using postgres::PostgresError;
using postgres::Result;

namespace {

Param Text(std::string_view text) { return std::string(text); }

// The row of reply_to_entry or delete_entry: what became of the change.
ChangeOutcome Outcome(const Result& result) {
  ChangeOutcome outcome;
  const std::string kind = result.Text(0, 0);
  using Kind = ChangeOutcome::Kind;
  outcome.kind = kind == "applied"             ? Kind::Applied
                 : kind == "replied"           ? Kind::Replied
                 : kind == "deleted"           ? Kind::Deleted
                 : kind == "locked"            ? Kind::Locked
                 : kind == "locked_by_session" ? Kind::LockedBySession
                                               : Kind::Missing;
  outcome.version = result.Int64(0, 1);
  outcome.by = result.Text(0, 2);
  if (!result.IsNull(0, 3)) outcome.at = result.Timestamp(0, 3);
  return outcome;
}

// A new request key, written as a UUID: the milliseconds of the clock in
// its first 48 bits, then 80 random ones. Keys made one after the other
// sort one after the other, so the store's index of keys grows at its end
// rather than on a random page for each change.
std::string RequestKey() {
  std::random_device random;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  const std::array<std::uint32_t, 3> bits{random(), random(), random()};
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x",
                static_cast<std::uint32_t>(now >> 16), static_cast<std::uint32_t>(now & 0xFFFFu),
                bits[0] >> 16, bits[0] & 0xFFFFu, bits[1] >> 16, bits[2]);
  return text;
}

// A text[] literal for a parameter: every element quoted.
std::string ArrayLiteral(const std::vector<std::string>& values) {
  std::string literal = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) literal += ',';
    literal += '"';
    for (const char c : values[i]) {
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  return literal + "}";
}

// Elements of a text[] in text form, as PostgreSQL writes it.
std::vector<std::string> ArrayElements(std::string_view literal) {
  std::vector<std::string> values;
  std::size_t pos = 1;  // after "{"
  while (pos < literal.size() && literal[pos] != '}') {
    std::string value;
    if (literal[pos] == '"') {
      for (++pos; pos < literal.size() && literal[pos] != '"'; ++pos) {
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
    if (pos < literal.size() && literal[pos] == ',') ++pos;
  }
  return values;
}

}  // namespace

std::unique_ptr<PostgresStore> PostgresStore::Open(const std::string& target,
                                                   const PasswordPrompt& askPassword) {
  auto connection = std::make_unique<postgres::Connection>(target, askPassword);
  const std::string login = connection->Login();
  try {
    postgres::RequireSchema(*connection);
  } catch (const PostgresError& error) {
    // A role that may connect but was never granted the schema.
    if (error.ErrorKind() != PostgresError::Kind::PermissionDenied) throw;
    throw PostgresError(PostgresError::Kind::NotOperator, error.SqlState(),
                        "数据库角色“" + login + "”不是用户心语的操作员，无法登录。");
  }
  std::unique_ptr<PostgresStore> store(new PostgresStore(std::move(connection)));
  Result worker = store->connection_->Exec("SELECT useridea.login_worker()");
  if (worker.IsNull(0, 0)) {
    throw PostgresError(
        PostgresError::Kind::NotOperator, "",
        "数据库角色“" + login + "”没有对应的工号，不是用户心语的操作员，无法登录。");
  }
  store->workerNo_ = worker.Text(0, 0);
  return store;
}

bool PostgresStore::IsKnownOperator(std::string_view workerNo) {
  return connection_->Exec("SELECT useridea.is_operator($1)", {Text(workerNo)}).Text(0, 0) == "t";
}

void PostgresStore::ListEntries(const EntryFilter& filter, EntrySink& sink) {
  std::vector<Param> params{Moment(filter.begin), Moment(filter.end)};
  const auto next = [&params](Param value) {
    params.push_back(std::move(value));
    return "$" + std::to_string(params.size());
  };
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
  sql += " ORDER BY u.logdate DESC, u.id";

  const Result rows = connection_->Exec(sql, params, true);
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

std::optional<Profile> PostgresStore::FindProfile(std::string_view callerno) {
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

Result PostgresStore::Change(std::string_view sql, std::vector<Param> params) {
  const std::string key = RequestKey();
  params.insert(params.begin(), key);
  try {
    return connection_->Exec(sql, params);
  } catch (const PostgresError& error) {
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
                        "看修改是否已经生效。详细信息：" +
                            std::string(error.what()));
  }
  if (settled->Rows() == 0 || settled->Text(0, 0) == "abandoned") throw lost;
  return std::move(*settled);
}

ChangeOutcome PostgresStore::Reply(const EntryChange& change, std::string_view answ,
                                   std::string_view cityid) {
  return Outcome(
      Change("SELECT * FROM useridea.reply_to_entry($1::uuid, $2, $3, $4, $5)",
             {Number(change.id), Number(change.listedVersion), Text(answ), Text(cityid)}));
}

ChangeOutcome PostgresStore::Delete(const EntryChange& change) {
  return Outcome(Change("SELECT * FROM useridea.delete_entry($1::uuid, $2, $3)",
                        {Number(change.id), Number(change.listedVersion)}));
}

// The moment of the order is the database's own.
void PostgresStore::RecordWorkOrder(const WorkOrder& order) {
  Change("SELECT useridea.add_work_order($1::uuid, $2, $3, $4::text[])",
         {order.callerNo, order.message, ArrayLiteral(order.values)});
}

std::vector<WorkOrder> PostgresStore::WorkOrders(std::string_view /*workerNo*/) {
  // The database answers with the login's own work orders only.
  const Result rows = connection_->Exec("SELECT * FROM useridea.my_work_orders()");
  std::vector<WorkOrder> orders;
  for (int i = 0; i < rows.Rows(); ++i) {
    orders.push_back({rows.Text(i, 0), rows.Text(i, 1), rows.Text(i, 2),
                      ArrayElements(rows.Text(i, 4)), rows.Text(i, 3)});
  }
  return orders;
}

std::unique_ptr<PostgresAdministration> PostgresAdministration::Initialize(
    const std::string& target, const PasswordPrompt& askPassword) {
  auto connection = std::make_unique<postgres::Connection>(target, askPassword);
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
  return connection_->Exec("SELECT 1 FROM useridea.user_idea LIMIT 1").Rows() > 0;
}

void PostgresAdministration::AddOperatorRow(const SeedData::Operator& op, int connectionLimit) {
  connection_->Exec(
      "INSERT INTO useridea.operators (staffno, name, cityid) VALUES ($1, $2, NULLIF($3, ''))",
      {op.staffno, op.name, op.cityid});
  if (op.login.empty()) return;
  connection_->Exec("INSERT INTO useridea.operator_logins (login, staffno) VALUES ($1, $2)",
                    {op.login, op.staffno});
  connection_->Exec("SELECT useridea.add_login($1, $2)", {op.login, Number(connectionLimit)});
}

void PostgresAdministration::AddOperator(const SeedData::Operator& op) {
  AddOperator(op, kDefaultConnectionLimit);
}

void PostgresAdministration::AddOperator(const SeedData::Operator& op, int connectionLimit) {
  postgres::Transaction transaction(*connection_);
  AddOperatorRow(op, connectionLimit);
  transaction.Commit();
}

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
    std::map<std::string, std::string, std::less<>> homes;
    std::string subscribers;
    for (const SeedData::Subscriber& s : data.subscribers) {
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
    transaction.Commit();
  }
  connection_->Run("ANALYZE useridea.user_idea");
}

std::optional<StoredEntry> PostgresAdministration::FindEntry(std::int64_t id) {
  const Result rows = connection_->Exec(
      "SELECT answ, cityid, staffno, version, answdate FROM useridea.user_idea WHERE id = $1",
      {Number(id)});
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
  postgres::Transaction transaction(*connection_);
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
  connection_->Exec(
      "INSERT INTO useridea.user_idea (id, logdate, callerno, nickname, ques, answ, cityid, "
      "staffno, answdate, home_cityid, version, changed_by, changed_at) "
      "SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate, "
      "home_cityid, version + 1, NULL, localtimestamp(0) FROM useridea.deleted_entries "
      "WHERE seq = $1",
      {seq});
  connection_->Exec(
      "UPDATE useridea.deleted_entries SET restored_at = localtimestamp(0) WHERE seq = $1", {seq});
  transaction.Commit();
}

}  // namespace server
