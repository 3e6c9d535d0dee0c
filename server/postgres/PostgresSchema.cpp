#include "server/postgres/PostgresSchema.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "server/postgres/PgConnection.h"
#include "server/store/Store.h"

namespace server::postgres {

namespace {

// The layout of this build, written directly into a database without the
// schema, stamped kSchemaVersion.
//
// Schema "useridea", owned by the role that initialises it. Operators get no
// right on any table but reading the four the list and the profile need;
// every change goes through the functions below, which run with the owner's
// rights, take the worker number from the login (session_user) rather than
// from the caller, change only the reply columns of an entry, append every
// accepted reply to the history and move a deleted entry to the archive.
// Moments are local time, as the module sends them.
constexpr const char* kCreate = R"sql(
CREATE SCHEMA useridea;
REVOKE ALL ON SCHEMA useridea FROM PUBLIC;

CREATE TABLE useridea.schema_version (version integer NOT NULL);
INSERT INTO useridea.schema_version VALUES (2);

CREATE TABLE useridea.regions (
  cityid   text PRIMARY KEY,
  cityname text NOT NULL
);
CREATE TABLE useridea.operators (
  staffno text PRIMARY KEY,
  name    text NOT NULL,
  cityid  text REFERENCES useridea.regions
);
-- The database role each operator logs in as.
CREATE TABLE useridea.operator_logins (
  login   name PRIMARY KEY,
  staffno text NOT NULL UNIQUE REFERENCES useridea.operators
);
CREATE TABLE useridea.subscribers (
  callerno text PRIMARY KEY,
  cityid   text NOT NULL REFERENCES useridea.regions
);
CREATE TABLE useridea.profiles (
  callerno text PRIMARY KEY REFERENCES useridea.subscribers,
  name     text NOT NULL,
  level    text NOT NULL,
  sex      text NOT NULL,
  brand    text NOT NULL,
  county   text NOT NULL
);
CREATE TABLE useridea.user_idea (
  id          bigint PRIMARY KEY,
  logdate     timestamp(0) NOT NULL,
  callerno    text NOT NULL,
  nickname    text,
  ques        text,
  answ        text,
  cityid      text,
  staffno     text,
  answdate    timestamp(0),
  home_cityid text,
  version     bigint NOT NULL DEFAULT 1,
  changed_by  text,
  changed_at  timestamp(0)
);
CREATE INDEX user_idea_list ON useridea.user_idea (logdate DESC, id);
-- An operator's list of one home region over a month, in the list's order;
-- without it the month of every region is read and filtered. The partial
-- one holds only the entries still waiting for a reply, the list operators
-- open by default: a small index, left as soon as an entry is replied. Its
-- condition is the same expression as the list's not-replied filter, which
-- is what lets the planner use it.
CREATE INDEX user_idea_home_city ON useridea.user_idea (home_cityid, logdate DESC, id);
CREATE INDEX user_idea_home_unreplied ON useridea.user_idea (home_cityid, logdate DESC, id)
  WHERE answ IS NULL OR btrim(answ, E' \t\n\r') = '';
CREATE INDEX user_idea_callerno ON useridea.user_idea (callerno, logdate DESC, id);
CREATE INDEX user_idea_staffno ON useridea.user_idea (staffno);
CREATE TABLE useridea.reply_history (
  seq        bigserial PRIMARY KEY,
  entry_id   bigint NOT NULL,
  answ       text NOT NULL,
  cityid     text NOT NULL,
  staffno    text NOT NULL,
  replied_at timestamp(0) NOT NULL
);
CREATE INDEX reply_history_entry ON useridea.reply_history (entry_id, seq);
CREATE TABLE useridea.deleted_entries (
  seq         bigserial PRIMARY KEY,
  id          bigint NOT NULL,
  logdate     timestamp(0) NOT NULL,
  callerno    text NOT NULL,
  nickname    text,
  ques        text,
  answ        text,
  cityid      text,
  staffno     text,
  answdate    timestamp(0),
  home_cityid text,
  version     bigint NOT NULL,
  deleted_by  text NOT NULL,
  deleted_at  timestamp(0) NOT NULL,
  restored_at timestamp(0)
);
CREATE INDEX deleted_entries_id ON useridea.deleted_entries (id, seq);
CREATE TABLE useridea.work_orders (
  id       bigserial PRIMARY KEY,
  staffno  text NOT NULL,
  callerno text NOT NULL,
  message  text NOT NULL,
  created  text NOT NULL,
  vals     text[] NOT NULL
);

CREATE FUNCTION useridea.schema_version() RETURNS integer
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT max(version) FROM schema_version $$;

CREATE FUNCTION useridea.login_worker() RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT staffno FROM operator_logins WHERE login = session_user $$;

CREATE FUNCTION useridea.is_operator(p_staffno text) RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT EXISTS (SELECT 1 FROM operators WHERE staffno = p_staffno) $$;

CREATE FUNCTION useridea.require_worker() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_worker text := login_worker();
BEGIN
  IF v_worker IS NULL THEN
    RAISE EXCEPTION 'role % is no operator of this store', session_user
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN v_worker;
END $$;

-- Why a change of entry p_id did not apply: who changed it and when.
CREATE FUNCTION useridea.change_conflict(p_id bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  RETURN QUERY SELECT 'replied'::text, u.version, u.changed_by, u.changed_at::timestamp
    FROM user_idea u WHERE u.id = p_id;
  IF FOUND THEN RETURN; END IF;
  RETURN QUERY SELECT 'deleted'::text, d.version, d.deleted_by, d.deleted_at::timestamp
    FROM deleted_entries d WHERE d.id = p_id AND d.restored_at IS NULL
    ORDER BY d.seq DESC LIMIT 1;
  IF FOUND THEN RETURN; END IF;
  RETURN QUERY SELECT 'missing'::text, 0::bigint, NULL::text, NULL::timestamp;
END $$;

CREATE FUNCTION useridea.reply_to_entry(p_id bigint, p_version bigint, p_answ text, p_cityid text)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_worker text := require_worker();
  v_now timestamp(0) := localtimestamp(0);
  v_version bigint;
BEGIN
  IF p_cityid <> '' AND NOT EXISTS (SELECT 1 FROM regions WHERE cityid = p_cityid) THEN
    RAISE EXCEPTION 'region % does not exist', p_cityid USING ERRCODE = 'foreign_key_violation';
  END IF;
  UPDATE user_idea u
     SET answ = p_answ, cityid = p_cityid, staffno = v_worker, answdate = v_now,
         version = u.version + 1, changed_by = v_worker, changed_at = v_now
   WHERE u.id = p_id AND u.version = p_version
  RETURNING u.version INTO v_version;
  IF NOT FOUND THEN
    RETURN QUERY SELECT * FROM change_conflict(p_id);
    RETURN;
  END IF;
  INSERT INTO reply_history (entry_id, answ, cityid, staffno, replied_at)
    VALUES (p_id, p_answ, p_cityid, v_worker, v_now);
  RETURN QUERY SELECT 'applied'::text, v_version, v_worker, v_now::timestamp;
END $$;

CREATE FUNCTION useridea.delete_entry(p_id bigint, p_version bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_worker text := require_worker();
  v_now timestamp(0) := localtimestamp(0);
  e user_idea%ROWTYPE;
BEGIN
  DELETE FROM user_idea u WHERE u.id = p_id AND u.version = p_version RETURNING u.* INTO e;
  IF NOT FOUND THEN
    RETURN QUERY SELECT * FROM change_conflict(p_id);
    RETURN;
  END IF;
  INSERT INTO deleted_entries (id, logdate, callerno, nickname, ques, answ, cityid, staffno,
                               answdate, home_cityid, version, deleted_by, deleted_at)
    VALUES (e.id, e.logdate, e.callerno, e.nickname, e.ques, e.answ, e.cityid, e.staffno,
            e.answdate, e.home_cityid, e.version, v_worker, v_now);
  RETURN QUERY SELECT 'applied'::text, e.version, v_worker, v_now::timestamp;
END $$;

CREATE FUNCTION useridea.record_work_order(p_callerno text, p_message text, p_values text[],
                                           p_created text) RETURNS void
  LANGUAGE sql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ INSERT INTO work_orders (staffno, callerno, message, created, vals)
        VALUES (require_worker(), p_callerno, p_message, p_created, p_values) $$;

CREATE FUNCTION useridea.my_work_orders()
  RETURNS TABLE (r_staffno text, r_callerno text, r_message text, r_created text, r_values text[])
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT staffno, callerno, message, created, vals FROM work_orders
        WHERE staffno = require_worker() ORDER BY id $$;

-- What an operator's login may use besides connecting and the schema:
-- the tables it may read and the functions it may call. grant_operator()
-- grants them to one login; every migration ends by granting them again to
-- each login of operator_logins, so a step that adds an operator's table or
-- function only lists it here.
CREATE TABLE useridea.operator_reads (relation regclass PRIMARY KEY);
CREATE TABLE useridea.operator_calls (routine regprocedure PRIMARY KEY);
INSERT INTO useridea.operator_reads VALUES
  ('useridea.user_idea'), ('useridea.regions'), ('useridea.subscribers'), ('useridea.profiles');
INSERT INTO useridea.operator_calls VALUES
  ('useridea.schema_version()'), ('useridea.login_worker()'), ('useridea.is_operator(text)'),
  ('useridea.reply_to_entry(bigint, bigint, text, text)'), ('useridea.delete_entry(bigint, bigint)'),
  ('useridea.record_work_order(text, text, text[], text)'), ('useridea.my_work_orders()');

REVOKE ALL ON ALL TABLES IN SCHEMA useridea FROM PUBLIC;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA useridea FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA useridea FROM PUBLIC;

CREATE FUNCTION useridea.grant_operator(p_login name) RETURNS void
  LANGUAGE plpgsql SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_object text;
BEGIN
  EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), p_login);
  EXECUTE format('GRANT USAGE ON SCHEMA useridea TO %I', p_login);
  FOR v_object IN SELECT relation::text FROM operator_reads ORDER BY 1 LOOP
    EXECUTE format('GRANT SELECT ON %s TO %I', v_object, p_login);
  END LOOP;
  FOR v_object IN SELECT routine::text FROM operator_calls ORDER BY 1 LOOP
    EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', v_object, p_login);
  END LOOP;
END $$;
REVOKE ALL ON FUNCTION useridea.grant_operator(name) FROM PUBLIC;

-- Creates an operator's login role unless it exists (it may, for another
-- database of the same server) and grants it what an operator may do.
CREATE FUNCTION useridea.add_login(p_login name) RETURNS void
  LANGUAGE plpgsql SET search_path = useridea, pg_temp
  AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_login) THEN
    BEGIN
      EXECUTE format('CREATE ROLE %I LOGIN', p_login);
    EXCEPTION WHEN duplicate_object OR unique_violation THEN
      NULL;  -- created at the same moment by another initialisation
    END;
  END IF;
  PERFORM grant_operator(p_login);
