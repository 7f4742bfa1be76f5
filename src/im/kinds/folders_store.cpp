#include "im/kinds/folders_store.h"

namespace fenk {

Folders& Folders::I() {
    static Folders* store = new Folders();  // lives for the process
    return *store;
}

Folders::Folders(QObject* parent) : QObject(parent), prefs_(&kinds::KindPrefs::I()) {}

void Folders::select(const std::optional<QString>& id) {
    if (selected_ == id) return;
    selected_ = id;
    emit selectedChanged();
}

QCoro::Task<> Folders::load() {
    const auto user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    if (!user) co_return;
    if (userID_ != user) {
        userID_ = user;
        select(std::nullopt);
        folders_ =
            folders::parseList(Json::parse(sstr(prefs_->get(prefKey(*user))), nullptr, false));
        emit foldersChanged();
    }
    if (!deps_.fetch) co_return;
    try {
        Json list = co_await deps_.fetch();
        if (userID_ == user) set(folders::parseList(list));
    } catch (...) {
    }
}

void Folders::set(const QList<ChatFolder>& list) {
    folders_ = list;
    if (selected_) {
        const bool still = std::any_of(list.begin(), list.end(),
                                       [&](const ChatFolder& f) { return f.id == *selected_; });
        if (!still) select(std::nullopt);
    }
    if (userID_) prefs_->set(prefKey(*userID_), qstr(folders::listJson(list).dump()));
    emit foldersChanged();
}

QCoro::Task<> Folders::save(QList<ChatFolder> list) {
    const auto user = userID_;
    Json saved = co_await deps_.save(folders::listJson(list));
    if (userID_ == user) set(folders::parseList(saved));
}

QCoro::Task<> Folders::put(ChatFolder folder) {
    QList<ChatFolder> list = folders_;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const ChatFolder& f) { return f.id == folder.id; });
    if (it != list.end())
        *it = folder;
    else
        list << folder;
    co_await save(list);
}

QCoro::Task<> Folders::remove(QString id) {
    QList<ChatFolder> list = folders_;
    list.removeIf([&](const ChatFolder& f) { return f.id == id; });
    co_await save(list);
}

}  // namespace fenk
