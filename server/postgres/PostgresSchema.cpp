/*
 * Creates the useridea schema in a PostgreSQL database, or brings an older one up to the layout
 * this build reads, in a single transaction. Migrate looks at the version without a lock, takes
 * the migration lock, reads the version again, and then runs either the create script or the steps
 * that follow the version found, stamping each. RequireSchema compares the version and refuses,
 * changing nothing. The rules for replies, deletes, claims and rates live in the SQL functions, so
 * a new layout is written twice: in the create script and as a step leading to the same end.
 */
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
INSERT INTO useridea.schema_version VALUES (8);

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
  vals     text[] NOT NULL,
  category text,
  urgency  text,
  description text,
  state    text NOT NULL DEFAULT 'open' CHECK (state IN ('open', 'in_progress', 'closed'))
);
-- Reply templates: the centre's shared ones (no staffno), which only the
-- owner changes, and operators' own, which they add and remove through
-- add_own_template and remove_own_template.
CREATE TABLE useridea.reply_templates (
  id      bigserial PRIMARY KEY,
  staffno text REFERENCES useridea.operators,
  title   text NOT NULL,
  body    text NOT NULL
);
CREATE INDEX reply_templates_owner ON useridea.reply_templates (staffno, id);

CREATE FUNCTION useridea.schema_version() RETURNS integer
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT max(version) FROM schema_version $$;

-- In plpgsql, so that its plan is made once per session: every change and
-- claim asks it, and a SQL function's body is parsed and planned anew at
-- each call.
CREATE FUNCTION useridea.login_worker() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  RETURN (SELECT staffno FROM operator_logins WHERE login = session_user);
END $$;

CREATE FUNCTION useridea.is_operator(p_staffno text) RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT EXISTS (SELECT 1 FROM operators WHERE staffno = p_staffno) $$;

-- The login's worker, for the store's functions, which run as its owner:
-- a function of the caller's rights, so that asking it changes neither the
-- user nor any setting (every change and claim asks it). The same lookup as
-- login_worker(), which operators call themselves.
CREATE FUNCTION useridea.require_worker() RETURNS text
  LANGUAGE plpgsql STABLE
  AS $$
DECLARE
  v_worker text := (SELECT l.staffno FROM useridea.operator_logins l
                     WHERE l.login = session_user);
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

