/*
 * Keeps an open note in step with the server: local edits go through ot_ to post(), and stream
 * events come back through onData(), where a hello sets the document and revision and an operation
 * either acknowledges our own edit or is passed on as a remote one. Lost streams and failed posts
 * lead back to connectStream(), which resumes from ot_.rev or asks for the whole note.
 * setJournal() has to come before start(), which loads the edits of an earlier run. Callbacks may
 * destroy or dispose of the session, so the code checks self and disposed_ after them before it
 * touches members again.
 */
#include "notes/live/note_live.h"

#include "notes/delta/delta_algebra.h"
#include "notes/live/collab.h"

#include <QPointer>

namespace fenk::notes {

NoteLive::NoteLive(QString cid, QString noteID, std::shared_ptr<LiveTransport> transport, Callbacks callbacks,
                   QObject* parent)
    : QObject(parent),
      cid_(std::move(cid)),
      noteID_(std::move(noteID)),
      transport_(std::move(transport)),
      callbacks_(std::move(callbacks)),
      ot_(cid_) {}

NoteLive::~NoteLive() { dispose(); }

void NoteLive::setJournal(std::shared_ptr<NoteJournal> journal) { journal_ = std::move(journal); }

void NoteLive::writeJournal() {
    // Before the first hello ot_ has no revision from the server, and a write now would replace
    // the earlier run's edits before they are replayed.
    if (!journal_ || !joined_) return;
    journal_->setEdits(noteID_, JournalEdits{cid_, ot_.rev, ot_.outstanding, ot_.buffer});
}

void NoteLive::start() {
    if (disposed_) return;
    if (journal_ && !joined_ && !restore_) {
        // The edits of an earlier run go out under the client id they had:
        // one the back end took before the app stopped is not taken twice.
        restore_ = journal_->edits(noteID_);
        if (restore_) {
            cid_ = restore_->cid;
            // The client made in the constructor was built with the other id, so it is replaced to
            // agree with cid_.
            ot_ = OtClient(cid_);
        }
    }
    heartbeat_.cancel();
    heartbeat_ = Clock::I().periodic(kHeartbeatMs, this, [this] { sendPresence(true); });
    expiry_.cancel();
    // Checked six times per heartbeat period, so a silent client goes soon after its time is up.
    expiry_ = Clock::I().periodic(kHeartbeatMs / 6, this, [this] { expireUsers(); });
    connectStream();
}

void NoteLive::setStatus(LiveStatus status) {
    if (status_ == status) return;
    status_ = status;
    emit statusChanged(status);
}

void NoteLive::setUsers(QMap<QString, LiveUser> users) {
    const qint64 now = Clock::I().nowMs();
    // Only newcomers get a time here. Known clients keep theirs, so rebuilding the map, as
    // shiftUsers() does, does not make anyone look active. The second loop drops the times of
    // clients that have left.
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        if (!users_.contains(it.key())) lastSeen_.insert(it.key(), now);
    for (auto it = lastSeen_.begin(); it != lastSeen_.end();)
        it = users.contains(it.key()) ? std::next(it) : lastSeen_.erase(it);
    users_ = std::move(users);
    emit usersChanged();
}

void NoteLive::expireUsers() {
    const qint64 now = Clock::I().nowMs();
    QMap<QString, LiveUser> kept = users_;
    bool changed = false;
    for (auto it = kept.begin(); it != kept.end();) {
        // A client silent for exactly kPresenceExpiryMs is kept; one without a time counts as seen
        // now.
        if (now - lastSeen_.value(it.key(), now) > kPresenceExpiryMs) {
            it = kept.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) setUsers(std::move(kept));
}

void NoteLive::connectStream() {
    if (disposed_ || paused_) return;
    subscription_.reset();
    reconnectTimer_.cancel();
    if (status_ != LiveStatus::gone) setStatus(LiveStatus::connecting);
    // Makes any version request still under way stale: it compares its own number after the wait
    // and gives up.
    const int generation = ++generation_;
    const bool resuming = joined_ && !fullReload_;
    // A failed post may still have been taken. Sending it again before seeing the operations up to
    // the server's revision could apply it twice, so that revision is read first. Example: at
    // revision 7 the lost post became 8; the stream replays 8, which acknowledges the edit, and
    // nothing is sent again.
    if (resuming && resendDue_ && ot_.outstanding) {
        readVersionThenOpen(generation);
        return;
    }
    open(resuming ? std::optional<qint64>(ot_.rev) : std::nullopt);
}

QCoro::Task<> NoteLive::readVersionThenOpen(int generation) {
    // The session can be destroyed during the wait, so the coroutine keeps its own hold on the
    // transport and tests self before any member.
    QPointer<NoteLive> self(this);
    auto transport = transport_;
    qint64 version = 0;
    std::exception_ptr failure;
    try {
        version = co_await transport->version(noteID_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != generation_ || disposed_ || paused_) co_return;
    if (failure) {
        streamFailed(failure);
        co_return;
    }
    // resendIfDue() holds the edit back until ot_.rev has reached this.
    catchUpVersion_ = version;
    open(ot_.rev);
}

void NoteLive::open(std::optional<qint64> since) {
    LiveStreamHandlers handlers;
    // The handlers may capture this directly because none runs after the subscription is
    // destroyed, and dispose() destroys it.
    handlers.onEvent = [this](const QString& text) { onData(text); };
    handlers.onError = [this](std::exception_ptr error) { streamFailed(error); };
    handlers.onEnd = [this] { dropped(); };
    subscription_ = transport_->connect(noteID_, cid_, since, std::move(handlers));
}

// Takes failures of the stream and of the version request alike; only LiveGone ends the session,
// the rest reconnect.
void NoteLive::streamFailed(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const LiveGone&) {
        goGone();
    } catch (...) {
        dropped();
    }
}

void NoteLive::dropped() {
    subscription_.reset();
    if (disposed_ || paused_ || status_ == LiveStatus::gone) return;
    setStatus(LiveStatus::connecting);
    reconnectTimer_.cancel();
    // The delay is taken before the count goes up, so the first drop waits reconnectDelay(0). A
    // hello or reconnectNow() starts the count again.
    const qint64 delay = collab::reconnectDelay(attempt_);
    ++attempt_;
    reconnectTimer_ = Clock::I().singleShot(delay, this, [this] { connectStream(); });
}

void NoteLive::goGone() {
    setStatus(LiveStatus::gone);
    subscription_.reset();
    reconnectTimer_.cancel();
}

void NoteLive::reconnectNow(bool full) {
    // Only ever set here, never cleared: if the stream drops before its hello, the next try must
    // still ask for the whole note. onHello() clears it.
    if (full) fullReload_ = true;
    attempt_ = 0;
    connectStream();
}

void NoteLive::reload() { reconnectNow(true); }

void NoteLive::onData(const QString& text) {
    // The document is not set yet, so events wait as raw text, in order, until finishCatchUp()
    // replays them.
    if (catchingUp_) {
        held_.append(text);
        return;
    }
    const auto event = parseLiveEvent(text);
    if (!event) return;
    QPointer<NoteLive> self(this);
    if (const auto* hello = std::get_if<LiveHello>(&*event)) {
        onHello(*hello);
    } else if (const auto* op = std::get_if<LiveOp>(&*event)) {
        onOp(*op);
    } else if (const auto* presence = std::get_if<LivePresence>(&*event)) {
        onPresence(*presence);
    } else if (std::holds_alternative<LiveBye>(*event)) {
        goGone();
        if (callbacks_.onEvent) callbacks_.onEvent(*event);
    } else if (callbacks_.onEvent) {
        callbacks_.onEvent(*event);
    }
}

void NoteLive::onHello(const LiveHello& hello) {
    QPointer<NoteLive> self(this);
    attempt_ = 0;
    const bool first = !joined_;
    // The first hello after a restart takes a detour through catchUp(), which ends by calling
    // onHello() again with the same hello. restore_ is emptied before that, so the second pass
    // takes the ordinary path.
    if (first && restore_ && !hello.resume) {
        JournalEdits edits = std::move(*restore_);
        restore_.reset();
        catchUp(hello, std::move(edits));
        return;
    }
    // A first hello always sets the document, even one marked as resuming, since the session has
    // none to continue from.
    if (!hello.resume || first) {
        const bool droppedEdits = ot_.reset(hello.v);
        resendDue_ = false;
        catchUpVersion_ = 0;
        if (callbacks_.onDoc) callbacks_.onDoc(hello.delta.value_or(emptyDocument()), first);
        if (!self || disposed_) return;
        // Told only after onDoc has delivered the new document, and not for a first hello.
        if (droppedEdits && !first && callbacks_.onReset) callbacks_.onReset();
        if (!self || disposed_) return;
    } else {
        ot_.rev = hello.v;
    }
    joined_ = true;
    fullReload_ = false;
    QMap<QString, LiveUser> users;
    for (const LiveUser& u : hello.users)
        if (u.cid != cid_) users.insert(u.cid, u);
    setUsers(std::move(users));
    setStatus(LiveStatus::live);
    // Each new connection is told our selection even if it has not changed. The status has to be
    // live by now, or sendPresence() returns without sending.
    presenceDirty_ = true;
    sendPresence(false);
    if (callbacks_.onEvent) callbacks_.onEvent(hello);
    if (!self || disposed_) return;
    // A later hello may have dropped edits; a first one leaves the journal to
    // the replay of its edits.
    if (!first) writeJournal();
    // If the server was ahead when its version was read, this does nothing yet and onOp() tries
    // again after each remote operation.
    resendIfDue();
}

namespace {

std::optional<Delta> pendingOf(const OtClient& ot) {
    // The buffer was made on top of the outstanding edit, so it is composed second.
    if (ot.outstanding && ot.buffer) return compose(*ot.outstanding, *ot.buffer);
    return ot.outstanding ? ot.outstanding : ot.buffer;
}

}  // namespace

// The journal's edits are based on revision rev; the document is at hello.v.
// The operations in between come from a second stream that resumes from rev
// (under a client id of its own, so it does not replace this one): fed
// through a client in the journal's state, they acknowledge what the back
// end took and move the rest past what others did, as for any pending edit.
void NoteLive::catchUp(LiveHello hello, JournalEdits edits) {
    // A separate client does the replay, so ot_ stays untouched until the hello is applied.
    auto ot = std::make_shared<OtClient>(cid_);
    ot->rev = edits.rev;
    ot->outstanding = edits.outstanding;
    ot->buffer = edits.buffer;
    // At equal revisions there is nothing to replay. Edits based on a later revision than the
    // server has fit no known document and are given up.
    if (edits.rev == hello.v) return finishCatchUp(hello, pendingOf(*ot));
    if (edits.rev > hello.v) return finishCatchUp(hello, std::nullopt);
    catchingUp_ = true;
    QPointer<NoteLive> self(this);
    auto finish = [self, hello](std::optional<Delta> pending) {
        if (!self || !self->catchingUp_) return;
        // Not inside the stream's own handler: it goes with the stream.
        QMetaObject::invokeMethod(self.data(), [self, hello, pending] {
            // Tested again because a second finish can be queued before the first has run, for
            // instance when the stream ends just after the last operation.
            if (!self || !self->catchingUp_) return;
            self->catchUpStream_.reset();
            self->finishCatchUp(hello, pending);
        }, Qt::QueuedConnection);
    };
    LiveStreamHandlers handlers;
    // Composed now, before receive() changes ot, so it holds the edits just as the journal had
    // them.
    auto fallback = std::make_shared<std::optional<Delta>>(pendingOf(*ot));
    handlers.onEvent = [ot, finish, fallback, target = hello.v](const QString& text) {
        const auto event = parseLiveEvent(text);
        if (!event) return;
        if (const auto* h = std::get_if<LiveHello>(&*event)) {
            // Too old for the kept operations: the edits go in as they were,
            // where they still fit.
            if (!h->resume) finish(*fallback);
            return;
        }
        const auto* op = std::get_if<LiveOp>(&*event);
        if (!op) return;
        const OtResult r = ot->receive(op->v, op->delta, op->cid);
        if (std::holds_alternative<OtGap>(r)) return finish(*fallback);
        // With edits at revision 5 and a hello at 8, operations 6, 7 and 8 are fed in, and what is
        // still pending after 8 is restored.
        if (ot->rev >= target) finish(pendingOf(*ot));
    };
    handlers.onError = [finish, fallback](std::exception_ptr) { finish(*fallback); };
    handlers.onEnd = [finish, fallback] { finish(*fallback); };
    catchUpStream_ = transport_->connect(noteID_, cid_ + QStringLiteral("-r"), edits.rev, std::move(handlers));
}

void NoteLive::finishCatchUp(const LiveHello& hello, std::optional<Delta> pending) {
    QPointer<NoteLive> self(this);
    catchingUp_ = false;
    onHello(hello);
    if (!self || disposed_) return;
    const qint64 length = hello.delta ? hello.delta->length() : 1;
    // Edits that span more than the document has are not restored: a base length of 12 fits a
    // document of 12 or more, not one of 9. A hello without a delta counts as length 1.
    if (pending && !pending->empty() && pending->baseLength() <= length && callbacks_.onRestored)
        callbacks_.onRestored(*pending);
    if (!self || disposed_) return;
    writeJournal();
    const QStringList held = std::exchange(held_, {});
    for (const QString& text : held) {
        onData(text);
        if (!self || disposed_) return;
    }
}

void NoteLive::onOp(const LiveOp& op) {
    if (!joined_) return;
    QPointer<NoteLive> self(this);
    const OtResult result = ot_.receive(op.v, op.delta, op.cid);
    if (const auto* ack = std::get_if<OtAck>(&result)) {
        resendDue_ = false;
        catchUpVersion_ = 0;
        // The acknowledged edit frees the way for the changes that waited behind it.
        if (ack->next) post(*ack->next);
    } else if (const auto* remote = std::get_if<OtRemote>(&result)) {
        // An edit is a sign of life too, so someone who types without sending presence does not
        // expire.
        if (users_.contains(op.cid)) lastSeen_.insert(op.cid, Clock::I().nowMs());
        shiftUsers(remote->delta);
        if (callbacks_.onRemote) callbacks_.onRemote(remote->delta, op);
        if (!self || disposed_) return;
        resendIfDue();
    } else if (std::holds_alternative<OtGap>(result)) {
        // An operation was missed; resuming from ot_.rev has the server replay it.
        reconnectNow(false);
        return;
    }
    if (!self || disposed_) return;
    // A remote operation with nothing pending leaves no file to update. An acknowledgement is
    // written even then, because setEdits() removes the file once the last edit is taken.
    if (ot_.outstanding || ot_.buffer || std::holds_alternative<OtAck>(result)) writeJournal();
}

void NoteLive::onPresence(const LivePresence& presence) {
    if (presence.cid == cid_) return;
    QMap<QString, LiveUser> users = users_;
    if (presence.gone) users.remove(presence.cid);
    else users.insert(presence.cid, LiveUser{presence.cid, presence.user, presence.sel});
    // For a client that is gone, setUsers() erases this time again at once.
    lastSeen_.insert(presence.cid, Clock::I().nowMs());
    setUsers(std::move(users));
    if (callbacks_.onEvent) callbacks_.onEvent(presence);
}

QCoro::Task<> NoteLive::post(Delta delta) {
    if (!joined_) {
        resendDue_ = true;
        co_return;
    }
    QPointer<NoteLive> self(this);
    auto transport = transport_;
    std::exception_ptr failure;
    try {
        co_await transport->postOps(noteID_, ot_.rev, std::move(delta), cid_);
        // Success changes nothing here: the edit stays outstanding until the stream brings it back
        // as an operation.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || disposed_) co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const OpsRejected&) {
        reconnectNow(true);
    } catch (const LiveGone&) {
        goGone();
    } catch (const OpsRetry&) {
        // Refused for a passing reason, so the next try waits for the growing delay. Raising the
        // generation stops a version request under way from opening a stream in the meantime.
        resendDue_ = true;
        subscription_.reset();
        ++generation_;
        dropped();
    } catch (...) {
        // It is unknown whether the server took the edit, so the session reconnects at once and
        // connectStream() reads the version before anything is sent again.
        resendDue_ = true;
        reconnectNow(false);
    }
}

void NoteLive::resendIfDue() {
    if (!resendDue_) return;
    if (!ot_.outstanding) {
        resendDue_ = false;
        return;
    }
    // With ot_.rev at 7 and catchUpVersion_ at 9 the edit waits for operations 8 and 9; if one of
    // them is the edit itself, the acknowledgement clears resendDue_. A catchUpVersion_ of 0 holds
    // nothing back.
    if (ot_.rev >= catchUpVersion_ && status_ == LiveStatus::live) {
        resendDue_ = false;
        catchUpVersion_ = 0;
        post(*ot_.outstanding);
    }
}

void NoteLive::shiftUsers(const Delta& delta) {
    if (users_.isEmpty()) return;
    QMap<QString, LiveUser> moved;
    for (auto it = users_.cbegin(); it != users_.cend(); ++it) {
        LiveUser u = it.value();
        if (u.sel) {
            auto shifted = collab::shiftRange(delta, u.sel->index, u.sel->length);
            // When shiftRange() gives no range, the client keeps a bare caret at the moved index.
            u.sel = shifted ? *shifted : NoteSel{transformPosition(delta, u.sel->index, true), 0};
        }
        moved.insert(it.key(), u);
    }
    setUsers(std::move(moved));
}

void NoteLive::local(const Delta& delta) {
    if (disposed_ || delta.empty()) return;
    shiftUsers(delta);
    // ot_ returns a delta only when it can be sent now; otherwise the change waits there until an
    // acknowledgement hands it on. The journal is written after this, so it holds the new state.
    if (auto send = ot_.local(delta)) post(*send);
    writeJournal();
}

void NoteLive::select(std::optional<NoteSel> selection) {
    if (selection == selection_) return;
    selection_ = selection;
    presenceDirty_ = true;
    // A running timer is not restarted, so steady caret movement cannot put off sending. When it
    // fires it sends the selection of that moment, and those in between are skipped.
    if (presenceTimer_.isActive()) return;
    presenceTimer_ = Clock::I().singleShot(kPresenceThrottleMs, this, [this] {
        presenceTimer_ = {};
        sendPresence(false);
    });
}

namespace {
// A free function with its own copies, so the farewell sent by dispose() can finish after the
// session is destroyed.
QCoro::Task<> postPresence(std::shared_ptr<LiveTransport> transport, QString noteID, QString cid,
                           std::optional<NoteSel> sel) {
    try {
        co_await transport->presence(noteID, cid, sel);
    } catch (...) {
        // refreshed by the next change or heartbeat
    }
}
}  // namespace

void NoteLive::sendPresence(bool force) {
    // The heartbeat forces a send without a change, which keeps this client from expiring for the
    // others.
    if (disposed_ || status_ != LiveStatus::live || (!presenceDirty_ && !force)) return;
    presenceDirty_ = false;
    postPresence(transport_, noteID_, cid_, selection_);
}

void NoteLive::pause() {
    if (paused_ || disposed_) return;
    // Set first, so that dropped() and connectStream() do nothing while paused. The heartbeat runs
    // on but sends nothing, as the status is no longer live.
    paused_ = true;
    reconnectTimer_.cancel();
    subscription_.reset();
    if (status_ != LiveStatus::gone) setStatus(LiveStatus::connecting);
}

void NoteLive::resume() {
    if (!paused_ || disposed_) return;
    paused_ = false;
    // An edit in flight when the session paused may or may not have been taken; marking it makes
    // connectStream() read the server's version first.
    if (ot_.outstanding) resendDue_ = true;
    reconnectNow(false);
}

// Runs once, also when the destructor follows an explicit call. The journal is left alone, so
// edits still pending there can be replayed when the note is next opened.
void NoteLive::dispose() {
    if (disposed_) return;
    if (status_ == LiveStatus::live) postPresence(transport_, noteID_, cid_, std::nullopt);
    disposed_ = true;
    reconnectTimer_.cancel();
    presenceTimer_.cancel();
    heartbeat_.cancel();
    expiry_.cancel();
    subscription_.reset();
    catchUpStream_.reset();
}

}  // namespace fenk::notes
