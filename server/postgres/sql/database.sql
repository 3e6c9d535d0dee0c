-- What a store's database gets besides the schema, run after create.sql and
-- functions.sql for a new store (and by the step that brought these
-- settings): nobody but the owner and the operators it names may connect,
-- PUBLIC loses large objects and schema public where the initialising role
-- may take them, and, where the administrator owns the database, a session
-- left idle in a transaction ends. Each statement keeps what is set already.
-- It takes the psql variable idle_in_transaction_timeout (see create.sql).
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

-- A session left idle inside a transaction is ended after a while (the
-- variable), and the locks it held go with it. Only the database's owner
-- may set it; a value set before is kept. The block reads the variable
-- from a setting of this session, since a block's text takes none.
SET useridea.idle_in_transaction_timeout = :'idle_in_transaction_timeout';
DO $$
BEGIN
  IF pg_has_role((SELECT datdba FROM pg_database WHERE datname = current_database()), 'USAGE')
     AND NOT EXISTS (SELECT 1 FROM pg_db_role_setting s, unnest(s.setconfig) c
                      WHERE s.setdatabase = (SELECT oid FROM pg_database
                                              WHERE datname = current_database())
                        AND s.setrole = 0 AND c LIKE 'idle_in_transaction_session_timeout=%') THEN
    EXECUTE format('ALTER DATABASE %I SET idle_in_transaction_session_timeout = %L',
                   current_database(), current_setting('useridea.idle_in_transaction_timeout'));
  END IF;
END $$;
RESET useridea.idle_in_transaction_timeout;
