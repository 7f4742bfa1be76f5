#pragma once
// A rounded search box: a search glyph before a borderless line edit.
#include <QWidget>

class QLineEdit;

namespace fenk::ui::chats {

class SearchField : public QWidget {
    Q_OBJECT
public:
    // name: the line edit's object name.
    SearchField(const QString& name, const QString& hint, int height = 34,
                QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLineEdit* edit_;
};

}  // namespace fenk::ui::chats
