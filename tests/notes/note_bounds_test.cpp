// What a note may hold and what reading one may cost: tables read within
// their bounds whatever the data says, the back end refuses tables beyond
// them and notes beyond their size in bytes, and a note planted before these
// checks still lists and opens.
#include "notes/live/live_requests.h"
#include "notes_world.h"

using namespace fenk;
using namespace fenk::notes;
using test::NotesWorld;
using test::await;

namespace {

// A table of one wide row and many empty ones: small as text, gigabytes once
// every row is filled up to the widest.
Json tableBomb(int emptyRows, int width) {
    Json rows = Json::array();
    rows.push_back(Json(std::vector<std::string>(size_t(width), "")));
    for (int i = 0; i < emptyRows; ++i) rows.push_back(Json::array());
    return {{"table", {{"rows", rows}}}};
}

std::string bombDocText(int emptyRows, int width) {
    return Json{{"ops", Json::array({{{"insert", tableBomb(emptyRows, width)}}, {{"insert", "\n"}}})}}.dump();
}

qsizetype cellsOf(const QList<QStringList>& rows) {
    qsizetype n = 0;
    for (const QStringList& r : rows) n += r.size();
    return n;
}

// The status of a call: 200 or the failure's, and the error text.
std::pair<int, std::string> call(api::BizApi& api, const char* method, const QString& path, Json body) {
    try {
        await(api._send(method, path, std::move(body)));
        return {200, {}};
    } catch (const api::BizException& e) {
        return {e.status, e.message.toStdString()};
    }
}

}  // namespace

TEST(NoteBounds, ATableReadsWithinItsBoundsWhateverTheDataSays) {
    struct Case {
        const char* name;
        Json data;
        qsizetype rows, columns;
    };
    const Case cases[] = {
        {"many empty rows and one wide row", tableBomb(30'000, 30'000)["table"], kMaxTableCells / kMaxTableColumns,
         kMaxTableColumns},
        {"rows past the bound", tableBomb(5'000, 2)["table"], kMaxTableRows, 2},
        {"a small ragged table is filled up", Json::parse(R"({"rows":[["a",""],["","b","c"]]})"), 2, 3},
        {"no rows", Json::parse(R"({"rows":[]})"), 1, 1},
    };
    for (const Case& c : cases) {
        const QList<QStringList> rows = tableRows(c.data);
        EXPECT_EQ(rows.size(), c.rows) << c.name;
        for (const QStringList& r : rows) EXPECT_EQ(r.size(), c.columns) << c.name;
        EXPECT_LE(cellsOf(rows), kMaxTableCells) << c.name;
    }
    const Json longCell = {{"rows", {{std::string(size_t(kMaxTableCellLength) * 3, 'x')}}}};
    EXPECT_EQ(tableRows(longCell)[0][0].size(), kMaxTableCellLength);
    // The plain text of a document holding the bomb is bounded too.
    const Delta doc = documentFromStoredText(QString::fromStdString(bombDocText(30'000, 30'000)));
    EXPECT_LE(documentPlainText(doc).size(), kMaxTableCells);
}

TEST(NoteBounds, TheBackEndRefusesATableBeyondItsBoundsWithAClearError) {
    NotesWorld world;
    auto alice = world.bizOf("u_alice");
    // A new note holding the bomb.
    auto [status, error] =
        call(*alice, "POST", QStringLiteral("/notes"), {{"title", "t"}, {"delta", bombDocText(30'000, 30'000)}});
    EXPECT_EQ(status, 400);
    EXPECT_NE(error.find("table"), std::string::npos) << error;
    // An edit adding it to a note.
    const QString note = world.makeNote();
    const Json ops = Json::array({{{"insert", tableBomb(30'000, 30'000)}}});
    std::tie(status, error) =
        call(*alice, "POST", api::BizApi::_n(note) + "/ops", {{"base", 0}, {"cid", "c1"}, {"delta", {{"ops", ops}}}});
    EXPECT_EQ(status, 400);
    EXPECT_NE(error.find("table"), std::string::npos) << error;
    EXPECT_EQ(world.serverVersion(note), 0);
    // Content appended from chat messages goes the same way.
    std::tie(status, error) = call(*alice, "POST", api::BizApi::_n(note) + "/append",
                                   {{"delta", bombDocText(kMaxTableRows, kMaxTableColumns + 1)}});
    EXPECT_EQ(status, 400);
    // A table within the bounds is fine.
    const Json fine = Json::array({{{"insert", tableBomb(3, 4)}}});
    std::tie(status, error) =
        call(*alice, "POST", api::BizApi::_n(note) + "/ops", {{"base", 0}, {"cid", "c1"}, {"delta", {{"ops", fine}}}});
    EXPECT_EQ(status, 200) << error;
}

TEST(NoteBounds, AnEmbedCountsItsBytesAgainstTheNoteSize) {
    NotesWorld world;
    auto alice = world.bizOf("u_alice");
    const QString note = world.makeNote();
    // One position, megabytes of data.
    const std::string big(size_t(backend::NoteLiveHub::kMaxNoteBytes) + 10, 'u');
    const Json ops = Json::array({{{"insert", {{"image", "http://x/" + big}}}}, {{"insert", "\n"}}});
    auto [status, error] =
        call(*alice, "POST", api::BizApi::_n(note) + "/ops", {{"base", 0}, {"cid", "c1"}, {"delta", {{"ops", ops}}}});
    EXPECT_EQ(status, 400);
    EXPECT_EQ(error, "the note is too long");
    EXPECT_EQ(world.serverVersion(note), 0);
}

TEST(NoteBounds, ANotePlantedBeforeTheChecksStillListsAndOpens) {
    NotesWorld world;
    const QString note = world.makeNote();
    world.server.store.edit("notes", note.toStdString())["delta"] = bombDocText(30'000, 30'000);
    auto alice = world.bizOf("u_alice");
    const Json list = await(alice->_send("GET", QStringLiteral("/notes"), nullptr));
    EXPECT_FALSE(list.dump().empty());
    const Json record = await(alice->_send("GET", api::BizApi::_n(note), nullptr));
    EXPECT_EQ(jsafe::text(record, "id"), note.toStdString());
}
