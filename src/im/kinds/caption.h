#pragma once
// Captions of picture, video and file messages, kept in the message's "ex".
#include "util/json_read.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace fenk::caption {

using kinds::Msg;
using OptEx = std::optional<std::string>;

constexpr int kMaxCaption = 1024;  // code points

bool captionKind(const Msg& m);
QString captionOf(const Msg& m);
OptEx exWithCaption(const OptEx& ex, const QString& caption);
OptEx withCaptionOf(const OptEx& ex, const Msg& m);
int captionLeft(const QString& text);

// Sends the items in order; the caption goes on the first item whose send
// reports that it used it, later items get "".
template <typename Item>
QCoro::Task<> sendEach(std::vector<Item> items, QString caption,
                       std::function<QCoro::Task<bool>(const Item&, QString)> send) {
    QString left = caption.trimmed();
    for (const Item& item : items) {
        const bool used = co_await send(item, left);
        if (used) left.clear();
    }
}

}  // namespace fenk::caption
