// The draft translation bar: one row of a column (label, language and send
// mode choices, the preview) and a close button.
#include "ui/chat/translate/draft_translation.h"

#include "im/pipeline/tr_settings.h"
#include "services/i18n.h"
#include "ui/kit/icon_button.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fenk::ui::chat::translate {

namespace {

// The code is what the list stores as item data and what is compared with the saved target; the
// two names are only for display.
struct DraftLang {
    const char* code;
    const char* label;    // the language's own name, never translated
    const char* english;  // shown instead when no installed font has its script
    QFontDatabase::WritingSystem script;
};

// The order here is the order in the list. Labels are decoded as UTF-8, so this file must be saved
// in that encoding.
const DraftLang kDraftLangs[] = {
    {"zh-CN", "简体中文", "Chinese (Simplified)", QFontDatabase::SimplifiedChinese},
    {"zh-TW", "繁體中文", "Chinese (Traditional)", QFontDatabase::TraditionalChinese},
    {"en", "English", "English", QFontDatabase::Latin},
    {"ja", "日本語", "Japanese", QFontDatabase::Japanese},
    {"ko", "한국어", "Korean", QFontDatabase::Korean},
    {"vi", "Tiếng Việt", "Vietnamese", QFontDatabase::Vietnamese},
    {"th", "ไทย", "Thai", QFontDatabase::Thai}};

// Upper limit of the preview's height; a longer translation scrolls inside it.
constexpr int kDraftPreviewMaxPx = 84;

// An unknown value makes findData answer -1, and setting that index clears the choice. Signals are
// blocked meanwhile, so a refresh does not reach listeners as a change of index.
void selectDraftData(QComboBox* box, const QString& value) {
    const QSignalBlocker quiet(box);
    // A stored language outside the list shows no entry.
    box->setCurrentIndex(box->findData(value));
}

}  // namespace

// With Thai among the installed scripts "th" gives its own name, without it "Thai". A code missing
// from the table, say "fr", comes back unchanged.
QString draftLangLabel(const QString& code, const QList<QFontDatabase::WritingSystem>& installed) {
    for (const DraftLang& l : kDraftLangs)
        if (code == QLatin1String(l.code))
            return QString::fromUtf8(installed.contains(l.script) ? l.label : l.english);
    return code;
}

// Builds the widgets once; refreshDraftBar finds them again by object name, so a name changed here
// must change there too.
QWidget* makeDraftBar(DraftTranslation& draft, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName("draft-bar");
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    auto* label = new QLabel(i18n::t("translate.composeTo"));
    label->setFont(uiFont(13));
    label->setProperty("role", "soft");
    auto* lang = new QComboBox;
    lang->setObjectName("draft-lang");
    // Asked once for the whole list instead of once per language.
    const QList<QFontDatabase::WritingSystem> scripts = QFontDatabase::writingSystems();
    for (const DraftLang& l : kDraftLangs)
        lang->addItem(draftLangLabel(QString::fromLatin1(l.code), scripts), QString::fromLatin1(l.code));
    auto* send = new QComboBox;
    send->setObjectName("draft-send");
    // The second argument is the value that is saved and compared with draftSend; the first is
    // only its label.
    send->addItem(i18n::t("translate.sendBoth"), QStringLiteral("both"));
    send->addItem(i18n::t("translate.sendOnly"), QStringLiteral("translated"));
    for (QComboBox* box : {lang, send}) {
        box->setFont(uiFont(13));
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    controls->addWidget(label);
    controls->addWidget(lang);
    controls->addWidget(send);
    controls->addStretch(1);
    column->addLayout(controls);

    auto* scroll = new QScrollArea;
    scroll->setObjectName("draft-scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the label follow the viewport's width. Together with word wrap and no horizontal bar, a
    // long translation grows downwards only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    auto* preview = new QLabel;
    preview->setObjectName("draft-preview");
    preview->setFont(uiFont(14));
    preview->setWordWrap(true);
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setWidget(preview);
    column->addWidget(scroll);
    row->addLayout(column, 1);

    auto* close = new IconButton(IconButton::Glyph::Close);
    close->setObjectName("draft-close");
    close->setToolTip(i18n::t("common.close"));
    close->setFixedSize(28, 28);
    row->addWidget(close, 0, Qt::AlignTop);

    // The handlers run after this function has returned, so the draft must outlive the bar; with
    // the bar as context they are disconnected when it is deleted. Qt emits activated for the
    // user's choice, not when refreshDraftBar sets an index.
    DraftTranslation* d = &draft;
    QObject::connect(lang, &QComboBox::activated, bar, [d, lang](int i) { d->chooseLang(lang->itemData(i).toString()); });
    QObject::connect(send, &QComboBox::activated, bar, [d, send](int i) { d->chooseSend(send->itemData(i).toString()); });
    QObject::connect(close, &QAbstractButton::clicked, bar, [d] { d->_toggleDraft(); });
    // The preview's colour is written into its own style sheet as a fixed value, so a new theme
    // needs a refresh to replace it.
    themes().changed.watch(bar, [bar, d](const quint64&) { refreshDraftBar(bar, *d); });
    refreshDraftBar(bar, draft);
    return bar;
}

void refreshDraftBar(QWidget* bar, const DraftTranslation& draft) {
    if (!bar) return;
    const Tr& tr = Tr::I();
    selectDraftData(bar->findChild<QComboBox*>("draft-lang"), tr.draftTarget());
    selectDraftData(bar->findChild<QComboBox*>("draft-send"), tr.draftSend);
    auto* preview = bar->findChild<QLabel*>("draft-preview");
    QString text;
    bool hint = false;
    // Busy is tested first because the previous result is kept while a new request runs; the
    // loading text covers it until the answer comes.
    if (draft.busy()) {
        text = i18n::t("translate.loading");
        hint = true;
    } else if (draft.result()) {
        text = draft.result()->text;
    } else {
        text = i18n::t("translate.composeHint");
        hint = true;
    }
    preview->setText(text);
    // Coloured here: the scroll area's own style sheet hides the theme's label colours.
    const Tg& tg = TgX::tg(bar);
    preview->setStyleSheet(QStringLiteral("color: %1;").arg((hint ? tg.textMuted : tg.textMain).name()));
    auto* scroll = bar->findChild<QScrollArea*>("draft-scroll");
    // The floor of 100 keeps a viewport that has not been laid out yet from wrapping the text into
    // a very tall column.
    const int wanted = preview->heightForWidth(std::max(100, scroll->viewport()->width()));
    // A wanted height of 40 is used as it is, 200 becomes 84 and scrolls, and an empty text still
    // gets one line's height.
    scroll->setFixedHeight(std::clamp(wanted, QFontMetrics(preview->font()).height(), kDraftPreviewMaxPx));
}

}  // namespace fenk::ui::chat::translate
