#pragma once
// Holds one child view made by a builder for a key: a new key means a new
// view (the old one is deleted), the same key keeps the view and its state.
// Rebuild on change: value.bind(view, [view](auto& v) { view->setKey(v); }).
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace fenk::ui {

class KeyedView : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const QVariant& key)>;

    explicit KeyedView(Builder builder, QWidget* parent = nullptr);

    void setKey(const QVariant& key);
    // Makes a new view for the current key.
    void rebuild();

    QVariant key() const { return key_; }
    QWidget* child() const { return child_; }

Q_SIGNALS:
    void rebuilt(QWidget* child);

private:
    Builder builder_;
    QVariant key_;
    bool hasKey_ = false;
    QPointer<QWidget> child_;
};

}  // namespace fenk::ui