END $$;
REVOKE ALL ON FUNCTION useridea.add_login(name) FROM PUBLIC;
)sql";

// Version 1 → 2. The first release created version 1 without the indexes
// of a home region's list; a later build added them to the same script, so a
// database of version 1 may or may not have them. Version 2 also keeps what
// an operator is granted as two lists and grants it with grant_operator().
constexpr const char* kHomeRegionIndexes = R"sql(
CREATE INDEX IF NOT EXISTS user_idea_home_city ON useridea.user_idea (home_cityid, logdate DESC, id);
CREATE INDEX IF NOT EXISTS user_idea_home_unreplied ON useridea.user_idea (home_cityid, logdate DESC, id)
  WHERE answ IS NULL OR btrim(answ, E' \t\n\r') = '';
)sql";
constexpr const char* kOperatorRights = R"sql(
-- What an operator's login may use besides connecting and the schema:
-- the tables it may read and the functions it may call. grant_operator()
-- grants them to one login; every migration ends by granting them again to
-- each login of operator_logins, so a step that adds an operator's table or
-- function only lists it here.
CREATE TABLE useridea.operator_reads (relation regclass PRIMARY KEY);
CREATE TABLE useridea.operator_calls (routine regprocedure PRIMARY KEY);
INSERT INTO useridea.operator_reads VALUES
  ('useridea.user_idea'), ('useridea.regions'), ('useridea.subscribers'), ('useridea.profiles');
