/* Creates the version table of a database that has none yet. */
CREATE TABLE TBL_VERSION (VERSION VARCHAR(10));
COMMIT;
INSERT INTO TBL_VERSION VALUES ('ML00860');