-- Who holds entry p_id that a change waited for in vain: an operator's
-- worker number ('locked'), else the database role of the session holding it
-- ('locked_by_session', NULL when it is gone by now or unknown). A row lock
-- is kept in the row itself, as the id of the locking transaction in its
-- xmax, not in pg_locks; but a transaction holds the lock of its own id
-- while it runs, and that one names its backend. (A subtransaction's id
-- lock goes when it is released, hence the change functions lock the entry
-- in the transaction itself.)
CREATE FUNCTION useridea.lock_holder(p_id bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_holder name;
BEGIN
  SELECT a.usename INTO v_holder
    FROM user_idea u
    JOIN pg_catalog.pg_locks l
      ON l.locktype = 'transactionid' AND l.transactionid = u.xmax AND l.granted
    JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid
   WHERE u.id = p_id AND l.pid <> pg_backend_pid()
   LIMIT 1;
  RETURN QUERY
    SELECT CASE WHEN o.staffno IS NULL THEN 'locked_by_session' ELSE 'locked' END,
           0::bigint, coalesce(o.staffno, v_holder::text), NULL::timestamp
      FROM (SELECT v_holder AS login) h LEFT JOIN operator_logins o ON o.login = h.login;
END $$;

-- Every change an operator's session makes, one row per call of a change
-- function: the transaction it ran in (so that a second change in the same
-- transaction is refused), the request key the session chose for it (so
-- that a session that lost its connection during the call can ask whether
-- it was applied) and what became of it. Written once, when the call ends.
-- It also carries the operator's count of changes: window_changes since
-- window_start, the first change of the minute (see rate_window).
CREATE TABLE useridea.change_requests (
  xact           xid8 NOT NULL,
  request_key    uuid PRIMARY KEY,
  staffno        text NOT NULL,
  kind           text NOT NULL,
  entry_id       bigint,
  outcome        text,
  version        bigint,
  outcome_by     text,
  outcome_at     timestamp(0),
  at             timestamp(0) NOT NULL,
  window_start   timestamp(0),
  window_changes integer
);
-- An operator's changes in the order of their transactions: the latest, and
-- those of a transaction.
CREATE INDEX change_requests_latest ON useridea.change_requests (staffno, xact);
-- Settings of the store the administrator sets: changes_per_minute, the
-- most changes one operator makes in a minute before the next is refused.
CREATE TABLE useridea.store_settings (
  name  text PRIMARY KEY,
  value integer NOT NULL
);
INSERT INTO useridea.store_settings VALUES ('changes_per_minute', 60);

-- A value in quotes for a refusal, as the feedback server writes it: its
-- first 32 characters, control characters as \xNN, "…" when cut.
CREATE FUNCTION useridea.quoted(p_value text) RETURNS text
  LANGUAGE plpgsql IMMUTABLE
  AS $$
DECLARE
  v_text text := '';
  v_char text;
BEGIN
  FOR i IN 1 .. least(length(p_value), 32) LOOP
    v_char := substr(p_value, i, 1);
    v_text := v_text || CASE WHEN ascii(v_char) < 32 OR ascii(v_char) = 127
                             THEN '\x' || upper(lpad(to_hex(ascii(v_char)), 2, '0'))
                             ELSE v_char END;
  END LOOP;
  RETURN '“' || v_text || CASE WHEN length(p_value) > 32 THEN '…' ELSE '' END || '”';
END $$;

-- Refuses (SQLSTATE UIV01, the feedback server's message) a value longer
-- than p_max characters or, when it travels in a parameter text, holding
-- the separator "~". A text of a UTF-8 database is valid UTF-8 without NUL:
-- the server refuses anything else before a function sees it.
CREATE FUNCTION useridea.require_text(p_what text, p_value text, p_max integer,
                                      p_separated boolean)
  RETURNS void
  LANGUAGE plpgsql IMMUTABLE
  AS $$
BEGIN
  IF length(p_value) > p_max THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01',
      MESSAGE = p_what || useridea.quoted(p_value) || '过长（' || length(p_value) ||
                ' 个字符），最多 ' || p_max || ' 个字符';
  END IF;
  IF p_separated AND strpos(p_value, '~') > 0 THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01',
      MESSAGE = p_what || useridea.quoted(p_value) || '含有分隔符“~”，请修改后再试';
  END IF;
END $$;

-- The operator's minute of changes that a change at p_now falls in: its
-- first change and the changes made in it before, as the operator's latest
-- change carries them; a new minute (p_now, 0) when that one is over. Two
-- sessions of one operator changing at the same moment may count one change
-- less. A set of one row, so that its callers' plans take in its query
-- rather than plan it anew at each call.
CREATE FUNCTION useridea.rate_window(p_worker text, p_now timestamp(0))
  RETURNS TABLE (r_start timestamp(0), r_changes integer)
  LANGUAGE sql STABLE
  AS $$
SELECT coalesce(max(latest.window_start), p_now), coalesce(max(latest.window_changes), 0)
  FROM (SELECT c.window_start, c.window_changes FROM useridea.change_requests c
         WHERE c.staffno = p_worker AND c.kind <> 'settle'
         ORDER BY c.xact DESC LIMIT 1) latest
 WHERE latest.window_start > p_now - interval '1 minute' $$;

-- Begins a change of the login's operator, kind p_kind under request key
-- p_request, and returns the operator's worker number. Refused: a second
-- change in the same transaction (SQLSTATE UIB01, so that one statement or
-- one transaction cannot change many entries: everything it did is rolled
-- back with it); finish_change refuses a request key used before (UIK01)
-- and more changes in the minute than changes_per_minute (UIR01, written to
-- the server log). Every change function calls it first and finish_change
-- last. It runs with its caller's rights (a change function's, the
-- owner's): operators cannot call it. The key is held until the transaction
-- ends by an advisory lock on its hash, which settle_request takes too: a
-- settling session waits for a call that still runs, and a call waits for a
-- settling that runs.
CREATE FUNCTION useridea.one_change_per_transaction(p_request uuid, p_kind text) RETURNS text
  LANGUAGE plpgsql
  AS $$
DECLARE
  v_worker text := useridea.require_worker();
BEGIN
  -- A change before in this transaction wrote, so the transaction has an id.
  IF pg_current_xact_id_if_assigned() IS NOT NULL AND
     EXISTS (SELECT 1 FROM useridea.change_requests
              WHERE staffno = v_worker AND xact = pg_current_xact_id()) THEN
    RAISE EXCEPTION USING ERRCODE = 'UIB01',
      MESSAGE = '一次只能修改一条留言：同一事务中的第二次修改被拒绝，本事务中的修改都没有生效，请逐条修改';
  END IF;
  PERFORM pg_advisory_xact_lock(uuid_hash_extended(p_request, 0));
  RETURN v_worker;
END $$;

-- The change of this transaction and what became of it, kept with its
-- request key (its moment the transaction's, as one_change_per_transaction
-- took it) and counted in the operator's minute of changes, in one
-- statement; with its caller's rights, as one_change_per_transaction. A
-- change past the minute's limit is refused here, at its end, and rolled
-- back with everything it did and its count. The statement's plan is made
-- once per session: it is the same for every operator and moment (the
-- operator's latest record, by change_requests_latest), and making it anew
-- at each change cost a quarter of the call.
CREATE FUNCTION useridea.finish_change(p_request uuid, p_kind text, p_worker text, p_id bigint,
                                       p_outcome text, p_version bigint, p_by text,
                                       p_at timestamp)
  RETURNS void
  LANGUAGE plpgsql SET plan_cache_mode = force_generic_plan
  AS $$
DECLARE
  v_now timestamp(0) := localtimestamp(0);
  v_changes integer;
  v_limit integer;
BEGIN
  INSERT INTO useridea.change_requests (xact, request_key, staffno, kind, entry_id, outcome,
                                        version, outcome_by, outcome_at, at, window_start,
                                        window_changes)
    SELECT pg_current_xact_id(), p_request, p_worker, p_kind, p_id, p_outcome, p_version, p_by,
           p_at, v_now, w.r_start, w.r_changes + 1
      FROM useridea.rate_window(p_worker, v_now) w
    ON CONFLICT (request_key) DO NOTHING
    RETURNING window_changes,
              (SELECT value FROM useridea.store_settings WHERE name = 'changes_per_minute')
      INTO v_changes, v_limit;
  -- A key used before (or settled) refuses the change, which is rolled back
  -- with everything it did.
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'UIK01',
      MESSAGE = '本次修改的请求编号已经用过，未作任何改动，请重新查询后再操作';
  END IF;
  IF v_changes > v_limit THEN
    RAISE LOG 'useridea: change refused, worker % (role %) made % changes within a minute',
      p_worker, session_user, v_changes - 1;
    RAISE EXCEPTION USING ERRCODE = 'UIR01',
      MESSAGE = '修改过于频繁：工号 ' || p_worker || ' 一分钟内已修改 ' || v_changes - 1 ||
                ' 次，本次操作没有完成，请稍后再试';
  END IF;
END $$;

-- What became of the change the login's session sent under p_request when
-- its connection broke before the answer: the change's row ('applied' with
-- the new version, or why it was refused), or 'abandoned' when it never
-- ran. A call still running is waited for (its key's advisory lock is held
-- by its transaction); one that has not arrived yet can no longer run,
-- since the key is taken here.
CREATE FUNCTION useridea.settle_request(p_request uuid)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '10s'
  AS $$
DECLARE
  v_worker text := require_worker();
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM pg_advisory_xact_lock(uuid_hash_extended(p_request, 0));
  INSERT INTO change_requests (xact, request_key, staffno, kind, outcome, at)
    VALUES (pg_current_xact_id(), p_request, v_worker, 'settle', 'abandoned', localtimestamp(0))
    ON CONFLICT (request_key) DO NOTHING;
  IF FOUND THEN
    RETURN QUERY SELECT 'abandoned'::text, 0::bigint, NULL::text, NULL::timestamp;
    RETURN;
  END IF;
  RETURN QUERY SELECT coalesce(c.outcome, 'abandoned'), coalesce(c.version, 0), c.outcome_by,
                      c.outcome_at::timestamp
    FROM change_requests c WHERE c.request_key = p_request AND c.staffno = v_worker;
END $$;

-- The change functions: one change per call and per transaction, under the
-- session's request key, of values within the feedback server's limits.
-- Every lock they wait for is given up after lock_timeout, set on the
-- function so that no session setting lifts it; a reply or delete that
-- meets its entry locked by another transaction says who holds it. The
-- entry is locked in the transaction itself when free (SKIP LOCKED); when
-- held, waited for in a subtransaction that lets go of it again, whatever
-- the wait ended with. The commit of the transaction that calls one waits
-- for the disk whatever the session's synchronous_commit: set in the body
-- for the rest of the transaction, since a function's own SET clause ends
-- with the call, before the commit.
CREATE FUNCTION useridea.reply_to_entry(p_request uuid, p_id bigint, p_version bigint,
                                        p_answ text, p_cityid text)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := one_change_per_transaction(p_request, 'reply');
  v_now timestamp(0) := localtimestamp(0);
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  -- Tested here first, so that a value within the limits costs no call.
  IF length(p_answ) > 500 OR strpos(p_answ, '~') > 0 THEN
    PERFORM require_text('回复', p_answ, 500, true);
  END IF;
  IF length(p_cityid) > 4 OR strpos(p_cityid, '~') > 0 THEN
    PERFORM require_text('发布区域', p_cityid, 4, true);
  END IF;
  IF p_cityid <> '' AND NOT EXISTS (SELECT 1 FROM regions WHERE cityid = p_cityid) THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01', MESSAGE = '发布区域' || quoted(p_cityid) || '不存在';
  END IF;
  PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE SKIP LOCKED;
  IF NOT FOUND THEN
    BEGIN
      PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE;
      RAISE SQLSTATE 'UI001';
    EXCEPTION
      WHEN lock_not_available THEN
        SELECT * INTO r_outcome, r_version, r_by, r_at FROM lock_holder(p_id);
      WHEN SQLSTATE 'UI001' THEN
        NULL;  -- the holder ended, or there is no such entry
    END;
  END IF;
  IF r_outcome IS NULL THEN
    UPDATE user_idea u
       SET answ = p_answ, cityid = p_cityid, staffno = v_worker, answdate = v_now,
           version = u.version + 1, changed_by = v_worker, changed_at = v_now
     WHERE u.id = p_id AND u.version = p_version
    RETURNING u.version INTO r_version;
    IF FOUND THEN
      INSERT INTO reply_history (entry_id, answ, cityid, staffno, replied_at)
        VALUES (p_id, p_answ, p_cityid, v_worker, v_now);
      -- The saved reply ends the replier's claim on the entry.
      DELETE FROM entry_claims WHERE id = p_id AND staffno = v_worker;
      SELECT 'applied', v_worker, v_now INTO r_outcome, r_by, r_at;
    ELSE
      SELECT * INTO r_outcome, r_version, r_by, r_at FROM change_conflict(p_id);
    END IF;
  END IF;
  PERFORM finish_change(p_request, 'reply', v_worker, p_id, r_outcome, r_version, r_by, r_at);
  RETURN NEXT;
END $$;

CREATE FUNCTION useridea.delete_entry(p_request uuid, p_id bigint, p_version bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := one_change_per_transaction(p_request, 'delete');
  v_now timestamp(0) := localtimestamp(0);
  e user_idea%ROWTYPE;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE SKIP LOCKED;
  IF NOT FOUND THEN
    BEGIN
      PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE;
      RAISE SQLSTATE 'UI001';
    EXCEPTION
      WHEN lock_not_available THEN
        SELECT * INTO r_outcome, r_version, r_by, r_at FROM lock_holder(p_id);
      WHEN SQLSTATE 'UI001' THEN
        NULL;  -- the holder ended, or there is no such entry
    END;
  END IF;
  IF r_outcome IS NULL THEN
    DELETE FROM user_idea u WHERE u.id = p_id AND u.version = p_version RETURNING u.* INTO e;
    IF FOUND THEN
      INSERT INTO deleted_entries (id, logdate, callerno, nickname, ques, answ, cityid, staffno,
                                   answdate, home_cityid, version, deleted_by, deleted_at)
        VALUES (e.id, e.logdate, e.callerno, e.nickname, e.ques, e.answ, e.cityid, e.staffno,
                e.answdate, e.home_cityid, e.version, v_worker, v_now);
      SELECT 'applied', e.version, v_worker, v_now INTO r_outcome, r_version, r_by, r_at;
    ELSE
      SELECT * INTO r_outcome, r_version, r_by, r_at FROM change_conflict(p_id);
    END IF;
  END IF;
  PERFORM finish_change(p_request, 'delete', v_worker, p_id, r_outcome, r_version, r_by, r_at);
  RETURN NEXT;
END $$;

-- A work order of the login's operator, created now by the database's
-- clock: the caller names no time.
CREATE FUNCTION useridea.add_work_order(p_request uuid, p_callerno text, p_message text,
                                           p_values text[])
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := one_change_per_transaction(p_request, 'work_order');
  v_now timestamp(0) := localtimestamp(0);
  v_value text;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM require_text('手机号码', p_callerno, 20, true);
  PERFORM require_text('工单留言', p_message, 500, false);
  IF coalesce(cardinality(p_values), 0) > 5 THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01',
      MESSAGE = '工单的参数过多（' || cardinality(p_values) || ' 个），最多 5 个';
  END IF;
  FOREACH v_value IN ARRAY coalesce(p_values, '{}') LOOP
    PERFORM require_text('工单参数', v_value, 500, false);
  END LOOP;
  INSERT INTO work_orders (staffno, callerno, message, created, vals)
    VALUES (v_worker, p_callerno, p_message, to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'),
            p_values);
  PERFORM finish_change(p_request, 'work_order', v_worker, NULL, 'applied', NULL, v_worker, v_now);
END $$;

-- A work order from the work-order form, under the session's request key:
-- the same rules as add_work_order, its moment the database's, and the
-- form's category, urgency and description within their lengths.
CREATE FUNCTION useridea.file_work_order(p_request uuid, p_callerno text, p_message text,
                                         p_values text[], p_category text, p_urgency text,
                                         p_description text)
  RETURNS bigint
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := one_change_per_transaction(p_request, 'work_order');
  v_now timestamp(0) := localtimestamp(0);
  v_value text;
  v_id bigint;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM require_text('手机号码', p_callerno, 20, true);
  PERFORM require_text('工单留言', p_message, 500, false);
  PERFORM require_text('工单类别', p_category, 10, false);
  PERFORM require_text('紧急程度', p_urgency, 10, false);
  PERFORM require_text('工单描述', p_description, 500, false);
  IF coalesce(cardinality(p_values), 0) > 5 THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01',
      MESSAGE = '工单的参数过多（' || cardinality(p_values) || ' 个），最多 5 个';
  END IF;
  FOREACH v_value IN ARRAY coalesce(p_values, '{}') LOOP
    PERFORM require_text('工单参数', v_value, 500, false);
  END LOOP;
  INSERT INTO work_orders (staffno, callerno, message, created, vals, category, urgency,
                           description)
    VALUES (v_worker, p_callerno, p_message, to_char(v_now, 'YYYY-MM-DD HH24:MI:SS'), p_values,
            p_category, p_urgency, p_description)
  RETURNING id INTO v_id;
  PERFORM finish_change(p_request, 'work_order', v_worker, NULL, 'applied', NULL, v_worker, v_now);
  RETURN v_id;
END $$;

-- The signatures of version 3, for callers that choose no request key (a
-- key of the database's own): otherwise the same change, under the same
-- rules.
CREATE FUNCTION useridea.reply_to_entry(p_id bigint, p_version bigint, p_answ text,
                                        p_cityid text)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE sql SET search_path = useridea, pg_temp
  AS $$ SELECT * FROM reply_to_entry(gen_random_uuid(), p_id, p_version, p_answ, p_cityid) $$;

CREATE FUNCTION useridea.delete_entry(p_id bigint, p_version bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE sql SET search_path = useridea, pg_temp
  AS $$ SELECT * FROM delete_entry(gen_random_uuid(), p_id, p_version) $$;

-- p_created is not kept: the database's clock names the moment.
CREATE FUNCTION useridea.record_work_order(p_callerno text, p_message text,
                                           p_values text[], p_created text)
  RETURNS void
  LANGUAGE sql SET search_path = useridea, pg_temp
  AS $$ SELECT add_work_order(gen_random_uuid(), p_callerno, p_message, p_values) $$;

CREATE FUNCTION useridea.my_work_orders()
  RETURNS TABLE (r_staffno text, r_callerno text, r_message text, r_created text, r_values text[],
                 r_category text, r_urgency text, r_description text, r_state text, r_id bigint)
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT staffno, callerno, message, created, vals, category, urgency, description, state, id
        FROM work_orders WHERE staffno = require_worker() ORDER BY id $$;

CREATE FUNCTION useridea.my_reply_templates()
  RETURNS TABLE (r_id bigint, r_owner text, r_title text, r_body text, r_staffname text)
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT t.id, t.staffno, t.title, t.body, o.name
          FROM operators o JOIN reply_templates t ON t.staffno IS NULL OR t.staffno = o.staffno
         WHERE o.staffno = require_worker()
         ORDER BY t.staffno IS NOT NULL, t.id $$;

CREATE FUNCTION useridea.add_own_template(p_title text, p_body text) RETURNS bigint
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_id bigint;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM require_text('常用回复的标题', p_title, 20, false);
  PERFORM require_text('常用回复', p_body, 500, false);
  IF length(btrim(p_title)) = 0 OR length(btrim(p_body)) = 0 THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01', MESSAGE = '常用回复的标题和内容都不能为空';
  END IF;
  INSERT INTO reply_templates (staffno, title, body) VALUES (require_worker(), p_title, p_body)
  RETURNING id INTO v_id;
  RETURN v_id;
END $$;

CREATE FUNCTION useridea.remove_own_template(p_id bigint) RETURNS boolean
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  DELETE FROM reply_templates WHERE id = p_id AND staffno = require_worker();
  RETURN FOUND;
END $$;

-- An operator takes back their own delete of entry p_id for a short while
-- after it: the entry comes back from the archive as it was, one version
-- on, as the administrator's restore brings it. The while is the store's
-- setting undo_delete_minutes (store_settings), which only the
-- administrator changes. A change like any other: one per transaction,
-- within the operator's rate, its outcome kept.
CREATE FUNCTION useridea.undo_delete(p_id bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_request uuid := gen_random_uuid();
  v_worker text := one_change_per_transaction(v_request, 'undo_delete');
  v_now timestamp(0) := localtimestamp(0);
  v_minutes integer;
  d deleted_entries%ROWTYPE;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  SELECT * INTO d FROM deleted_entries a WHERE a.id = p_id AND a.restored_at IS NULL
   ORDER BY a.seq DESC LIMIT 1 FOR UPDATE;
  IF NOT FOUND THEN
    PERFORM finish_change(v_request, 'undo_delete', v_worker,
                          p_id, 'not_deleted', NULL, NULL, NULL);
    RETURN QUERY SELECT 'not_deleted'::text, 0::bigint, NULL::text, NULL::timestamp;
    RETURN;
  END IF;
  IF d.deleted_by <> v_worker THEN
    PERFORM finish_change(v_request, 'undo_delete', v_worker,
                          p_id, 'by_other', NULL, d.deleted_by, d.deleted_at);
    RETURN QUERY SELECT 'by_other'::text, 0::bigint, d.deleted_by, d.deleted_at::timestamp;
    RETURN;
  END IF;
  SELECT value INTO v_minutes FROM store_settings WHERE name = 'undo_delete_minutes';
  IF d.deleted_at < v_now - make_interval(mins => coalesce(v_minutes, 0)) THEN
    PERFORM finish_change(v_request, 'undo_delete', v_worker,
                          p_id, 'too_late', NULL, d.deleted_by, d.deleted_at);
    RETURN QUERY SELECT 'too_late'::text, 0::bigint, d.deleted_by, d.deleted_at::timestamp;
    RETURN;
  END IF;
  IF EXISTS (SELECT 1 FROM user_idea u WHERE u.id = p_id) THEN
    PERFORM finish_change(v_request, 'undo_delete', v_worker, p_id, 'taken', NULL, NULL, NULL);
    RETURN QUERY SELECT 'taken'::text, 0::bigint, NULL::text, NULL::timestamp;
    RETURN;
  END IF;
  INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate,
                         home_cityid, version, changed_by, changed_at)
    VALUES (d.id, d.logdate, d.callerno, d.nickname, d.ques, d.answ, d.cityid, d.staffno,
            d.answdate, d.home_cityid, d.version + 1, NULL, v_now);
  UPDATE deleted_entries a SET restored_at = v_now WHERE a.seq = d.seq;
  PERFORM finish_change(v_request, 'undo_delete', v_worker,
                        p_id, 'applied', d.version + 1, v_worker, v_now);
  RETURN QUERY SELECT 'restored'::text, d.version + 1, v_worker, v_now::timestamp;
END $$;
INSERT INTO useridea.store_settings VALUES ('undo_delete_minutes', 5);

-- What an operator's login may use besides connecting and the schema:
-- the tables it may read and the functions it may call. grant_operator()
-- grants them to one login; every migration ends by granting them again to
-- each login of operator_logins, so a step that adds an operator's table or
-- function only lists it here.
CREATE TABLE useridea.operator_reads (relation regclass PRIMARY KEY);
CREATE TABLE useridea.operator_calls (routine regprocedure PRIMARY KEY);
INSERT INTO useridea.operator_reads VALUES
  ('useridea.user_idea'), ('useridea.regions'), ('useridea.subscribers'), ('useridea.profiles'),
  ('useridea.reply_history');
INSERT INTO useridea.operator_calls VALUES
  ('useridea.schema_version()'), ('useridea.login_worker()'), ('useridea.is_operator(text)'),
  ('useridea.reply_to_entry(bigint, bigint, text, text)'), ('useridea.delete_entry(bigint, bigint)'),
  ('useridea.record_work_order(text, text, text[], text)'), ('useridea.my_work_orders()'),
  ('useridea.file_work_order(uuid, text, text, text[], text, text, text)'),
  ('useridea.my_reply_templates()'), ('useridea.add_own_template(text, text)'),
  ('useridea.remove_own_template(bigint)'),
  ('useridea.undo_delete(bigint)'),
  ('useridea.reply_to_entry(uuid, bigint, bigint, text, text)'),
  ('useridea.delete_entry(uuid, bigint, bigint)'),
  ('useridea.add_work_order(uuid, text, text, text[])'), ('useridea.settle_request(uuid)');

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
-- database of the same server), gives it its limit of connections at once
-- (NULL or -1: none) and grants it what an operator may do.
CREATE FUNCTION useridea.add_login(p_login name, p_connection_limit integer DEFAULT 5)
  RETURNS void
  LANGUAGE plpgsql SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_limit integer := coalesce(p_connection_limit, -1);
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_login) THEN
    BEGIN
      EXECUTE format('CREATE ROLE %I LOGIN', p_login);
    EXCEPTION WHEN duplicate_object OR unique_violation THEN
      NULL;  -- created at the same moment by another initialisation
    END;
  END IF;
  IF (SELECT rolconnlimit FROM pg_roles WHERE rolname = p_login) <> v_limit THEN
    EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', p_login, v_limit);
  END IF;
  PERFORM grant_operator(p_login);
END $$;
REVOKE ALL ON FUNCTION useridea.add_login(name, integer) FROM PUBLIC;

-- Presence claims and change numbers. An operator's open reply dialog
-- claims its entry through claim_entry(), renewing it while open; the claim
-- ends with the saved reply (reply_to_entry) or with end_claim(), and one
-- not renewed for 30 seconds counts no more, so a workstation that stopped
-- blocks nobody. Every change of an entry, and every claim and renewal,
-- gets the next number of change_seq: an entry's in entry_changes, a
-- claim's in its own row. The listeners of channel useridea_changes are
-- woken (see note_change), who ask entry_news() what changed after the last
-- number they saw.
--
-- Claims live for seconds and are written at every open dialog: they are
-- kept apart from the entries' change numbers, in a table the server does
-- not log (a crash loses only claims, which lapse anyway), and number
-- themselves without a trigger. A claim ended without a reply numbers its
-- entry's change, so that the others see it end; a saved reply numbers the
-- entry itself.
CREATE UNLOGGED TABLE useridea.entry_claims (
  id      bigint NOT NULL,
  staffno text NOT NULL,
  since   timestamptz NOT NULL,
  renewed timestamptz NOT NULL,
  seq     bigint NOT NULL,
  PRIMARY KEY (id, staffno)
);
CREATE INDEX entry_claims_seq ON useridea.entry_claims (seq);
CREATE SEQUENCE useridea.change_seq;
-- An entry's last change, with the fields a list's fixed filters test
-- (which no change alters), so that a question passes over the other
-- lists' changes before it reads any entry. An entry gone has none of them
-- (logdate null), and every list is told of it.
CREATE TABLE useridea.entry_changes (
  id          bigint PRIMARY KEY,
  seq         bigint NOT NULL,
  logdate     timestamp(0),
  callerno    text,
  home_cityid text
);
CREATE INDEX entry_changes_seq ON useridea.entry_changes (seq);
-- The claims that count: renewed within the last 30 seconds.
CREATE VIEW useridea.live_claims AS
  SELECT c.id, c.staffno, c.since, c.renewed, c.seq FROM useridea.entry_claims c
   WHERE c.renewed > now() - interval '30 seconds';
-- The latest change number given out, committed or not; a list's questions
-- read again the numbers just before the one they start from
-- (protocol/LiveProtocol.h), which covers a change that commits later than
-- one numbered after it. Read from the sequence: the changes' indexes hold
-- the numbers of claims gone, which a look for their greatest would pass.
CREATE VIEW useridea.latest_number AS
  SELECT CASE WHEN s.is_called THEN s.last_value ELSE 0 END AS seq FROM useridea.change_seq s;

-- A transaction that notifies holds one lock of the whole database from
-- its commit's start to its end, its wait for the disk included: replies and
-- deletes, which wait for the disk, would commit one at a time. So a new
-- entry and a claim notify from their own transaction (claims commit without
-- waiting for the disk), and a reply or delete is announced by the store
-- right after it committed, with announce_change() in a transaction of its
-- own that does not wait either. The payload is always the same, so the
-- server folds a transaction's notifications into one; a listener reads the
-- changes themselves.
--
-- Each notification wakes every listening connection, so a change's is
-- paced (notify_paced): sent only when the last one is at least 200 ms old.
-- A change whose notification is left out committed before that pace ended
-- (a claim's commit follows within a moment), and a listener asks what
-- changed no sooner than the pace after a notification
-- (protocol/LiveProtocol.h): it sees the change all the same. A busy centre wakes each listener at most five times
-- a second.
CREATE UNLOGGED TABLE useridea.announcement_pace (
  one boolean PRIMARY KEY DEFAULT true CHECK (one),
  at  timestamptz NOT NULL
);
-- Whether the last notification is younger than the pace. A pace that seems
-- to lie ahead was set before the clock went back.
CREATE VIEW useridea.announced_lately AS
  SELECT p.at FROM useridea.announcement_pace p
   WHERE p.at > clock_timestamp() - interval '200 milliseconds' AND p.at <= clock_timestamp();
CREATE FUNCTION useridea.note_change() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  -- An entry numbered already by this transaction keeps its number: the
  -- changes commit together, and the row is not written twice. An entry
  -- gone keeps no fields: every list is told.
  IF TG_OP = 'DELETE' THEN
    INSERT INTO entry_changes AS ch (id, seq) VALUES (OLD.id, nextval('change_seq'))
      ON CONFLICT (id) DO UPDATE
      SET seq = EXCLUDED.seq, logdate = NULL, callerno = NULL, home_cityid = NULL
      WHERE ch.xmin <> pg_current_xact_id()::xid;
    RETURN NULL;
  END IF;
  INSERT INTO entry_changes AS ch (id, seq, logdate, callerno, home_cityid)
    VALUES (NEW.id, nextval('change_seq'), NEW.logdate, NEW.callerno, NEW.home_cityid)
    ON CONFLICT (id) DO UPDATE
    SET seq = EXCLUDED.seq, logdate = EXCLUDED.logdate, callerno = EXCLUDED.callerno,
        home_cityid = EXCLUDED.home_cityid
    WHERE ch.xmin <> pg_current_xact_id()::xid;
  IF TG_OP = 'INSERT' THEN
    PERFORM pg_notify('useridea_changes', '');
  END IF;
  RETURN NULL;
END $$;

CREATE FUNCTION useridea.notify_paced() RETURNS void
  LANGUAGE plpgsql
  AS $$
BEGIN
  -- Read first: under load the last notification is nearly always recent,
  -- and then nothing is written. Callers ask announced_lately themselves
  -- before they call, which spares the call too.
  IF EXISTS (SELECT FROM useridea.announced_lately) THEN RETURN; END IF;
  INSERT INTO useridea.announcement_pace AS p (one, at) VALUES (true, clock_timestamp())
    ON CONFLICT (one) DO UPDATE SET at = EXCLUDED.at
    WHERE p.at <= EXCLUDED.at - interval '200 milliseconds' OR p.at > EXCLUDED.at;
  IF FOUND THEN
    PERFORM pg_notify('useridea_changes', '');
  END IF;
END $$;

CREATE FUNCTION useridea.announce_change() RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  IF NOT EXISTS (SELECT FROM announced_lately) THEN
    SET LOCAL synchronous_commit = off;
    PERFORM notify_paced();
  END IF;
END $$;
CREATE TRIGGER user_idea_changes AFTER INSERT OR UPDATE OR DELETE ON useridea.user_idea
  FOR EACH ROW EXECUTE FUNCTION useridea.note_change();

-- Claims entry p_id for the login's worker, or renews the claim, unless
-- another operator claims it and p_anyway is false; answers the others'
-- live claims on it. A lapsed claim starts again; a live one keeps its
-- beginning. Each claim and renewal takes the next change number. Claims
-- that lapsed are swept by end_claim().
CREATE FUNCTION useridea.claim_entry(p_id bigint, p_anyway boolean)
  RETURNS TABLE (r_staffno text, r_name text, r_held bigint, r_expires bigint)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := require_worker();
BEGIN
  SET LOCAL synchronous_commit = off;
  -- Mostly nobody else claims it: asked first by the cheaper question.
  IF EXISTS (SELECT FROM live_claims c WHERE c.id = p_id AND c.staffno <> v_worker) THEN
    RETURN QUERY
      SELECT c.staffno, coalesce(o.name, c.staffno),
             floor(extract(epoch FROM now() - c.since))::bigint,
             ceil(30 - extract(epoch FROM now() - c.renewed))::bigint
        FROM live_claims c LEFT JOIN operators o ON o.staffno = c.staffno
       WHERE c.id = p_id AND c.staffno <> v_worker
       ORDER BY c.since, c.staffno;
    -- None left (their claim ended meanwhile): claimed as if none was.
    IF FOUND AND NOT p_anyway THEN RETURN; END IF;
  END IF;
  INSERT INTO entry_claims AS c (id, staffno, since, renewed, seq)
    VALUES (p_id, v_worker, now(), now(), nextval('change_seq'))
    ON CONFLICT (id, staffno) DO UPDATE
    SET since = CASE WHEN c.renewed > now() - interval '30 seconds' THEN c.since ELSE now() END,
        renewed = now(), seq = EXCLUDED.seq;
  IF NOT EXISTS (SELECT FROM announced_lately) THEN PERFORM notify_paced(); END IF;
END $$;

-- Ends the login's claim on entry p_id. Its end numbers the entry's change,
-- so that the others see the claim end; the claims that lapsed (their
-- workstation stopped renewing them) go with it.
CREATE FUNCTION useridea.end_claim(p_id bigint) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
BEGIN
  SET LOCAL synchronous_commit = off;
  DELETE FROM entry_claims WHERE id = p_id AND staffno = require_worker();
  IF NOT FOUND THEN RETURN; END IF;
  DELETE FROM entry_claims WHERE renewed <= now() - interval '30 seconds';
  INSERT INTO entry_changes AS ch (id, seq, logdate, callerno, home_cityid)
    SELECT u.id, nextval('change_seq'), u.logdate, u.callerno, u.home_cityid
      FROM user_idea u WHERE u.id = p_id
    ON CONFLICT (id) DO UPDATE SET seq = EXCLUDED.seq;
  IF NOT EXISTS (SELECT FROM announced_lately) THEN PERFORM notify_paced(); END IF;
END $$;

CREATE FUNCTION useridea.latest_change() RETURNS bigint
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT seq FROM latest_number $$;

-- The entries changed after change p_since that a list of the given fixed
-- filters holds or may come to hold: every entry gone, and those of its
-- time (p_begin to p_end), and of its phone and home region where given,
-- which no change alters. As they are now, one row per live claim on them
-- (or one without a claim), in the order of their last change, an entry's
-- or a claim's. The other lists' changes are passed over by the fields kept
-- with them before any entry is read. The plan is made once per session:
-- the changes are read between two bounds, the latest number the upper,
-- which the planner takes for a narrow range read by its index whatever
-- their values (a plan for one bound would read every entry's change).
CREATE FUNCTION useridea.entry_news(p_since bigint, p_begin timestamp, p_end timestamp,
                                    p_phone text, p_home_cityid text)
  RETURNS TABLE (r_id bigint, r_change bigint, r_state text, r_by text, r_answ text,
                 r_claim_staffno text, r_claim_name text, r_claim_held bigint,
                 r_claim_expires bigint, r_version bigint)
  LANGUAGE plpgsql STABLE SECURITY DEFINER
  SET search_path = useridea, pg_temp SET plan_cache_mode = force_generic_plan
  AS $$
DECLARE
  v_latest bigint := (SELECT seq FROM latest_number);
BEGIN
  RETURN QUERY
  WITH changed AS (
    SELECT ch.id, ch.seq FROM entry_changes ch
     WHERE ch.seq > p_since AND ch.seq <= v_latest
       AND (ch.logdate IS NULL OR (ch.logdate BETWEEN p_begin AND p_end
                                   AND (p_phone IS NULL OR ch.callerno = p_phone)
                                   AND (p_home_cityid IS NULL OR ch.home_cityid = p_home_cityid)))
    UNION ALL
    SELECT cl.id, cl.seq FROM entry_claims cl WHERE cl.seq > p_since AND cl.seq <= v_latest
  ), latest AS (
    SELECT changed.id, max(changed.seq) AS seq FROM changed GROUP BY changed.id
  )
  SELECT l.id, l.seq,
         CASE WHEN u.id IS NOT NULL THEN 'present'
              WHEN d.deleted_by IS NOT NULL THEN 'deleted' ELSE 'gone' END,
         coalesce(u.staffno, d.deleted_by), u.answ,
         c.staffno, coalesce(o.name, c.staffno),
         floor(extract(epoch FROM now() - c.since))::bigint,
         ceil(30 - extract(epoch FROM now() - c.renewed))::bigint, u.version
    FROM latest l
    LEFT JOIN user_idea u ON u.id = l.id
    LEFT JOIN LATERAL (SELECT de.deleted_by FROM deleted_entries de
                        WHERE de.id = l.id AND de.restored_at IS NULL AND u.id IS NULL
                        ORDER BY de.seq DESC LIMIT 1) d ON true
    LEFT JOIN live_claims c ON c.id = l.id
    LEFT JOIN operators o ON o.staffno = c.staffno
   WHERE u.id IS NULL OR (u.logdate BETWEEN p_begin AND p_end
                          AND (p_phone IS NULL OR u.callerno = p_phone)
                          AND (p_home_cityid IS NULL OR u.home_cityid = p_home_cityid))
   ORDER BY l.seq, c.since, c.staffno;
END $$;

REVOKE ALL ON FUNCTION useridea.note_change(), useridea.notify_paced(), useridea.announce_change(),
  useridea.claim_entry(bigint, boolean), useridea.end_claim(bigint), useridea.latest_change(),
  useridea.entry_news(bigint, timestamp, timestamp, text, text) FROM PUBLIC;
INSERT INTO useridea.operator_reads VALUES ('useridea.entry_changes');
INSERT INTO useridea.operator_calls VALUES
  ('useridea.claim_entry(bigint, boolean)'), ('useridea.end_claim(bigint)'),
  ('useridea.latest_change()'),
  ('useridea.entry_news(bigint, timestamp, timestamp, text, text)'),
  ('useridea.announce_change()');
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
// The lists hold regclass and regprocedure values, so a name that does not exist fails as it is
// inserted and takes the migration with it. What is stored is the object's oid: CREATE OR REPLACE
// keeps the oid and the row stays good, whereas a function that is dropped and made anew needs its
// old row deleted first and a new row inserted. PostgreSQL lets PUBLIC execute a new function by
// default, hence the REVOKE after each function made here; the scripts of later steps do the same
// for theirs.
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

// Both scripts run in the transaction that MigrateLocked opened, so a database gets the indexes
// and the rights together or neither. The step grants nothing to the existing logins itself: that
// is done once, after the last step, when the lists also hold what later steps added.
void ToVersion2(Connection& connection) {
  // IF NOT EXISTS compares names alone, so an index already there under one of these names is kept
  // as it is. The partial index holds an entry whose answer is NULL, empty or made of blanks, tabs
  // and line ends, such as ' \n'; an answer 'ok' keeps its entry out, and a reply saved later
  // takes the entry out of the index.
  connection.Run(kHomeRegionIndexes);
  // add_login is replaced here so that it hands the granting to grant_operator(), which reads the
  // two lists. A role that exists already is no error, and neither is one created by another
  // session between the look in pg_roles and CREATE ROLE: the inner block catches that and goes on
  // to the grants.
  connection.Run(kOperatorRights);
}

// Version 2 → 3. The change functions give up a lock wait after
// lock_timeout, set on each function, and say who holds an entry they could
// not wait for (lock_holder); they make the commit of their transaction
// durable themselves, which holds behind a pooler that moves sessions
// between server connections. add_login takes a connection limit. The
// database, where the administrator owns it, ends sessions idle in a
// transaction.
constexpr const char* kVersion3 = R"sql(
-- Who holds entry p_id that a change waited for in vain: an operator's
-- worker number ('locked'), else the database role of the session holding it
-- ('locked_by_session', NULL when it is gone by now or unknown). A row lock
-- is kept in the row itself, as the id of the locking transaction in its
-- xmax, not in pg_locks; but a transaction holds the lock of its own id
-- while it runs, and that one names its backend. (A subtransaction's id
-- lock goes when it is released, hence the change functions lock the entry
-- in the transaction itself.)
CREATE FUNCTION useridea.lock_holder(p_id bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_holder name;
BEGIN
  SELECT a.usename INTO v_holder
    FROM user_idea u
    JOIN pg_catalog.pg_locks l
      ON l.locktype = 'transactionid' AND l.transactionid = u.xmax AND l.granted
    JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid
   WHERE u.id = p_id AND l.pid <> pg_backend_pid()
   LIMIT 1;
  RETURN QUERY
    SELECT CASE WHEN o.staffno IS NULL THEN 'locked_by_session' ELSE 'locked' END,
           0::bigint, coalesce(o.staffno, v_holder::text), NULL::timestamp
      FROM (SELECT v_holder AS login) h LEFT JOIN operator_logins o ON o.login = h.login;
END $$;

-- The change functions: every lock they wait for is given up after
-- lock_timeout, set on the function so that no session setting lifts it; a
-- reply or delete that meets its entry locked by another transaction says
-- who holds it. The entry is locked in the transaction itself when free
-- (SKIP LOCKED); when held, waited for in a subtransaction that lets go of
-- it again, whatever the wait ended with. The commit of the transaction that
-- calls one waits for the disk whatever the session's synchronous_commit:
-- set in the body for the rest of the transaction, since a function's own
-- SET clause ends with the call, before the commit.
CREATE OR REPLACE FUNCTION useridea.reply_to_entry(p_id bigint, p_version bigint, p_answ text,
                                                   p_cityid text)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := require_worker();
  v_now timestamp(0) := localtimestamp(0);
  v_version bigint;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  IF p_cityid <> '' AND NOT EXISTS (SELECT 1 FROM regions WHERE cityid = p_cityid) THEN
    RAISE EXCEPTION 'region % does not exist', p_cityid USING ERRCODE = 'foreign_key_violation';
  END IF;
  PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE SKIP LOCKED;
  IF NOT FOUND THEN
    BEGIN
      PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE;
      RAISE SQLSTATE 'UI001';
    EXCEPTION
      WHEN lock_not_available THEN
        RETURN QUERY SELECT * FROM lock_holder(p_id);
        RETURN;
      WHEN SQLSTATE 'UI001' THEN
        NULL;  -- the holder ended, or there is no such entry
    END;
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

CREATE OR REPLACE FUNCTION useridea.delete_entry(p_id bigint, p_version bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := require_worker();
  v_now timestamp(0) := localtimestamp(0);
  e user_idea%ROWTYPE;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE SKIP LOCKED;
  IF NOT FOUND THEN
    BEGIN
      PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE;
      RAISE SQLSTATE 'UI001';
    EXCEPTION
      WHEN lock_not_available THEN
        RETURN QUERY SELECT * FROM lock_holder(p_id);
        RETURN;
      WHEN SQLSTATE 'UI001' THEN
        NULL;  -- the holder ended, or there is no such entry
    END;
  END IF;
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

CREATE OR REPLACE FUNCTION useridea.record_work_order(p_callerno text, p_message text,
                                                      p_values text[], p_created text)
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  INSERT INTO work_orders (staffno, callerno, message, created, vals)
    VALUES (require_worker(), p_callerno, p_message, p_created, p_values);
END $$;
REVOKE ALL ON FUNCTION useridea.lock_holder(bigint) FROM PUBLIC;

DROP FUNCTION useridea.add_login(name);
-- Creates an operator's login role unless it exists (it may, for another
-- database of the same server), gives it its limit of connections at once
-- (NULL or -1: none) and grants it what an operator may do.
CREATE FUNCTION useridea.add_login(p_login name, p_connection_limit integer DEFAULT 5)
  RETURNS void
  LANGUAGE plpgsql SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_limit integer := coalesce(p_connection_limit, -1);
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_login) THEN
    BEGIN
      EXECUTE format('CREATE ROLE %I LOGIN', p_login);
    EXCEPTION WHEN duplicate_object OR unique_violation THEN
      NULL;  -- created at the same moment by another initialisation
    END;
  END IF;
  IF (SELECT rolconnlimit FROM pg_roles WHERE rolname = p_login) <> v_limit THEN
    EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', p_login, v_limit);
  END IF;
  PERFORM grant_operator(p_login);
END $$;
REVOKE ALL ON FUNCTION useridea.add_login(name, integer) FROM PUBLIC;

-- A session left idle inside a transaction is ended after a minute, and
-- the locks it held go with it. Only the database's owner may set it; a
-- value set before is kept.
DO $$
BEGIN
  IF pg_has_role((SELECT datdba FROM pg_database WHERE datname = current_database()), 'USAGE')
     AND NOT EXISTS (SELECT 1 FROM pg_db_role_setting s, unnest(s.setconfig) c
                      WHERE s.setdatabase = (SELECT oid FROM pg_database
                                              WHERE datname = current_database())
                        AND s.setrole = 0 AND c LIKE 'idle_in_transaction_session_timeout=%') THEN
    EXECUTE format('ALTER DATABASE %I SET idle_in_transaction_session_timeout = %L',
                   current_database(), '1min');
  END IF;
END $$;
)sql";

// A reply or delete first tries its row with SKIP LOCKED, which finds nothing both when another
// transaction holds the row and when there is no such entry. The second, waiting look tells them
// apart: after 3 s without the lock lock_holder() answers; otherwise the block raises UI001
// itself, so that its subtransaction is rolled back. The UPDATE or DELETE then tests id and
// version together, and a miss goes to change_conflict(). The old add_login is dropped because a
// function with another argument list would stand beside it rather than replace it.
void ToVersion3(Connection& connection) { connection.Run(kVersion3); }

// 3 -> 4, undoing one's own delete: undo_delete(), an operator's call.
constexpr const char* kVersion4UndoDelete = R"sql(
-- An operator takes back their own delete of entry p_id for a short while
-- after it: the entry comes back from the archive as it was, one version
-- on, as the administrator's restore brings it. The while is the store's
-- setting undo_delete_minutes (store_settings), which only the
-- administrator changes. A change like any other: one per transaction,
-- within the operator's rate, its outcome kept.
CREATE FUNCTION useridea.undo_delete(p_id bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_request uuid := gen_random_uuid();
  v_worker text := one_change_per_transaction(v_request, 'undo_delete');
  v_now timestamp(0) := localtimestamp(0);
  v_minutes integer;
  d deleted_entries%ROWTYPE;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  SELECT * INTO d FROM deleted_entries a WHERE a.id = p_id AND a.restored_at IS NULL
   ORDER BY a.seq DESC LIMIT 1 FOR UPDATE;
  IF NOT FOUND THEN
    PERFORM finish_change(v_request, 'undo_delete', v_worker,
                          p_id, 'not_deleted', NULL, NULL, NULL);
    RETURN QUERY SELECT 'not_deleted'::text, 0::bigint, NULL::text, NULL::timestamp;
    RETURN;
  END IF;
  IF d.deleted_by <> v_worker THEN
    PERFORM finish_change(v_request, 'undo_delete', v_worker,
                          p_id, 'by_other', NULL, d.deleted_by, d.deleted_at);
    RETURN QUERY SELECT 'by_other'::text, 0::bigint, d.deleted_by, d.deleted_at::timestamp;
    RETURN;
  END IF;
  SELECT value INTO v_minutes FROM store_settings WHERE name = 'undo_delete_minutes';
  IF d.deleted_at < v_now - make_interval(mins => coalesce(v_minutes, 0)) THEN
    PERFORM finish_change(v_request, 'undo_delete', v_worker,
                          p_id, 'too_late', NULL, d.deleted_by, d.deleted_at);
    RETURN QUERY SELECT 'too_late'::text, 0::bigint, d.deleted_by, d.deleted_at::timestamp;
    RETURN;
  END IF;
  IF EXISTS (SELECT 1 FROM user_idea u WHERE u.id = p_id) THEN
    PERFORM finish_change(v_request, 'undo_delete', v_worker, p_id, 'taken', NULL, NULL, NULL);
    RETURN QUERY SELECT 'taken'::text, 0::bigint, NULL::text, NULL::timestamp;
    RETURN;
  END IF;
  INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate,
                         home_cityid, version, changed_by, changed_at)
    VALUES (d.id, d.logdate, d.callerno, d.nickname, d.ques, d.answ, d.cityid, d.staffno,
            d.answdate, d.home_cityid, d.version + 1, NULL, v_now);
  UPDATE deleted_entries a SET restored_at = v_now WHERE a.seq = d.seq;
  PERFORM finish_change(v_request, 'undo_delete', v_worker,
                        p_id, 'applied', d.version + 1, v_worker, v_now);
  RETURN QUERY SELECT 'restored'::text, d.version + 1, v_worker, v_now::timestamp;
END $$;
INSERT INTO useridea.store_settings VALUES ('undo_delete_minutes', 5);
REVOKE ALL ON FUNCTION useridea.undo_delete(bigint) FROM PUBLIC;
INSERT INTO useridea.operator_calls VALUES ('useridea.undo_delete(bigint)');
)sql";

// The refusals are tested in this order: not deleted, deleted by another worker, too late, id in
// use again; each is recorded by finish_change before it is answered. With undo_delete_minutes at
// 5, an entry deleted at 10:00:00 still comes back at 10:05:00, since 10:00:00 < 10:00:00 is
// false, and is too late at 10:05:01. An entry archived at version 3 returns as version 4, so a
// session still holding 3 meets a conflict. The archive row is locked FOR UPDATE, which keeps two
// undo calls from both restoring it.
void Version4UndoDelete(Connection& connection) { connection.Run(kVersion4UndoDelete); }

// Operators read the reply history: the history of the entry at hand and
// who gave each of its replies.
void Version4ReplyHistoryRead(Connection& connection) {
  // Adds just the row of the list; the right to read follows when the migration ends with
  // grant_operator() for the logins. The name becomes a regclass as it is inserted, so the table
  // must exist by now. A row that is there already is left alone rather than failing the step.
  connection.Run(
      "INSERT INTO useridea.operator_reads VALUES ('useridea.reply_history') "
      "ON CONFLICT DO NOTHING");
}

// Version 4, reply templates: the table, which operators cannot touch,
// and the functions through which they read the shared ones and keep their
// own.
constexpr const char* kVersion4Templates = R"sql(
CREATE TABLE useridea.reply_templates (
  id      bigserial PRIMARY KEY,
  staffno text REFERENCES useridea.operators,
  title   text NOT NULL,
  body    text NOT NULL
);
CREATE INDEX reply_templates_owner ON useridea.reply_templates (staffno, id);
REVOKE ALL ON useridea.reply_templates, useridea.reply_templates_id_seq FROM PUBLIC;

CREATE FUNCTION useridea.my_reply_templates()
  RETURNS TABLE (r_id bigint, r_owner text, r_title text, r_body text, r_staffname text)
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT t.id, t.staffno, t.title, t.body, o.name
          FROM operators o JOIN reply_templates t ON t.staffno IS NULL OR t.staffno = o.staffno
         WHERE o.staffno = require_worker()
         ORDER BY t.staffno IS NOT NULL, t.id $$;

CREATE FUNCTION useridea.add_own_template(p_title text, p_body text) RETURNS bigint
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_id bigint;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM require_text('常用回复的标题', p_title, 20, false);
  PERFORM require_text('常用回复', p_body, 500, false);
  IF length(btrim(p_title)) = 0 OR length(btrim(p_body)) = 0 THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01', MESSAGE = '常用回复的标题和内容都不能为空';
  END IF;
  INSERT INTO reply_templates (staffno, title, body) VALUES (require_worker(), p_title, p_body)
  RETURNING id INTO v_id;
  RETURN v_id;
END $$;

CREATE FUNCTION useridea.remove_own_template(p_id bigint) RETURNS boolean
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  DELETE FROM reply_templates WHERE id = p_id AND staffno = require_worker();
  RETURN FOUND;
END $$;
REVOKE ALL ON FUNCTION useridea.my_reply_templates(), useridea.add_own_template(text, text),
  useridea.remove_own_template(bigint) FROM PUBLIC;
INSERT INTO useridea.operator_calls VALUES
  ('useridea.my_reply_templates()'), ('useridea.add_own_template(text, text)'),
  ('useridea.remove_own_template(bigint)');
)sql";

// Version 4, work orders filled in the work-order form: category, urgency,
// description and the order's state; orders recorded before keep their
// values and are open. file_work_order records one; my_work_orders answers
// with the new columns too, so it is made anew (its grant row with it).
constexpr const char* kVersion4WorkOrders = R"sql(
ALTER TABLE useridea.work_orders
  ADD COLUMN category text,
  ADD COLUMN urgency text,
  ADD COLUMN description text,
  ADD COLUMN state text NOT NULL DEFAULT 'open' CHECK (state IN ('open', 'in_progress', 'closed'));

-- A work order from the work-order form, under the session's request key:
-- the same rules as add_work_order, its moment the database's, and the
-- form's category, urgency and description within their lengths.
CREATE FUNCTION useridea.file_work_order(p_request uuid, p_callerno text, p_message text,
                                         p_values text[], p_category text, p_urgency text,
                                         p_description text)
  RETURNS bigint
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := one_change_per_transaction(p_request, 'work_order');
  v_now timestamp(0) := localtimestamp(0);
  v_value text;
  v_id bigint;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM require_text('手机号码', p_callerno, 20, true);
  PERFORM require_text('工单留言', p_message, 500, false);
  PERFORM require_text('工单类别', p_category, 10, false);
  PERFORM require_text('紧急程度', p_urgency, 10, false);
  PERFORM require_text('工单描述', p_description, 500, false);
  IF coalesce(cardinality(p_values), 0) > 5 THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01',
      MESSAGE = '工单的参数过多（' || cardinality(p_values) || ' 个），最多 5 个';
  END IF;
  FOREACH v_value IN ARRAY coalesce(p_values, '{}') LOOP
    PERFORM require_text('工单参数', v_value, 500, false);
  END LOOP;
  INSERT INTO work_orders (staffno, callerno, message, created, vals, category, urgency,
                           description)
    VALUES (v_worker, p_callerno, p_message, to_char(v_now, 'YYYY-MM-DD HH24:MI:SS'), p_values,
            p_category, p_urgency, p_description)
  RETURNING id INTO v_id;
  PERFORM finish_change(p_request, 'work_order', v_worker, NULL, 'applied', NULL, v_worker, v_now);
  RETURN v_id;
END $$;

DELETE FROM useridea.operator_calls WHERE routine = 'useridea.my_work_orders()'::regprocedure;
DROP FUNCTION useridea.my_work_orders();
CREATE FUNCTION useridea.my_work_orders()
  RETURNS TABLE (r_staffno text, r_callerno text, r_message text, r_created text, r_values text[],
                 r_category text, r_urgency text, r_description text, r_state text, r_id bigint)
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT staffno, callerno, message, created, vals, category, urgency, description, state, id
        FROM work_orders WHERE staffno = require_worker() ORDER BY id $$;
REVOKE ALL ON FUNCTION useridea.my_work_orders(),
  useridea.file_work_order(uuid, text, text, text[], text, text, text) FROM PUBLIC;
INSERT INTO useridea.operator_calls VALUES
  ('useridea.my_work_orders()'),
  ('useridea.file_work_order(uuid, text, text, text[], text, text, text)');
)sql";

// A shared template has a NULL staffno. my_reply_templates() joins it to the asking operator by
// that, and orders by "staffno IS NOT NULL", where false sorts before true: the shared ones come
// first, then the operator's own, each group by id. remove_own_template() compares staffno with
// the worker, which a NULL does not match, so a shared template or another operator's stays and
// the answer is false. A title has at most 20 characters and a body 500, and neither may be blank.
// These calls write no change_requests row, so they do not count in the operator's rate.
void Version4Templates(Connection& connection) { connection.Run(kVersion4Templates); }
// my_work_orders() answers with more columns than before, and CREATE OR REPLACE cannot change a
// function's result type, hence the DROP. Its row in operator_calls has to go first: the cast to
// regprocedure needs the function to exist, and a row left behind would hold the oid of nothing,
// which grant_operator() would then try to grant. The new function has a new oid and gets a new
// row. file_work_order() takes at most 5 values of 500 characters each; a sixth value is refused
// with UIV01 before anything is inserted.
void Version4WorkOrders(Connection& connection) { connection.Run(kVersion4WorkOrders); }

// Version 4's presence claims and change numbers (see the create script).
constexpr const char* kVersion4Presence = R"sql(
-- Presence claims and change numbers. An operator's open reply dialog
-- claims its entry through claim_entry(), renewing it while open; a claim
-- not renewed for 30 seconds counts no more, so a workstation that stopped
-- blocks nobody. Every change of an entry or of a claim on it gets the next
-- number of change_seq in entry_changes, and the listeners of channel
-- useridea_changes are woken (see note_change), who ask entry_news() what
-- changed after the last number they saw.
CREATE TABLE useridea.entry_claims (
  id      bigint NOT NULL,
  staffno text NOT NULL,
  since   timestamptz NOT NULL,
  renewed timestamptz NOT NULL,
  PRIMARY KEY (id, staffno)
);
CREATE SEQUENCE useridea.change_seq;
CREATE TABLE useridea.entry_changes (
  id  bigint PRIMARY KEY,
  seq bigint NOT NULL
);
CREATE INDEX entry_changes_seq ON useridea.entry_changes (seq);

-- A transaction that notifies holds one lock of the whole database from
-- its commit's start to its end, its wait for the disk included: replies and
-- deletes, which wait for the disk, would commit one at a time. So a new
-- entry and a claim notify from their own transaction (claims commit without
-- waiting for the disk), and a reply or delete is announced by the store
-- right after it committed, with announce_change() in a transaction of its
-- own that does not wait either. The payload is always the same, so the
-- server folds a transaction's notifications into one; a listener reads the
-- changes themselves.
CREATE FUNCTION useridea.note_change() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_id bigint;
BEGIN
  IF TG_OP = 'DELETE' THEN v_id := OLD.id; ELSE v_id := NEW.id; END IF;
  INSERT INTO entry_changes AS ch (id, seq) VALUES (v_id, nextval('change_seq'))
    ON CONFLICT (id) DO UPDATE SET seq = EXCLUDED.seq;
  IF TG_TABLE_NAME = 'entry_claims' OR TG_OP = 'INSERT' THEN
    PERFORM pg_notify('useridea_changes', '');
  END IF;
  RETURN NULL;
END $$;

CREATE FUNCTION useridea.announce_change() RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  PERFORM set_config('synchronous_commit', 'off', true);
  PERFORM pg_notify('useridea_changes', '');
END $$;
CREATE TRIGGER user_idea_changes AFTER INSERT OR UPDATE OR DELETE ON useridea.user_idea
  FOR EACH ROW EXECUTE FUNCTION useridea.note_change();
CREATE TRIGGER entry_claims_changes AFTER INSERT OR UPDATE OR DELETE ON useridea.entry_claims
  FOR EACH ROW EXECUTE FUNCTION useridea.note_change();

-- Claims entry p_id for the login's worker, or renews the claim, unless
-- another operator claims it and p_anyway is false; answers the others'
-- live claims on it. A lapsed claim starts again; a live one keeps its
-- beginning.
CREATE FUNCTION useridea.claim_entry(p_id bigint, p_anyway boolean)
  RETURNS TABLE (r_staffno text, r_name text, r_held bigint, r_expires bigint)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := require_worker();
BEGIN
  PERFORM set_config('synchronous_commit', 'off', true);
  RETURN QUERY
    SELECT c.staffno, coalesce(o.name, c.staffno),
           floor(extract(epoch FROM now() - c.since))::bigint,
           ceil(30 - extract(epoch FROM now() - c.renewed))::bigint
      FROM entry_claims c LEFT JOIN operators o ON o.staffno = c.staffno
     WHERE c.id = p_id AND c.staffno <> v_worker AND c.renewed > now() - interval '30 seconds'
     ORDER BY c.since, c.staffno;
  IF FOUND AND NOT p_anyway THEN RETURN; END IF;
  INSERT INTO entry_claims AS c (id, staffno, since, renewed) VALUES (p_id, v_worker, now(), now())
    ON CONFLICT (id, staffno) DO UPDATE
    SET since = CASE WHEN c.renewed > now() - interval '30 seconds' THEN c.since ELSE now() END,
        renewed = now();
  DELETE FROM entry_claims c WHERE c.id = p_id AND c.renewed <= now() - interval '30 seconds';
END $$;

CREATE FUNCTION useridea.end_claim(p_id bigint) RETURNS void
  LANGUAGE sql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
SELECT set_config('synchronous_commit', 'off', true);
DELETE FROM entry_claims WHERE id = p_id AND staffno = require_worker() $$;

CREATE FUNCTION useridea.latest_change() RETURNS bigint
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT coalesce(max(seq), 0) FROM entry_changes $$;

-- The entries changed after change p_since, as they are now, one row per
-- live claim on them (or one without a claim), in the order of their last
-- change. Planned for each call's number (EXECUTE): a plan for any number
-- would read every entry's change.
CREATE FUNCTION useridea.entry_news(p_since bigint)
  RETURNS TABLE (r_id bigint, r_change bigint, r_state text, r_by text, r_answ text,
                 r_claim_staffno text, r_claim_name text, r_claim_held bigint,
                 r_claim_expires bigint, r_version bigint)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  RETURN QUERY EXECUTE $q$
SELECT ch.id, ch.seq,
       CASE WHEN u.id IS NOT NULL THEN 'present'
            WHEN d.deleted_by IS NOT NULL THEN 'deleted' ELSE 'gone' END,
       coalesce(u.staffno, d.deleted_by), u.answ,
       c.staffno, coalesce(o.name, c.staffno),
       floor(extract(epoch FROM now() - c.since))::bigint,
       ceil(30 - extract(epoch FROM now() - c.renewed))::bigint, u.version
  FROM entry_changes ch
  LEFT JOIN user_idea u ON u.id = ch.id
  LEFT JOIN LATERAL (SELECT de.deleted_by FROM deleted_entries de
                      WHERE de.id = ch.id AND de.restored_at IS NULL AND u.id IS NULL
                      ORDER BY de.seq DESC LIMIT 1) d ON true
  LEFT JOIN entry_claims c ON c.id = ch.id AND c.renewed > now() - interval '30 seconds'
  LEFT JOIN operators o ON o.staffno = c.staffno
 WHERE ch.seq > $1
 ORDER BY ch.seq, c.since, c.staffno $q$ USING p_since;
END $$;

REVOKE ALL ON FUNCTION useridea.note_change(), useridea.announce_change(),
  useridea.claim_entry(bigint, boolean), useridea.end_claim(bigint), useridea.latest_change(),
  useridea.entry_news(bigint) FROM PUBLIC;
INSERT INTO useridea.operator_reads VALUES ('useridea.entry_changes');
INSERT INTO useridea.operator_calls VALUES
  ('useridea.claim_entry(bigint, boolean)'), ('useridea.end_claim(bigint)'),
  ('useridea.latest_change()'), ('useridea.entry_news(bigint)'), ('useridea.announce_change()');
)sql";

