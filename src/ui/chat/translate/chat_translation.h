#pragma once
// Translation of received messages in one open chat: which messages may be
// translated, automatic requests for the rows on screen (asked after the
// list settles, left when they scroll away), requests from the menu and the
// retry link, corrections, and switching the chat's automatic translation.
// The entries live in the process-wide Translator; this object only decides.
#include "im/pipeline/translator.h"
#include "imsdk/im_types.h"
#include "ui/chat/feature/chat_feature.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QSet>

#include <optional>

namespace fenk::ui::chat {
class ChatPage;
struct RowState;
}  // namespace fenk::ui::chat

namespace fenk::ui::chat::translate {

using imsdk::ImMessage;

class ChatTranslation : public QObject, public ChatFeature {
    Q_OBJECT
public:
    static constexpr int kMaxFix = 200;

    explicit ChatTranslation(ChatPage& page);
    ~ChatTranslation() override;

    // ChatFeature: rows on screen are looked at while the chat is open.
    void opened() override;
    void closing() override;

    bool _canTranslate(const ImMessage& m) const;
    // The rule that asks for a row automatically while it is on screen.
    bool autoRule(const ImMessage& m) const;
    TrMsg _trMsg(const ImMessage& m) const;
    std::optional<TrEntry> _trOf(const ImMessage& m) const;
    std::optional<QString> _trOnly(const ImMessage& m) const;
    // What the row draws of the translation.
    void fillRow(const ImMessage& m, RowState& s) const override;

    QCoro::Task<> _translate(ImMessage m);
    QCoro::Task<> _fixTranslation(ImMessage m, QString text);
    QCoro::Task<> _toggleAuto();
    void hide(const ImMessage& m);

    // The correction dialog; replaceable by tests. Gives the trimmed text or nothing.
    using FixDialog = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString initial)>;
    static FixDialog& fixDialog();

    // Looks at the rows on screen now (also run after every list change).
    void seeRows();

private:
    void seeSoon();
    void _trChanged();

    ChatPage& page_;
    QSet<QString> seen_;  // rows on screen at the last look
    bool lookQueued_ = false;
    bool disposed_ = false;
};

}  // namespace fenk::ui::chat::translate
