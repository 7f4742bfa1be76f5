/*
 * Checks the account helpers as tables of input and expected result: validation of user names and
 * phone numbers, the label shown for an identity, the refresh of a remembered account name,
 * reading from JSON, waiting times and area codes. The helpers build on one another in part: a
 * refreshed name that no longer matches becomes the identity's label. Expected texts are Chinese,
 * so these tests need the built-in language to be active.
 */
#include "services/account.h"
#include "services/i18n.h"

#include <gtest/gtest.h>

namespace fenk::account {
namespace {

// A user name has 5 to 20 characters after trimming, starts with a letter and goes on with
// letters, digits or underscores. The two repeated-letter cases are exactly 20 and 21 long.
TEST(Account, UsernamesAndPhones) {
    const std::vector<std::pair<QString, bool>> names = {
        {"abcde", true},
        {" abcde ", true},
        {"a_1_2", true},
        {"1abcd", false},
        {"abcd", false},
        {"a" + QString(19, 'b'), true},
        {"a" + QString(20, 'b'), false},
        {"abc-de", false},
    };
    for (const auto& [text, ok] : names) EXPECT_EQ(validUsername(text), ok) << text.toStdString();

    // Without a plus, the 11 digits of a mainland number are expected, and 128 is not an accepted
    // start while 138 is. With a plus, 5 digits are too few, 6 are enough and 19 are too many.
    // Blanks, hyphens and brackets don't count.
    const std::vector<std::pair<QString, bool>> phones = {
        {"138 0013 8000", true},
        {"+44 (20) 7946-0958", true},
        {"12345", false},
        {"12800138000", false},
        {"+12345", false},
        {"+123456", true},
        {"+" + QString(19, '1'), false},
        {"13800138000x", false},
    };
    for (const auto& [text, ok] : phones) EXPECT_EQ(isPhone(text), ok) << text.toStdString();
    EXPECT_EQ(cleanPhone(" 138-0013 8000 "), "13800138000");
}

TEST(Account, IdentityLabels) {
    const MyIdentity phoneOnly{"", "+86", "13800138000", ""};
    struct Case {
        const char* name;
        std::optional<MyIdentity> id;
        QString label;
    };
    // E-mail wins over phone and phone over user name. A missing area code must leave no leading
    // blank.
    const std::vector<Case> cases = {
        {"none", std::nullopt, "fallback"},
        {"email first", MyIdentity{"a@b.co", "+86", "138", "neo"}, "a@b.co"},
        {"phone", phoneOnly, "+86 13800138000"},
        {"phone without area code", MyIdentity{"", "", "13800138000", "neo"}, "13800138000"},
        {"user name", MyIdentity{"", "", "", "neo"}, "@neo"},
        {"empty", MyIdentity{}, "fallback"},
    };
    for (const auto& c : cases) EXPECT_EQ(identityLabel(c.id, "fallback"), c.label) << c.name;
}

TEST(Account, RefreshedAccountNames) {
    struct Case {
        const char* name;
        QString account;
        MyIdentity id;
        QString result;
    };
    // The typed text survives, with its blanks and capitals, as long as it still names the same
    // identity; otherwise the label replaces it. An empty identity offers no label, so the text
    // stays.
    const std::vector<Case> cases = {
        {"phone written with +86, blanks and hyphens",
         "+86 138-0013 8000",
         {"", "+86", "13800138000", ""},
         "+86 138-0013 8000"},
        {"old user name becomes the new one", "oldname", {"", "", "", "newname"}, "@newname"},
        {"same user name with @ and other case", "@NeoName", {"", "", "", "neoname"}, "@NeoName"},
        {"same e-mail in other case",
         " Me@Mail.Test ",
         {"me@mail.test", "", "", ""},
         " Me@Mail.Test "},
        {"changed e-mail", "old@mail.test", {"new@mail.test", "", "", ""}, "new@mail.test"},
        {"empty account takes the label", "", {"", "+1", "5550100", ""}, "+1 5550100"},
        {"nothing known keeps the text", "whoever", {}, "whoever"},
    };
    for (const auto& c : cases) EXPECT_EQ(refreshedAccount(c.account, c.id), c.result) << c.name;
}

TEST(Account, IdentityFromJson) {
    // A null field reads as empty, whereas a field of the wrong type throws.
    EXPECT_EQ(MyIdentity::fromJson(Json{{"email", "a@b.co"}, {"username", nullptr}}),
              (MyIdentity{"a@b.co", "", "", ""}));
    EXPECT_THROW(MyIdentity::fromJson(Json{{"phoneNumber", 138}}), std::invalid_argument);
}

TEST(Account, WaitTexts) {
    // Seconds are rounded up to whole minutes before hours are split off: 3661 s becomes 62
    // minutes, so 1 hour 2 minutes, and 3599 s becomes 60, so 1 hour with no minutes part.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, ""},          {-3, ""},         {1, "1 分钟"},           {59, "1 分钟"},
        {61, "2 分钟"},   {3600, "1 小时"}, {3661, "1 小时 2 分钟"}, {7199, "2 小时"},
        {3599, "1 小时"}, {7200, "2 小时"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(waitText(seconds), text) << seconds;
}

TEST(Account, AreaCodesFollowTheLanguage) {
    const auto codes = areaCodes();
    ASSERT_EQ(codes.size(), 23);
    EXPECT_EQ(codes.front(), (std::pair<QString, QString>{"+86", "中国大陆"}));
    EXPECT_EQ(codes.back().first, "+971");
    // An unknown key is returned as its own text, so a name starting with the key's prefix means
    // that its translation is missing.
    for (const auto& [code, name] : codes)
        EXPECT_FALSE(name.startsWith("components.")) << code.toStdString();
}

}  // namespace
}  // namespace fenk::account
