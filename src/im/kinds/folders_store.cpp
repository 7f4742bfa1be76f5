/*
 * Keeps the user's folders in step between memory, prefs and the back end. Loading shows the
 * stored copy first and then replaces it with the fetched list. Edits work on a copy and become
 * visible once the back end has answered, with the list it returned. Answers that arrive after the
 * user has changed are dropped.
 */
#include "im/kinds/folders_store.h"

#include <stdexcept>

namespace fenk {

Folders& Folders::I() {
    static Folders* store = new Folders();  // lives for the process
    return *store;
}

Folders::Folders(QObject* parent) : QObject(parent), prefs_(&kinds::KindPrefs::I()) {}

QCoro::Task<> Folders::load() {
    const auto user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    if (!user) co_return;
    // Loading again for the same user keeps the selection and skips the stored copy.
    if (userID_ != user) {
        userID_ = user;
        selected.set(std::nullopt);
        // Parsing runs with exceptions off; broken text gives a value that is no array, hence an
        // empty list.
        const QList<ChatFolder> stored =
            folders::parseList(Json::parse(sstr(prefs_->get(prefKey(*user))), nullptr, false));
        folders.update([&](QList<ChatFolder>& value) { value = stored; });
    }
    if (!deps_.fetch) co_return;
    // A failed fetch is ignored, so the list already shown stays.
    try {
        QPointer<Folders> self(this);
        // Named: GCC 12 destroys a temporary task twice when it sits in the co_await.
        QCoro::Task<Json> fetching = deps_.fetch();
        Json list = co_await std::move(fetching);
        // The store may be destroyed during the wait, so self is tested before any member is read.
        if (self && userID_ == user) set(folders::parseList(list));
    } catch (...) {
    }
}

void Folders::set(const QList<ChatFolder>& list) {
    folders.update([&](QList<ChatFolder>& value) { value = list; });
    if (const auto& id = selected.get()) {
        // A selected folder that is missing from the new list would leave the selection pointing
        // at nothing.
        const bool still =
            std::any_of(list.begin(), list.end(), [&](const ChatFolder& f) { return f.id == *id; });
        if (!still) selected.set(std::nullopt);
    }
    if (userID_) prefs_->set(prefKey(*userID_), qstr(folders::listJson(list).dump()));
}

QCoro::Task<> Folders::save(QList<ChatFolder> list) {
    if (!deps_.save) throw std::runtime_error("chat folders are not connected to the back end");
    const auto user = userID_;
    QPointer<Folders> self(this);
    QCoro::Task<Json> saving = deps_.save(folders::listJson(list));
    Json saved = co_await std::move(saving);
    if (self && userID_ == user) set(folders::parseList(saved));
}

QCoro::Task<> Folders::put(ChatFolder folder) {
    QList<ChatFolder> list = folders.get();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const ChatFolder& f) { return f.id == folder.id; });
    // A known id is replaced where it stands; a new one goes to the end.
    if (it != list.end())
        *it = folder;
    else
        list << folder;
    QCoro::Task<> saving = save(list);
    co_await std::move(saving);
}

QCoro::Task<> Folders::remove(QString id) {
    QList<ChatFolder> list = folders.get();
    list.removeIf([&](const ChatFolder& f) { return f.id == id; });
    QCoro::Task<> saving = save(list);
    co_await std::move(saving);
}

}  // namespace fenk

#include "moc_folders_store.cpp"
