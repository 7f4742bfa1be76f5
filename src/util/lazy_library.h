#pragma once
// A library of the program's own folder that is opened on its first use
// rather than at start-up, so the loader maps and relocates neither it nor
// the heavy libraries behind it before the first frame. Never unloaded: what
// it made may live until exit.
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <stdexcept>
#include <string>

namespace fenk {

class LazyLibrary {
public:
    // baseName without prefix or suffix ("fenk_qrkit"); what names it in errors.
    LazyLibrary(const QString& baseName, QString what)
        : what_(std::move(what)),
          library_(QDir(QCoreApplication::applicationDirPath()).filePath(baseName)) {}

    // The named entry, opening the library on the first call. Throws
    // std::runtime_error naming the library and the loader's reason when it
    // cannot be opened or lacks the entry.
    void* entry(const char* name) {
        QMutexLocker locked(&lock_);
        if (!library_.isLoaded() && !library_.load()) {
            const std::string reason =
                "cannot load " + what_.toStdString() + ": " + library_.errorString().toStdString();
            qWarning("%s", reason.c_str());
            throw std::runtime_error(reason);
        }
        QFunctionPointer found = library_.resolve(name);
        if (!found)
            throw std::runtime_error(what_.toStdString() + " has no entry " + name + ": " +
                                     library_.errorString().toStdString());
        return reinterpret_cast<void*>(found);
    }

private:
    QString what_;
    QLibrary library_;
    QMutex lock_;
};

}  // namespace fenk
