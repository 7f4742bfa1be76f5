/*
 * Shows a searchable list of group members and closes with the one picked. MentionSheet owns the
 * state, namely the query, the members shown and whether everyone may be mentioned; MentionList
 * reads it as a friend and paints it. A text change redraws the rows at once and starts _load,
 * whose answer replaces the members later. Row numbers count the entry for everyone when it is
 * shown, so code that turns a row into a member has to subtract it.
 */
#include "ui/chat/mention/mention_sheet.h"

#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/painted_list.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/glyphs.h"
#include "util/text/text_util.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace fenk::ui::chat {

namespace {
QString mentionQs(const std::string& s) {
    return QString::fromStdString(s);
}
// Fits the 40 px avatar with 8 px above and below.
constexpr int kMentionRowPx = 56;
}  // namespace

class MentionList : public PaintedList {
public:
    explicit MentionList(MentionSheet& sheet) : sheet_(sheet), avatars_([this] { viewport()->update(); }) {
        setObjectName("mentionList");
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(this, &PaintedList::activated, this, [this](int row) { sheet_.pick(row); });
    }
    // Must be called after each change of shown_ or query_, since the row count is derived from
    // both.
    void reload() {
        relayoutRows();
        viewport()->update();
    }

protected:
    int rowCount() const override { return int(sheet_.rowIDs().size()); }
    int rowHeight(int, int) const override { return kMentionRowPx; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override {
        const Tg& tg = TgX::tg(this);
        if (state.hovered || state.current) p.fillRect(rect, tg.fill);
        const QRect avatar(rect.left() + 16, rect.top() + 8, 40, 40);
        QString name;
        if (row == 0 && sheet_.canAll_ && sheet_.query_.isEmpty()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(tg.accent);
            p.drawEllipse(avatar);
            paintGlyph(p, Glyph::loudspeaker, QRectF(avatar).adjusted(10, 10, -10, -10), tg.onAccent);
            name = i18n::t("app.chat.chatPage.everyone");
        } else {
            // With the entry for everyone on top, row 3 is shown_[2]; without it, row 3 is
            // shown_[3]. This condition has to agree with the one in rowIDs.
            const int at = row - (sheet_.canAll_ && sheet_.query_.isEmpty() ? 1 : 0);
            const auto& m = sheet_.shown_[size_t(at)];
            name = mentionQs(m.nickname());
            avatars_.paint(p, avatar, mentionQs(m.userID()), name, mentionQs(m.faceURL()));
        }
        p.setPen(tg.textMain);
        p.setFont(uiFont(15));
        // The name starts at 68 (16 margin, 40 avatar, 12 gap) and ends 16 before the right edge,
        // hence the 84: a row 360 px wide leaves 276 for the text.
        p.drawText(rect.adjusted(68, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(name, Qt::ElideRight, rect.width() - 84));
    }

private:
    MentionSheet& sheet_;
    AvatarPainter avatars_;
};

MentionSheet::MentionSheet(QString myUserID, bool canMentionAll, Query query, QWidget* parent)
    : QWidget(parent), me_(std::move(myUserID)), canAll_(canMentionAll), queryFn_(std::move(query)) {
    setObjectName("mentionSheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 0);
    column->setSpacing(8);
    search_ = new QLineEdit;
    search_->setObjectName("mentionSearch");
    search_->setPlaceholderText(i18n::t("app.chat.chatPage.searchMember"));
    search_->setFont(uiFont(15));
    search_->setMinimumHeight(38);
    search_->addAction(glyphIcon(Glyph::search, TgX::tg(this).textMuted), QLineEdit::LeadingPosition);
    column->addWidget(search_);
    list_ = new MentionList(*this);
    column->addWidget(list_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
        query_ = t.trimmed();
        // Redrawn before the answer is there because the entry for everyone depends on query_
        // alone; the former members stay listed until then.
        list_->reload();
        launch(this, _load());
    });
    launch(this, _load());
}

QStringList MentionSheet::rowIDs() const {
    QStringList out;
    if (canAll_ && query_.isEmpty()) out << text_util::kAtAllTag;
    for (const auto& m : shown_) out << mentionQs(m.userID());
    return out;
}

void MentionSheet::pick(int row) {
    const QStringList ids = rowIDs();
    // Also turns down a row number that no longer exists after the list became shorter.
    if (row < 0 || row >= ids.size()) return;
    if (ids[row] == text_util::kAtAllTag) {
        // The tag takes the place of a user id, so the receiver can tell this pick from a member.
        closeModal(this, MentionPick{text_util::kAtAllTag, i18n::t("app.chat.chatPage.everyone")});
        return;
    }
    const auto& m = shown_[size_t(row - (ids.first() == text_util::kAtAllTag ? 1 : 0))];
    closeModal(this, MentionPick{mentionQs(m.userID()), mentionQs(m.nickname())});
}

QCoro::Task<> MentionSheet::_load() {
    Alive alive(this);
    // Typing "a" and then "an" may start loads 2 and 3. Should the answer to load 2 come last, 2
    // != 3 and it is dropped.
    const int generation = ++generation_;
    try {
        auto asking = queryFn_(query_);
        std::vector<imsdk::ImGroupMember> members = co_await std::move(asking);
        // A newer query started meanwhile: its answer decides the list.
        if (!alive || generation != generation_) co_return;
        shown_.clear();
        for (auto& m : members)
            if (mentionQs(m.userID()) != me_) shown_.push_back(std::move(m));
        list_->reload();
    } catch (...) {
        // The list stays as it was.
    }
}

void MentionSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), TgX::tg(this).bg);
}

namespace mention_sheet {

QCoro::Task<std::optional<MentionPick>> showMentionSheet(const QWidget* context, QString myUserID,
                                                         bool canMentionAll, MentionSheet::Query query) {
    auto* sheet = new MentionSheet(std::move(myUserID), canMentionAll, std::move(query));
    // Six tenths of the window height, so 800 px give 480. The minimum keeps the sheet from
    // shrinking when a search finds few members; without a context none is set.
    if (const QWidget* win = context ? context->window() : nullptr) sheet->setMinimumHeight(win->height() * 6 / 10);
    auto shown = showSheet<MentionPick>(context, sheet);
    co_return co_await std::move(shown);
}

}  // namespace mention_sheet
}  // namespace fenk::ui::chat

#include "moc_mention_sheet.cpp"
