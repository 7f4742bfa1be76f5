/*
 * Turns stored JSON into documents and works out sizes, plain text, table rows and the first image
 * from them. Loading runs from text to parsed JSON to a filtered list of operations and ends in
 * line break normalization; a failure on the way gives the empty document instead of an error.
 * Table bounds are applied in two ways: tableRows cuts silently so reading goes on, while
 * tableProblem names the bound so that a caller can refuse the data.
 */
#include "notes/delta/note_document.h"

#include "notes/delta/delta_json.h"
#include "util/json_bounded.h"
#include "util/json_safe.h"

#include <algorithm>

namespace fenk::notes {

Delta documentFromStored(const Json& stored) {
    const Json& value = stored;
    if (value.is_string()) return documentFromStoredText(QString::fromStdString(value.get_ref<const std::string&>()));
    const Json* list = nullptr;
    if (value.is_array()) list = &value;
    else if (value.is_object() && jsafe::member(value, "ops").is_array()) list = &jsafe::member(value, "ops");
    if (!list) return emptyDocument();
    Json objects = Json::array();
    for (const Json& entry : *list)
        if (entry.is_object()) objects.push_back(entry);
    auto doc = deltaFromJson(objects);
    if (!doc || doc->empty() || !doc->isDocument()) return emptyDocument();
    return normalizedLineBreaks(*doc);
}

Delta documentFromStoredText(const QString& text) {
    if (text.isEmpty()) return emptyDocument();
    const Json value = parseJsonOrDiscarded(text.toStdString());
    // A string decoded from the text stops here. documentFromStored sends strings back to this
    // function, so nested quoting would otherwise recurse once per level.
    if (value.is_discarded() || value.is_string()) return emptyDocument();
    return documentFromStored(value);
}

QString documentToStoredText(const Delta& doc) {
    return QString::fromStdString(Json{{"ops", deltaToJson(doc)}}.dump());
}

QList<QStringList> tableRows(const Json& data) {
    QList<QStringList> rows;
    qsizetype width = 0;
    for (const Json& row : jsafe::list(data, "rows")) {
        if (!row.is_array()) continue;
        // Checked after the skip above, so entries that are not lists do not use up the row bound.
        if (rows.size() >= kMaxTableRows) break;
        QStringList cells;
        cells.reserve(std::min<qsizetype>(qsizetype(row.size()), kMaxTableColumns));
        for (const Json& cell : row) {
            if (cells.size() >= kMaxTableColumns) break;
            cells.append(QString::fromStdString(jsafe::textOf(cell)).left(kMaxTableCellLength));
        }
        // The longest row after cutting sets the width, which is therefore at most
        // kMaxTableColumns.
        width = std::max(width, cells.size());
        rows.append(cells);
    }
    // Rows that are all empty lists give a width of 0, which must not reach the division below.
    if (rows.isEmpty() || width == 0) return {QStringList{QString()}};
    // Filling up may not pass the cell bound: the rows past it are left out.
    if (rows.size() * width > kMaxTableCells) rows.resize(kMaxTableCells / width);
    // With 1000 rows and a width of 30, 20'000 / 30 keeps 666 rows, or 19'980 cells once filled.
    // Cutting comes first so that dropped rows are not filled.
    for (QStringList& row : rows)
        while (row.size() < width) row.append(QString());
    return rows;
}

// Measures the data as given, so entries that are not lists count as rows here although tableRows
// skips them. Data that passes therefore loses no row or cell to the bounds when tableRows reads
// it.
QString tableProblem(const Json& data) {
    const Json& list = jsafe::member(data, "rows");
    if (!list.is_array()) return {};
    if (qsizetype(list.size()) > kMaxTableRows)
        return QStringLiteral("a table may have at most %1 rows").arg(kMaxTableRows);
    qsizetype width = 0;
    for (const Json& row : list) {
        if (!row.is_array()) continue;
        if (qsizetype(row.size()) > kMaxTableColumns)
            return QStringLiteral("a table may have at most %1 columns").arg(kMaxTableColumns);
        width = std::max(width, qsizetype(row.size()));
        for (const Json& cell : row) {
            if (cell.is_null()) continue;
            if (!cell.is_string()) return QStringLiteral("a table cell must be text");
            // Counts UTF-16 units, as the cut in tableRows does: a character outside the basic
            // plane counts as two.
            if (QString::fromStdString(cell.get_ref<const std::string&>()).size() > kMaxTableCellLength)
                return QStringLiteral("a table cell may hold at most %1 characters").arg(kMaxTableCellLength);
        }
    }
    // Short rows count at full width: 201 rows of which one has 100 cells make 20'100 and are
    // refused, however few cells the others hold.
    if (qsizetype(list.size()) * width > kMaxTableCells)
        return QStringLiteral("a table may have at most %1 cells").arg(kMaxTableCells);
    return {};
}

QString embedsProblem(const Delta& delta) {
    for (const DeltaOp& op : delta.ops()) {
        if (!op.isEmbed()) continue;
        const Json& table = jsafe::member(op.embed, "table");
        if (table.is_null()) continue;
        if (QString why = tableProblem(table); !why.isEmpty()) return why;
    }
    return {};
}

qint64 documentBytes(const Delta& doc) {
    qint64 bytes = 0;
    for (const DeltaOp& op : doc.ops()) {
        if (!op.isInsert()) continue;
        if (!op.embed.is_null()) {
            bytes += qint64(op.embed.dump().size());
            continue;
        }
        // Sized from the UTF-16 units without building a UTF-8 copy: "é" adds 2, "€" adds 3.
        // Attributes add nothing.
        for (const QChar c : op.text) {
            const char16_t u = c.unicode();
            // A surrogate pair is 4 bytes in UTF-8: 2 for each half.
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (c.isSurrogate() ? 2 : 3);
        }
    }
    return bytes;
}

QString documentPlainText(const Delta& doc) {
    QString out;
    for (const DeltaOp& op : doc.ops()) {
        if (!op.isInsert()) continue;
        if (op.embed.is_null()) {
            out += op.text;
            continue;
        }
        const Json& table = jsafe::member(op.embed, "table");
        if (table.is_null()) continue;
        // Going through tableRows keeps the output within the table bounds. A row "a", "", "b"
        // gives "a b", and a row of empty cells still gives its line break.
        for (const QStringList& row : tableRows(table)) {
            QStringList filled;
            for (const QString& cell : row)
                if (!cell.isEmpty()) filled.append(cell);
            out += filled.join(QLatin1Char(' ')) + QLatin1Char('\n');
        }
    }
    return out.trimmed();
}

QString documentFirstImage(const Delta& doc) {
    for (const DeltaOp& op : doc.ops()) {
        if (!op.isEmbed()) continue;
        const Json& url = jsafe::member(op.embed, "image");
        // An image with an empty or non-text URL is passed over and the search goes on.
        if (url.is_string() && !url.get_ref<const std::string&>().empty())
            return QString::fromStdString(url.get_ref<const std::string&>());
    }
    return {};
}

namespace {

bool breaksInView(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

}  // namespace

QString normalizedLineBreaks(QString text) {
    // "\n" is not among the characters looked for, so ordinary text returns here without being
    // rebuilt.
    if (std::none_of(text.cbegin(), text.cend(), breaksInView)) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\r') {
            // Only the "\r" directly before a "\n" is dropped: "\r\r\n" becomes two line breaks.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) continue;  // the "\n" follows
            out += QLatin1Char('\n');
        } else if (u == 0x2029) {
            out += QLatin1Char('\n');
        } else if (u == 0xFDD0 || u == 0xFDD1) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += text.at(i);
        }
    }
    return out;
}

Delta normalizedLineBreaks(const Delta& delta) {
    const bool needed = std::any_of(delta.ops().begin(), delta.ops().end(), [](const DeltaOp& op) {
        return op.isInsert() && op.embed.is_null() && std::any_of(op.text.cbegin(), op.text.cend(), breaksInView);
    });
    if (!needed) return delta;
    Delta out;
    out.reserve(delta.ops().size());
    for (const DeltaOp& op : delta.ops()) {
        // Retains, deletes and embeds pass as they are. They address the base document, so their
        // counts must not change even when inserted text gets shorter.
        if (!op.isInsert() || !op.embed.is_null()) {
            out.push(op);
            continue;
        }
        DeltaOp copy = op;
        copy.text = normalizedLineBreaks(op.text);
        out.push(std::move(copy));
    }
    return out;
}

bool endsWithLineBreak(const Delta& doc) {
    // Emptiness is tested first because back() needs at least one operation.
    if (doc.empty() || !doc.isDocument()) return false;
    const DeltaOp& last = doc.ops().back();
    return last.embed.is_null() && last.text.endsWith(QLatin1Char('\n'));
}

}  // namespace fenk::notes
