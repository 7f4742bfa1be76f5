#pragma once
// A conversation's members: a few user ids kept in a plain list. A set's
// table costs over a kilobyte however few it holds, and the program keeps
// one for each of its hundred thousand conversations; a list of two holds
// two strings. Answers what the routes ask of a set (contains, insert,
// remove, size, iteration) and turns into one where a set is wanted.
#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace fenk::backend {

class MemberList {
public:
    MemberList() = default;
    MemberList(std::initializer_list<QString> ids) {
        for (const QString& id : ids) insert(id);
    }

    MemberList& operator=(std::initializer_list<QString> ids) {
        *this = MemberList(ids);
        return *this;
    }
    MemberList& operator=(const QSet<QString>& ids) {
        ids_ = QStringList(ids.cbegin(), ids.cend());
        return *this;
    }

    bool contains(const QString& id) const { return ids_.contains(id); }
    void insert(const QString& id) {
        if (!ids_.contains(id)) ids_.append(id);
    }
    bool remove(const QString& id) { return ids_.removeAll(id) > 0; }
    void clear() { ids_.clear(); }
    qsizetype size() const { return ids_.size(); }
    bool isEmpty() const { return ids_.isEmpty(); }
    QStringList::const_iterator begin() const { return ids_.cbegin(); }
    QStringList::const_iterator end() const { return ids_.cend(); }
    operator QSet<QString>() const { return QSet<QString>(ids_.cbegin(), ids_.cend()); }
    bool operator==(const MemberList& other) const { return QSet<QString>(*this) == QSet<QString>(other); }

private:
    QStringList ids_;
};

}  // namespace fenk::backend
