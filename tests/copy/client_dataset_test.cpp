// TIBClientDataSet on a real database: what ApplyUpdates does with a batch
// of changes that the database refuses part of.

#include "core/ibx/ibx.h"
#include "mastersfixture.h"

#include <gtest/gtest.h>

using masterstest::kSitenRows;
using masterstest::MastersTest;

namespace {

class ClientDataSet : public MastersTest {
protected:
    void SetUp() override {
        prepare({}, {"INSERT INTO TBL_SITEN VALUES ('9900', '001', 'ONE', NULL)",
                     "INSERT INTO TBL_SITEN VALUES ('9900', '002', 'TWO', NULL)"});
        data.SetDatabase(&c.ibDataBase2);
        data.SetTransaction(&c.ibtDefoultTransaction2);
        data.SetCommandText("select * from tbl_siten where ginko_code = '9900'");
        data.SetKeyFields("ginko_code;siten_code");
        data.Open();
    }
    void append(const char* code, ibx::TIBClientDataSet::Value name) {
        data.Append();
        data.SetFieldByName("GINKO_CODE", "9900");
        data.SetFieldByName("siten_code", code);
        data.SetFieldByName("Siten_Name", std::move(name));
        data.Post();
    }
    std::vector<std::string> names() {
        std::vector<std::string> list;
        for (data.First(); !data.Eof(); data.Next()) list.push_back(data.Fields(2).value_or("<null>"));
        return list;
    }

    ibx::TIBClientDataSet data;
};

}  // namespace

// The changes of one call stand or fall together: a refused insert takes
// back the delete and the insert sent before it, in the database and in
// the rows held, and nothing of the batch is left pending.
TEST_F(ClientDataSet, RefusedChangeTakesBackTheWholeBatch) {
    ASSERT_TRUE(data.Locate("SITEN_CODE;GINKO_CODE", {"001", "9900"}));
    data.Delete();
    append("003", "THREE");
    append("002", "DUPLICATE KEY");
    ASSERT_EQ(data.ChangeCount(), 3u);

    std::optional<ibx::EIBError> refused = data.ApplyUpdates();
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(std::string(refused->what()).find("PRIMARY"), std::string::npos) << refused->what();
    EXPECT_EQ(data.ChangeCount(), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"ONE", "TWO"}));
    c.ibtDefoultTransaction2.CommitRetaining();
    EXPECT_EQ(targetRows(kSitenRows), (std::vector<std::string>{"9900|001|ONE|<null>", "9900|002|TWO|<null>"}));

    ASSERT_TRUE(data.Locate("SITEN_CODE;GINKO_CODE", {"002", "9900"}));
    data.Delete();
    append("003", std::nullopt);
    refused = data.ApplyUpdates();
    EXPECT_FALSE(refused.has_value()) << refused->what();
    EXPECT_EQ(names(), (std::vector<std::string>{"ONE", "<null>"}));
    c.ibtDefoultTransaction2.CommitRetaining();
    EXPECT_EQ(targetRows(kSitenRows), (std::vector<std::string>{"9900|001|ONE|<null>", "9900|003|<null>|<null>"}));
}
