#pragma once
// A route's page: an optional app bar (back button when it is not the first
// page, centred title, actions on the right) above a body that screens fill.
#include <QWidget>

#include <any>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace fenk::ui {

class Navigator;

class Page : public QWidget {
    Q_OBJECT
public:
    // surface: "bg", "grouped" or "chat" (the page background token).
    explicit Page(const QString& title = {}, const QString& surface = "bg",
                  QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void addBarAction(QWidget* action);
    void setAppBarVisible(bool visible);

    // The content area; screens give it their layout.
    QWidget* body() const { return body_; }
    QVBoxLayout* bodyLayout() const { return bodyLayout_; }

    Navigator* navigator() const;
    // Closes this page (when it is on top) with a result for the awaiting opener.
    void finish(std::any result = {});

    // Whether a back gesture (back button, Escape) may close the page now.
    virtual bool canClose() { return true; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* appBar_;
    QWidget* back_;
    QLabel* title_;
    QHBoxLayout* actions_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
};

}  // namespace fenk::ui