// Both triggers call note_change(), so the entry gets a new number whether it changed itself or a
// claim on it did. Entries from before the step have no row in entry_changes until they next
// change, and latest_change() starts at 0. A claim renewed 12.4 s ago is answered with ceil(30 -
// 12.4) = 18 seconds left; one renewed exactly 30 s ago is over, since the test is a strict "later
// than". A claim taken again after it lapsed counts its "since" from now, while a renewal in time
// keeps the old moment.
void Version4Presence(Connection& connection) { connection.Run(kVersion4Presence); }

// Version 3 -> 4, the store's guard: the database holds the feedback
// server's value limits itself, a change function changes one entry per call
// and refuses a second change in the same transaction or one past the
// operator's rate, each change is kept with the request key the session chose
// (settle_request tells a session whose connection broke what became of it),
// a work order's moment is the database's, and PUBLIC loses large objects.
constexpr const char* kVersion4Guard = R"sql(
-- Every change an operator's session makes, one row per call of a change
-- function: the transaction it ran in (so that a second change in the same
-- transaction is refused), the request key the session chose for it (so
-- that a session that lost its connection during the call can ask whether
-- it was applied) and what became of it. Written once, when the call ends.
CREATE TABLE useridea.change_requests (
  xact        xid8 PRIMARY KEY,
  request_key uuid NOT NULL UNIQUE,
  staffno     text NOT NULL,
  kind        text NOT NULL,
  entry_id    bigint,
  outcome     text,
  version     bigint,
  outcome_by  text,
  outcome_at  timestamp(0),
  at          timestamp(0) NOT NULL
);
-- Each operator's changes in the current minute, counted from the first.
CREATE TABLE useridea.change_rates (
  staffno      text PRIMARY KEY,
  window_start timestamp(0) NOT NULL,
  changes      integer NOT NULL
) WITH (fillfactor = 50);
-- Settings of the store the administrator sets: changes_per_minute, the
-- most changes one operator makes in a minute before the next is refused.
CREATE TABLE useridea.store_settings (
  name  text PRIMARY KEY,
  value integer NOT NULL
);
INSERT INTO useridea.store_settings VALUES ('changes_per_minute', 60);

