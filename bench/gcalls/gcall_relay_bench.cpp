// Four members in a group video call through the media relay on loopback,
// each with the real GStreamer engine and its own test picture and tone.
// The relay runs in a child process (as in the back end, apart from the
// clients) and is spoken to over a socket with the routes' bodies. Prints
// what a user waits for: from a member's join to the first picture of every
// other member (and the others' first picture of the newcomer), and the
// relay's CPU while four members send 640 x 360 at 24 frames and sound.
// FENK_BENCH_RELAY_SECONDS sets the measured stretch (10 by default).
#include "backend/calls/media_relay/relay_call.h"
#include "calls/gst/gst_relay_connection.h"
#include "calls/gst/gst_relay_engine.h"
#include "event_wait.h"
#include "util/json_safe.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace fenk;

namespace {

// A stream socket may take just part of the buffer, so this goes on from where the last write
// stopped: of 10 bytes with 4 taken, 6 remain. A failed write gives false.
bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Gives true once all n bytes are in. A read of 0 means the other end has closed, so false can
// mean an orderly end as well as an error.
bool readAll(int fd, char* data, size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, data, n);
        if (r <= 0) return false;
        data += r;
        n -= size_t(r);
    }
    return true;
}

// A message is a 4-byte length in the machine's own byte order, then the JSON text; both ends run
// this same program, so the order agrees. {"op":"cpu"} is 12 characters and goes out as 16 bytes.
bool send(int fd, const Json& j) {
    const std::string s = j.dump();
    const uint32_t n = uint32_t(s.size());
    return writeAll(fd, reinterpret_cast<const char*>(&n), 4) && writeAll(fd, s.data(), s.size());
}

// Blocks for one whole message from send(). Nothing is returned on a closed or failing socket, or
// for a length above 16 MiB, which is refused before memory is taken for it.
std::optional<Json> receive(int fd) {
    uint32_t n = 0;
    if (!readAll(fd, reinterpret_cast<char*>(&n), 4) || n > 16 * 1024 * 1024) return std::nullopt;
    std::string s(n, '\0');
    if (!readAll(fd, s.data(), n)) return std::nullopt;
    // With exceptions off, text that is not JSON comes back as a discarded value inside the
    // optional, so the caller sees a message and not the end of the connection.
    return Json::parse(s, nullptr, false);
}

// User plus system time of the calling process, over all its threads: 1.25 s and 0.5 s give 1.75.
// It does not cover the child, so the relay has to report its own through the "cpu" request.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ---- the relay's process ----

int serveRelay(int fd) {
    backend::relay::RelayCall call;
    // Requests are handled strictly in turn on one RelayCall that lives as long as the loop. It
    // ends when the socket closes, a reply can't be sent or the op is none of those below.
    while (auto req = receive(fd)) {
        const std::string op = jsafe::text(*req, "op");
        const QString uid = QString::fromStdString(jsafe::text(*req, "uid"));
        const std::string sdp = jsafe::text(*req, "sdp");
        // Starts as an empty object so that a drop, or a push without an answer, still sends
        // something back: ask() blocks until a reply comes.
        Json reply = Json::object();
        if (op == "push") {
            std::vector<backend::relay::RelayCall::Published> tracks;
            for (const Json& t : jsafe::list(*req, "tracks"))
                tracks.push_back({QString::fromStdString(jsafe::text(t, "mid")), QString::fromStdString(jsafe::text(t, "kind"))});
            if (auto answer = call.push(uid, sdp, tracks)) reply["sdp"] = *answer;
        } else if (op == "pull") {
            std::vector<std::pair<QString, QString>> asked;
            for (const Json& t : jsafe::list(*req, "tracks"))
                asked.emplace_back(QString::fromStdString(jsafe::text(t, "uid")), QString::fromStdString(jsafe::text(t, "kind")));
            std::vector<backend::relay::Served> served;
            const auto offer = call.pull(uid, asked, served);
            Json tracks = Json::array();
            for (const auto& s : served)
                tracks.push_back({{"uid", s.uid.toStdString()}, {"kind", s.kind.toStdString()},
                                  {"mid", s.mid.toStdString()}, {"error", s.error.toStdString()}});
            reply["tracks"] = tracks;
            // Without an offer there is no "sdp" in the reply, and Bench::pull then skips the
            // answer step.
            if (offer && !offer->empty()) reply["sdp"] = *offer;
        } else if (op == "answer") {
            reply["ok"] = call.answer(uid, sdp);
        } else if (op == "drop") {
            call.drop(uid);
        } else if (op == "cpu") {
            reply["cpu"] = cpuSeconds();
        } else {
            // "quit" ends up here and gets no reply; Bench::quit doesn't wait for one.
            break;
        }
        if (!send(fd, reply)) break;
    }
    return 0;
}

