-- Before the 1.0 -> 1.1 step: the first entry whose moment is not a
-- "yyyy-MM-dd hh:mm:ss" text naming a real moment (a date computation moves
-- one that names none, as it moves "02-30" to "03-01"), with that text; no
-- row when every moment converts. The first release kept moments as text.
SELECT id, CASE WHEN ok_logdate THEN answdate ELSE logdate END FROM (
  SELECT id, logdate, answdate,
    typeof(logdate) = 'text' AND strftime('%Y-%m-%d %H:%M:%S', logdate, '+0 seconds') IS logdate
      AND logdate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
      AS ok_logdate,
    answdate IS NULL OR (typeof(answdate) = 'text'
      AND strftime('%Y-%m-%d %H:%M:%S', answdate, '+0 seconds') IS answdate
      AND answdate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]')
      AS ok_answdate
  FROM user_idea)
WHERE NOT (ok_logdate AND ok_answdate) ORDER BY id LIMIT 1
