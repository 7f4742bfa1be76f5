#pragma once
// The Qt and standard containers nearly every translation unit uses, compiled
// once in libfenk_instances instead of in each one (see
// cmake/fenk_json_instances.h for why that matters): string lists, string
// sets and hashes, the variant map and the coroutine handles QCoro keeps.
// Only types whose every member compiles for these arguments are listed whole;
// QSet's inner QHash is not (its value accessors need a value), so its node
// storage is listed instead.
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <coroutine>
#include <map>
#include <vector>

class QWidget;

#define FENK_QT_INSTANCES(X)                                                                  \
    X class QList<QString>;                                                                   \
    X struct QArrayDataPointer<QString>;                                                      \
    X struct QtPrivate::QMovableArrayOps<QString>;                                            \
    X void QtPrivate::QMovableArrayOps<QString>::emplace<QString>(qsizetype, QString&&);      \
    X void QtPrivate::QMovableArrayOps<QString>::emplace<const QString&>(qsizetype,           \
                                                                         const QString&);     \
    X class QSet<QString>;                                                                    \
    X struct QHashPrivate::Data<QHashPrivate::Node<QString, QHashDummyValue>>;                \
    X class QHash<QString, QString>;                                                          \
    X struct QHashPrivate::Data<QHashPrivate::Node<QString, QString>>;                        \
    X class QHash<QString, qint64>;                                                           \
    X struct QHashPrivate::Data<QHashPrivate::Node<QString, qint64>>;                         \
    X class QMap<QString, QVariant>;                                                          \
    X class std::map<QString, QVariant>;                                                      \
    X class std::vector<std::coroutine_handle<>>;                                             \
    X class QList<QWidget*>;                                                                  \
    X struct QArrayDataPointer<QWidget*>;

// Only where the optimiser runs (see cmake/fenk_json_instances.h).
#ifdef __OPTIMIZE__
FENK_QT_INSTANCES(extern template)
#endif
