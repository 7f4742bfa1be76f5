#pragma once
// Who may open a note and how it travels: the access rules (PUT
// "/biz/notes/{id}/access", the owner's only; streams of users whose role
// changed are ended or said bye to), the re-sharing switch (PUT ".../sharing"),
// snapshot shares for chat cards (POST ".../share", GET "/biz/note-shares/{id}"),
// the access log (GET ".../log") and the public link (".../publink", served
// to browsers at "/n/{token}", outside "/biz"). While re-sharing is off no
// share, snapshot or public link works.
class QString;

namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_share_routes {

void install(LocalServer& server);
// Notes an opening of the note by a user other than its owner in its access log.
void logView(LocalServer& server, const QString& noteID, const QString& user, bool edit);

}  // namespace fenk::backend::note_share_routes
