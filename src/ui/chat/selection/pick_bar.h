#pragma once
// The bar that stands in place of the composer while messages are picked:
// cancel, the count, add to a note and delete (both off while nothing is picked).
#include <QWidget>

class QLabel;
class QPushButton;

namespace fenk::ui::chat::selection {

class PickBar : public QWidget {
    Q_OBJECT
public:
    explicit PickBar(QWidget* parent = nullptr);
    void setCount(int n);
    // Adding to a note is offered once notes are there to take the messages.
    void setAddNoteShown(bool shown);

signals:
    void cancelRequested();
    void addNoteRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();

    QLabel* count_ = nullptr;
    QPushButton* addNote_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace fenk::ui::chat::selection