INSERT INTO useridea.operator_calls VALUES
  ('useridea.schema_version()'), ('useridea.login_worker()'), ('useridea.is_operator(text)'),
  ('useridea.reply_to_entry(bigint, bigint, text, text)'), ('useridea.delete_entry(bigint, bigint)'),
  ('useridea.record_work_order(text, text, text[], text)'), ('useridea.my_work_orders()');

REVOKE ALL ON useridea.operator_reads, useridea.operator_calls FROM PUBLIC;

CREATE FUNCTION useridea.grant_operator(p_login name) RETURNS void
  LANGUAGE plpgsql SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_object text;
BEGIN
  EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), p_login);
  EXECUTE format('GRANT USAGE ON SCHEMA useridea TO %I', p_login);
  FOR v_object IN SELECT relation::text FROM operator_reads ORDER BY 1 LOOP
    EXECUTE format('GRANT SELECT ON %s TO %I', v_object, p_login);
  END LOOP;
  FOR v_object IN SELECT routine::text FROM operator_calls ORDER BY 1 LOOP
    EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', v_object, p_login);
  END LOOP;
END $$;
REVOKE ALL ON FUNCTION useridea.grant_operator(name) FROM PUBLIC;

-- Creates an operator's login role unless it exists (it may, for another
-- database of the same server) and grants it what an operator may do.
CREATE OR REPLACE FUNCTION useridea.add_login(p_login name) RETURNS void
  LANGUAGE plpgsql SET search_path = useridea, pg_temp
  AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_login) THEN
    BEGIN
      EXECUTE format('CREATE ROLE %I LOGIN', p_login);
    EXCEPTION WHEN duplicate_object OR unique_violation THEN
      NULL;  -- created at the same moment by another initialisation
    END;
  END IF;
  PERFORM grant_operator(p_login);
