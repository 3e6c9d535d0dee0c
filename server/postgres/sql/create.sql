-- The tables, indexes and sequences of a new store: schema "useridea", owned
-- by the role that initialises it, stamped with this build's version.
-- functions.sql and database.sql follow it; --init-store runs the three in
-- one transaction, and so does psql:
--
--   psql -v ON_ERROR_STOP=1 -1 -v schema_version=9 -v changes_per_minute=60 \
--     -v undo_delete_minutes=5 -v ... -f create.sql -f functions.sql -f database.sql
--
-- The variables are the program's constants (SchemaSettings.cpp lists each
-- one and where it comes from).
--
-- Operators get no right on any table but reading the few the list and the
-- profile need; every change goes through the functions, which run with the
-- owner's rights, take the worker number from the login (session_user)
-- rather than from the caller, change only the reply columns of an entry,
-- append every accepted reply to the history and move a deleted entry to
-- the archive. Moments are local time, as the module sends them.
CREATE SCHEMA useridea;
REVOKE ALL ON SCHEMA useridea FROM PUBLIC;

CREATE TABLE useridea.schema_version (version integer NOT NULL);
INSERT INTO useridea.schema_version VALUES (:schema_version);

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

-- Every change an operator's session makes, one row per call of a change
-- function: the transaction it ran in, the request key the session chose
-- for it (so that a session that lost its connection during the call can
-- ask whether it was applied) and what became of it. Written once, when the
-- call ends.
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
  at             timestamp(0) NOT NULL
);
-- Each operator's pace, one row per operator that changed or claimed
-- anything, locked by each change and claim until its transaction ends, so
-- that an operator's sessions count one after another and exactly: the
-- transaction of the last one (a second in the same transaction is
-- refused), the changes of the minute since its first (window_start), and
-- the claim operations likewise. Only the operator's own sessions ever wait
-- for their row.
CREATE TABLE useridea.operator_pace (
  staffno        text PRIMARY KEY,
  last_xact      xid8 NOT NULL,
  window_start   timestamp(0) NOT NULL,
  window_changes integer NOT NULL,
  claims_start   timestamp(0) NOT NULL,
  window_claims  integer NOT NULL
);
-- Settings of the store the administrator sets: changes_per_minute, the
-- most changes one operator makes in a minute before the next is refused,
-- claims_per_minute likewise for claims, their renewals and ends, and
-- undo_delete_minutes, how long after a delete its operator may undo it.
CREATE TABLE useridea.store_settings (
  name  text PRIMARY KEY,
  value integer NOT NULL
);
INSERT INTO useridea.store_settings VALUES
  ('changes_per_minute', :changes_per_minute), ('claims_per_minute', :claims_per_minute),
  ('undo_delete_minutes', :undo_delete_minutes);

-- What an operator's login may use besides connecting and the schema: the
-- tables it may read and the functions it may call, listed by
-- functions.sql. grant_operator() grants them to one login; every
-- migration ends by granting them again to each login of operator_logins.
CREATE TABLE useridea.operator_reads (relation regclass PRIMARY KEY);
CREATE TABLE useridea.operator_calls (routine regprocedure PRIMARY KEY);

-- Presence claims and change numbers. An operator's open reply dialog
-- claims its entry through claim_entry(), renewing it while open; the claim
-- ends with the saved reply (reply_to_entry) or with end_claim(), and one
-- not renewed for the claim's life (claim_life()) counts no more, so a
-- workstation that stopped blocks nobody. Every change of an entry, and
-- every claim, renewal and end, gets the next number of change_seq: an
-- entry's in entry_changes, a claim's in its own row. The listeners of
-- channel useridea_changes are woken (see note_change), who ask
-- entry_news() what changed after the last number they saw.
--
-- Claims live for seconds and are written at every open dialog: they are
-- kept apart from the entries' change numbers, in a table the server does
-- not log (a crash loses only claims, which lapse anyway), and number
-- themselves without a trigger. Each row is one session's claim
-- (session_pid, the server process of the session that made it, which
-- alone renews it), so that no operator's claim ever locks a row another
-- operator's claim or reply needs. An ended claim stays a moment, ended and
-- numbered, so that the others see it end; it goes with the lapsed ones.
CREATE UNLOGGED TABLE useridea.entry_claims (
  id          bigint NOT NULL,
  staffno     text NOT NULL,
  session_pid integer NOT NULL,
  since       timestamptz NOT NULL,
  renewed     timestamptz NOT NULL,
  ended       boolean NOT NULL DEFAULT false,
  seq         bigint NOT NULL,
  PRIMARY KEY (id, staffno, session_pid)
);
CREATE INDEX entry_claims_seq ON useridea.entry_claims (seq);
CREATE INDEX entry_claims_staffno ON useridea.entry_claims (staffno);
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
-- When the last notification went out, in milliseconds since 1970 (see
-- notify_paced in functions.sql): a sequence, which setval() moves at once
-- and outside any transaction, so that no session ever holds the pace and
-- every session sees it move.
CREATE SEQUENCE useridea.announced_at MINVALUE 0 START 0;
