#pragma once
// The round user or group picture; its coloured initial while there is none.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

#include "ui/theme/tokens.h"

namespace fenk::ui {

struct AvatarColors {
    QColor background;
    QColor initial;
};
// Palette entry: the sum of the id's UTF-16 code units modulo 7.
AvatarColors avatarColors(const QString& id, Brightness brightness);
// First code point of the trimmed name, upper-cased; "?" for a blank name.
QString avatarInitial(const QString& name);

class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(QString id, QString name, std::optional<QString> faceURL, qreal size,
           QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool showsPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString id_, name_;
    qreal size_;
    QImage picture_;
};

}  // namespace fenk::ui
