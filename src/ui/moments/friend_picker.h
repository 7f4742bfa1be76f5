#pragma once
// The moments' friend picker: a dialog over the friends the moments store
// holds, searched by display name, ticked in one painted list. It answers the
// ticked ids (none ticked is an answer too); ids of the first selection that
// are no longer friends stay in it. Used for audiences, hidden people, tag
// members, mentions and story audiences.
#include <qcoro/qcorotask.h>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace fenk::ui::moments {

class FriendChecks;

namespace friend_picker {
// The friends' ids whose display name (lower-cased) holds the trimmed, lower-cased query; all for none.
QStringList matching(const QStringList& friends, const QString& query);
}  // namespace friend_picker

class FriendPickerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    FriendPickerView(QString title, QStringList initial, int height);

    void toggle(const QString& userID);
    void setQuery(const QString& text);
    const QStringList& selected() const { return on_; }
    // Row i is shown()[i].
    const QStringList& shown() const { return shown_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* confirmButton() const { return confirm_; }
    QWidget* list() const;

private:
    void rebuild();

    QStringList on_, shown_;
    QString query_;
    QLineEdit* search_;
    FriendChecks* rows_;
    QLabel* empty_;
    QStackedLayout* stack_;
    QPushButton* confirm_;
};

// Loads the friends when none are known yet, then shows the dialog: the ticked
// ids, or none when cancelled or when context went meanwhile.
QCoro::Task<std::optional<QStringList>> pickFriends(const QWidget* context, QString title, QStringList initial);

}  // namespace fenk::ui::moments
