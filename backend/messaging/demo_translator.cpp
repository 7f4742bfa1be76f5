/*
 * Translates short texts by looking words up in a fixed table, and marks the text when nothing
 * matched. translate trims the input, guesses its language from the characters alone, and returns
 * early when there is nothing to translate or the guess equals the target's family. English is
 * then matched word by word, while Chinese and Japanese, written without spaces, are matched by
 * substring.
 */
#include "backend/messaging/demo_translator.h"

#include <QRegularExpression>

namespace fenk::backend::demo_translator {

namespace {

struct DemoWord {
    const char* en;
    const char* zh;
    const char* ja;
};

// The order matters for substring matching: 你好 under "hello" must be replaced before 好 under
// "good" and 你 under "you" would split it.
const DemoWord kDemoWords[] = {
    {"hello", "你好", "こんにちは"}, {"world", "世界", "世界"},     {"good", "好", "良い"},
    {"morning", "早上", "朝"},       {"thanks", "谢谢", "ありがとう"}, {"friend", "朋友", "友達"},
    {"tomorrow", "明天", "明日"},    {"coffee", "咖啡", "コーヒー"},  {"dinner", "晚饭", "夕食"},
    {"yes", "是", "はい"},           {"see", "见", "会う"},          {"you", "你", "あなた"},
    {"love", "爱", "愛"},            {"time", "时间", "時間"},       {"today", "今天", "今日"},
};

// The range also covers kana, so Japanese text passes too, and sourceOf has to test hasKana first.
bool hasCjk(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x3040 && c.unicode() <= 0x9fff) return true;
    return false;
}

bool hasKana(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x3040 && c.unicode() <= 0x30ff) return true;
    return false;
}

bool hasLatin(const QString& s) {
    for (const QChar c : s)
        if (c.isLetter() && c.unicode() < 0x250) return true;
    return false;
}

// The target's language family: "en", "zh", "ja" or the code itself.
QString familyOf(const QString& target) {
    if (target.startsWith(QLatin1String("zh"))) return QStringLiteral("zh");
    return target.section('-', 0, 0).toLower();
}

QString sourceOf(const QString& text) {
    if (hasKana(text)) return QStringLiteral("ja");
    // Japanese written without kana, such as 世界, is taken for Chinese; Latin letters mixed with
    // such characters give no source.
    if (hasCjk(text) && !hasLatin(text)) return QStringLiteral("zh");
    if (!hasCjk(text) && hasLatin(text)) return QStringLiteral("en");
    return {};
}

QString wordIn(const DemoWord& w, const QString& family) {
    if (family == "zh") return QString::fromUtf8(w.zh);
    if (family == "ja") return QString::fromUtf8(w.ja);
    return QString::fromUtf8(w.en);
}

}  // namespace

Translation translate(const QString& text, const QString& target) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !(hasLatin(trimmed) || hasCjk(trimmed))) return {text, QStringLiteral("skip")};
    const QString family = familyOf(target);
    const QString source = sourceOf(trimmed);
    if (!source.isEmpty() && source == family) return {text, QStringLiteral("same")};
    QString out = trimmed;
    bool changed = false;
    if (source == "en" && (family == "zh" || family == "ja")) {
        static const QRegularExpression wordRe(QStringLiteral("[A-Za-z]+"));
        QString built;
        qsizetype last = 0;
        for (auto it = wordRe.globalMatch(trimmed); it.hasNext();) {
            const auto m = it.next();
            // Copies what lies between the matches, so "Hello, friend!" becomes "你好, 朋友!" with its
            // punctuation.
            built += trimmed.mid(last, m.capturedStart() - last);
            QString word = m.captured();
            for (const DemoWord& w : kDemoWords) {
                if (word.compare(QLatin1String(w.en), Qt::CaseInsensitive) == 0) {
                    word = wordIn(w, family);
                    changed = true;
                    break;
                }
            }
            built += word;
            last = m.capturedEnd();
        }
        out = built + trimmed.mid(last);
    } else if ((source == "zh" || source == "ja") && !family.isEmpty()) {
        for (const DemoWord& w : kDemoWords) {
            const QString from = wordIn(w, source);
            if (out.contains(from)) {
                // English needs the space: 你好世界 becomes "hello world " and the trim below drops
                // the last one.
                out.replace(from, wordIn(w, family) + (family == "en" ? " " : ""));
                changed = true;
            }
        }
        out = out.trimmed();
    }
    if (changed) return {out, QStringLiteral("table")};
    // The two-argument arg fills both places in one pass, so a "%2" inside the target is not
    // replaced.
    return {QStringLiteral("[%1] %2").arg(target, trimmed), QStringLiteral("echo")};
}

}  // namespace fenk::backend::demo_translator
