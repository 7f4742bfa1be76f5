#pragma once
// The user's translation settings, kept on the back end and mirrored here;
// owns the Translator. Setters change memory first, then send one request;
// a failed request raises to the caller and the memory keeps the new value.
#include "im/pipeline/translator.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace fenk {

// The back-end operations the settings use (BizApi by default via Im).
struct TrApi {
    std::function<QCoro::Task<Json>()> getTranslate;
    std::function<QCoro::Task<Json>(Json body)> putTranslate;
    std::function<QCoro::Task<Json>(QString conversationID, bool on)> putTranslateAuto;
    Translator::Request translateMessages;
    Translator::TranslateText translateDraft;
};

class Tr : public QObject {
    Q_OBJECT
public:
    explicit Tr(TrApi api, QObject* parent = nullptr);
    ~Tr() override;
    // The single instance, created on first use with the operations given to
    // setDefaultApi.
    static Tr& I();
    static void setDefaultApi(TrApi api);
    // Tests: drops the single instance.
    static void resetInstance();

    bool available = false;
    bool draftButton = false;
    QString lang;
    QString mode = QStringLiteral("both");
    QString draftLang;
    QString draftSend = QStringLiteral("both");
    QStringList auto_;

    Translator& translator();

    // Answers whether the settings are loaded; a load in progress is joined.
    QCoro::Task<bool> load(bool force = false);
    void apply(const Json& settings);
    QString target() const;
    QString draftTarget() const;
    bool isAuto(const QString& conversationID) const { return auto_.contains(conversationID); }

    // Another account signed in: back to the defaults, the next load fetches
    // that account's settings and answers for the previous one are dropped.
    void resetAccount();

    QCoro::Task<> setAuto(QString conversationID, bool on);
    QCoro::Task<> setLang(QString code);
    QCoro::Task<> setMode(QString value);
    QCoro::Task<> setDraftLang(QString value);
    QCoro::Task<> setDraftSend(QString value);
    QCoro::Task<> setDraftButton(bool value);

signals:
    void changed();
    void loadEnded();  // a load finished, loaded or not

private:
    QCoro::Task<bool> runLoad();
    QCoro::Task<> put(Json body);

    TrApi api_;
    Translator* translator_ = nullptr;
    enum class Load { idle, running, loaded } load_ = Load::idle;
    quint64 loadGen_ = 0;
};

}  // namespace fenk
