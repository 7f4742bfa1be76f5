#include "notes/delta/note_document.h"

#include "notes/delta/delta_json.h"
#include "util/json_bounded.h"
#include "util/json_safe.h"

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
    return std::move(*doc);
}

Delta documentFromStoredText(const QString& text) {
    if (text.isEmpty()) return emptyDocument();
    const Json value = parseJsonOrDiscarded(text.toStdString());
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
        QStringList cells;
        for (const Json& cell : row) cells.append(QString::fromStdString(jsafe::textOf(cell)));
        width = std::max(width, cells.size());
        rows.append(cells);
    }
    if (rows.isEmpty() || width == 0) return {QStringList{QString()}};
    for (QStringList& row : rows)
        while (row.size() < width) row.append(QString());
    return rows;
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
        if (url.is_string() && !url.get_ref<const std::string&>().empty())
            return QString::fromStdString(url.get_ref<const std::string&>());
    }
    return {};
}

bool endsWithLineBreak(const Delta& doc) {
    if (doc.empty() || !doc.isDocument()) return false;
    const DeltaOp& last = doc.ops().back();
    return last.embed.is_null() && last.text.endsWith(QLatin1Char('\n'));
}

}  // namespace fenk::notes
