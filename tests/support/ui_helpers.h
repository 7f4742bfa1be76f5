#pragma once
// Driving real widgets in tests: find by object name, click, type, grab.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

#include "support/await.h"

namespace fenk::test {

// The first visible descendant of root (or root itself) with this object name.
template <typename T = QWidget>
T* find(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name)
        if (auto* t = qobject_cast<T*>(root)) return t;
    T* hidden = nullptr;
    for (T* w : root->findChildren<T*>(name)) {
        if (w->isVisible()) return w;
        if (!hidden) hidden = w;
    }
    return hidden;
}

// Like find(), but a missing widget fails the test.
template <typename T = QWidget>
T* need(QWidget* root, const QString& name) {
    T* w = find<T>(root, name);
    EXPECT_NE(w, nullptr) << "no widget named " << name.toStdString();
    return w;
}

// Runs pending deleteLater() calls (a nested processEvents() does not).
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    processEvents();
}

// Left click in the middle of the named widget; false when it is missing,
// hidden or disabled.
inline bool click(QWidget* root, const QString& name) {
    QWidget* w = need(root, name);
    if (!w || !w->isVisible() || !w->isEnabled()) return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    processEvents();
    return true;
}

// Left click at a point of window as a user would: the widget under the
// point receives it (widgets transparent for the mouse are skipped).
inline QWidget* clickAt(QWidget* window, QPoint pos) {
    QWidget* target = window->childAt(pos);
    if (!target) target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, pos));
    processEvents();
    return target;
}

// Focuses the named widget and types text into it key by key.
inline bool type(QWidget* root, const QString& name, const QString& text) {
    QWidget* w = need(root, name);
    if (!w) return false;
    w->setFocus();
    QTest::keyClicks(w, text);
    processEvents();
    return true;
}

// A key press on whatever has the focus inside window (or window itself).
inline void pressKey(QWidget* window, Qt::Key key) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key);
    processEvents();
}

// Shows a top-level widget at a size, laid out and painted offscreen.
inline void showSized(QWidget* w, int width, int height) {
    w->resize(width, height);
    w->show();
    w->activateWindow();
    processEvents();
}

// Grabs the widget with everything drawn over it to a PNG; folders are made.
inline bool grabPng(QWidget* w, const QString& path) {
    processEvents();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return w->grab().save(path, "PNG");
}

// Where tests put their pictures: FENK_SHOTS_DIR, else a folder of the test profile.
inline QString shotsDir() {
    const QString dir = qEnvironmentVariable("FENK_SHOTS_DIR");
    if (!dir.isEmpty()) return dir;
    const QString profile = qEnvironmentVariable("FENK_PROFILE_DIR");
    return (profile.isEmpty() ? QDir::tempPath() : profile) + "/shots";
}

}  // namespace fenk::test
