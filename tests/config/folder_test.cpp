// Where the configuration file of each layout is, from the program folder.

#include "core/config/conffile.h"
#include "core/platform/paths.h"

#include <gtest/gtest.h>

using namespace config;

// One program folder and what must be derived from it. The name becomes the last part of the
// test's name, so it has to be unique and made of letters, digits and underscores.
struct FolderCase {
    const char* name;
    const char* programFolder;
    const char* productFolder;
    const char* productLayoutFile;
    const char* pathLayoutFile;
};

class ConfigFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    // An empty drive mapping keeps the drive letters in the results, as the Windows cases expect.
    void SetUp() override { platform::setDriveMappingForTesting({}); }
};

TEST_P(ConfigFolder, Derives) {
    const auto& c = GetParam();
    const QString folder = QString::fromUtf8(c.programFolder);
    EXPECT_EQ(productFolder(folder), QString::fromUtf8(c.productFolder));
    // With true the file lies in conf below the product folder, with false directly in the program
    // folder. Both come out with forward slashes, while the product folder keeps its separators.
    EXPECT_EQ(configFilePath(true, folder), QString::fromUtf8(c.productLayoutFile));
    EXPECT_EQ(configFilePath(false, folder), QString::fromUtf8(c.pathLayoutFile));
}

INSTANTIATE_TEST_SUITE_P(
    Config, ConfigFolder,
    ::testing::Values(FolderCase{"windows_update_folder", "C:\\X\\BRELLIC\\UPDATE", "C:\\X", "C:/X/conf/CONF.xml",
                                 "C:/X/BRELLIC/UPDATE/corvel_ansaPath.xml"},
                      FolderCase{"windows_product_folder_in_root", "C:\\BRELLIC", "", "/conf/CONF.xml",
                                 "C:/BRELLIC/corvel_ansaPath.xml"},
                      FolderCase{"windows_without_brellic", "D:\\UPD\\NEW", "D:\\UPD", "D:/UPD/conf/CONF.xml",
                                 "D:/UPD/NEW/corvel_ansaPath.xml"},
                      FolderCase{"windows_drive_root", "C:\\", "C:", "C:/conf/CONF.xml", "C:/corvel_ansaPath.xml"},
                      FolderCase{"update_folder", "/opt/x/BRELLIC/UPDATE", "/opt/x", "/opt/x/conf/CONF.xml",
                                 "/opt/x/BRELLIC/UPDATE/corvel_ansaPath.xml"},
                      FolderCase{"product_folder_in_root", "/BRELLIC", "", "/conf/CONF.xml",
                                 "/BRELLIC/corvel_ansaPath.xml"},
                      FolderCase{"without_brellic", "/srv/upd/new", "/srv/upd", "/srv/upd/conf/CONF.xml",
                                 "/srv/upd/new/corvel_ansaPath.xml"},
                      FolderCase{"root", "/", "", "/conf/CONF.xml", "/corvel_ansaPath.xml"},
                      FolderCase{"only_first_occurrence", "/a/BRELLIC/b/BRELLIC/c", "/a/b/BRELLIC",
                                 "/a/b/BRELLIC/conf/CONF.xml", "/a/BRELLIC/b/BRELLIC/c/corvel_ansaPath.xml"},
                      FolderCase{"earlier_of_both_separators", "C:\\A\\BRELLIC/B/BRELLIC/C", "C:\\A/B/BRELLIC",
                                 "C:/A/B/BRELLIC/conf/CONF.xml", "C:/A/BRELLIC/B/BRELLIC/C/corvel_ansaPath.xml"},
                      FolderCase{"other_letter_case_stays", "/opt/x/Brellic/UPDATE", "/opt/x/Brellic",
                                 "/opt/x/Brellic/conf/CONF.xml", "/opt/x/Brellic/UPDATE/corvel_ansaPath.xml"},
                      FolderCase{"text_not_folder_name", "/opt/x/BRELLIC2/UPDATE", "/opt/x2", "/opt/x2/conf/CONF.xml",
                                 "/opt/x/BRELLIC2/UPDATE/corvel_ansaPath.xml"},
                      FolderCase{"colon_is_no_delimiter", "/srv/a:b/BRELLIC/UPDATE", "/srv/a:b",
                                 "/srv/a:b/conf/CONF.xml", "/srv/a:b/BRELLIC/UPDATE/corvel_ansaPath.xml"},
                      FolderCase{"japanese", "/srv/給与/BRELLIC/更新", "/srv/給与", "/srv/給与/conf/CONF.xml",
                                 "/srv/給与/BRELLIC/更新/corvel_ansaPath.xml"}),
    [](const auto& info) { return std::string(info.param.name); });
