#pragma once
// Where accounts live between requests: the table "accounts", one row per
// account with the columns they are looked up by (user id, e-mail, phone,
// user name in one letter case, nickname in one letter case) indexed, and
// the whole account as a JSON record. A sign-in reads the one row it needs;
// the program keeps none of 100,000 accounts in memory at rest.
//
// The rows live in the store's database once the program hands it over
// (keepIn); until then in a database of the table's own, in memory, so a
// service that has no store works the same. Accounts keep the place they
// were added at (their public numbers follow it).
#include "backend/accounts/account.h"
#include "util/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace fenk::backend {

namespace sql {
class Db;
}

// The account as a JSON record (as the store has always kept it) and back;
// nullopt for a record without a user id.
Json accountRecord(const Account& account);
std::optional<Account> accountFromRecord(const Json& record);
// A user name or nickname in the one letter case both sides of a
// case-blind comparison are put in.
QString foldedName(const QString& name);
// A phone text without spaces, brackets and dashes.
QString phoneDigits(const QString& text);

class AccountTable {
public:
    // The table's statements, run by the store on each database it opens.
    static const char* schema();

    AccountTable();
    ~AccountTable();
    // Keeps the rows in db from now on; begin opens the transaction a write
    // goes into (the store's turn).
    void keepIn(sql::Db& db, std::function<void()> begin);

    void write(const Account& account, qsizetype place);
    struct Row {
        Account account;
        qsizetype place = 0;
    };
    std::optional<Row> byID(const QString& userID);
    // Whether the user id names an account that is not retired.
    bool active(const QString& userID);
    // The account signed in to by an e-mail (lower case), a phone or a user
    // name, the first added when several match; retired ones never.
    std::optional<QString> bySignInName(const QString& identifier);
    // The first account added with this user name (any letter case).
    std::optional<QString> byUsername(const QString& username);
    bool usernameTaken(const QString& username, const QString& exceptUserID);
    // Accounts whose e-mail is email, or whose phone is digits with or
    // without its area code, in the order added (the caller checks its rule).
    QStringList byContact(const QString& email, const QString& digits);
    // Accounts not retired whose id is query or whose nickname holds it (any
    // letter case), in the order added.
    QStringList byNicknamePart(const QString& query);
    // -1 when unknown (retired ones keep their place).
    qsizetype placeOf(const QString& userID);
    // One more than the last place taken.
    qsizetype nextPlace();
    // Every account in the order added, one at a time (visit must not use
    // the table).
    void each(const std::function<void(const Account&)>& visit);

private:
    sql::Db& db();
    std::unique_ptr<sql::Db> own_;
    sql::Db* db_ = nullptr;
    std::function<void()> begin_;
};

}  // namespace fenk::backend
