#pragma once
// The composer of a moment: text (at most 2000 UTF-16 units, never cutting a
// character in two), up to nine pictures or one video uploading as soon as
// they are added, the audience and the mentioned friends. Post waits for
// every upload; one POST publishes; the new post shows in the timeline at once.
// Leaving a non-empty draft asks first; the draft's temporary files go with it.
#include "im/moments/moment_records.h"
#include "ui/kit/page.h"
#include "ui/moments/moments_pages.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace fenk::ui::moments {

class ComposeMedia;
class ComposeGrid;
class ComposeNoteRows;

// text cut to at most units UTF-16 units, never between the halves of a pair.
QString clipToUnits(const QString& text, int units);

class ComposePage : public Page {
    Q_OBJECT
public:
    explicit ComposePage(ComposeStart start, QWidget* parent = nullptr);

    bool canPost() const;
    QCoro::Task<> post();
    // Asks before a non-empty draft is dropped; true when the page may close.
    QCoro::Task<bool> leave();
    bool canClose() override;

    QPlainTextEdit* field() const { return text_; }
    ComposeMedia& media() const { return *media_; }
    QPushButton* postButton() const { return post_; }
    const fenk::moments::MomentVisibility& visibility() const { return vis_; }
    void setVisibility(fenk::moments::MomentVisibility vis);
    void setMentions(QStringList ids);
    // The publish request made of the draft.
    Json requestBody() const;
    // A feed note rather than a moment (the square's publish sheet): adds
    // the note's title, topics, music and collection rows.
    void setNoteMode(bool on);
    ComposeNoteRows* noteRows() const { return noteRows_; }
    // A note's audience from its sheet: the square (refused while the square
    // is known to be off or banned for the user), friends, or chosen friends.
    QCoro::Task<> noteVis();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // Settles the starting audience once the square state is known.
    QCoro::Task<> settleAudience();

    ComposeStart start_;
    bool started_ = false, posting_ = false, leaving_ = false, note_ = false;
    fenk::moments::MomentVisibility vis_{};
    QStringList mentions_{};
    ComposeMedia* media_;
    QPlainTextEdit* text_;
    QLabel* counter_;
    ComposeGrid* grid_;
    QVBoxLayout* col_;
    ComposeNoteRows* noteRows_ = nullptr;
    QPushButton* post_;
    QPushButton* audience_;
    QPushButton* mention_;
};

}  // namespace fenk::ui::moments
