;/* header
   comment */ CREATE TABLE T (A INTEGER);
SELECT 1; SELECT 2;
INSERT INTO T VALUES ('a;b');

*/