-- A value in quotes for a refusal, as the feedback server writes it: its
-- first 32 characters, control characters as \xNN, "…" when cut.
CREATE FUNCTION useridea.quoted(p_value text) RETURNS text
  LANGUAGE plpgsql IMMUTABLE
  AS $$
DECLARE
  v_text text := '';
  v_char text;
BEGIN
  FOR i IN 1 .. least(length(p_value), 32) LOOP
    v_char := substr(p_value, i, 1);
    v_text := v_text || CASE WHEN ascii(v_char) < 32 OR ascii(v_char) = 127
                             THEN '\x' || upper(lpad(to_hex(ascii(v_char)), 2, '0'))
                             ELSE v_char END;
  END LOOP;
  RETURN '“' || v_text || CASE WHEN length(p_value) > 32 THEN '…' ELSE '' END || '”';
END $$;

-- Refuses (SQLSTATE UIV01, the feedback server's message) a value longer
-- than p_max characters or, when it travels in a parameter text, holding
-- the separator "~". A text of a UTF-8 database is valid UTF-8 without NUL:
-- the server refuses anything else before a function sees it.
CREATE FUNCTION useridea.require_text(p_what text, p_value text, p_max integer,
                                      p_separated boolean)
  RETURNS void
  LANGUAGE plpgsql IMMUTABLE
  AS $$
BEGIN
  IF length(p_value) > p_max THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01',
      MESSAGE = p_what || useridea.quoted(p_value) || '过长（' || length(p_value) ||
                ' 个字符），最多 ' || p_max || ' 个字符';
  END IF;
  IF p_separated AND strpos(p_value, '~') > 0 THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01',
      MESSAGE = p_what || useridea.quoted(p_value) || '含有分隔符“~”，请修改后再试';
  END IF;
END $$;

-- Begins a change of the login's operator, kind p_kind under request key
-- p_request, and returns the operator's worker number. Refused: a second
-- change in the same transaction (SQLSTATE UIB01, so that one statement or
-- one transaction cannot change many entries: everything it did is rolled
-- back with it), more changes in the last minute than changes_per_minute
-- (UIR01, written to the server log), a request key used before (UIK01).
-- Every change function calls it first and finish_change last. It runs with
-- its caller's rights (a change function's, the owner's): operators cannot
-- call it. The key is held until the transaction ends by an advisory lock
-- on its hash, which settle_request takes too: a settling session waits for
-- a call that still runs, and a call waits for a settling that runs.
CREATE FUNCTION useridea.one_change_per_transaction(p_request uuid, p_kind text) RETURNS text
  LANGUAGE plpgsql
  AS $$
DECLARE
  v_worker text := useridea.require_worker();
  v_now timestamp(0) := localtimestamp(0);
  v_limit integer;
  v_recent integer;
BEGIN
  IF EXISTS (SELECT 1 FROM useridea.change_requests WHERE xact = pg_current_xact_id()) THEN
    RAISE EXCEPTION USING ERRCODE = 'UIB01',
      MESSAGE = '一次只能修改一条留言：同一事务中的第二次修改被拒绝，本事务中的修改都没有生效，请逐条修改';
  END IF;
  SELECT value INTO v_limit FROM useridea.store_settings WHERE name = 'changes_per_minute';
  IF v_limit IS NOT NULL THEN
    -- The count of a minute starts with its first change; a refused change
    -- is rolled back with its count.
    INSERT INTO useridea.change_rates AS r (staffno, window_start, changes)
      VALUES (v_worker, v_now, 1)
      ON CONFLICT (staffno) DO UPDATE
        SET window_start = CASE WHEN r.window_start <= v_now - interval '1 minute'
                                THEN v_now ELSE r.window_start END,
            changes = CASE WHEN r.window_start <= v_now - interval '1 minute'
                           THEN 1 ELSE r.changes + 1 END
      RETURNING r.changes - 1 INTO v_recent;
    IF v_recent >= v_limit THEN
      RAISE LOG 'useridea: change refused, worker % (role %) made % changes within a minute',
        v_worker, session_user, v_recent;
      RAISE EXCEPTION USING ERRCODE = 'UIR01',
        MESSAGE = '修改过于频繁：工号 ' || v_worker || ' 一分钟内已修改 ' || v_recent ||
                  ' 次，本次操作没有完成，请稍后再试';
    END IF;
  END IF;
  PERFORM pg_advisory_xact_lock(uuid_hash_extended(p_request, 0));
  IF EXISTS (SELECT 1 FROM useridea.change_requests WHERE request_key = p_request) THEN
    RAISE EXCEPTION USING ERRCODE = 'UIK01',
      MESSAGE = '本次修改的请求编号已经用过，未作任何改动，请重新查询后再操作';
  END IF;
  RETURN v_worker;
END $$;

-- The change of this transaction and what became of it, kept with its
-- request key (its moment the transaction's, as one_change_per_transaction
-- took it); with its caller's rights, as one_change_per_transaction.
CREATE FUNCTION useridea.finish_change(p_request uuid, p_kind text, p_worker text, p_id bigint,
                                       p_outcome text, p_version bigint, p_by text,
                                       p_at timestamp)
  RETURNS void
  LANGUAGE plpgsql
  AS $$
BEGIN
  INSERT INTO useridea.change_requests (xact, request_key, staffno, kind, entry_id, outcome,
                                        version, outcome_by, outcome_at, at)
    VALUES (pg_current_xact_id(), p_request, p_worker, p_kind, p_id, p_outcome, p_version, p_by,
            p_at, localtimestamp(0));
END $$;

-- What became of the change the login's session sent under p_request when
-- its connection broke before the answer: the change's row ('applied' with
-- the new version, or why it was refused), or 'abandoned' when it never
-- ran. A call still running is waited for (its key's advisory lock is held
-- by its transaction); one that has not arrived yet can no longer run,
-- since the key is taken here.
CREATE FUNCTION useridea.settle_request(p_request uuid)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '10s'
  AS $$
