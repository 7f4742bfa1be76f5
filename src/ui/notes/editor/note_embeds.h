#pragma once
// How the three embeds of a note look inside the text: a picture (a framed
// box naming its host), a divider line and a table grid whose first row is
// the header. Each is one object character of the document.
#include <QObject>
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
};

// Registers the embed painter on the document's layout.
void installEmbeds(QTextDocument& doc);

}  // namespace fenk::ui::notes
