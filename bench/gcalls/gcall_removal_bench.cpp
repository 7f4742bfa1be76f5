// How long a member removed from the group still receives the call's media.
// Alice publishes a tone and a picture through the local back end's media
// relay (on loopback, the back end on this process's main thread); each
// listener is a bare connection of its own that joins, takes her tracks and
// then never leaves by itself, as a device that would keep listening: only
// the back end can cut it. Alice removes the listeners from the group one
// by one (the last turn dismisses the group instead); the figure is the
// time from the removal to the last packet of media the removed member got.
#include "bench/gcalls/relay_members.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace fenk;

namespace {

constexpr double kGoalMs = 200;

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::RelayBackend backend;
    if (!backend.listening) return std::fprintf(stderr, "gcall_removal_bench: the back end did not listen\n"), 1;

    std::atomic<bool> done = false;
    std::string failed;
    std::vector<double> removed;
    double dismissed = -1;
    std::thread members([&] {
        bench::Client alice(backend.port);
        bench::BareConnection sending(true);
        std::string callID;
        if (!alice.signIn("alice") || !sending.ok()) {
            failed = "alice's connection";
        } else {
            const Json started = alice.request("POST", "/biz/gcalls", Json{{"groupID", "g1"}, {"media", "video"}});
            callID = jsafe::text(jsafe::member(started, "call"), "callID");
            if (callID.empty()) failed = "call: " + started.dump();
            else if (!sending.publish(alice, callID)) failed = "push of alice's tracks";
        }
        // bob, carol and dave are removed; erin is still in when the group goes.
        const char* names[] = {"bob", "carol", "dave", "erin"};
        for (const char* name : names) {
            if (!failed.empty()) break;
            const bool last = name == names[std::size(names) - 1];
            bench::Client member(backend.port);
            bench::BareConnection listening(false);
            if (!member.signIn(name) || !listening.ok()) {
                failed = std::string("connection of ") + name;
                break;
            }
            const Json joined =
                member.request("POST", "/biz/gcalls/" + QByteArray::fromStdString(callID) + "/join", Json::object());
            if (!jsafe::text(joined, "errMsg").empty() || joined.is_null()) {
                failed = std::string("join of ") + name + ": " + joined.dump();
                break;
            }
            if (!listening.take(member, callID, alice.userID)) {
                failed = std::string("media sent to ") + name;
                break;
            }
            // Media flows for a moment first.
            const int started = listening.packets();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const int before = listening.packets() - started;
            if (before < 10) {
                failed = std::string("media at ") + name;
                break;
            }
            gint64 removedAt = 0;
            Json answer;
            bench::onBackend([&] {
                removedAt = g_get_monotonic_time();
                answer = last ? backend.server.relay.groupFrame("u1", "groupDismiss", {{"groupID", "g1"}})
                              : backend.server.relay.groupFrame("u1", "groupKick",
                                                                {{"groupID", "g1"}, {"userIDs", Json::array({member.userID})}});
            });
            if (jsafe::integer(answer, "errCode") != 0) {
                failed = last ? "dismissal" : "removal";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            // Negative when the last packet came before the removal (media flowed until then).
            const double signedMs = double(listening.lastAt() - removedAt) / 1000.0;
            const double ms = std::max(0.0, signedMs);
            std::printf("  %s: %d packets in the second before the %s, %d after it, the last at %+.1f ms\n", name,
                        before, last ? "dismissal" : "removal", listening.packets() - before - started, signedMs);
            if (last) dismissed = ms;
            else removed.push_back(ms);
        }
        done = true;
    });
    bench::runUntil(app, done);
    members.join();
    if (!failed.empty() || removed.empty()) {
        std::fprintf(stderr, "gcall_removal_bench: no %s\n", failed.empty() ? "removal" : failed.c_str());
        return 1;
    }
    std::printf("BM_GcallRemovedMemberLastPacket removals=%zu worst_ms=%.1f dismissal_ms=%.1f (goal: within %.0f)\n",
                removed.size(), *std::max_element(removed.begin(), removed.end()), dismissed, kGoalMs);
    return 0;
}