END $$;
REVOKE ALL ON FUNCTION useridea.add_login(name) FROM PUBLIC;
)sql";

void ToVersion2(Connection& connection) {
  connection.Run(kHomeRegionIndexes);
  connection.Run(kOperatorRights);
}

// The chain of steps, oldest first: step i brings version i + 1 to i + 2.
// A new layout appends its step here and raises kSchemaVersion; the create
// script above changes with it, and the tests check that both end alike.
struct Step {
  int to;  // the version the step leaves
  void (*apply)(Connection&);
};
constexpr Step kSteps[] = {
    {2, &ToVersion2},
};
static_assert(std::size(kSteps) == kSchemaVersion - 1, "one step per version after the first");

constexpr std::int64_t kMigrationLock = 7357001;

std::string Refusal(int version) {
  return "数据库的库结构版本为 " + std::to_string(version) + "，本程序只支持版本 " +
         std::to_string(kSchemaVersion) + "，未作任何改动。";
}

}  // namespace

int SchemaVersion(Connection& connection) {
  Result schema = connection.Exec("SELECT to_regnamespace('useridea') IS NOT NULL");
  if (schema.Text(0, 0) != "t") return 0;
  Result version = connection.Exec("SELECT useridea.schema_version()");
  return version.IsNull(0, 0) ? 0 : static_cast<int>(version.Int64(0, 0));
}

void RequireSchema(Connection& connection) {
  const int version = SchemaVersion(connection);
  if (version == 0) {
    throw StoreError(
        "数据库中没有用户心语的库结构，请先由管理员运行 workstation --init-store 初始化。");
  }
  if (version < kSchemaVersion) {
    throw StoreError("数据库的库结构版本为 " + std::to_string(version) + "，比本程序的版本 " +
                     std::to_string(kSchemaVersion) +
                     " 旧，请由管理员运行 workstation --init-store 升级后再使用，未作任何改动。");
  }
  if (version != kSchemaVersion) throw StoreError(Refusal(version));
}

void Migrate(Connection& connection) {
  Transaction transaction(connection);
  // One migration at a time; a second waits, then reads the version the
  // first left and finds nothing more to do.
  connection.Exec("SELECT pg_advisory_xact_lock($1)", {Number(kMigrationLock)});
  const int version = SchemaVersion(connection);
  if (version > kSchemaVersion) throw StoreError(Refusal(version));
  if (version == kSchemaVersion) return;  // the guard rolls back what is nothing
  if (version == 0) {
    connection.Run(kCreate);
    // Nobody but the owner and the operators it names may connect.
    connection.Run(
        "DO $$ BEGIN EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', "
        "current_database()); END $$");
  } else {
    for (const Step& step : kSteps) {
      if (step.to <= version) continue;
      step.apply(connection);
      connection.Exec("UPDATE useridea.schema_version SET version = $1", {Number(step.to)});
    }
    // What the steps added for operators reaches the logins made before them.
    connection.Run(
        "SELECT useridea.grant_operator(login) FROM useridea.operator_logins "
        "WHERE login IN (SELECT rolname FROM pg_roles)");
  }
  transaction.Commit();
}

}  // namespace server::postgres
