-- Release 1.2 to 1.3: schema version 8 to 9. The layout only: the live
-- desk's claims one row per session, the operators' pace in a row of their
-- own, the pace of announcements kept in a sequence, and the functions
-- whose arguments or result changed or that went, dropped so that
-- functions.sql, which runs after this step, makes them anew (a store of
-- 1.1 comes here by the step of 1.2 and has none of them yet: IF EXISTS).
-- Nothing here needs a function. It takes the psql variable claims_per_minute (see
-- create.sql).

-- Claims, one row per session that made it (see create.sql). They live for
-- seconds and lapse on their own: the claims of 1.2 are dropped with their
-- table, and a dialog still open renews its claim anew.
DROP VIEW IF EXISTS useridea.live_claims;
DROP TABLE useridea.entry_claims;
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

-- The operators' pace moves from each change's row to a row per operator,
-- which the operator's sessions lock one after another. The minutes under
-- way start again.
CREATE TABLE useridea.operator_pace (
  staffno        text PRIMARY KEY,
  last_xact      xid8 NOT NULL,
  window_start   timestamp(0) NOT NULL,
  window_changes integer NOT NULL,
  claims_start   timestamp(0) NOT NULL,
  window_claims  integer NOT NULL
);
DROP FUNCTION IF EXISTS useridea.rate_window(text, timestamp(0));
DROP INDEX useridea.change_requests_latest;
ALTER TABLE useridea.change_requests DROP COLUMN window_start, DROP COLUMN window_changes;
INSERT INTO useridea.store_settings VALUES ('claims_per_minute', :claims_per_minute);

-- The pace of announcements moves from a row, which a transaction held
-- open could keep locked and old, to a sequence nobody holds.
DROP VIEW IF EXISTS useridea.announced_lately;
DROP TABLE useridea.announcement_pace;
CREATE SEQUENCE useridea.announced_at MINVALUE 0 START 0;

-- entry_news answers the name of whoever replied or deleted.
DROP FUNCTION IF EXISTS useridea.entry_news(bigint, timestamp, timestamp, text, text);
