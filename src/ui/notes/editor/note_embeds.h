#pragma once
// How the three embeds of a note look inside the text: a picture (loaded from
// the back end's host; a framed box naming the host until then), a divider
// line and a table grid whose first row is the header. Each is one object
// character of the document.
#include <qcoro/qcorotask.h>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QTextObjectInterface>

class QTextDocument;

namespace fenk::ui::notes {

class NoteEmbedPainter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

private:
    // The picture of an image embed once loaded (only from the back end's host).
    QImage pictureOf(const QString& url, QTextDocument* doc);
    QCoro::Task<> load(QString url, QTextDocument* doc);
    QHash<QString, QImage> pictures_;
    QSet<QString> loading_;
};

// Registers the embed painter on the document's layout.
void installEmbeds(QTextDocument& doc);

}  // namespace fenk::ui::notes
