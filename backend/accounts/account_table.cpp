/*
 * Stores each account as one SQLite row: a JSON body that holds the whole account, beside columns
 * derived from it for searching. The write step computes those columns, and the name lookups fold
 * their argument in the same way, so a change to the folding must reach both sides and the rows
 * already stored. Lookups by name or contact answer ids only; the full account then comes from the
 * lookup by id. Statements are cached and shared between calls, so each one is reset once its rows
 * are read. The place column gives the order wherever several accounts match.
 */
#include "backend/accounts/account_table.h"

#include "backend/json_fields.h"
#include "backend/store/sqlite_db.h"

#include <QRegularExpression>

namespace fenk::backend {

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// An unset hash becomes JSON null, which hashOf reads back as unset. Salt and hash are raw bytes,
// so they go through base64 to fit in a JSON string.
Json hashJson(const PasswordHash& h) {
    if (!h.isSet()) return nullptr;
    return {{"salt", h.salt.toBase64().toStdString()}, {"hash", h.hash.toBase64().toStdString()}};
}

// Anything but an object gives an unset hash, and PasswordHash::matches refuses every secret for
// such a hash.
PasswordHash hashOf(const Json& j) {
    if (!j.is_object()) return {};
    return {QByteArray::fromBase64(textField(j, "salt").toLatin1()),
            QByteArray::fromBase64(textField(j, "hash").toLatin1())};
}

// The number after the area code, by which an 11-digit mainland mobile
// number typed without one finds the account (the area code "+86" for
// accounts whose area code was never recorded). Empty when none.
QString localNumber(const Account& a) {
    // With phone "+44 (20) 123" and area "+44", stored is "+4420123" and the answer "20123". A
    // recorded area that the number does not start with is ignored and "+86" is tried instead; if
    // that does not fit either, the answer is empty.
    const QString stored = phoneDigits(a.phone);
    const QString area = !a.phoneArea.isEmpty() && stored.startsWith(a.phoneArea) ? a.phoneArea
                                                                                   : QStringLiteral("+86");
    return stored.startsWith(area) ? stored.mid(area.size()) : QString();
}

Account accountOfBody(const std::string& body) {
    // The false argument turns parse exceptions off. Text that does not parse ends as an Account
    // with an empty userID, the sign by which byID and each pass over a damaged row.
    const Json record = Json::parse(body, nullptr, false);
    auto a = record.is_discarded() ? std::nullopt : accountFromRecord(record);
    return a ? *a : Account{};
}

}  // namespace

Json accountRecord(const Account& a) {
    Json devices = Json::array();
    // Sorting a copy makes the same set of devices give the same JSON text, whatever order they
    // were learned in.
    QStringList known = a.knownDevices;
    known.sort();
    for (const QString& d : known) devices.push_back(str(d));
    return {{"userID", str(a.userID)},
            {"username", str(a.username)},
            {"email", str(a.email)},
            {"phone", str(a.phone)},
            {"phoneArea", str(a.phoneArea)},
            {"nickname", str(a.nickname)},
            {"password", hashJson(a.password)},
            {"twoStep", hashJson(a.twoStep)},
            {"twoStepHint", str(a.twoStepHint)},
            {"codeOnNewDevice", a.codeOnNewDevice},
            {"knownDevices", devices},
            {"retired", a.retired}};
}

std::optional<Account> accountFromRecord(const Json& u) {
    if (!u.is_object() || textField(u, "userID").isEmpty()) return std::nullopt;
    Account a;
    a.userID = textField(u, "userID");
    a.username = textField(u, "username");
    // bySignInName puts what the user typed in lower case and compares it with the email column,
    // which write fills from this field unchanged. An account given to write therefore needs its
    // e-mail in lower case to be found by it.
    a.email = textField(u, "email").toLower();
    a.phone = textField(u, "phone");
    a.phoneArea = textField(u, "phoneArea");
    a.nickname = textField(u, "nickname").isEmpty() ? a.username : textField(u, "nickname");
    a.password = hashOf(u.value("password", Json()));
    a.twoStep = hashOf(u.value("twoStep", Json()));
    a.twoStepHint = textField(u, "twoStepHint");
    // Comparing as JSON accepts the boolean true alone; a missing value or one of another type
    // counts as false and does not throw.
    a.codeOnNewDevice = u.value("codeOnNewDevice", Json(false)) == true;
    a.retired = u.value("retired", Json()) == true;
    for (const Json& d : u.value("knownDevices", Json::array()))
        if (d.is_string()) a.knowDevice(QString::fromStdString(d.get<std::string>()));
    return a;
}

