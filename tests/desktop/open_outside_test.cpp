// What the app hands to the system to open: only web links with a host, the
// app's own map links and plain mail addresses; a received program is never
// started, its folder is shown. Links from bots and messages go the same way.
#include "desktop/open_outside.h"
#include "desktop/system_bridge.h"
#include "ui/nav/links.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fenk {
namespace {

class OpenOutsideTest : public ::testing::Test {
protected:
    void SetUp() override {
        outside::setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override { outside::setUrlOpener(nullptr); }
    QList<QUrl> opened;
};

TEST_F(OpenOutsideTest, OnlyWebLinksWithAHostLeaveTheApp) {
    struct Case {
        const char* link;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/docs", true},
        {"  http://example.com  ", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://host/share/setup.exe", false},
        {"ftp://example.com/x", false},
        {"https://", false},
        {"http:///nohost", false},
        {"/usr/bin/xterm", false},
        {"zolva-desktop://run", false},
        {"", false},
    };
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_EQ(outside::openWebLink(c.link), c.opens) << c.link;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.link;
        if (c.opens && !opened.isEmpty()) {
            EXPECT_EQ(opened[0].scheme().toLower().left(4), "http");
        }
        // The bot directory's docs link and links tapped in messages go through the same rule.
        opened.clear();
        EXPECT_EQ(links::openExternal(c.link), c.opens) << c.link;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.link;
    }
}

TEST_F(OpenOutsideTest, MapAndMailLinksOnlyInTheirPlainForm) {
    EXPECT_TRUE(outside::openGeoLink("geo:52.5,13.4?q=52.5,13.4(Cafe)"));
    EXPECT_TRUE(outside::openGeoLink("geo:-1e-05,13"));
    EXPECT_FALSE(outside::openGeoLink("geo:52.5"));
    EXPECT_FALSE(outside::openGeoLink("file:///geo:1,2"));
    EXPECT_TRUE(outside::openMailTo("help@zolva.app"));
    EXPECT_FALSE(outside::openMailTo("help@zolva.app?attach=/etc/passwd"));
    EXPECT_FALSE(outside::openMailTo("file:///x@y"));
    EXPECT_EQ(opened.size(), 3);
}

TEST_F(OpenOutsideTest, RunnableFilesShowTheirFolderOthersOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, bool executable) {
        const QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    };
    struct Case {
        QString path;
        QString result;
        bool folder;
    };
    const Case cases[] = {
        {write("report.pdf", false), "ok", false},
        {write("setup.exe", false), "revealed", true},
        {write("run.sh", false), "revealed", true},
        {write("photo.jpg.desktop", false), "revealed", true},
        {write("tool", true), "revealed", true},
        {QDir(dir.path()).filePath("gone.pdf"), "missing", false},
    };
    for (const Case& c : cases) {
        opened.clear();
        // The chat's bubbles and the shared media page both open files through here.
        EXPECT_EQ(SystemBridge::openFile(c.path), c.result) << c.path.toStdString();
        if (c.result == "missing") {
            EXPECT_TRUE(opened.isEmpty());
            continue;
        }
        ASSERT_EQ(opened.size(), 1) << c.path.toStdString();
        EXPECT_EQ(opened[0].toLocalFile(), c.folder ? QDir(dir.path()).absolutePath() : c.path)
            << c.path.toStdString();
    }
}

}  // namespace
}  // namespace fenk
