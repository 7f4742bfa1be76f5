#pragma once
// The rows of the saved-accounts page: an account with its avatar, name,
// label and a "switch" pill; the row that adds an account.
#include <QAbstractButton>

#include <optional>

namespace fenk::ui::auth {

class AccountRow : public QAbstractButton {
    Q_OBJECT
public:
    AccountRow(const QString& userID, const QString& name, const QString& account,
               std::optional<QString> faceURL, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {320, 68}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_, account_;
};

class AddAccountRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit AddAccountRow(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {320, 60}; }

protected:
    void paintEvent(QPaintEvent*) override;

};

}  // namespace fenk::ui::auth
