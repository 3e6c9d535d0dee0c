-- Release 1.1 to 1.2: schema version 1 to 8. The layout only: the tables,
-- columns and indexes 1.2 added, and the functions whose arguments or result
-- changed, dropped so that functions.sql, which runs after this step, makes
-- them anew; database.sql runs after it too, for the settings 1.2 added.
-- Nothing here needs a function. It takes the psql variables
-- changes_per_minute and undo_delete_minutes (see create.sql).

-- The indexes of a home region's list, where missing: 1.1 wrote version 1
-- with them and, in its first builds, without.
CREATE INDEX IF NOT EXISTS user_idea_home_city ON useridea.user_idea (home_cityid, logdate DESC, id);
CREATE INDEX IF NOT EXISTS user_idea_home_unreplied ON useridea.user_idea (home_cityid, logdate DESC, id)
  WHERE answ IS NULL OR btrim(answ, E' \t\n\r') = '';

-- What an operator is granted, kept as two lists (filled by functions.sql).
CREATE TABLE useridea.operator_reads (relation regclass PRIMARY KEY);
CREATE TABLE useridea.operator_calls (routine regprocedure PRIMARY KEY);

-- add_login takes a connection limit; my_work_orders answers the form's
-- columns and the order's id.
DROP FUNCTION useridea.add_login(name);
DROP FUNCTION useridea.my_work_orders();

-- Work orders filled in the work-order form: the orders recorded before
-- keep their values, have none of the form's and are open.
ALTER TABLE useridea.work_orders
  ADD COLUMN category text,
  ADD COLUMN urgency text,
  ADD COLUMN description text,
  ADD COLUMN state text NOT NULL DEFAULT 'open' CHECK (state IN ('open', 'in_progress', 'closed'));

-- Reply templates, shared and operators' own.
CREATE TABLE useridea.reply_templates (
  id      bigserial PRIMARY KEY,
  staffno text REFERENCES useridea.operators,
  title   text NOT NULL,
  body    text NOT NULL
);
CREATE INDEX reply_templates_owner ON useridea.reply_templates (staffno, id);

-- The store's guard: every change with its request key and the operator's
-- count of the minute, and the settings the administrator sets.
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
CREATE INDEX change_requests_latest ON useridea.change_requests (staffno, xact);
CREATE TABLE useridea.store_settings (
  name  text PRIMARY KEY,
  value integer NOT NULL
);
INSERT INTO useridea.store_settings VALUES
  ('changes_per_minute', :changes_per_minute), ('undo_delete_minutes', :undo_delete_minutes);

-- The live desk: presence claims, the entries' change numbers and the pace
-- of the notifications. The entries of 1.1 get no change number: an
-- operator's list reads them as they are.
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
CREATE TABLE useridea.entry_changes (
  id          bigint PRIMARY KEY,
  seq         bigint NOT NULL,
  logdate     timestamp(0),
  callerno    text,
  home_cityid text
);
CREATE INDEX entry_changes_seq ON useridea.entry_changes (seq);
CREATE UNLOGGED TABLE useridea.announcement_pace (
  one boolean PRIMARY KEY DEFAULT true CHECK (one),
  at  timestamptz NOT NULL
);