QString foldedName(const QString& name) {
    return name.toCaseFolded();
}

// "+86 (138) 00-11" becomes "+861380011". The plus sign stays, and localNumber relies on it to
// recognise the area code.
QString phoneDigits(const QString& text) {
    static const QRegularExpression marks(QStringLiteral("[\\s()\\-]"));
    return QString(text).remove(marks);
}

const char* AccountTable::schema() {
    // IF NOT EXISTS lets this run on a database that already has the table; it does not alter the
    // columns of an existing one.
    return "CREATE TABLE IF NOT EXISTS accounts(id TEXT NOT NULL PRIMARY KEY, place INTEGER NOT NULL,"
           " retired INTEGER NOT NULL, email TEXT NOT NULL, phone TEXT NOT NULL, phone_digits TEXT NOT NULL,"
           " phone_local TEXT NOT NULL, name_key TEXT NOT NULL, nick_key TEXT NOT NULL, body TEXT NOT NULL);"
           "CREATE INDEX IF NOT EXISTS accounts_by_place ON accounts(place);"
           "CREATE INDEX IF NOT EXISTS accounts_by_email ON accounts(email);"
           "CREATE INDEX IF NOT EXISTS accounts_by_phone ON accounts(phone);"
           "CREATE INDEX IF NOT EXISTS accounts_by_phone_digits ON accounts(phone_digits);"
           "CREATE INDEX IF NOT EXISTS accounts_by_phone_local ON accounts(phone_local);"
           "CREATE INDEX IF NOT EXISTS accounts_by_name ON accounts(name_key);";
}

AccountTable::AccountTable() : own_(std::make_unique<sql::Db>()) {
    own_->open(QStringLiteral(":memory:"));
    own_->exec(schema());
    db_ = own_.get();
}

// Defined here because the header only declares sql::Db, and unique_ptr needs the complete type to
// delete it.
AccountTable::~AccountTable() = default;

void AccountTable::keepIn(sql::Db& db, std::function<void()> begin) {
    // The pointer moves to the new database before the in-memory one is destroyed, so it does not
    // dangle. Rows written earlier are not carried over. The table does not own db, which must
    // outlive its use here.
    db_ = &db;
    begin_ = std::move(begin);
    own_.reset();
}

sql::Db& AccountTable::db() {
    return *db_;
}

