#pragma once
// Draft translation of the composer's text: translated through the back end
// 600 ms after the user stops typing, shown in the bar above the composer,
// and turned into the outgoing text (the translation alone, or the source
// and the translation) when the user sends or schedules. The bar is its own:
// it stands over the composer while the feature is on.
#include "engine/clock.h"
#include "ui/chat/feature/chat_feature.h"

#include <qcoro/qcorotask.h>
#include <QFontDatabase>
#include <QObject>
#include <QString>

#include <optional>

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::translate {

struct DraftResult {
    QString source, text, via;
};

class DraftTranslation : public QObject, public ChatFeature {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 600;

    explicit DraftTranslation(ChatPage& page);

    // ChatFeature: typing asks for a translation; the composer's switch.
    void opened() override;
    void closing() override;
    void fillComposer(ComposerArgs& a) override;
    // The text to send for the trimmed composer text; nothing when the
    // translation failed (a toast said so and the caller sends nothing).
    QCoro::Task<std::optional<QString>> outgoingText(QString text) override;

    bool on() const { return _draftTr; }
    bool busy() const { return _draftBusy; }
    const std::optional<DraftResult>& result() const { return _draftResult; }

    // Switches the feature; on with text in the composer translates it after 600 ms.
    void _toggleDraft();
    // The composer's text changed (or a toggle or a language change asks again).
    void _draftSoon();
    QCoro::Task<std::optional<DraftResult>> _runDraft(QString text);
    void chooseLang(const QString& code);
    void chooseSend(const QString& mode);

signals:
    void changed();

private:
    QString words() const;
    // The bar shows while the feature is on, translation is offered and the composer shows.
    void refreshBar();
    void set(bool busy, std::optional<DraftResult> result);

    ChatPage& page_;
    QWidget* bar_ = nullptr;
    bool _draftTr = false;
    bool _draftBusy = false;
    std::optional<DraftResult> _draftResult;
    TimerHandle _draftTimer;
    quint64 _draftGen = 0;
    QString _draftWords;
};

// The bar above the composer: the target language, the send mode, the
// preview and a close button. Reads the draft state at every refresh.
QWidget* makeDraftBar(DraftTranslation& draft, QWidget* parent);
// A target language's name in the draft bar's list: its own name, or its
// English name when none of the installed scripts can draw that (no boxes).
QString draftLangLabel(const QString& code, const QList<QFontDatabase::WritingSystem>& installed);
void refreshDraftBar(QWidget* bar, const DraftTranslation& draft);

}  // namespace fenk::ui::chat::translate