DECLARE
  v_worker text := require_worker();
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM pg_advisory_xact_lock(uuid_hash_extended(p_request, 0));
  INSERT INTO change_requests (xact, request_key, staffno, kind, outcome, at)
    VALUES (pg_current_xact_id(), p_request, v_worker, 'settle', 'abandoned', localtimestamp(0))
    ON CONFLICT (request_key) DO NOTHING;
  IF FOUND THEN
    RETURN QUERY SELECT 'abandoned'::text, 0::bigint, NULL::text, NULL::timestamp;
    RETURN;
  END IF;
  RETURN QUERY SELECT coalesce(c.outcome, 'abandoned'), coalesce(c.version, 0), c.outcome_by,
                      c.outcome_at::timestamp
    FROM change_requests c WHERE c.request_key = p_request AND c.staffno = v_worker;
END $$;

-- The change functions: one change per call and per transaction, under the
-- session's request key, of values within the feedback server's limits.
-- Every lock they wait for is given up after lock_timeout, set on the
-- function so that no session setting lifts it; a reply or delete that
-- meets its entry locked by another transaction says who holds it. The
-- entry is locked in the transaction itself when free (SKIP LOCKED); when
-- held, waited for in a subtransaction that lets go of it again, whatever
-- the wait ended with. The commit of the transaction that calls one waits
-- for the disk whatever the session's synchronous_commit: set in the body
-- for the rest of the transaction, since a function's own SET clause ends
-- with the call, before the commit.
CREATE FUNCTION useridea.reply_to_entry(p_request uuid, p_id bigint, p_version bigint,
                                        p_answ text, p_cityid text)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := one_change_per_transaction(p_request, 'reply');
  v_now timestamp(0) := localtimestamp(0);
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  -- Tested here first, so that a value within the limits costs no call.
  IF length(p_answ) > 500 OR strpos(p_answ, '~') > 0 THEN
    PERFORM require_text('回复', p_answ, 500, true);
  END IF;
  IF length(p_cityid) > 4 OR strpos(p_cityid, '~') > 0 THEN
    PERFORM require_text('发布区域', p_cityid, 4, true);
  END IF;
  IF p_cityid <> '' AND NOT EXISTS (SELECT 1 FROM regions WHERE cityid = p_cityid) THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01', MESSAGE = '发布区域' || quoted(p_cityid) || '不存在';
  END IF;
  PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE SKIP LOCKED;
  IF NOT FOUND THEN
    BEGIN
      PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE;
      RAISE SQLSTATE 'UI001';
    EXCEPTION
      WHEN lock_not_available THEN
        SELECT * INTO r_outcome, r_version, r_by, r_at FROM lock_holder(p_id);
      WHEN SQLSTATE 'UI001' THEN
        NULL;  -- the holder ended, or there is no such entry
    END;
  END IF;
  IF r_outcome IS NULL THEN
    UPDATE user_idea u
       SET answ = p_answ, cityid = p_cityid, staffno = v_worker, answdate = v_now,
           version = u.version + 1, changed_by = v_worker, changed_at = v_now
     WHERE u.id = p_id AND u.version = p_version
    RETURNING u.version INTO r_version;
    IF FOUND THEN
      INSERT INTO reply_history (entry_id, answ, cityid, staffno, replied_at)
        VALUES (p_id, p_answ, p_cityid, v_worker, v_now);
      SELECT 'applied', v_worker, v_now INTO r_outcome, r_by, r_at;
    ELSE
      SELECT * INTO r_outcome, r_version, r_by, r_at FROM change_conflict(p_id);
    END IF;
  END IF;
  PERFORM finish_change(p_request, 'reply', v_worker, p_id, r_outcome, r_version, r_by, r_at);
  RETURN NEXT;
END $$;