void AccountTable::write(const Account& a, qsizetype place) {
    // Runs before the statement so that the write falls inside the transaction it opens. It is
    // empty while the table uses its own database.
    if (begin_) begin_();
    // REPLACE swaps the whole row of an existing id, place included. To update an account without
    // moving it, pass the place it already has.
    db().cached("INSERT OR REPLACE INTO accounts(id, place, retired, email, phone, phone_digits, phone_local,"
                " name_key, nick_key, body) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
        .bind(1, a.userID)
        .bind(2, (long long)place)
        .bind(3, (long long)a.retired)
        .bind(4, a.email)
        .bind(5, a.phone)
        .bind(6, a.phone.isEmpty() ? QString() : phoneDigits(a.phone))
        .bind(7, a.phone.isEmpty() ? QString() : localNumber(a))
        .bind(8, foldedName(a.username))
        .bind(9, foldedName(a.nickname))
        .bind(10, accountRecord(a).dump())
        .run();
}

std::optional<AccountTable::Row> AccountTable::byID(const QString& userID) {
    auto& q = db().cached("SELECT body, place FROM accounts WHERE id=?1");
    q.bind(1, userID);
    std::optional<Row> out;
    if (q.step()) out = Row{accountOfBody(q.text(0)), qsizetype(q.integer(1))};
    q.reset();
    if (out && out->account.userID != userID) out.reset();  // a row that does not read
    return out;
}

// False both for a retired account and for an unknown id. The columns answer this without parsing
// the body.
bool AccountTable::active(const QString& userID) {
    auto& q = db().cached("SELECT 1 FROM accounts WHERE id=?1 AND retired=0");
    q.bind(1, userID);
    const bool yes = q.step();
    q.reset();
    return yes;
}

namespace {

std::optional<QString> firstID(sql::Stmt& q) {
    std::optional<QString> out;
    if (q.step()) out = QString::fromStdString(q.text(0));
    q.reset();
    return out;
}

QStringList allIDs(sql::Stmt& q) {
    QStringList out;
    while (q.step()) out << QString::fromStdString(q.text(0));
    q.reset();
    return out;
}

}  // namespace

std::optional<QString> AccountTable::bySignInName(const QString& identifier) {
    // The phone must equal the stored text, marks included, while the e-mail and user name match
    // in any letter case.
    auto& q = db().cached(
        "SELECT id FROM accounts WHERE retired=0 AND (email=?1 OR phone=?2 OR name_key=?3) ORDER BY place LIMIT 1");
    q.bind(1, identifier.toLower()).bind(2, identifier).bind(3, foldedName(identifier));
    return firstID(q);
}

std::optional<QString> AccountTable::byUsername(const QString& username) {
    // Accounts without a user name all share the empty key, so an empty search would find the
    // first of them.
    if (username.isEmpty()) return std::nullopt;
    auto& q = db().cached("SELECT id FROM accounts WHERE name_key=?1 ORDER BY place LIMIT 1");
    q.bind(1, foldedName(username));
    return firstID(q);
}

bool AccountTable::usernameTaken(const QString& username, const QString& exceptUserID) {
    if (username.isEmpty()) return false;
    // Retired accounts are not filtered out, so their names stay taken. The excepted id lets a
    // user keep the name or change its letter case.
    auto& q = db().cached("SELECT 1 FROM accounts WHERE name_key=?1 AND id<>?2 LIMIT 1");
    q.bind(1, foldedName(username)).bind(2, exceptUserID);
    const bool yes = q.step();
    q.reset();
    return yes;
}

QStringList AccountTable::byContact(const QString& email, const QString& digits) {
    // The <>'' tests keep an empty argument from matching every account that lacks that contact.
    // Digits must already be in phoneDigits form: "20123" finds "+44 20123" by phone_local when
    // its area is "+44". Retired accounts are included.
    auto& q = db().cached(
        "SELECT id FROM accounts WHERE (email=?1 AND ?1<>'') OR (phone_digits=?2 AND ?2<>'')"
        " OR (phone_local=?2 AND ?2<>'') ORDER BY place");
    q.bind(1, email).bind(2, digits);
    return allIDs(q);
}

QStringList AccountTable::byNicknamePart(const QString& query) {
    // No index serves a part of a name: the columns alone are read, no record.
    auto& q = db().cached("SELECT id FROM accounts WHERE retired=0 AND (id=?1 OR instr(nick_key, ?2) > 0) ORDER BY place");
    // The id must match exactly, the nickname in any letter case. With instr, unlike LIKE, "%" and
    // "_" in the query are ordinary characters.
    q.bind(1, query).bind(2, foldedName(query));
    return allIDs(q);
}

qsizetype AccountTable::placeOf(const QString& userID) {
    auto& q = db().cached("SELECT place FROM accounts WHERE id=?1");
    q.bind(1, userID);
    const qsizetype at = q.step() ? qsizetype(q.integer(0)) : -1;
    q.reset();
    return at;
}

qsizetype AccountTable::nextPlace() {
    auto& q = db().cached("SELECT max(place) FROM accounts");
    // max over an empty table still gives one row, holding NULL, hence the isNull test and the
    // first place 0. With places 0, 1 and 4 the next is 5; gaps are not filled.
    const qsizetype next = q.step() && !q.isNull(0) ? qsizetype(q.integer(0)) + 1 : 0;
    q.reset();
    return next;
}

void AccountTable::each(const std::function<void(const Account&)>& visit) {
    auto& q = db().cached("SELECT body FROM accounts ORDER BY place");
    while (q.step()) {
        const Account a = accountOfBody(q.text(0));
        if (!a.userID.isEmpty()) visit(a);
    }
    q.reset();
}

}  // namespace fenk::backend