// ---- the members' process ----

double median(std::vector<double> v) {
    // No completed run gives NAN. An even count takes the upper of the two middle values: 10, 20,
    // 30, 40 give 30.
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Member {
    QString uid;
    // Declared before the streams and the connection, so it is destroyed after them.
    std::unique_ptr<rtc::gst::GstRelayEngine> engine;
    rtc::StreamPtr mic, cam;
    std::unique_ptr<gcalls::RelayConnection> pc;
    QHash<QString, rtc::StreamPtr> streams;  // uid/kind -> what arrived
    bool connected = false;
    // Keys as in streams. Bench::pull no longer asks for what is in here, so a key must go when
    // its sender leaves.
    QSet<QString> served;

    // Gives 0 both when nothing has arrived from that member and when its stream has no feed, so a
    // result above 0 means a picture came.
    qint64 frames(const QString& from) const {
        auto* s = dynamic_cast<rtc::gst::HasFeed*>(streams.value(from + "/video").get());
        return s ? s->feed()->frames() : 0;
    }
};

// The members' end of the socket. It uses the descriptor without closing it; main does that. A
// member goes through join(), then pull() until its pictures flow, and leave() before it may join
// again.
class Bench {
public:
    explicit Bench(int fd) : fd_(fd) {}

    // Blocks the calling thread, event loop included, until the relay replies. One request is out
    // at a time, so a reply needs no number to be matched.
    Json ask(const Json& req) {
        if (!send(fd_, req)) throw std::runtime_error("relay gone");
        auto reply = receive(fd_);
        if (!reply) throw std::runtime_error("relay gone");
        return *reply;
    }

    void join(Member& m) {
        m.mic = QCoro::waitFor(m.engine->userMedia(false));
        m.cam = QCoro::waitFor(m.engine->userMedia(true));
        m.pc = m.engine->connect(Json::array());
        // The fourth member joins again with the same object; a true left from the last run would
        // end the wait below at once.
        m.connected = false;
        // The callback keeps this plain pointer, so the Member must not move while the connection
        // lives. main holds members by unique_ptr for that.
        Member* mp = &m;
        m.pc->onState = [mp](rtc::ConnectionState s) { mp->connected = s == rtc::ConnectionState::connected; };
        const auto offer = QCoro::waitFor(m.pc->publish({{m.mic->tracksOf("audio").front(), "audio", m.mic},
                                                          {m.cam->tracksOf("video").front(), "video", m.cam}}));
        Json tracks = Json::array();
        const char* kinds[] = {"audio", "video"};
        // Pairs mids with kinds by position, which relies on publish() giving them in the order
        // the tracks were passed: audio, then video.
        for (int i = 0; i < offer.mids.size(); ++i) tracks.push_back({{"mid", offer.mids[i].toStdString()}, {"kind", kinds[i]}});
        const Json reply = ask({{"op", "push"}, {"uid", m.uid.toStdString()}, {"sdp", offer.sdp.toStdString()}, {"tracks", tracks}});
        QCoro::waitFor(m.pc->setAnswer(QString::fromStdString(jsafe::text(reply, "sdp"))));
        // As the app does: others' tracks are asked for once the path is up.
        if (!bench::waitUntil([mp] { return mp->connected; }, 20'000)) throw std::runtime_error("not connected within 20 s");
    }

    // One pull of what m still lacks from the others; true when all is served.
    bool pull(Member& m, const std::vector<Member*>& from) {
        // For a newcomer facing three others this makes six entries. True comes from a later call
        // that finds nothing left to ask, not from the one that served the last track; both
        // callers judge by frames instead.
        Json tracks = Json::array();
        for (Member* o : from)
            for (const char* kind : {"audio", "video"})
                if (!m.served.contains(o->uid + "/" + kind))
                    tracks.push_back({{"uid", o->uid.toStdString()}, {"kind", kind}});
        if (tracks.empty()) return true;
        const Json reply = ask({{"op", "pull"}, {"uid", m.uid.toStdString()}, {"tracks", tracks}});
        // Keyed by mid, since the receiver's track is looked up by it. Tracks with an error or no
        // mid stay out and are asked for again by the next pull.
        QHash<QString, QString> mids;
        for (const Json& t : jsafe::list(reply, "tracks"))
            if (!jsafe::text(t, "mid").empty() && jsafe::text(t, "error").empty())
                mids.insert(QString::fromStdString(jsafe::text(t, "mid")),
                            QString::fromStdString(jsafe::text(t, "uid") + "/" + jsafe::text(t, "kind")));
        if (const std::string sdp = jsafe::text(reply, "sdp"); !sdp.empty()) {
            const QString answer = QCoro::waitFor(m.pc->answerOffer(QString::fromStdString(sdp)));
            ask({{"op", "answer"}, {"uid", m.uid.toStdString()}, {"sdp", answer.toStdString()}});
        }
        // Runs after the offer has been answered. A track not found yet is left out of both maps,
        // so the next pull asks for it again.
        for (auto it = mids.cbegin(); it != mids.cend(); ++it)
            if (auto track = m.pc->receiverTrack(it.key())) {
                m.streams.insert(it.value(), m.engine->wrap(track, it.value()));
                m.served.insert(it.value());
            }
        return false;
    }

    void leave(Member& m, std::vector<Member*>& others) {
        m.pc->close();
        m.pc.reset();
        for (auto* s : {&m.mic, &m.cam}) {
            if (*s) (*s)->stopAll();
            s->reset();
        }
        m.streams.clear();
        m.served.clear();
        ask({{"op", "drop"}, {"uid", m.uid.toStdString()}});
        // The member returns under the same uid. A key left in served would stop the others from
        // asking for its new tracks, and an old stream's frame count would pass for the new
        // picture.
        for (Member* o : others) {
            o->streams.remove(m.uid + "/video");
            o->streams.remove(m.uid + "/audio");
            o->served.remove(m.uid + "/video");
            o->served.remove(m.uid + "/audio");
        }
    }

    // Pulls all round until each of `members` sees every other's picture.
    bool settle(std::vector<Member*>& members, int deadlineMs) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            bool all = true;
            for (Member* m : members) {
                std::vector<Member*> others;
                for (Member* o : members)
                    if (o != m) others.push_back(o);
                pull(*m, others);
                // Three members make six pictures to wait for. Pulling goes on for the rest of the
                // round even after one is found missing.
                for (Member* o : others) all = all && m->frames(o->uid) > 0;
            }
            if (all) return true;
            // Looked at once a round, after the pulls, so at least one round runs and the last may
            // end past the deadline.
            if (t.elapsed() > deadlineMs) {
                for (Member* m : members) {
                    std::printf("%s: served %s;", qPrintable(m->uid), qPrintable(QStringList(m->served.values()).join(',')));
                    for (Member* o : members)
                        if (o != m) std::printf(" %s frames %lld", qPrintable(o->uid), m->frames(o->uid));
                    std::printf("\n");
                }
                return false;
            }
            // The condition never holds, so this runs the event loop for the full 50 ms before the
            // next round.
            bench::waitUntil([] { return false; }, 50);
        }
    }

    void quit() { send(fd_, Json{{"op", "quit"}}); }

private:
    int fd_;
};

rtc::gst::MediaOptions options(int i) {
    rtc::gst::MediaOptions o;
    o.testSources = true;
    // Members 0 to 3 get 300, 500, 700 and 900 Hz.
    o.toneHz = 300 + 200 * i;
    o.picture = i;
    o.width = 640;
    o.height = 360;
    o.fps = 24;
    o.videoBitrate = 600'000;
    o.loopbackOnly = [] { return true; };
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
    // Forked before the Qt application and the engines exist, so the relay's process inherits none
    // of their threads or state.
    const pid_t child = fork();
    // The child must give up its copy of the members' end, or it would not see the socket close
    // when the parent goes.
    if (child == 0) {
        ::close(fds[0]);
        return serveRelay(fds[1]);
    }
    ::close(fds[1]);
    QCoreApplication app(argc, argv);
    Bench bench(fds[0]);
    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < 4; ++i) {
        auto m = std::make_unique<Member>();
        m->uid = QStringLiteral("u%1").arg(i + 1);
        m->engine = std::make_unique<rtc::gst::GstRelayEngine>(options(i));
        members.push_back(std::move(m));
    }
    std::vector<Member*> first{members[0].get(), members[1].get(), members[2].get()};
    for (Member* m : first) bench.join(*m);
    if (!bench.settle(first, 30'000)) {
        std::printf("three members never saw each other within 30 s\n");
        return 1;
    }
    // The fourth joins (and leaves) five times.
    Member& late = *members[3];
    std::vector<Member*> all{members[0].get(), members[1].get(), members[2].get(), &late};
    std::vector<double> sees, seen;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        // Started before join(), so the figures include opening the sources, the offer and answer,
        // and connecting.
        t.start();
        bench.join(late);
        double seesAt = NAN;
        bool done = false;
        while (!done && t.elapsed() < 30'000) {
            for (Member* m : all) {
                std::vector<Member*> others;
                for (Member* o : all)
                    if (o != m) others.push_back(o);
                bench.pull(*m, others);
            }
            // Returns as soon as no events are pending, so the times aren't rounded up by a pause
            // like the one in settle(). The spinning is harmless here: CPU is measured later.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const bool lateSees = std::all_of(first.begin(), first.end(), [&](Member* o) { return late.frames(o->uid) > 0; });
            // Keeps the first moment the newcomer had all three pictures, while the loop goes on
            // for the others. With 400 ms here and the last of the others at 650 ms, the run
            // records 400 and 650.
            if (lateSees && std::isnan(seesAt)) seesAt = double(t.elapsed());
            done = lateSees && std::all_of(first.begin(), first.end(), [&](Member* o) { return o->frames(late.uid) > 0; });
        }
        if (!done) {
            std::printf("run %d: the fourth member's pictures did not all arrive within 30 s\n", run);
            for (Member* m : all) {
                std::printf("  %s: served %s;", qPrintable(m->uid), qPrintable(QStringList(m->served.values()).join(',')));
                for (Member* o : all)
                    if (o != m) std::printf(" %s frames %lld", qPrintable(o->uid), m->frames(o->uid));
                std::printf("\n");
            }
            break;  // the figures of the runs so far are still printed
        }
        sees.push_back(seesAt);
        seen.push_back(double(t.elapsed()));
        std::printf("run %d: the newcomer saw everyone after %.0f ms, everyone saw it after %lld ms\n", run, seesAt,
                    t.elapsed());
        // After the fifth run the newcomer stays, so that four members are sending while the CPU
        // is measured.
        if (run < 4) bench.leave(late, first);
    }
    std::printf("join to the first picture of every other member (4th of 4): median %.0f ms (runs:", median(sees));
    for (double s : sees) std::printf(" %.0f", s);
    std::printf(")\njoin to every other member's first picture of the newcomer: median %.0f ms\n", median(seen));

    // Relay CPU with four members sending.
    const int seconds = qEnvironmentVariableIsSet("FENK_BENCH_RELAY_SECONDS")
                            ? std::max(3, qEnvironmentVariableIntValue("FENK_BENCH_RELAY_SECONDS"))
                            : 10;
    // One count for each of the 12 streams (4 receivers, 3 senders each). The loop that subtracts
    // them must go through the members in this same order, as k is the only link.
    std::vector<qint64> before;
    for (Member* m : all)
        for (Member* o : all)
            if (o != m) before.push_back(m->frames(o->uid));
    const double relay0 = jsafe::number(bench.ask({{"op", "cpu"}}), "cpu"), own0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bench::waitUntil([] { return false; }, seconds * 1000);
    // The time that really passed, not the one asked for, divides the figures.
    const double secs = double(wall.elapsed()) / 1000;
    const double relay1 = jsafe::number(bench.ask({{"op", "cpu"}}), "cpu"), own1 = cpuSeconds();
    qint64 frames = 0;
    size_t k = 0;
    for (Member* m : all)
        for (Member* o : all)
            if (o != m) frames += m->frames(o->uid) - before[k++];
    // If the relay's CPU time goes from 2.0 to 3.5 s in 10 s, that is 0.15 cores; 2880 pictures
    // over 12 streams and 10 s are 24 per stream per second.
    std::printf("relay CPU, 4 members sending 640x360@24 and sound: %.2f cores (%.1f s); the four members' "
                "capture, coding and decoding: %.2f cores; pictures received %.1f per stream per second\n",
                (relay1 - relay0) / secs, secs, (own1 - own0) / secs, double(frames) / 12 / secs);
    // Must come before waitpid(), which blocks until the relay's loop has ended.
    bench.quit();
    for (auto& m : members)
        if (m->pc) m->pc->close();
    ::close(fds[0]);
    waitpid(child, nullptr, 0);
    return 0;
}