CREATE FUNCTION useridea.delete_entry(p_request uuid, p_id bigint, p_version bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := one_change_per_transaction(p_request, 'delete');
  v_now timestamp(0) := localtimestamp(0);
  e user_idea%ROWTYPE;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE SKIP LOCKED;
  IF NOT FOUND THEN
    BEGIN
      PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE;
      RAISE SQLSTATE 'UI001';
    EXCEPTION
      WHEN lock_not_available THEN
        SELECT * INTO r_outcome, r_version, r_by, r_at FROM lock_holder(p_id);
      WHEN SQLSTATE 'UI001' THEN
        NULL;  -- the holder ended, or there is no such entry
    END;
  END IF;
  IF r_outcome IS NULL THEN
    DELETE FROM user_idea u WHERE u.id = p_id AND u.version = p_version RETURNING u.* INTO e;
    IF FOUND THEN
      INSERT INTO deleted_entries (id, logdate, callerno, nickname, ques, answ, cityid, staffno,
                                   answdate, home_cityid, version, deleted_by, deleted_at)
        VALUES (e.id, e.logdate, e.callerno, e.nickname, e.ques, e.answ, e.cityid, e.staffno,
                e.answdate, e.home_cityid, e.version, v_worker, v_now);
      SELECT 'applied', e.version, v_worker, v_now INTO r_outcome, r_version, r_by, r_at;
    ELSE
      SELECT * INTO r_outcome, r_version, r_by, r_at FROM change_conflict(p_id);
    END IF;
  END IF;
  PERFORM finish_change(p_request, 'delete', v_worker, p_id, r_outcome, r_version, r_by, r_at);
  RETURN NEXT;
END $$;

-- A work order of the login's operator, created now by the database's
-- clock: the caller names no time.
CREATE FUNCTION useridea.add_work_order(p_request uuid, p_callerno text, p_message text,
                                           p_values text[])
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := one_change_per_transaction(p_request, 'work_order');
  v_now timestamp(0) := localtimestamp(0);
  v_value text;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  PERFORM require_text('手机号码', p_callerno, 20, true);
  PERFORM require_text('工单留言', p_message, 500, false);
  IF coalesce(cardinality(p_values), 0) > 5 THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01',
      MESSAGE = '工单的参数过多（' || cardinality(p_values) || ' 个），最多 5 个';
  END IF;
  FOREACH v_value IN ARRAY coalesce(p_values, '{}') LOOP
    PERFORM require_text('工单参数', v_value, 500, false);
  END LOOP;
  INSERT INTO work_orders (staffno, callerno, message, created, vals)
    VALUES (v_worker, p_callerno, p_message, to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'),
            p_values);
  PERFORM finish_change(p_request, 'work_order', v_worker, NULL, 'applied', NULL, v_worker, v_now);
END $$;

-- The signatures of version 3, for callers that choose no request key (a
-- key of the database's own): otherwise the same change, under the same
-- rules.
CREATE OR REPLACE FUNCTION useridea.reply_to_entry(p_id bigint, p_version bigint, p_answ text,
                                        p_cityid text)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE sql SET search_path = useridea, pg_temp
  AS $$ SELECT * FROM reply_to_entry(gen_random_uuid(), p_id, p_version, p_answ, p_cityid) $$;

CREATE OR REPLACE FUNCTION useridea.delete_entry(p_id bigint, p_version bigint)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE sql SET search_path = useridea, pg_temp
  AS $$ SELECT * FROM delete_entry(gen_random_uuid(), p_id, p_version) $$;

-- p_created is not kept: the database's clock names the moment.
CREATE OR REPLACE FUNCTION useridea.record_work_order(p_callerno text, p_message text,
                                           p_values text[], p_created text)
  RETURNS void
  LANGUAGE sql SET search_path = useridea, pg_temp
  AS $$ SELECT add_work_order(gen_random_uuid(), p_callerno, p_message, p_values) $$;

REVOKE ALL ON FUNCTION useridea.quoted(text), useridea.require_text(text, text, integer, boolean),
  useridea.one_change_per_transaction(uuid, text),
  useridea.finish_change(uuid, text, text, bigint, text, bigint, text, timestamp),
  useridea.settle_request(uuid), useridea.reply_to_entry(uuid, bigint, bigint, text, text),
  useridea.delete_entry(uuid, bigint, bigint),
  useridea.add_work_order(uuid, text, text, text[]) FROM PUBLIC;
INSERT INTO useridea.operator_calls VALUES
  ('useridea.reply_to_entry(uuid, bigint, bigint, text, text)'),
  ('useridea.delete_entry(uuid, bigint, bigint)'),
  ('useridea.add_work_order(uuid, text, text, text[])'), ('useridea.settle_request(uuid)');

-- Rights every role holds by default that an operator needs none of, taken
-- from PUBLIC where the initialising role may: creating and writing large
-- objects (functions of the catalog, a superuser's to change) and creating
-- in schema public (its owner's; PostgreSQL 15 no longer grants it).
DO $$
BEGIN
  IF (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
    REVOKE EXECUTE ON FUNCTION pg_catalog.lo_create(oid), pg_catalog.lo_creat(integer),
      pg_catalog.lo_from_bytea(oid, bytea), pg_catalog.lo_import(text),
      pg_catalog.lo_import(text, oid), pg_catalog.lo_open(oid, integer),
      pg_catalog.lo_put(oid, bigint, bytea), pg_catalog.lowrite(integer, bytea) FROM PUBLIC;
  END IF;
  IF pg_has_role((SELECT nspowner FROM pg_namespace WHERE nspname = 'public'), 'USAGE') THEN
    REVOKE CREATE ON SCHEMA public FROM PUBLIC;
  END IF;
END $$;
)sql";

// A change function calls one_change_per_transaction, does its work and ends with finish_change. A
// value beyond the limits raises an exception and leaves nothing behind; a conflict or a held lock
// is an ordinary outcome, recorded under the request key. The worker is looked up by session_user
// because current_user is the owner inside a SECURITY DEFINER function. The version 3 signatures
// become wrappers that make up a key; being replaced in place, they keep their grants and their
// rows in operator_calls. For a key that belongs to another operator, settle_request() answers no
// row.
void Version4Guard(Connection& connection) { connection.Run(kVersion4Guard); }

// 3 -> 4: one part per feature of the release. The guard comes first: the
// parts after it call its checks.
void ToVersion4(Connection& connection) {
  // Makes store_settings, change_requests and require_text(), which the parts below use. Its rate
  // counts in change_rates: with a limit of 60 the 60th change of a minute leaves changes = 60, so
  // v_recent is 59 and it passes; the 61st gives 60 >= 60 and is refused. The refusal rolls its
  // own count back too, so the row stays at 60 until a minute after window_start, when the next
  // change starts again at 1.
  Version4Guard(connection);
  // Its script inserts undo_delete_minutes into store_settings at once, so it fails unless the
  // guard has made that table. The calls inside undo_delete() would not show a wrong order here:
  // PostgreSQL looks up what a plpgsql body calls when the function runs, not when it is created.
  Version4UndoDelete(connection);
  // Needs operator_reads, which step 2 made, and is independent of the other parts of this step.
  Version4ReplyHistoryRead(connection);
  // my_reply_templates() is a function in plain SQL, whose body PostgreSQL checks as it is
  // created. The script therefore makes reply_templates before it; require_worker() has to exist
  // as well.
  Version4Templates(connection);
  // As with the templates, the body of my_work_orders() is checked when it is created, so the new
  // columns are added to work_orders before the function is made again. Rows recorded before have
  // NULL in the three form fields.
  Version4WorkOrders(connection);
  // From here on the trigger numbers each change of user_idea. The steps of the chain write no row
  // of that table themselves, so an upgrade does not number entries or wake listeners on their
  // account.
  Version4Presence(connection);
}

// 4 -> 5, the guard: an operator's count of changes in the minute travels
// with their latest change rather than in a row of its own that every change
// rewrote (all operators' on one page), and a second change in a transaction
// is looked for only where the transaction has written before.
constexpr const char* kVersion5Guard = R"sql(
DROP TABLE useridea.change_rates;
ALTER TABLE useridea.change_requests DROP CONSTRAINT change_requests_pkey;
ALTER TABLE useridea.change_requests DROP CONSTRAINT change_requests_request_key_key;
ALTER TABLE useridea.change_requests ADD PRIMARY KEY (request_key);
ALTER TABLE useridea.change_requests ADD COLUMN window_start timestamp(0);
ALTER TABLE useridea.change_requests ADD COLUMN window_changes integer;
CREATE INDEX change_requests_latest ON useridea.change_requests (staffno, xact);

-- The operator's minute of changes that a change at p_now falls in: its
-- first change and the changes made in it before, as the operator's latest
-- change carries them; a new minute (p_now, 0) when that one is over. Two
-- sessions of one operator changing at the same moment may count one change
-- less. A set of one row, so that its callers' plans take in its query
-- rather than plan it anew at each call.
CREATE FUNCTION useridea.rate_window(p_worker text, p_now timestamp(0))
  RETURNS TABLE (r_start timestamp(0), r_changes integer)
  LANGUAGE sql STABLE
  AS $$
SELECT coalesce(max(latest.window_start), p_now), coalesce(max(latest.window_changes), 0)
  FROM (SELECT c.window_start, c.window_changes FROM useridea.change_requests c
         WHERE c.staffno = p_worker AND c.kind <> 'settle'
         ORDER BY c.xact DESC LIMIT 1) latest
 WHERE latest.window_start > p_now - interval '1 minute' $$;

CREATE OR REPLACE FUNCTION useridea.one_change_per_transaction(p_request uuid, p_kind text) RETURNS text
  LANGUAGE plpgsql
  AS $$
DECLARE
  v_worker text := useridea.require_worker();
  v_limit integer;
  v_start timestamp(0);
  v_recent integer;
BEGIN
  -- A change before in this transaction wrote, so the transaction has an id.
  IF pg_current_xact_id_if_assigned() IS NOT NULL AND
     EXISTS (SELECT 1 FROM useridea.change_requests
              WHERE staffno = v_worker AND xact = pg_current_xact_id()) THEN
    RAISE EXCEPTION USING ERRCODE = 'UIB01',
      MESSAGE = '一次只能修改一条留言：同一事务中的第二次修改被拒绝，本事务中的修改都没有生效，请逐条修改';
  END IF;
  PERFORM pg_advisory_xact_lock(uuid_hash_extended(p_request, 0));
  SELECT (SELECT value FROM useridea.store_settings WHERE name = 'changes_per_minute'),
         w.r_start, w.r_changes
    INTO v_limit, v_start, v_recent
    FROM useridea.rate_window(v_worker, localtimestamp(0)) w;
  -- A refused change is rolled back: it is not counted.
  IF v_recent >= v_limit THEN
    RAISE LOG 'useridea: change refused, worker % (role %) made % changes within a minute',
      v_worker, session_user, v_recent;
    RAISE EXCEPTION USING ERRCODE = 'UIR01',
      MESSAGE = '修改过于频繁：工号 ' || v_worker || ' 一分钟内已修改 ' || v_recent ||
                ' 次，本次操作没有完成，请稍后再试';
  END IF;
  -- For finish_change, later in the same call: the minute this change counts in.
  PERFORM set_config('useridea.rate_window', extract(epoch FROM v_start) || '|' || v_recent, true);
  RETURN v_worker;
END $$;

CREATE OR REPLACE FUNCTION useridea.finish_change(p_request uuid, p_kind text, p_worker text, p_id bigint,
                                       p_outcome text, p_version bigint, p_by text,
                                       p_at timestamp)
  RETURNS void
  LANGUAGE plpgsql
  AS $$
DECLARE
  v_now timestamp(0) := localtimestamp(0);
  v_window text := current_setting('useridea.rate_window', true);
  v_start timestamp(0);
  v_changes integer;
BEGIN
  IF coalesce(v_window, '') = '' THEN
    SELECT r_start, r_changes INTO v_start, v_changes FROM useridea.rate_window(p_worker, v_now);
  ELSE
    v_start := timestamp 'epoch' + split_part(v_window, '|', 1)::numeric * interval '1 second';
    v_changes := split_part(v_window, '|', 2)::integer;
  END IF;
  INSERT INTO useridea.change_requests (xact, request_key, staffno, kind, entry_id, outcome,
                                        version, outcome_by, outcome_at, at, window_start,
                                        window_changes)
    VALUES (pg_current_xact_id(), p_request, p_worker, p_kind, p_id, p_outcome, p_version, p_by,
            p_at, v_now, v_start, v_changes + 1)
    ON CONFLICT (request_key) DO NOTHING;
  -- A key used before (or settled) refuses the change, which is rolled back
  -- with everything it did.
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'UIK01',
      MESSAGE = '本次修改的请求编号已经用过，未作任何改动，请重新查询后再操作';
  END IF;
END $$;
REVOKE ALL ON FUNCTION useridea.rate_window(text, timestamp) FROM PUBLIC;
)sql";

// 4 -> 5, the live desk: notifications are paced, and a notification that
// is not sent writes nothing (see the create script); a saved reply ends its
// author's claim in the reply's own transaction.
constexpr const char* kVersion5Pace = R"sql(
CREATE UNLOGGED TABLE useridea.announcement_pace (
  one boolean PRIMARY KEY DEFAULT true CHECK (one),
  at  timestamptz NOT NULL
);

CREATE OR REPLACE FUNCTION useridea.note_change() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_id bigint;
BEGIN
  IF TG_OP = 'DELETE' THEN v_id := OLD.id; ELSE v_id := NEW.id; END IF;
  INSERT INTO entry_changes AS ch (id, seq) VALUES (v_id, nextval('change_seq'))
    ON CONFLICT (id) DO UPDATE SET seq = EXCLUDED.seq;
  IF TG_TABLE_NAME = 'user_idea' AND TG_OP = 'INSERT' THEN
    PERFORM pg_notify('useridea_changes', '');
  END IF;
  RETURN NULL;
END $$;

CREATE FUNCTION useridea.notify_paced() RETURNS void
  LANGUAGE plpgsql
  AS $$
BEGIN
  -- Read first: under load the last notification is nearly always recent,
  -- and then nothing is written. A pace that seems to lie ahead was set
  -- before the clock went back.
  IF EXISTS (SELECT 1 FROM useridea.announcement_pace
              WHERE at > clock_timestamp() - interval '200 milliseconds'
                AND at <= clock_timestamp()) THEN
    RETURN;
  END IF;
  INSERT INTO useridea.announcement_pace AS p (one, at) VALUES (true, clock_timestamp())
    ON CONFLICT (one) DO UPDATE SET at = EXCLUDED.at
    WHERE p.at <= EXCLUDED.at - interval '200 milliseconds' OR p.at > EXCLUDED.at;
  IF FOUND THEN
    PERFORM pg_notify('useridea_changes', '');
  END IF;
END $$;

CREATE OR REPLACE FUNCTION useridea.announce_change() RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  PERFORM set_config('synchronous_commit', 'off', true);
  PERFORM notify_paced();
END $$;

CREATE OR REPLACE FUNCTION useridea.claim_entry(p_id bigint, p_anyway boolean)
  RETURNS TABLE (r_staffno text, r_name text, r_held bigint, r_expires bigint)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := require_worker();
BEGIN
  PERFORM set_config('synchronous_commit', 'off', true);
  RETURN QUERY
    SELECT c.staffno, coalesce(o.name, c.staffno),
           floor(extract(epoch FROM now() - c.since))::bigint,
           ceil(30 - extract(epoch FROM now() - c.renewed))::bigint
      FROM entry_claims c LEFT JOIN operators o ON o.staffno = c.staffno
     WHERE c.id = p_id AND c.staffno <> v_worker AND c.renewed > now() - interval '30 seconds'
     ORDER BY c.since, c.staffno;
  IF FOUND AND NOT p_anyway THEN RETURN; END IF;
  INSERT INTO entry_claims AS c (id, staffno, since, renewed) VALUES (p_id, v_worker, now(), now())
    ON CONFLICT (id, staffno) DO UPDATE
    SET since = CASE WHEN c.renewed > now() - interval '30 seconds' THEN c.since ELSE now() END,
        renewed = now();
  DELETE FROM entry_claims c WHERE c.id = p_id AND c.renewed <= now() - interval '30 seconds';
  PERFORM notify_paced();
END $$;

CREATE OR REPLACE FUNCTION useridea.end_claim(p_id bigint) RETURNS void
  LANGUAGE sql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
SELECT set_config('synchronous_commit', 'off', true);
DELETE FROM entry_claims WHERE id = p_id AND staffno = require_worker();
SELECT notify_paced() $$;
REVOKE ALL ON FUNCTION useridea.notify_paced() FROM PUBLIC;

CREATE OR REPLACE FUNCTION useridea.reply_to_entry(p_request uuid, p_id bigint, p_version bigint,
                                        p_answ text, p_cityid text)
  RETURNS TABLE (r_outcome text, r_version bigint, r_by text, r_at timestamp)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := one_change_per_transaction(p_request, 'reply');
  v_now timestamp(0) := localtimestamp(0);
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true)
    WHERE current_setting('synchronous_commit') = 'off';
  -- Tested here first, so that a value within the limits costs no call.
  IF length(p_answ) > 500 OR strpos(p_answ, '~') > 0 THEN
    PERFORM require_text('回复', p_answ, 500, true);
  END IF;
  IF length(p_cityid) > 4 OR strpos(p_cityid, '~') > 0 THEN
    PERFORM require_text('发布区域', p_cityid, 4, true);
  END IF;
  IF p_cityid <> '' AND NOT EXISTS (SELECT 1 FROM regions WHERE cityid = p_cityid) THEN
    RAISE EXCEPTION USING ERRCODE = 'UIV01', MESSAGE = '发布区域' || quoted(p_cityid) || '不存在';
  END IF;
  PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE SKIP LOCKED;
  IF NOT FOUND THEN
    BEGIN
      PERFORM 1 FROM user_idea u WHERE u.id = p_id FOR UPDATE;
      RAISE SQLSTATE 'UI001';
    EXCEPTION
      WHEN lock_not_available THEN
        SELECT * INTO r_outcome, r_version, r_by, r_at FROM lock_holder(p_id);
      WHEN SQLSTATE 'UI001' THEN
        NULL;  -- the holder ended, or there is no such entry
    END;
  END IF;
  IF r_outcome IS NULL THEN
    UPDATE user_idea u
       SET answ = p_answ, cityid = p_cityid, staffno = v_worker, answdate = v_now,
           version = u.version + 1, changed_by = v_worker, changed_at = v_now
     WHERE u.id = p_id AND u.version = p_version
    RETURNING u.version INTO r_version;
    IF FOUND THEN
      INSERT INTO reply_history (entry_id, answ, cityid, staffno, replied_at)
        VALUES (p_id, p_answ, p_cityid, v_worker, v_now);
      -- The saved reply ends the replier's claim on the entry.
      DELETE FROM entry_claims WHERE id = p_id AND staffno = v_worker;
      SELECT 'applied', v_worker, v_now INTO r_outcome, r_by, r_at;
    ELSE
      SELECT * INTO r_outcome, r_version, r_by, r_at FROM change_conflict(p_id);
    END IF;
  END IF;
  PERFORM finish_change(p_request, 'reply', v_worker, p_id, r_outcome, r_version, r_by, r_at);
  RETURN NEXT;
END $$;
)sql";

// The two dropped constraints carry the names PostgreSQL gives by default to the primary key on
// xact and to the unique request_key. request_key becomes the primary key, which finish_change
// needs for its ON CONFLICT, and the index on (staffno, xact) finds both an operator's latest
// change and a second one in the same transaction. Records from before the step have no
// window_start, so rate_window() takes none of them for a running minute and the operator's next
// change starts a new one. The setting that carries the window lasts for the transaction alone.
void Version5Guard(Connection& connection) { connection.Run(kVersion5Guard); }
// announcement_pace can hold a single row, as its key is a boolean that must be true. With the
// last notification at 0 ms, a change at 150 ms finds it recent and writes nothing, while one at
// 250 ms moves the time on and notifies. The upsert tests the pace a second time, on the row as it
// then is, because another session may have notified between the look and the write; pg_notify
// follows only when the row was written. A time that lies ahead of the clock counts as over, or a
// clock set back would silence the channel.
void Version5Pace(Connection& connection) { connection.Run(kVersion5Pace); }

// The two parts can be read apart: the guard changes how a change is counted and recorded, the
// pace changes the notifications and reply_to_entry(), whose calls into the guard keep their
// signatures. As the functions are replaced in place, their grants and their rows in
// operator_calls stay.
void ToVersion5(Connection& connection) {
  // How a minute is cut, by rate_window(): with a first change at 10:00:00, a change at 10:00:59
  // still belongs to that minute, since 10:00:00 is later than 09:59:59; at 10:01:00 the
  // comparison is equal, no row is left, and the coalesce gives a new minute with 0 changes
  // before. The aggregates answer one row even for an operator without a record. Rows of kind
  // 'settle' are passed over, so asking what became of a request costs nothing of the rate.
  Version5Guard(connection);
  // Within its script notify_paced() is made before end_claim(), a plain SQL function whose body
  // is checked at creation and calls it. The reply deletes its author's claim after the UPDATE has
  // matched, so a reply that meets a conflict or a held lock leaves the claim standing.
  Version5Pace(connection);
}

// 5 -> 6, the live desk's questions: entry_news answers only the entries a
// list of the given fixed filters may hold, not every change of the centre,
// and an entry numbered already by a transaction is not numbered again in
// it (a saved reply that ends its author's claim).
constexpr const char* kVersion6Scope = R"sql(
CREATE OR REPLACE FUNCTION useridea.note_change() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
DECLARE
  v_id bigint;
BEGIN
  IF TG_OP = 'DELETE' THEN v_id := OLD.id; ELSE v_id := NEW.id; END IF;
  -- An entry numbered already by this transaction keeps its number: the
  -- changes commit together, and the row is not written twice.
  INSERT INTO entry_changes AS ch (id, seq) VALUES (v_id, nextval('change_seq'))
    ON CONFLICT (id) DO UPDATE SET seq = EXCLUDED.seq
    WHERE ch.xmin <> pg_current_xact_id()::xid;
  IF TG_TABLE_NAME = 'user_idea' AND TG_OP = 'INSERT' THEN
    PERFORM pg_notify('useridea_changes', '');
  END IF;
  RETURN NULL;
END $$;

DELETE FROM useridea.operator_calls WHERE routine = 'useridea.entry_news(bigint)'::regprocedure;
DROP FUNCTION useridea.entry_news(bigint);
CREATE FUNCTION useridea.entry_news(p_since bigint, p_begin timestamp, p_end timestamp,
                                    p_phone text, p_home_cityid text)
  RETURNS TABLE (r_id bigint, r_change bigint, r_state text, r_by text, r_answ text,
                 r_claim_staffno text, r_claim_name text, r_claim_held bigint,
                 r_claim_expires bigint, r_version bigint)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  RETURN QUERY EXECUTE $q$
SELECT ch.id, ch.seq,
       CASE WHEN u.id IS NOT NULL THEN 'present'
            WHEN d.deleted_by IS NOT NULL THEN 'deleted' ELSE 'gone' END,
       coalesce(u.staffno, d.deleted_by), u.answ,
       c.staffno, coalesce(o.name, c.staffno),
       floor(extract(epoch FROM now() - c.since))::bigint,
       ceil(30 - extract(epoch FROM now() - c.renewed))::bigint, u.version
  FROM entry_changes ch
  LEFT JOIN user_idea u ON u.id = ch.id
  LEFT JOIN LATERAL (SELECT de.deleted_by FROM deleted_entries de
                      WHERE de.id = ch.id AND de.restored_at IS NULL AND u.id IS NULL
                      ORDER BY de.seq DESC LIMIT 1) d ON true
  LEFT JOIN entry_claims c ON c.id = ch.id AND c.renewed > now() - interval '30 seconds'
  LEFT JOIN operators o ON o.staffno = c.staffno
 WHERE ch.seq > $1
   AND (u.id IS NULL OR (u.logdate BETWEEN $2 AND $3
                         AND ($4::text IS NULL OR u.callerno = $4)
                         AND ($5::text IS NULL OR u.home_cityid = $5)))
 ORDER BY ch.seq, c.since, c.staffno $q$ USING p_since, p_begin, p_end, p_phone, p_home_cityid;
END $$;

REVOKE ALL ON FUNCTION useridea.entry_news(bigint, timestamp, timestamp, text, text) FROM PUBLIC;
INSERT INTO useridea.operator_calls VALUES
  ('useridea.entry_news(bigint, timestamp, timestamp, text, text)');
)sql";

// 5 -> 6, the guard: the minute's count is read and written with the
// change's record, in one statement at the change's end, rather than read
// at its start and carried to its end in a setting.
constexpr const char* kVersion6Guard = R"sql(
-- Begins a change of the login's operator, kind p_kind under request key
-- p_request, and returns the operator's worker number. Refused: a second
-- change in the same transaction (SQLSTATE UIB01, so that one statement or
-- one transaction cannot change many entries: everything it did is rolled
-- back with it); finish_change refuses a request key used before (UIK01)
-- and more changes in the minute than changes_per_minute (UIR01, written to
-- the server log). Every change function calls it first and finish_change
-- last. It runs with its caller's rights (a change function's, the
-- owner's): operators cannot call it. The key is held until the transaction
-- ends by an advisory lock on its hash, which settle_request takes too: a
-- settling session waits for a call that still runs, and a call waits for a
-- settling that runs.
CREATE OR REPLACE FUNCTION useridea.one_change_per_transaction(p_request uuid, p_kind text) RETURNS text
  LANGUAGE plpgsql
  AS $$
DECLARE
  v_worker text := useridea.require_worker();
BEGIN
  -- A change before in this transaction wrote, so the transaction has an id.
  IF pg_current_xact_id_if_assigned() IS NOT NULL AND
     EXISTS (SELECT 1 FROM useridea.change_requests
              WHERE staffno = v_worker AND xact = pg_current_xact_id()) THEN
    RAISE EXCEPTION USING ERRCODE = 'UIB01',
      MESSAGE = '一次只能修改一条留言：同一事务中的第二次修改被拒绝，本事务中的修改都没有生效，请逐条修改';
  END IF;
  PERFORM pg_advisory_xact_lock(uuid_hash_extended(p_request, 0));
  RETURN v_worker;
END $$;

-- The change of this transaction and what became of it, kept with its
-- request key (its moment the transaction's, as one_change_per_transaction
-- took it) and counted in the operator's minute of changes, in one
-- statement; with its caller's rights, as one_change_per_transaction. A
-- change past the minute's limit is refused here, at its end, and rolled
-- back with everything it did and its count. The statement's plan is made
-- once per session: it is the same for every operator and moment (the
-- operator's latest record, by change_requests_latest), and making it anew
-- at each change cost a quarter of the call.
CREATE OR REPLACE FUNCTION useridea.finish_change(p_request uuid, p_kind text, p_worker text, p_id bigint,
                                       p_outcome text, p_version bigint, p_by text,
                                       p_at timestamp)
  RETURNS void
  LANGUAGE plpgsql SET plan_cache_mode = force_generic_plan
  AS $$
DECLARE
  v_now timestamp(0) := localtimestamp(0);
  v_changes integer;
  v_limit integer;
BEGIN
  INSERT INTO useridea.change_requests (xact, request_key, staffno, kind, entry_id, outcome,
                                        version, outcome_by, outcome_at, at, window_start,
                                        window_changes)
    SELECT pg_current_xact_id(), p_request, p_worker, p_kind, p_id, p_outcome, p_version, p_by,
           p_at, v_now, w.r_start, w.r_changes + 1
      FROM useridea.rate_window(p_worker, v_now) w
    ON CONFLICT (request_key) DO NOTHING
    RETURNING window_changes,
              (SELECT value FROM useridea.store_settings WHERE name = 'changes_per_minute')
      INTO v_changes, v_limit;
  -- A key used before (or settled) refuses the change, which is rolled back
  -- with everything it did.
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'UIK01',
      MESSAGE = '本次修改的请求编号已经用过，未作任何改动，请重新查询后再操作';
  END IF;
  IF v_changes > v_limit THEN
    RAISE LOG 'useridea: change refused, worker % (role %) made % changes within a minute',
      p_worker, session_user, v_changes - 1;
    RAISE EXCEPTION USING ERRCODE = 'UIR01',
      MESSAGE = '修改过于频繁：工号 ' || p_worker || ' 一分钟内已修改 ' || v_changes - 1 ||
                ' 次，本次操作没有完成，请稍后再试';
  END IF;
END $$;

)sql";

// note_change() compares the xmin of the entry's row in entry_changes, which is the transaction
// that wrote it last, with the running transaction, cast from xid8 to xid as xmin has that type.
// When they are equal the row keeps its first number, though nextval has been called already: gaps
// in the numbers are normal and say nothing. entry_news() gets the list's filters; a NULL phone or
// home region leaves that filter out, and an entry no longer in user_idea passes whatever the
// filters are, so that a list can drop it.
void Version6Scope(Connection& connection) { connection.Run(kVersion6Scope); }
// finish_change now needs nothing handed over from the start of the call: rate_window() is read in
// the same INSERT that writes the record. RETURNING gives back the count and the limit, and when
// ON CONFLICT skipped the row there is nothing returned, which is the used key (UIK01). Without a
// changes_per_minute row the limit is NULL, the comparison is not true, and no change is refused
// for its rate. one_change_per_transaction keeps the test for a second change and the lock on the
// key.
void Version6Guard(Connection& connection) { connection.Run(kVersion6Guard); }

