// The rows table generator: malformed tables stop the build with the row's
// line, and the generated export list is what the stand-in core exports.
#include "im_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

struct GenRun {
    int exitCode;
    QString errors;
};

// Writes the table to a file and runs the generator that lies next to the test program on it. The
// directory belongs to the caller, so the files under "out" can still be read after the run.
GenRun generate(const QString& table, const QTemporaryDir& dir) {
    QFile file(dir.filePath("rows.txt"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(table.toUtf8());
    file.close();
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/gen_dispatcher",
            {file.fileName(), dir.filePath("out")});
    // The exit code and the error text are read only after this wait, which gives the generator up
    // to 30 seconds.
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

TEST(GenDispatcher, MalformedTablesStopWithTheirLine) {
    struct Case {
        QString table;
        QString error;
    };
    const QString ok = "# comment\nimManager.login im_login async userID:text token:text\n";
    // Each row breaks one rule. Some do so only against the base table: the im_login row lacks the
    // token argument that the base row gives the same C function.
    const std::vector<Case> cases = {
        {ok + "imManager.login im_login2 async\n", "line 3: method key repeated"},
        {ok + "a.b f async x:float\n", "line 3: unknown conversion 'float'"},
        {ok + "a.b f async map x:text\n", "line 3: map must be the only argument"},
        {ok + "a.b im_login async userID:text\n", "line 3: im_login is called differently"},
        {ok + "ab f async\n", "line 3: method key must be manager.method"},
        {ok + "a.b f soon\n", "line 3: unknown kind 'soon'"},
        {ok + "a.b bad-name async\n", "line 3: bad C function name"},
        {ok + "- init_sdk init config:text\n", "line 3: channel functions take no table arguments"},
        {ok + "a.b f sync-int x:int\n", "line 3: sync-int rows take no arguments"},
    };
    for (const auto& c : cases) {
        // A new directory for each case keeps output of an earlier run out of the next.
        QTemporaryDir dir;
        const GenRun run = generate(c.table, dir);
        EXPECT_EQ(run.exitCode, 1) << c.error.toStdString();
        EXPECT_TRUE(run.errors.contains(c.error)) << run.errors.toStdString();
    }
    QTemporaryDir dir;
    // The base table must pass by itself; otherwise the failures above could not be put down to
    // the added rows.
    EXPECT_EQ(generate(ok, dir).exitCode, 0);
    QFile exports(dir.filePath("out/im_core_exports.txt"));
    ASSERT_TRUE(exports.open(QIODevice::ReadOnly));
    EXPECT_EQ(exports.readAll(), QByteArray("im_login\n"));
}

TEST(GenDispatcher, TheStandInExportsEveryListedFunction) {
    QFile list(QCoreApplication::applicationDirPath() + "/../generated/im_gen/im_core_exports.txt");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << list.fileName().toStdString();
    const QStringList names = QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts);
    // The exact count keeps an empty or cut-off list from passing the loop below unnoticed. It has
    // to be changed along with the table whenever a function is added or removed.
    EXPECT_EQ(names.size(), 119);
    QLibrary core(OpenIMNative::defaultCorePath());
    ASSERT_TRUE(core.load());
    for (const auto& name : names)
        EXPECT_NE(core.resolve(name.toUtf8().constData()), nullptr) << name.toStdString();
}

}  // namespace
}  // namespace fenk::test
