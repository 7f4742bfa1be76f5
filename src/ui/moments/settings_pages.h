#pragma once
// Who sees the user's moments (hidden from, hidden, range, strangers' ten)
// and the user's friend tags. The screens keep no copy beyond an edit in
// progress: the store holds the settings and tags and changes them only with
// the server's reply, so a failed save leaves every row as it was.
#include "im/moments/moment_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace fenk::ui::settings {
class SettingRow;
}

namespace fenk::ui::moments {

// "n people: a, b, c, d, e…" (first five names), or "not set".
QString peopleSummary(const QStringList& ids);

class MomentsSettingsPage : public Page {
    Q_OBJECT
public:
    explicit MomentsSettingsPage(QWidget* parent = nullptr);
    QCoro::Task<> pickRange();
    QCoro::Task<> pickPeople(bool hideFrom);
    void setStrangerTen(bool on);

private:
    void refresh();
    settings::SettingRow *hideFrom_, *hideThem_, *range_, *ten_, *tags_;
};

class TagsPage : public Page {
    Q_OBJECT
public:
    static constexpr int kMaxTags = 50;
    explicit TagsPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QVBoxLayout* rows_;
};

class TagEditPage : public Page {
    Q_OBJECT
public:
    static constexpr int kMaxName = 12;
    explicit TagEditPage(std::optional<fenk::moments::MomentTag> tag, QWidget* parent = nullptr);
    QCoro::Task<> save();
    QCoro::Task<> remove();
    QLineEdit* nameField() const { return name_; }
    void setMembers(QStringList members);
    const QStringList& members() const { return members_; }

private:
    void rebuild();
    std::optional<fenk::moments::MomentTag> tag_;
    QStringList members_;
    bool saving_ = false;
    QLineEdit* name_;
    QPushButton* save_;
    QVBoxLayout* rows_;
};

// Puts a person into or out of the user's tags, or into a new tag.
QCoro::Task<> chooseTags(QPointer<QWidget> context, QString userID);

}  // namespace fenk::ui::moments