// The scope replaces functions of the live desk and the guard those around a change; neither
// script names an object the other makes. rate_window(), which the guard calls, comes from step 5.
void ToVersion6(Connection& connection) {
  // entry_news() takes five arguments where it took one, so it is another function to PostgreSQL:
  // the old one is taken off the list, then dropped, and the new one is listed in its place. Taken
  // off after the drop, the cast of the old name to regprocedure would fail. A session that still
  // calls the one-argument form gets an error once the migration has committed.
  Version6Scope(connection);
  // The limit keeps its edge although the comparison reads differently: v_changes includes the
  // change at hand, so with a limit of 60 the 60th gives 60 > 60, which is false, and the 61st
  // gives 61 > 60 and is refused. The message says v_changes - 1 = 60, the changes that did take
  // place. The refusal comes after the work is done, so it relies on the exception to roll the
  // reply, delete or work order back.
  Version6Guard(connection);
}

// 6 -> 7, the live desk's cost to the server: claims kept apart from the
// entries' change numbers, in a table the server does not log, numbering
// themselves without a trigger; the fields of a list's fixed filters kept
// with each entry's change, so that a question passes over the other lists'
// changes before it reads any entry, with a plan made once per session;
// the login's worker looked up by a plan made once per session too.
constexpr const char* kVersion7Apart = R"sql(
-- Every change and claim asks the login's worker: its plan is made once
-- per session.
CREATE OR REPLACE FUNCTION useridea.login_worker() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  RETURN (SELECT staffno FROM operator_logins WHERE login = session_user);
END $$;

DROP TRIGGER entry_claims_changes ON useridea.entry_claims;
ALTER TABLE useridea.entry_claims ADD COLUMN seq bigint;
UPDATE useridea.entry_claims SET seq = nextval('useridea.change_seq');
ALTER TABLE useridea.entry_claims ALTER COLUMN seq SET NOT NULL;
ALTER TABLE useridea.entry_claims SET UNLOGGED;
CREATE INDEX entry_claims_seq ON useridea.entry_claims (seq);

-- The entries present take their fields; those gone have none.
ALTER TABLE useridea.entry_changes
  ADD COLUMN logdate timestamp(0), ADD COLUMN callerno text, ADD COLUMN home_cityid text;
UPDATE useridea.entry_changes ch
   SET logdate = u.logdate, callerno = u.callerno, home_cityid = u.home_cityid
  FROM useridea.user_idea u WHERE u.id = ch.id;

CREATE OR REPLACE FUNCTION useridea.note_change() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  -- An entry numbered already by this transaction keeps its number: the
  -- changes commit together, and the row is not written twice. An entry
  -- gone keeps no fields: every list is told.
  IF TG_OP = 'DELETE' THEN
    INSERT INTO entry_changes AS ch (id, seq) VALUES (OLD.id, nextval('change_seq'))
      ON CONFLICT (id) DO UPDATE
      SET seq = EXCLUDED.seq, logdate = NULL, callerno = NULL, home_cityid = NULL
      WHERE ch.xmin <> pg_current_xact_id()::xid;
    RETURN NULL;
  END IF;
  INSERT INTO entry_changes AS ch (id, seq, logdate, callerno, home_cityid)
    VALUES (NEW.id, nextval('change_seq'), NEW.logdate, NEW.callerno, NEW.home_cityid)
    ON CONFLICT (id) DO UPDATE
    SET seq = EXCLUDED.seq, logdate = EXCLUDED.logdate, callerno = EXCLUDED.callerno,
        home_cityid = EXCLUDED.home_cityid
    WHERE ch.xmin <> pg_current_xact_id()::xid;
  IF TG_OP = 'INSERT' THEN
    PERFORM pg_notify('useridea_changes', '');
  END IF;
  RETURN NULL;
END $$;

-- Claims entry p_id for the login's worker, or renews the claim, unless
-- another operator claims it and p_anyway is false; answers the others'
-- live claims on it. A lapsed claim starts again; a live one keeps its
-- beginning. Each claim and renewal takes the next change number.
CREATE OR REPLACE FUNCTION useridea.claim_entry(p_id bigint, p_anyway boolean)
  RETURNS TABLE (r_staffno text, r_name text, r_held bigint, r_expires bigint)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := require_worker();
BEGIN
  PERFORM set_config('synchronous_commit', 'off', true);
  RETURN QUERY
    SELECT c.staffno, coalesce(o.name, c.staffno),
           floor(extract(epoch FROM now() - c.since))::bigint,
           ceil(30 - extract(epoch FROM now() - c.renewed))::bigint
      FROM entry_claims c LEFT JOIN operators o ON o.staffno = c.staffno
     WHERE c.id = p_id AND c.staffno <> v_worker AND c.renewed > now() - interval '30 seconds'
     ORDER BY c.since, c.staffno;
  IF FOUND AND NOT p_anyway THEN RETURN; END IF;
  INSERT INTO entry_claims AS c (id, staffno, since, renewed, seq)
    VALUES (p_id, v_worker, now(), now(), nextval('change_seq'))
    ON CONFLICT (id, staffno) DO UPDATE
    SET since = CASE WHEN c.renewed > now() - interval '30 seconds' THEN c.since ELSE now() END,
        renewed = now(), seq = EXCLUDED.seq;
  DELETE FROM entry_claims c WHERE c.id = p_id AND c.renewed <= now() - interval '30 seconds';
  PERFORM notify_paced();
END $$;

-- Ends the login's claim on entry p_id. Its end numbers the entry's change,
-- so that the others see the claim end.
CREATE OR REPLACE FUNCTION useridea.end_claim(p_id bigint) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
BEGIN
  PERFORM set_config('synchronous_commit', 'off', true);
  DELETE FROM entry_claims WHERE id = p_id AND staffno = require_worker();
  IF NOT FOUND THEN RETURN; END IF;
  INSERT INTO entry_changes AS ch (id, seq, logdate, callerno, home_cityid)
    SELECT u.id, nextval('change_seq'), u.logdate, u.callerno, u.home_cityid
      FROM user_idea u WHERE u.id = p_id
    ON CONFLICT (id) DO UPDATE SET seq = EXCLUDED.seq;
  PERFORM notify_paced();
END $$;

CREATE OR REPLACE FUNCTION useridea.latest_change() RETURNS bigint
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
SELECT greatest((SELECT max(seq) FROM entry_changes), (SELECT max(seq) FROM entry_claims), 0) $$;

-- The entries changed after change p_since that a list of the given fixed
-- filters holds or may come to hold: every entry gone, and those of its
-- time (p_begin to p_end), and of its phone and home region where given,
-- which no change alters. As they are now, one row per live claim on them
-- (or one without a claim), in the order of their last change, an entry's
-- or a claim's. The other lists' changes are passed over by the fields kept
-- with them before any entry is read. The plan is made once per session:
-- the changes are read between two bounds, the latest number the upper,
-- which the planner takes for a narrow range read by its index whatever
-- their values (a plan for one bound would read every entry's change).
CREATE OR REPLACE FUNCTION useridea.entry_news(p_since bigint, p_begin timestamp, p_end timestamp,
                                    p_phone text, p_home_cityid text)
  RETURNS TABLE (r_id bigint, r_change bigint, r_state text, r_by text, r_answ text,
                 r_claim_staffno text, r_claim_name text, r_claim_held bigint,
                 r_claim_expires bigint, r_version bigint)
  LANGUAGE plpgsql STABLE SECURITY DEFINER
  SET search_path = useridea, pg_temp SET plan_cache_mode = force_generic_plan
  AS $$
DECLARE
  v_latest bigint := greatest((SELECT max(seq) FROM entry_changes),
                              (SELECT max(seq) FROM entry_claims));
BEGIN
  RETURN QUERY
  WITH changed AS (
    SELECT ch.id, ch.seq FROM entry_changes ch
     WHERE ch.seq > p_since AND ch.seq <= v_latest
       AND (ch.logdate IS NULL OR (ch.logdate BETWEEN p_begin AND p_end
                                   AND (p_phone IS NULL OR ch.callerno = p_phone)
                                   AND (p_home_cityid IS NULL OR ch.home_cityid = p_home_cityid)))
    UNION ALL
    SELECT cl.id, cl.seq FROM entry_claims cl WHERE cl.seq > p_since AND cl.seq <= v_latest
  ), latest AS (
    SELECT changed.id, max(changed.seq) AS seq FROM changed GROUP BY changed.id
  )
  SELECT l.id, l.seq,
         CASE WHEN u.id IS NOT NULL THEN 'present'
              WHEN d.deleted_by IS NOT NULL THEN 'deleted' ELSE 'gone' END,
         coalesce(u.staffno, d.deleted_by), u.answ,
         c.staffno, coalesce(o.name, c.staffno),
         floor(extract(epoch FROM now() - c.since))::bigint,
         ceil(30 - extract(epoch FROM now() - c.renewed))::bigint, u.version
    FROM latest l
    LEFT JOIN user_idea u ON u.id = l.id
    LEFT JOIN LATERAL (SELECT de.deleted_by FROM deleted_entries de
                        WHERE de.id = l.id AND de.restored_at IS NULL AND u.id IS NULL
                        ORDER BY de.seq DESC LIMIT 1) d ON true
    LEFT JOIN entry_claims c ON c.id = l.id AND c.renewed > now() - interval '30 seconds'
    LEFT JOIN operators o ON o.staffno = c.staffno
   WHERE u.id IS NULL OR (u.logdate BETWEEN p_begin AND p_end
                          AND (p_phone IS NULL OR u.callerno = p_phone)
                          AND (p_home_cityid IS NULL OR u.home_cityid = p_home_cityid))
   ORDER BY l.seq, c.since, c.staffno;
END $$;
)sql";

// The trigger on entry_claims goes before the claims are numbered, or that UPDATE would number
// their entries as well; seq is filled before it is made NOT NULL. note_change() then serves
// user_idea alone and need not ask for the table's name. entry_news() joins the numbers of entries
// and claims and keeps the greatest per entry: one changed at 41 and claimed at 45 is answered
// once, as 45, to a question from 40. end_claim() numbers nothing when the login had no claim, or
// when the entry is gone, as its deletion was numbered then.
void ToVersion7(Connection& connection) { connection.Run(kVersion7Apart); }

// 7 -> 8, the live desk's requests made lighter: the login's worker asked
// without a change of user or settings; a claim asks first whether anyone
// else claims the entry, leaves the lapsed claims to end_claim(), and calls
// for a notification only past the pace; the latest change number read
// from the sequence rather than from the changes' indexes.
constexpr const char* kVersion8Lean = R"sql(
-- The claims that count: renewed within the last 30 seconds.
CREATE VIEW useridea.live_claims AS
  SELECT c.id, c.staffno, c.since, c.renewed, c.seq FROM useridea.entry_claims c
   WHERE c.renewed > now() - interval '30 seconds';
-- The latest change number given out, committed or not; a list's questions
-- read again the numbers just before the one they start from
-- (protocol/LiveProtocol.h), which covers a change that commits later than
-- one numbered after it. Read from the sequence: the changes' indexes hold
-- the numbers of claims gone, which a look for their greatest would pass.
CREATE VIEW useridea.latest_number AS
  SELECT CASE WHEN s.is_called THEN s.last_value ELSE 0 END AS seq FROM useridea.change_seq s;
-- Whether the last notification is younger than the pace. A pace that seems
-- to lie ahead was set before the clock went back.
CREATE VIEW useridea.announced_lately AS
  SELECT p.at FROM useridea.announcement_pace p
   WHERE p.at > clock_timestamp() - interval '200 milliseconds' AND p.at <= clock_timestamp();

-- The login's worker, for the store's functions, which run as its owner:
-- a function of the caller's rights, so that asking it changes neither the
-- user nor any setting (every change and claim asks it). The same lookup as
-- login_worker(), which operators call themselves.
CREATE OR REPLACE FUNCTION useridea.require_worker() RETURNS text
  LANGUAGE plpgsql STABLE
  AS $$
DECLARE
  v_worker text := (SELECT l.staffno FROM useridea.operator_logins l
                     WHERE l.login = session_user);
BEGIN
  IF v_worker IS NULL THEN
    RAISE EXCEPTION 'role % is no operator of this store', session_user
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN v_worker;
END $$;

CREATE OR REPLACE FUNCTION useridea.notify_paced() RETURNS void
  LANGUAGE plpgsql
  AS $$
BEGIN
  -- Read first: under load the last notification is nearly always recent,
  -- and then nothing is written. Callers ask announced_lately themselves
  -- before they call, which spares the call too.
  IF EXISTS (SELECT FROM useridea.announced_lately) THEN RETURN; END IF;
  INSERT INTO useridea.announcement_pace AS p (one, at) VALUES (true, clock_timestamp())
    ON CONFLICT (one) DO UPDATE SET at = EXCLUDED.at
    WHERE p.at <= EXCLUDED.at - interval '200 milliseconds' OR p.at > EXCLUDED.at;
  IF FOUND THEN
    PERFORM pg_notify('useridea_changes', '');
  END IF;
END $$;

CREATE OR REPLACE FUNCTION useridea.announce_change() RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$
BEGIN
  IF NOT EXISTS (SELECT FROM announced_lately) THEN
    SET LOCAL synchronous_commit = off;
    PERFORM notify_paced();
  END IF;
END $$;

-- Claims entry p_id for the login's worker, or renews the claim, unless
-- another operator claims it and p_anyway is false; answers the others'
-- live claims on it. A lapsed claim starts again; a live one keeps its
-- beginning. Each claim and renewal takes the next change number. Claims
-- that lapsed are swept by end_claim().
CREATE OR REPLACE FUNCTION useridea.claim_entry(p_id bigint, p_anyway boolean)
  RETURNS TABLE (r_staffno text, r_name text, r_held bigint, r_expires bigint)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
DECLARE
  v_worker text := require_worker();
BEGIN
  SET LOCAL synchronous_commit = off;
  -- Mostly nobody else claims it: asked first by the cheaper question.
  IF EXISTS (SELECT FROM live_claims c WHERE c.id = p_id AND c.staffno <> v_worker) THEN
    RETURN QUERY
      SELECT c.staffno, coalesce(o.name, c.staffno),
             floor(extract(epoch FROM now() - c.since))::bigint,
             ceil(30 - extract(epoch FROM now() - c.renewed))::bigint
        FROM live_claims c LEFT JOIN operators o ON o.staffno = c.staffno
       WHERE c.id = p_id AND c.staffno <> v_worker
       ORDER BY c.since, c.staffno;
    -- None left (their claim ended meanwhile): claimed as if none was.
    IF FOUND AND NOT p_anyway THEN RETURN; END IF;
  END IF;
  INSERT INTO entry_claims AS c (id, staffno, since, renewed, seq)
    VALUES (p_id, v_worker, now(), now(), nextval('change_seq'))
    ON CONFLICT (id, staffno) DO UPDATE
    SET since = CASE WHEN c.renewed > now() - interval '30 seconds' THEN c.since ELSE now() END,
        renewed = now(), seq = EXCLUDED.seq;
  IF NOT EXISTS (SELECT FROM announced_lately) THEN PERFORM notify_paced(); END IF;
END $$;

-- Ends the login's claim on entry p_id. Its end numbers the entry's change,
-- so that the others see the claim end; the claims that lapsed (their
-- workstation stopped renewing them) go with it.
CREATE OR REPLACE FUNCTION useridea.end_claim(p_id bigint) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = useridea, pg_temp SET lock_timeout = '3s'
  AS $$
BEGIN
  SET LOCAL synchronous_commit = off;
  DELETE FROM entry_claims WHERE id = p_id AND staffno = require_worker();
  IF NOT FOUND THEN RETURN; END IF;
  DELETE FROM entry_claims WHERE renewed <= now() - interval '30 seconds';
  INSERT INTO entry_changes AS ch (id, seq, logdate, callerno, home_cityid)
    SELECT u.id, nextval('change_seq'), u.logdate, u.callerno, u.home_cityid
      FROM user_idea u WHERE u.id = p_id
    ON CONFLICT (id) DO UPDATE SET seq = EXCLUDED.seq;
  IF NOT EXISTS (SELECT FROM announced_lately) THEN PERFORM notify_paced(); END IF;
END $$;

CREATE OR REPLACE FUNCTION useridea.latest_change() RETURNS bigint
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = useridea, pg_temp
  AS $$ SELECT seq FROM latest_number $$;

-- The entries changed after change p_since that a list of the given fixed
-- filters holds or may come to hold: every entry gone, and those of its
-- time (p_begin to p_end), and of its phone and home region where given,
-- which no change alters. As they are now, one row per live claim on them
-- (or one without a claim), in the order of their last change, an entry's
-- or a claim's. The other lists' changes are passed over by the fields kept
-- with them before any entry is read. The plan is made once per session:
-- the changes are read between two bounds, the latest number the upper,
-- which the planner takes for a narrow range read by its index whatever
-- their values (a plan for one bound would read every entry's change).
CREATE OR REPLACE FUNCTION useridea.entry_news(p_since bigint, p_begin timestamp, p_end timestamp,
                                    p_phone text, p_home_cityid text)
  RETURNS TABLE (r_id bigint, r_change bigint, r_state text, r_by text, r_answ text,
                 r_claim_staffno text, r_claim_name text, r_claim_held bigint,
                 r_claim_expires bigint, r_version bigint)
  LANGUAGE plpgsql STABLE SECURITY DEFINER
  SET search_path = useridea, pg_temp SET plan_cache_mode = force_generic_plan
  AS $$
DECLARE
  v_latest bigint := (SELECT seq FROM latest_number);
BEGIN
  RETURN QUERY
  WITH changed AS (
    SELECT ch.id, ch.seq FROM entry_changes ch
     WHERE ch.seq > p_since AND ch.seq <= v_latest
       AND (ch.logdate IS NULL OR (ch.logdate BETWEEN p_begin AND p_end
                                   AND (p_phone IS NULL OR ch.callerno = p_phone)
                                   AND (p_home_cityid IS NULL OR ch.home_cityid = p_home_cityid)))
    UNION ALL
    SELECT cl.id, cl.seq FROM entry_claims cl WHERE cl.seq > p_since AND cl.seq <= v_latest
  ), latest AS (
    SELECT changed.id, max(changed.seq) AS seq FROM changed GROUP BY changed.id
  )
  SELECT l.id, l.seq,
         CASE WHEN u.id IS NOT NULL THEN 'present'
              WHEN d.deleted_by IS NOT NULL THEN 'deleted' ELSE 'gone' END,
         coalesce(u.staffno, d.deleted_by), u.answ,
         c.staffno, coalesce(o.name, c.staffno),
         floor(extract(epoch FROM now() - c.since))::bigint,
         ceil(30 - extract(epoch FROM now() - c.renewed))::bigint, u.version
    FROM latest l
    LEFT JOIN user_idea u ON u.id = l.id
    LEFT JOIN LATERAL (SELECT de.deleted_by FROM deleted_entries de
                        WHERE de.id = l.id AND de.restored_at IS NULL AND u.id IS NULL
                        ORDER BY de.seq DESC LIMIT 1) d ON true
    LEFT JOIN live_claims c ON c.id = l.id
    LEFT JOIN operators o ON o.staffno = c.staffno
   WHERE u.id IS NULL OR (u.logdate BETWEEN p_begin AND p_end
                          AND (p_phone IS NULL OR u.callerno = p_phone)
                          AND (p_home_cityid IS NULL OR u.home_cityid = p_home_cityid))
   ORDER BY l.seq, c.since, c.staffno;
END $$;
)sql";

