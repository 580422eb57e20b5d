\SELECT 'ï\' \
SELECT Å@Å^Éa FROM T
WHERE A = 1\
