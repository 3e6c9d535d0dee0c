-- 1.1 (schema version 2) -> 1.2 (version 4), after the entries are in the
-- list's order (1.2-list-order.sql), one part per feature of the release,
-- in the order they landed.

-- Reply templates: the centre's shared ones and operators' own.
CREATE TABLE reply_templates (
  id      INTEGER PRIMARY KEY,
  staffno TEXT REFERENCES operators(staffno),
  title   TEXT NOT NULL,
  body    TEXT NOT NULL
);
CREATE INDEX reply_templates_owner ON reply_templates(staffno, id);

-- Work orders filled in the work-order form: its category, urgency and
-- description, and the order's state. Orders recorded before keep their
-- values, have none of the form's and are open.
ALTER TABLE work_orders ADD COLUMN category TEXT;
ALTER TABLE work_orders ADD COLUMN urgency TEXT;
ALTER TABLE work_orders ADD COLUMN description TEXT;
ALTER TABLE work_orders ADD COLUMN
  state TEXT NOT NULL DEFAULT 'open' CHECK (state IN ('open', 'in_progress', 'closed'));

-- Presence claims and change numbers (see create.sql).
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
