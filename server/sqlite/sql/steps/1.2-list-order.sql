-- Part of the 1.1 -> 1.2 step, for a store whose entries are a rowid table
-- (the layout 1.1 began with, stamped 2 as its final one is): rebuilt
-- WITHOUT ROWID in the list's order, with its indexes (user_idea_list is the
-- table's own key now). A store that already has that layout skips it.
ALTER TABLE user_idea RENAME TO user_idea_rowid;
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
INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate,
                       home_cityid, version, changed_by, changed_at)
  SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate,
         home_cityid, version, changed_by, changed_at
  FROM user_idea_rowid ORDER BY logdate DESC, id;
DROP TABLE user_idea_rowid;
CREATE UNIQUE INDEX user_idea_id ON user_idea(id);
CREATE INDEX user_idea_callerno ON user_idea(callerno, logdate DESC, id);
CREATE INDEX user_idea_staffno ON user_idea(staffno);
