#pragma once
// The composer's text field: plain text, 3 to 10 visible lines, every key
// first offered to the composer's handler, an input method's unfinished
// composition tracked, and a context menu whose paste runs the composer's.
#include <QPlainTextEdit>

#include <functional>

class QMimeData;

namespace fenk::ui {

class ComposerField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMinLines = 3;
    static constexpr int kMaxLines = 10;

    explicit ComposerField(QWidget* parent = nullptr);

    // Returns true when the key was consumed (the field does not see it).
    std::function<bool(QKeyEvent*)> onKey;
    std::function<void()> onPaste;
    std::function<void()> onFocusIn;
    // Told when input was cut to the length limit.
    std::function<void()> onTooLong;

    // The most UTF-16 units the field holds: pasted, dropped, typed or set
    // text beyond it is cut (a huge paste would also stall the field's own layout).
    int maxUnits() const { return maxUnits_; }
    void setMaxUnits(int units);

    bool composing() const { return composing_; }
    // Replaces the selection (or appends at the end) and leaves the caret after it.
    void insertAtCaret(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Units left for text replacing the selection.
    int room() const;
    void cutToLimit();

    void fitLines();
    int lineHeight() const;

    bool composing_ = false;
    int maxUnits_;
    int lines_ = kMinLines;
};

}  // namespace fenk::ui