// The views come first because latest_change(), in plain SQL, is checked against latest_number as
// it is created. A sequence not used yet has last_value 1 with is_called false, hence the CASE: it
// answers 0 before the first number and 1 after it. require_worker() names its table with the
// schema, since it sets no search_path of its own, and reads it with the rights of the function
// that calls it. A lapsed claim can stay in entry_claims until some end_claim() sweeps it, so
// readers go through live_claims.
void ToVersion8(Connection& connection) { connection.Run(kVersion8Lean); }

// The chain of steps, oldest first: step i brings version i + 1 to i + 2.
// A new layout appends its step here and raises kSchemaVersion; the create
// script above changes with it, and the tests check that both end alike.
struct Step {
  // Compared with the version found under the lock to decide whether the step runs, and written to
  // schema_version once it has, so it must name the layout that apply really leaves.
  int to;  // the version the step leaves
  // Called inside MigrateLocked's transaction and under its lock timeout. A step must not commit,
  // or a later failure could no longer undo it, and it leaves the stamping of the version to the
  // loop. Nothing is returned, so a failure has to leave as an exception.
  void (*apply)(Connection&);
};
// The loop runs the entries in the order they stand in, so they must rise by one: a step builds on
// tables and functions of the steps before it. Step 3 lists no new function for operators but
// replaces those of version 1; step 5 alters the change_requests that step 4 made; step 7 drops a
// trigger of step 4 and replaces the entry_news() that step 6 made with five arguments.
constexpr Step kSteps[] = {
    {2, &ToVersion2}, {3, &ToVersion3}, {4, &ToVersion4}, {5, &ToVersion5},
    {6, &ToVersion6}, {7, &ToVersion7}, {8, &ToVersion8},
};
// With kSchemaVersion at 8 there must be 7 entries. Raising the version without a step, or adding
// a step without raising the version, stops the build here. It is the number of entries that is
// checked; their order and their "to" values are not.
static_assert(std::size(kSteps) == kSchemaVersion - 1, "one step per version after the first");

// What a new store's database gets besides the schema: nobody but the owner
// and the operators it names may connect, PUBLIC loses large objects and
// schema public where the initialising role may take them, and (where the
// administrator owns the database) a session left idle in a transaction ends.
constexpr const char* kDatabaseSettings = R"sql(
DO $$ BEGIN EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database()); END $$;
-- Rights every role holds by default that an operator needs none of, taken
-- from PUBLIC where the initialising role may: creating and writing large
-- objects (functions of the catalog, a superuser's to change) and creating
-- in schema public (its owner's; PostgreSQL 15 no longer grants it).
DO $$
BEGIN
  IF (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
    REVOKE EXECUTE ON FUNCTION pg_catalog.lo_create(oid), pg_catalog.lo_creat(integer),
      pg_catalog.lo_from_bytea(oid, bytea), pg_catalog.lo_import(text),
      pg_catalog.lo_import(text, oid), pg_catalog.lo_open(oid, integer),
      pg_catalog.lo_put(oid, bigint, bytea), pg_catalog.lowrite(integer, bytea) FROM PUBLIC;
  END IF;
  IF pg_has_role((SELECT nspowner FROM pg_namespace WHERE nspname = 'public'), 'USAGE') THEN
    REVOKE CREATE ON SCHEMA public FROM PUBLIC;
  END IF;
END $$;
-- A session left idle inside a transaction is ended after a minute, and
-- the locks it held go with it. Only the database's owner may set it; a
-- value set before is kept.
DO $$
BEGIN
  IF pg_has_role((SELECT datdba FROM pg_database WHERE datname = current_database()), 'USAGE')
     AND NOT EXISTS (SELECT 1 FROM pg_db_role_setting s, unnest(s.setconfig) c
                      WHERE s.setdatabase = (SELECT oid FROM pg_database
                                              WHERE datname = current_database())
                        AND s.setrole = 0 AND c LIKE 'idle_in_transaction_session_timeout=%') THEN
    EXECUTE format('ALTER DATABASE %I SET idle_in_transaction_session_timeout = %L',
                   current_database(), '1min');
  END IF;
END $$;
)sql";

// The lock of a new store's creation, which has no table to lock yet.
constexpr std::int64_t kMigrationLock = 7357001;

// How long a migration waits for any lock, its own first: then it gives up
// with who holds it rather than wait behind a session that never ends.
constexpr const char* kMigrationLockTimeout = "SET LOCAL lock_timeout = '5s'";

// Worded for a database newer than this build, for which there are no steps: its three callers
// come here after finding the version greater than kSchemaVersion or after ruling out the smaller
// ones. An older database gets its own message in RequireSchema, which tells how to upgrade it.
std::string Refusal(int version) {
  return "数据库的库结构版本为 " + std::to_string(version) + "，本程序只支持版本 " +
         std::to_string(kSchemaVersion) + "，未作任何改动。";
}

// The sessions that hold the migration's lock or a lock on a table of the
// schema, as "进程 123（角色 zhangsan）", read once the migration gave up.
std::string LockHolders(Connection& connection) {
  // pg_locks shows an advisory lock taken with one bigint key in two halves, the high 32 bits in
  // classid and the low ones in objid, with objsubid 1. The key 7357001 fits in the low half, so
  // classid is 0 and objid is compared with the key itself; a key of more than 32 bits would need
  // both halves compared. The restriction to the current database matters because oids and
  // advisory keys may recur in another one. Without the schema to_regnamespace gives NULL, and the
  // part on relations matches nothing. DISTINCT names a session once however many locks it holds.
  const Result holders = connection.Exec(
      "SELECT string_agg(DISTINCT format('进程 %s（角色 %s）', a.pid, a.usename), '、') "
      "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
      "WHERE l.granted AND l.pid <> pg_backend_pid() "
      "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
      "AND ((l.locktype = 'relation' AND l.relation IN "
      "(SELECT c.oid FROM pg_class c WHERE c.relnamespace = to_regnamespace('useridea'))) "
      "OR (l.locktype = 'advisory' AND l.classid = 0 AND l.objid::bigint = $1 AND l.objsubid = 1))",
      {Number(kMigrationLock)});
  // string_agg over no rows is NULL: the holder let go between the timeout and this question,
  // which is no error and gets a text of its own.
  return holders.IsNull(0, 0) ? std::string("占用者已结束") : "占用者：" + holders.Text(0, 0);
}

// Takes the lock that lets one migration at a time run: the schema's version
// table, exclusively, which operators cannot lock themselves (they have no
// right on it, and read it only for a moment through schema_version()); a
// database without the schema, the advisory lock, and the version table too
// once a creation that ran meanwhile made it.
void LockForMigration(Connection& connection) {
  // ACCESS EXCLUSIVE conflicts with every other lock mode, a plain SELECT's included. It keeps out
  // a second migration and also makes a session that asks schema_version() meanwhile wait until
  // this transaction ends, so that it then reads the version that was left.
  const char* lockTable = "LOCK TABLE useridea.schema_version IN ACCESS EXCLUSIVE MODE";
  // to_regclass gives NULL for a name that does not exist, where naming the table in a statement
  // would raise an error and spoil the transaction. PostgreSQL writes a true boolean as "t".
  if (connection.Exec("SELECT to_regclass('useridea.schema_version') IS NOT NULL").Text(0, 0) ==
      "t") {
    // Two upgrades of an existing store meet here: the second waits until the first commits or
    // rolls back, or gives up at the lock timeout. The lock goes with the transaction, so no code
    // releases it.
    connection.Run(lockTable);
    // An existing store is guarded by its table alone; the advisory lock below serves the case
    // where that table is still to be made.
    return;
  }
  // Two sessions creating the store at once queue up here instead of both running CREATE SCHEMA.
  // The xact form of the lock is released by the commit or the rollback, without an unlock.
  // LockHolders looks for the same key, so the two must go on using the same constant.
  connection.Exec("SELECT pg_advisory_xact_lock($1)", {Number(kMigrationLock)});
  // Asked a second time because the wait above may have lasted for the whole of another session's
  // creation. At PostgreSQL's default isolation level a statement sees what was committed before
  // it began, so the new table shows now although the first question missed it.
  if (connection.Exec("SELECT to_regclass('useridea.schema_version') IS NOT NULL").Text(0, 0) ==
      "t") {
    // The advisory lock would not be enough at this point: a session that finds the table on its
    // first question locks the table and does not look at the advisory lock. Taking the table as
    // well keeps such a session out.
    connection.Run(lockTable);
  }
}

// Migrate's transaction; `locked` tells whether its lock was taken.
void MigrateLocked(Connection& connection, bool& locked) {
  // PostgreSQL undoes CREATE, ALTER, DROP and GRANT with the transaction like any other change, so
  // an exception from here on leaves the database as it was, whichever step it came from. Leaving
  // without Commit rolls back, and the locks go with it.
  Transaction transaction(connection);
  // Must follow the start of the transaction, as SET LOCAL lasts just until its end, and must come
  // before the first lock is asked for. The limit holds for one wait at a time: a migration that
  // waits for several locks may take longer than 5 s in sum.
  connection.Run(kMigrationLockTimeout);
  // Comes before the version is read for good. Read first, the version could be out of date by the
  // time the lock is granted, and steps would run a second time on a schema that has them.
  LockForMigration(connection);
  // Set through the reference as soon as the lock is held, so that the caller knows it even when a
  // later statement throws: a timeout before this line means the migration's lock was held by
  // someone, one after it means a table was in use.
  locked = true;
  // Read again under the lock: a migration that ran meanwhile left its version.
  const int version = SchemaVersion(connection);
  // Migrate has tested this before, but without a lock: a newer build may have upgraded the store
  // while this session waited.
  if (version > kSchemaVersion) throw StoreError(Refusal(version));
  // Without this return a store brought up to date meanwhile would go into the upgrade branch,
  // find no step to run, and still grant the rights again and commit.
  if (version == kSchemaVersion) return;  // the guard rolls back what is nothing
  // Version 0 takes the create script in place of the chain, not before it: the script leaves the
  // layout of kSchemaVersion directly, whereas the first step expects the tables of version 1.
  if (version == 0) {
    // The script stamps the version itself, as the literal 8 in its INSERT, and nothing here sets
    // it afterwards. When kSchemaVersion is raised the literal has to follow, or a new store would
    // call itself older than the build and RequireSchema would refuse it. Its REVOKE on all
    // functions reaches those made up to that point; the ones made below it, such as
    // claim_entry(), are taken from PUBLIC by name. There are no logins to grant anything to yet.
    connection.Run(kCreate);
    // For new stores alone. An upgraded one gets the end of idle transactions from step 3 and the
    // loss of large objects and of schema public from step 4. Once CONNECT is taken from PUBLIC an
    // operator gets in by the GRANT CONNECT that grant_operator() makes for the login. The parts
    // that need a superuser or an owner test for it first and are passed over otherwise, so that a
    // lesser role can still create the store.
    connection.Run(kDatabaseSettings);
  } else {
    // A store at version 5 passes over the steps to 2, 3, 4 and 5 and runs those to 6, 7 and 8;
    // one at version 7 runs the last alone. They share this transaction, so a failure in the step
    // to 8 undoes those to 6 and 7 as well.
    for (const Step& step : kSteps) {
      // The version compared is the one read under the lock; it is not raised as the loop goes on
      // and need not be, since the entries rise.
      if (step.to <= version) continue;
      // A step that alters or drops a table takes an exclusive lock on it and holds it until the
      // commit, so operators' calls on that table wait for the rest of the upgrade. In the other
      // direction, a session that keeps such a table busy for more than 5 s ends the upgrade with
      // the lock timeout.
      step.apply(connection);
      // The table holds a single row, which is why the UPDATE has no WHERE. Other sessions do not
      // get to see the versions in between: the table is locked, and the stamps commit together
      // with the layout they describe.
      connection.Exec("UPDATE useridea.schema_version SET version = $1", {Number(step.to)});
    }
    // What the steps added for operators reaches the logins made before them.
    connection.Run(
        "SELECT useridea.grant_operator(login) FROM useridea.operator_logins "
        "WHERE login IN (SELECT rolname FROM pg_roles)");
  }
  // Before this, the rights are granted again just to logins whose role still exists, as a GRANT
  // to a missing role would fail and take the upgrade with it. The commit makes layout, stamps and
  // rights visible at once and lets the waiting sessions go on.
  transaction.Commit();
}

}  // namespace

// Answers 0 for a database without the schema. It changes nothing and needs no right beyond an
// operator's, so RequireSchema can use it for a login and MigrateLocked under its lock. Outside
// that lock the answer can be out of date as soon as it is given.
int SchemaVersion(Connection& connection) {
  // Asked first, because calling schema_version() where the schema is missing is an error, and
  // inside MigrateLocked an error would make the rest of the transaction useless.
  Result schema = connection.Exec("SELECT to_regnamespace('useridea') IS NOT NULL");
  // "t" is how PostgreSQL writes true. This is the way a new, empty database takes.
  if (schema.Text(0, 0) != "t") return 0;
  // Read through the function and not from the table: operators have no right on schema_version,
  // and the function runs with its owner's.
  Result version = connection.Exec("SELECT useridea.schema_version()");
  // The function answers max(version), which is NULL when the table has no row. That counts as 0,
  // the same as no schema.
  return version.IsNull(0, 0) ? 0 : static_cast<int>(version.Int64(0, 0));
}

// The gate for using a store, as against changing it: it returns when the version is exactly
// kSchemaVersion and throws a StoreError otherwise. There is no partial support for a neighbouring
// version, because the calls and their columns differ from one to the next: entry_news(), for one,
// takes one argument in version 4 and five in version 6.
void RequireSchema(Connection& connection) {
  // One reading serves all the tests below, so the number in a message is the one that was
  // compared.
  const int version = SchemaVersion(connection);
  // Tested before the comparison below, which 0 would pass as well: the user would then read about
  // an upgrade from version 0 where the store has yet to be created.
  if (version == 0) {
    throw StoreError(
        "数据库中没有用户心语的库结构，请先由管理员运行 workstation --init-store 初始化。");
  }
  // A store at version 5, say, is refused with both numbers in the message and the way to upgrade.
  // It is not upgraded from here: that takes the rights of the schema's owner, which an operator's
  // login does not have.
  if (version < kSchemaVersion) {
    throw StoreError("数据库的库结构版本为 " + std::to_string(version) + "，比本程序的版本 " +
                     std::to_string(kSchemaVersion) +
                     " 旧，请由管理员运行 workstation --init-store 升级后再使用，未作任何改动。");
  }
  // The smaller versions have left above, so what differs here is newer than this build. An
  // upgrade by this program could not help, hence the other text.
  if (version != kSchemaVersion) throw StoreError(Refusal(version));
}

// Brings the database to kSchemaVersion from nothing or from an older version, and may be called
// again at will: a store that is up to date is left without a transaction or a lock. The work is
// in MigrateLocked; here the version is looked at beforehand, and a lock timeout is turned into a
// message that names who was in the way.
void Migrate(Connection& connection) {
  // A store at this version needs no lock: a version never goes back.
  const int seen = SchemaVersion(connection);
  // Refused before any lock is asked for, so a build that is too old does not make the users of a
  // newer store wait.
  if (seen > kSchemaVersion) throw StoreError(Refusal(seen));
  // The way of each run after the first. It matters because the migration's lock is exclusive:
  // taking it for nothing would hold up the sessions that ask for the version, and would fail
  // wherever one of them stays in its transaction.
  if (seen == kSchemaVersion) return;
  // Declared outside the try so that the handler can still read it after MigrateLocked has been
  // left by an exception.
  bool locked = false;
  try {
    // By the time a handler below runs, MigrateLocked's transaction guard has been destroyed: the
    // transaction is rolled back and its locks are gone.
    MigrateLocked(connection, locked);
  } catch (const PostgresError& error) {
    // Any other PostgreSQL error, such as a missing right or a failing statement, goes on
    // unchanged with its own message; a StoreError is not caught here at all and passes through
    // too.
    if (error.ErrorKind() != PostgresError::Kind::LockTimeout) throw;
    // The transaction is rolled back: the holders are read outside it.
    const std::string holders = LockHolders(connection);
    // With the lock taken, the wait that failed was for something a step needed, so the text
    // speaks of tables in use. Without it, either another migration is running or a session holds
    // the version table or the advisory lock. The holders are read after the event and may be
    // others than those waited for, or none. In both cases nothing has changed, and the same call
    // can be made again.
    throw StoreError(
        std::string(locked ? "升级时有会话占用着库中的表，等待超时，未作任何改动，请稍后再试。"
                           : "另一个初始化或升级正在进行，或有会话占用了升级锁，请稍后再试。") +
        "详细信息：" + holders);
  }
}

}  // namespace server::postgres
