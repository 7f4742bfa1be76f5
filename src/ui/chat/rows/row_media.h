#pragma once
// What message rows load besides their layout: pictures decoded at the size
// shown, link previews, file downloads in progress and the voice being played.
// Rows ask while they lay out or paint; an arrival asks the list to repaint,
// or to lay one row out again when its height changes (a preview).
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace fenk::api {
struct LinkPreview;
class BizApi;
}  // namespace fenk::api

namespace fenk::ui {
class AvatarPainter;
}
namespace fenk::ui::chat::botui {
class BotViewStates;
}

namespace fenk::ui::chat::rows {

class RowMedia : public QObject {
    Q_OBJECT
public:
    using PreviewFetch =
        std::function<QCoro::Task<std::optional<api::LinkPreview>>(QString url)>;

    explicit RowMedia(QObject* parent = nullptr);
    ~RowMedia() override;

    enum class Load { pending, ready, failed };
    struct Picture {
        Load load = Load::pending;
        QImage image;
    };
    // A picture for a box of width `width`: the local file (this device's own
    // copy), else the link. Decoded upright at about that width, once per source.
    Picture picture(const QString& localPath, const QString& url, int width);

    // The preview of url once it arrived with a title; the row key asked for
    // it and is laid out again on arrival.
    const api::LinkPreview* preview(const QString& url, const QString& rowKey);
    void setPreviewFetch(PreviewFetch fetch) { fetch_ = std::move(fetch); }

    // A user's name by id (forwarded-from lines), none until it arrived; the
    // row that asked is laid out again then.
    using NameFetch = std::function<QCoro::Task<QString>(QString userID)>;
    std::optional<QString> userName(const QString& userID, const QString& rowKey);
    void setNameFetch(NameFetch fetch) { nameFetch_ = std::move(fetch); }

    // The text of a revoked own message that may go back into the composer
    // ("" when none or when the composer is disabled).
    using RevokedText = std::function<QString(const QString& clientMsgID)>;
    void setRevokedText(RevokedText fn) { revokedText_ = std::move(fn); }
    QString revokedText(const QString& clientMsgID) const {
        return revokedText_ ? revokedText_(clientMsgID) : QString();
    }

    // A file being downloaded before it opens: its fraction, none when idle.
    std::optional<double> download(const QString& clientMsgID) const;
    void setDownload(const QString& clientMsgID, std::optional<double> fraction);

    // Avatars drawn into rows (senders, contact cards).
    AvatarPainter& avatars() { return *avatars_; }

    // Spoilers, folded quotes and waiting keyboard buttons of bot messages.
    botui::BotViewStates& botStates() { return *botStates_; }

    // How much of a long text the row of rowKey shows (UTF-16 units); each
    // "show more" adds some and lays the row out again.
    int textShown(const QString& rowKey) const;
    void showMoreText(const QString& rowKey);

    // The voice message playing now ("" for none).
    QString playing() const;

    // Pictures kept at most (decoded at display size, so small).
    static constexpr int kMaxPictures = 300;

signals:
    void repaint();
    void relayout(const QString& rowKey);

private:
    QCoro::Task<> loadUrl(QString key, QString url, int width);
    QCoro::Task<> loadPreview(QString url);
    QCoro::Task<> loadName(QString userID);
    void store(const QString& key, Picture picture);

    QHash<QString, Picture> pictures_;
    struct PreviewSlot;
    QHash<QString, std::shared_ptr<PreviewSlot>> previews_;
    QHash<QString, double> downloads_;
    QHash<QString, int> textShown_;
    PreviewFetch fetch_;
    NameFetch nameFetch_;
    RevokedText revokedText_;
    QHash<QString, QString> names_;             // resolved, "" when unknown
    QHash<QString, QSet<QString>> nameWaiters_;  // id -> rows waiting
    AvatarPainter* avatars_ = nullptr;
    botui::BotViewStates* botStates_ = nullptr;
};

// Decodes a local picture upright, scaled to width (keeping its shape); null on failure.
QImage decodeUprightAt(const QString& path, int width);

}  // namespace fenk::ui::chat::rows
