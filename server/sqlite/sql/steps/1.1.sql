-- 1.0 (schema version 1) -> 1.1 (version 2). Every entry, reply, worker and
-- moment is kept; moments become whole seconds since 1899-12-30 00:00:00
-- (:epoch is where 1970-01-01 stands in that count, so that strftime('%s')'s
-- naive seconds and the store's are the same naive local time); each entry
-- gets its subscriber's home region, version 1 and, when it has a reply,
-- the replying worker and moment as its last change, so that a conflicting
-- change names them (a reply of the first release set answ, staffno and
-- answdate together). Then the entries' indexes, the reply history (with
-- the first release's replies in it, so that a later reply, which only
-- appends, never loses one), the archive of deleted entries and the
-- triggers that keep both append-only. Work orders, operators, regions,
-- subscribers and profiles keep their tables, which did not change.
ALTER TABLE user_idea RENAME TO user_idea_v1;
CREATE TABLE user_idea (
  id          INTEGER PRIMARY KEY,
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
  changed_at  INTEGER
);
INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate,
                       home_cityid, version, changed_by, changed_at)
SELECT u.id, CAST(strftime('%s', u.logdate) AS INTEGER) + :epoch, u.callerno, u.nickname, u.ques,
       u.answ, u.cityid, u.staffno, CAST(strftime('%s', u.answdate) AS INTEGER) + :epoch,
       s.cityid, 1,
       CASE WHEN u.answ IS NOT NULL AND u.staffno IS NOT NULL AND u.answdate IS NOT NULL
            THEN u.staffno END,
       CASE WHEN u.answ IS NOT NULL AND u.staffno IS NOT NULL AND u.answdate IS NOT NULL
            THEN CAST(strftime('%s', u.answdate) AS INTEGER) + :epoch END
FROM user_idea_v1 u LEFT JOIN subscribers s ON s.callerno = u.callerno
ORDER BY u.id;
DROP TABLE user_idea_v1;
CREATE INDEX user_idea_list ON user_idea(logdate DESC, id);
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
INSERT INTO reply_history (entry_id, answ, cityid, staffno, replied_at)
  SELECT id, answ, ifnull(cityid, ''), staffno, answdate FROM user_idea
  WHERE changed_by IS NOT NULL ORDER BY answdate, id;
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
