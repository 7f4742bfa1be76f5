#pragma once
// The body views of the article editor: a paragraph field that grows with its
// text (at least five lines), and a picture with its upload veil and a remove
// button.
#include <QImage>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QToolButton;

namespace fenk::ui::article {

class ParagraphField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ParagraphField(QWidget* parent = nullptr);

private:
    void fit();
};

class EditorPicture : public QWidget {
    Q_OBJECT
public:
    EditorPicture(const QString& path, std::function<void()> onRemove, QWidget* parent = nullptr);
    void setUploading(bool uploading);
    bool uploading() const { return uploading_; }
    QToolButton* removeButton() const { return remove_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QImage image_;
    bool uploading_ = true;
    QToolButton* remove_;
};

}  // namespace fenk::ui::article
