// TIBDatabaseInfo: the attachment's figures move with the work done.

#include "expect_error.h"
#include "ibxtest.h"

#include <gtest/gtest.h>

using namespace ibx;

namespace {

// Loads 20000 wide rows, then compares the attachment's figures before and after a scan and an
// update, since their starting values depend on earlier work.
class DatabaseInfo : public ibxtest::Connected {
protected:
    DatabaseInfo()
        : Connected({"create table R (ID integer, PAD char(200))",
                     "execute block as declare i integer = 0; begin while (i < 20000) do begin "
                     "insert into R (ID) values (:i); i = i + 1; end end"}) {}
};

TEST_F(DatabaseInfo, FiguresFollowTheWork) {
    TIBDatabaseInfo info;
    EXPECT_IB_ERROR_TEXT(info.Reads(), 0, "Database is not assigned");
    info.SetDatabase(&database);

    int reads = info.Reads();
    EXPECT_EQ(ibxtest::scalar(database, "select count(*) from R"), "20000");
    EXPECT_GT(info.Reads(), reads + 100) << "20000 rows of 200 bytes fill over 100 pages";

    int writes = info.Writes();
    run("update R set ID = -ID");
    // Changed pages may stay in the cache until the commit writes them, so Writes is read after
    // it.
    transaction.Commit();
    EXPECT_GT(info.Writes(), writes + 100);

    EXPECT_GT(info.NumBuffers(), 0);
    EXPECT_GT(info.CurrentMemory(), 0);
    EXPECT_GE(info.MaxMemory(), info.CurrentMemory());

    database.Close();
    // The component still has its database assigned, so the error differs from the first one.
    EXPECT_IB_ERROR_TEXT(info.CurrentMemory(), 0, "Database is not open");
}

}  // namespace
