-- A new feedback store's layout, created at once in an empty file (the
-- program stamps its marker and version after it).
--
-- Moments are whole seconds since 1899-12-30 00:00:00 local time. An entry's
-- cityid is the region its reply is published to; home_cityid is the
-- subscriber's own region, kept with the entry so the list needs no lookup in
-- the subscriber table. version counts the entry's changes; changed_by and
-- changed_at say who made the last one. Entries are stored in the list's
-- order (newest first, then by id), so a list reads them one page after the
-- other instead of looking each one up by id; an id finds its entry through
-- user_idea_id. entry_claims holds the operators' presence claims (moments
-- in Unix seconds: a claim's age is measured, never shown as a date), and
-- entry_changes the number of each entry's last change, which the triggers
-- renew on every change of an entry or a claim on it; AUTOINCREMENT never
-- gives a number twice, so a watcher asks for what came after the last one
-- it saw.
CREATE TABLE regions (
  cityid   TEXT PRIMARY KEY,
  cityname TEXT NOT NULL
);
CREATE TABLE operators (
  staffno TEXT PRIMARY KEY,
  name    TEXT NOT NULL,
  cityid  TEXT NOT NULL REFERENCES regions(cityid)
);
CREATE TABLE subscribers (
  callerno TEXT PRIMARY KEY,
  cityid   TEXT NOT NULL REFERENCES regions(cityid)
);
CREATE TABLE profiles (
  callerno TEXT PRIMARY KEY REFERENCES subscribers(callerno),
  name     TEXT NOT NULL,
  level    TEXT NOT NULL,
  sex      TEXT NOT NULL,
  brand    TEXT NOT NULL,
  county   TEXT NOT NULL
);
CREATE TABLE user_idea (
  id          INTEGER NOT NULL,
  logdate     INTEGER NOT NULL,
  callerno    TEXT NOT NULL,
  nickname    TEXT,
  ques        TEXT,
  answ        TEXT,
  cityid      TEXT,
  staffno     TEXT,
  answdate    INTEGER,
  home_cityid TEXT,
  version     INTEGER NOT NULL DEFAULT 1,
  changed_by  TEXT,
  changed_at  INTEGER,
  PRIMARY KEY (logdate DESC, id)
) WITHOUT ROWID;
CREATE UNIQUE INDEX user_idea_id ON user_idea(id);
CREATE INDEX user_idea_callerno ON user_idea(callerno, logdate DESC, id);
CREATE INDEX user_idea_staffno ON user_idea(staffno);
CREATE TABLE reply_history (
  seq        INTEGER PRIMARY KEY,
  entry_id   INTEGER NOT NULL,
  answ       TEXT NOT NULL,
  cityid     TEXT NOT NULL,
  staffno    TEXT NOT NULL,
  replied_at INTEGER NOT NULL
);
CREATE INDEX reply_history_entry ON reply_history(entry_id, seq);
CREATE TABLE deleted_entries (
  seq         INTEGER PRIMARY KEY,
  id          INTEGER NOT NULL,
  logdate     INTEGER NOT NULL,
  callerno    TEXT NOT NULL,
  nickname    TEXT,
  ques        TEXT,
  answ        TEXT,
  cityid      TEXT,
  staffno     TEXT,
  answdate    INTEGER,
  home_cityid TEXT,
  version     INTEGER NOT NULL,
  deleted_by  TEXT NOT NULL,
  deleted_at  INTEGER NOT NULL,
  restored_at INTEGER
);
CREATE INDEX deleted_entries_id ON deleted_entries(id, seq);
-- The history is append-only; an archived entry only ever gets restored.
CREATE TRIGGER reply_history_kept_update BEFORE UPDATE ON reply_history
  BEGIN SELECT RAISE(ABORT, 'reply history is append-only'); END;
CREATE TRIGGER reply_history_kept_delete BEFORE DELETE ON reply_history
  BEGIN SELECT RAISE(ABORT, 'reply history is append-only'); END;
CREATE TRIGGER deleted_entries_kept_delete BEFORE DELETE ON deleted_entries
  BEGIN SELECT RAISE(ABORT, 'the archive of deleted entries is append-only'); END;
CREATE TRIGGER deleted_entries_kept_update BEFORE UPDATE ON deleted_entries
  WHEN OLD.restored_at IS NOT NULL OR NEW.id IS NOT OLD.id OR NEW.ques IS NOT OLD.ques
    OR NEW.answ IS NOT OLD.answ OR NEW.deleted_by IS NOT OLD.deleted_by
    OR NEW.deleted_at IS NOT OLD.deleted_at
  BEGIN SELECT RAISE(ABORT, 'the archive of deleted entries is append-only'); END;
CREATE TABLE work_orders (
  id       INTEGER PRIMARY KEY,
  staffno  TEXT NOT NULL,
  callerno TEXT NOT NULL,
  message  TEXT NOT NULL,
  created  TEXT NOT NULL,
  category TEXT,
  urgency  TEXT,
  description TEXT,
  state    TEXT NOT NULL DEFAULT 'open' CHECK (state IN ('open', 'in_progress', 'closed'))
);
CREATE TABLE work_order_values (
  order_id INTEGER NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  value    TEXT NOT NULL,
  PRIMARY KEY (order_id, position)
);
-- Reply templates: the centre's shared ones (no staffno) and operators' own.
CREATE TABLE reply_templates (
  id      INTEGER PRIMARY KEY,
  staffno TEXT REFERENCES operators(staffno),
  title   TEXT NOT NULL,
  body    TEXT NOT NULL
);
CREATE INDEX reply_templates_owner ON reply_templates(staffno, id);
CREATE TABLE entry_claims (
  id      INTEGER NOT NULL,
  staffno TEXT NOT NULL,
  since   INTEGER NOT NULL,
  renewed INTEGER NOT NULL,
  PRIMARY KEY (id, staffno)
) WITHOUT ROWID;
CREATE TABLE entry_changes (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id  INTEGER NOT NULL UNIQUE
);
CREATE TRIGGER user_idea_change_insert AFTER INSERT ON user_idea
  BEGIN DELETE FROM entry_changes WHERE id = NEW.id;
    INSERT INTO entry_changes (id) VALUES (NEW.id); END;
CREATE TRIGGER user_idea_change_update AFTER UPDATE ON user_idea
  BEGIN DELETE FROM entry_changes WHERE id = NEW.id;
    INSERT INTO entry_changes (id) VALUES (NEW.id); END;
CREATE TRIGGER user_idea_change_delete AFTER DELETE ON user_idea
  BEGIN DELETE FROM entry_changes WHERE id = OLD.id;
    INSERT INTO entry_changes (id) VALUES (OLD.id); END;
CREATE TRIGGER entry_claims_change_insert AFTER INSERT ON entry_claims
  BEGIN DELETE FROM entry_changes WHERE id = NEW.id;
    INSERT INTO entry_changes (id) VALUES (NEW.id); END;
CREATE TRIGGER entry_claims_change_update AFTER UPDATE ON entry_claims
  BEGIN DELETE FROM entry_changes WHERE id = NEW.id;
    INSERT INTO entry_changes (id) VALUES (NEW.id); END;
CREATE TRIGGER entry_claims_change_delete AFTER DELETE ON entry_claims
  BEGIN DELETE FROM entry_changes WHERE id = OLD.id;
    INSERT INTO entry_changes (id) VALUES (OLD.id); END;
