#include "console/start/security_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/testing/temp_folder.h"
#include "common/xml_file.h"

namespace tolvo::console {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

std::string PwdOf(const std::string& installFolder) {
    const Result<std::string> hash = LoadPassword(installFolder);
    return hash ? *hash : "";
}

TEST(CreateSecurity, WritesTheSevenChildrenInOrderOwnerOnly) {
    const TempFolder install;
    ASSERT_TRUE(CreateSecurity(install.path(), " Secret ", HashCost::Minimum).ok());
    const std::string path = install / "Security.xml";
    EXPECT_EQ(ModeOf(path), 0600u);
    const Result<XmlDocument> document = ReadXmlFile(path);
    ASSERT_TRUE(document.ok()) << document.error();
    EXPECT_STREQ(document->root().name(), "Login");
    std::vector<std::pair<std::string, std::string>> children;
    for (pugi::xml_node child : document->root().children()) {
        children.emplace_back(child.name(), child.text().get());
    }
    ASSERT_EQ(children.size(), 7u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Enable", "D"}, {"IgnoreMsg", "0"}, {"SSms", "1"},
        {"SDSms", ""},   {"SConf", ""},      {"SSServ", ""},
    };
    EXPECT_EQ(children[0].first, "Pwd");
    EXPECT_EQ(children[0].second.rfind("$argon2id$", 0), 0u) << children[0].second;
    EXPECT_EQ(std::vector(children.begin() + 1, children.end()), expected);
}

TEST(CreateSecurity, TheStoredTextDiffersAtEverySaveAndNeverHoldsThePassword) {
    const TempFolder install;
    ASSERT_TRUE(CreateSecurity(install.path(), "Secret", HashCost::Minimum).ok());
    const std::string first = PwdOf(install.path());
    ASSERT_TRUE(ChangePassword(install.path(), "Secret", HashCost::Minimum).ok());
    const std::string second = PwdOf(install.path());
    EXPECT_NE(first, second);
    EXPECT_TRUE(PasswordMatches(first, "secret"));
    EXPECT_TRUE(PasswordMatches(second, "secret"));
    const std::string text = FileText(install / "Security.xml");
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    EXPECT_EQ(text.find("Secret"), std::string::npos);
    EXPECT_EQ(ModeOf(install / "Security.xml"), 0600u);  // a rewrite keeps it owner-only
}

TEST(PasswordMatches, IgnoresCaseAndBlanksAroundOnly) {
    const Result<std::string> hash = HashPassword("  Mixed Case ", HashCost::Minimum);
    ASSERT_TRUE(hash.ok()) << hash.error();
    const struct {
        const char* typed;
        bool matches;
    } cases[] = {
        {"Mixed Case", true},
        {"mixed case", true},
        {"  MIXED CASE  ", true},
        {"mIxEd cAsE ", true},
        {"MixedCase", false},
        {"Mixed  Case", false},
        {"\tMixed Case", false},  // only blanks are trimmed
        {"", false},
        {"Mixed Case!", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordMatches(*hash, c.typed), c.matches) << "'" << c.typed << "'";
    }
    EXPECT_FALSE(PasswordMatches("", ""));
    EXPECT_FALSE(PasswordMatches("not a hash", "Mixed Case"));
    // Upper-casing is Unicode-aware: ä and Ä are one password.
    const Result<std::string> umlaut = HashPassword("kä", HashCost::Minimum);
    ASSERT_TRUE(umlaut.ok());
    EXPECT_TRUE(PasswordMatches(*umlaut, "KÄ"));
}

TEST(StartsWithoutPassword, OnlyAnExactSSmsOfZero) {
    const struct {
        const char* file;  // nullptr: no file
        bool skips;
        bool error;
    } cases[] = {
        {nullptr, false, false},
        {"<Login><SSms>0</SSms></Login>", true, false},
        {"<Login><SSms> 0 </SSms></Login>", true, false},
        {"<Login><SSms>1</SSms></Login>", false, false},
        {"<Login><SSms></SSms></Login>", false, false},
        {"<Login><SSms>yes</SSms></Login>", false, false},
        {"<Login><SSMS>0</SSMS></Login>", false, false},  // the start-up check is exact
        {"<Login><SSms>1</SSms><SSms>0</SSms></Login>", true, false},
        {"<Login><SSms>0</SSms>", false, true},
        {"", false, true},
    };
    for (const auto& c : cases) {
        const TempFolder install;
        if (c.file != nullptr) install.Write("Security.xml", c.file);
        const Result<bool> skips = StartsWithoutPassword(install.path());
        ASSERT_EQ(!skips.ok(), c.error) << (c.file ? c.file : "no file") << skips.error();
        if (skips) {
            EXPECT_EQ(*skips, c.skips) << (c.file ? c.file : "no file");
        }
    }
}

TEST(LoadSecurity, ComparesNamesWithoutCaseAndTrims) {
    const TempFolder install;
    install.Write("security.XML",
                  "<Login><PWD> $h </PWD><ignoremsg>1</ignoremsg><Ssms> 0 </Ssms>"
                  "<SDSMS>yes</SDSMS><SConf>1</SConf><SSServ></SSServ><Other>x</Other></Login>");
    const Result<SecuritySettings> loaded = LoadSecurity(install.path());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_TRUE(loaded->exists);
    EXPECT_EQ(loaded->passwordHash, "$h");
    EXPECT_EQ(loaded->flags.ignoreMsg, "1");
    EXPECT_EQ(loaded->flags.ssms, "0");
    EXPECT_EQ(loaded->flags.sdsms, "yes");
    EXPECT_EQ(loaded->flags.sconf, "1");
    EXPECT_EQ(loaded->flags.ssserv, "");

    const TempFolder empty;
    const Result<SecuritySettings> missing = LoadSecurity(empty.path());
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->exists);
}

TEST(ApplyGuardFlags, ChangesOnlyTheElementsThatExist) {
    const TempFolder install;
    const std::string path =
        install.Write("Security.xml", "<Login><Pwd>h</Pwd><SSms>1</SSms><sdsms>1</sdsms></Login>");
    ASSERT_TRUE(ApplyGuardFlags(install.path(), {false, true, true, true}).ok());
    ASSERT_TRUE(ApplyIgnoreMsg(install.path(), true).ok());
    EXPECT_EQ(FileText(path), "<Login><Pwd>h</Pwd><SSms>0</SSms><sdsms>1</sdsms></Login>");
    EXPECT_EQ(ModeOf(path), 0600u);
    const TempFolder none;
    EXPECT_FALSE(ApplyGuardFlags(none.path(), {}).ok());
}

}  // namespace
}  // namespace tolvo::console
