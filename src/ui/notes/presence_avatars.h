#pragma once
// Who else is in the note: up to three overlapping initials in their user
// colour with the "{n} editing" label; the tooltip names everyone.
#include <QWidget>

#include <functional>

namespace fenk::ui::notes {

class PresenceAvatars : public QWidget {
    Q_OBJECT
public:
    explicit PresenceAvatars(QWidget* parent = nullptr);
    void setNameOf(std::function<QString(const QString&)> nameOf) { nameOf_ = std::move(nameOf); }
    void setPeople(const QStringList& userIDs, const QString& label);
    QSize sizeHint() const override;
    const QStringList& people() const { return ids_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList ids_;
    QString label_;
    std::function<QString(const QString&)> nameOf_;
};

}  // namespace fenk::ui::notes
