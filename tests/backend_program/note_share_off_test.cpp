// A note whose owner switched re-sharing off, against the running program:
// its editor (and the owner) can neither make a copy to send, nor reach or
// change its public link, nor widen its rules, and each refusal says why;
// opening and editing the note stay as the rules give them.
#include "program_calls.h"

using namespace fenk;

namespace {

class NoteShareOffTest : public test::ProgramRoutesTest {};

TEST_F(NoteShareOffTest, AnEditorCannotSendOnOrReachTheLinkOfANoteWhoseSharingIsOff) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1"), bob = tokenOf("bob", "bob-demo-2");
    const test::ProgramAnswer made = call("POST", "/biz/notes", alice, {{"title", "plans"}});
    ASSERT_EQ(made.status, 200) << made.body.dump();
    const QString note = "/biz/notes/" + QString::fromStdString(made.body.value("id", std::string()));
    ASSERT_EQ(call("PUT", note + "/access", alice, {{"access", {{"users", {{{"id", "u1002"}, {"role", "edit"}}}}}}}).status,
              200);
    const test::ProgramAnswer link =
        call("PUT", note + "/publink", alice, {{"on", true}, {"expiry", "never"}, {"password", nullptr}, {"showAuthor", true}});
    ASSERT_EQ(link.status, 200) << link.body.dump();
    // While sharing is on, the editor makes a copy to send and sees the address.
    EXPECT_EQ(call("POST", note + "/share", bob).status, 200);
    EXPECT_FALSE(call("GET", note + "/publink", bob).body.value("url", std::string()).empty());

    const test::ProgramAnswer off = call("PUT", note + "/sharing", alice, {{"off", true}});
    ASSERT_EQ(off.status, 200);
    EXPECT_EQ(off.body.value("shareOff", false), true);
    const Json otherRules = {{"access", {{"everyone", "view"}, {"users", {{{"id", "u1002"}, {"role", "edit"}}}}}}};
    struct Case {
        const char* what;
        const char* method;
        QString path;
        QByteArray token;
        Json body;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"the editor makes a copy to send", "POST", note + "/share", bob, nullptr, 403, "sharing of this note is switched off"},
        {"the owner makes a copy to send", "POST", note + "/share", alice, nullptr, 403, "sharing of this note is switched off"},
        {"the editor switches sharing back on", "PUT", note + "/sharing", bob, {{"off", false}}, 403,
         "only the owner switches sharing"},
        {"the editor widens the rules", "PUT", note + "/access", bob, otherRules, 403, "only the owner shares a note"},
        {"the editor turns the public link on", "PUT", note + "/publink", bob,
         {{"on", true}, {"password", nullptr}, {"showAuthor", true}}, 403, "only the owner sets the public link"},
        {"the owner turns the public link on", "PUT", note + "/publink", alice,
         {{"on", true}, {"password", nullptr}, {"showAuthor", true}}, 403, "sharing of this note is switched off"},
        {"the owner makes a new address", "POST", note + "/publink/regenerate", alice, nullptr, 403,
         "sharing of this note is switched off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ProgramAnswer a = call(c.method, c.path, c.token, c.body);
        EXPECT_EQ(a.status, c.status) << a.body.dump();
        EXPECT_EQ(a.body.value("error", std::string()), c.error);
    }
    // The editor still learns the state, without an address to copy.
    const test::ProgramAnswer state = call("GET", note + "/publink", bob);
    ASSERT_EQ(state.status, 200);
    EXPECT_EQ(state.body.value("shareOff", false), true);
    EXPECT_EQ(state.body.value("url", std::string("?")), "");
    // Who may open and edit the note does not change.
    const test::ProgramAnswer opened = call("GET", note, bob);
    EXPECT_EQ(opened.body.value("role", std::string()), "edit");
    EXPECT_EQ(opened.body.value("shareOff", false), true);
    const Json edit = {{"base", opened.body.value("version", qint64(0))}, {"cid", "bobcid01"}, {"delta", {{"ops", {{{"insert", "x"}}}}}}};
    EXPECT_EQ(call("POST", note + "/ops", bob, edit).status, 200);
    // Once the owner switches it on again, the editor sends it on again.
    ASSERT_EQ(call("PUT", note + "/sharing", alice, {{"off", false}}).status, 200);
    EXPECT_EQ(call("POST", note + "/share", bob).status, 200);
    EXPECT_FALSE(call("GET", note + "/publink", bob).body.value("url", std::string()).empty());
}

}  // namespace
