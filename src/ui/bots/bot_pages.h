#pragma once
// Managing one's own bots: creating one (its token shown once), its settings
// (texts, picture, switches, commands, directory state, add to a chat, token
// reset, delete), its command list, and adding a bot to a group or an own channel.
#include "api/records/bot_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>
#include <QSet>

#include <optional>
#include <vector>

class QLineEdit;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace fenk {
class Im;
}
namespace fenk::ui::contacts {
class PersonList;
}
namespace fenk::ui::auth {
class PrimaryButton;
}

namespace fenk::ui::bots {

class BotCreatePage : public Page {
    Q_OBJECT
public:
    explicit BotCreatePage(QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    QLineEdit* usernameField() const { return username_; }
    void create();
    bool creating() const { return creating_; }

private:
    QCoro::Task<> run();

    QLineEdit* name_;
    QLineEdit* username_;
    auth::PrimaryButton* button_;
    bool creating_ = false;
};

class BotSettingsPage : public Page {
    Q_OBJECT
public:
    explicit BotSettingsPage(QString botID, QWidget* parent = nullptr);
    QCoro::Task<> load();
    const std::optional<BotSettings>& settings() const { return settings_; }
    bool loaded() const { return loaded_; }
    // Edits one text field through the prompt; sends only a real change.
    QCoro::Task<> editText(QString key, QString title, QString current, int limit);
    QCoro::Task<> change(Json partial);

private:
    void rebuild();
    QCoro::Task<> face();
    QCoro::Task<> commands();
    QCoro::Task<> resetToken();
    QCoro::Task<> remove();

    QString botID_;
    std::optional<BotSettings> settings_;
    bool loaded_ = false;
};

class BotCommandsPage : public Page {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 100;
    BotCommandsPage(QString botID, QList<BotCommand> commands, QWidget* parent = nullptr);
    struct Row {
        QLineEdit* command;
        QLineEdit* description;
    };
    const std::vector<Row>& rows() const { return rows_; }
    void addRow(const QString& command = {}, const QString& description = {});
    void removeRow(int index);
    void moveRow(int index, int delta);
    void save();
    bool saving() const { return saving_; }
    QPushButton* addButton() const { return add_; }

private:
    QCoro::Task<> run(QList<BotCommand> commands);
    void relayout();

    QString botID_;
    std::vector<Row> rows_;
    QVBoxLayout* rowsLayout_;
    QPushButton* add_;
    QPushButton* save_;
    bool saving_ = false;
};

class BotAddToChatPage : public Page {
    Q_OBJECT
public:
    static constexpr int kGroupsPerPage = 200;
    BotAddToChatPage(QString botUsername, QString start, QWidget* parent = nullptr);
    QCoro::Task<> load();
    void setSearch(const QString& text);
    QList<BotTarget> targets() const;
    bool loaded() const { return loaded_; }
    void choose(int row);
    bool adding() const { return adding_; }

private:
    QCoro::Task<> add(BotTarget target);
    void rebuild();

    QString bot_, start_;
    std::vector<Json> groups_;
    bool loaded_ = false, adding_ = false;
    QString search_;
    contacts::PersonList* list_;
    QWidget* spinner_;
};

// Every joined group, asked page by page until a page is short.
QCoro::Task<std::vector<Json>> joinedGroups(Im& im);

}  // namespace fenk::ui::bots
