#include "runner/font_warm_up.h"

#include "runner/program_assets.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <fontconfig/fontconfig.h>
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace fenk::runner {
namespace {

// With one processor to run on, a thread only takes turns with the main
// thread: its work would cost the same time plus the switches.
bool moreThanOneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
}

struct BundledFace {
    QString family;
    QString file;
};

// The faces fontconfig took from folder (a path ending in '/').
QList<BundledFace> facesFrom(const QByteArray& folder) {
    QList<BundledFace> faces;
    const FcFontSet* added = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; added && i < added->nfont; ++i) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(added->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetString(added->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
            !QByteArray(reinterpret_cast<const char*>(file)).startsWith(folder))
            continue;
        faces.append({QString::fromUtf8(reinterpret_cast<const char*>(family)),
                      QFile::decodeName(reinterpret_cast<const char*>(file))});
    }
    return faces;
}

// The interface's first family, "Noto Sans", ships beside the program: few
// systems install it, and without it Latin text is drawn from the CJK face,
// whose large tables cost the first frame several milliseconds to open and
// shape with. fontconfig adds the folder from its own cache of it (in the
// user's font cache, made at the first start and again when the folder
// changes), so no face is opened here; where no cache can be written it reads
// the files, as adding each to the toolkit would. The toolkit lists these
// with the system's fonts when its list is filled after this, as in main; a
// list filled earlier gets them as the toolkit's own application fonts.
// Either way the toolkit's list is filled on return.
void addBundledFonts() {
    const QByteArray folder = QFile::encodeName(programAsset("fonts")) + '/';
    QList<BundledFace> bundled;
    if (FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.constData())))
        bundled = facesFrom(folder);
    QSet<QString> listed;
    for (const QString& family : QFontDatabase::families())
        listed.insert(family.left(family.indexOf(QLatin1String(" ["))));  // without its foundry
    for (const BundledFace& face : bundled)
        if (!listed.contains(face.family)) QFontDatabase::addApplicationFont(face.file);
}

// For a font that names families after its first, the toolkit sorts a list of
// the system's families to fall back on when it makes the font's first engine
// (fontconfig's FcFontSort, about a millisecond). The list is kept in the
// toolkit's font database, which all threads share, by the family found, its
// style and the script: the engine made here for a font of the interface's
// families (in their plain style, as its text is) leaves it there for the main
// thread's first text, which makes engines of its own. The font is this
// thread's alone, so its engine is released here too.
void resolveFallbackFamilies(const QStringList& interfaceFamilies) {
    const QFont font(interfaceFamilies);
    QFontInfo(font).family();
}

}  // namespace

// FcInit is safe from any thread: the first caller that finishes installs the
// configuration and every later FcInit (the toolkit's own) reuses it.
// QFontDatabase is thread-safe and its font list is shared by all threads,
// unlike the font engines and faces, which are kept per thread: so only what
// the database keeps is worked out here (the list, the fallback families); the
// one engine made for that stays with this thread and goes with it.
struct FontWarmUp::Worker {
    enum class Next { Undecided, FillList, Stop };

    std::mutex mutex;
    std::condition_variable decided;
    Next next = Next::Undecided;
    QStringList interfaceFamilies;  // set with FillList, read by the thread after it
    std::thread thread{[this] { run(); }};

    void run() {
        FcInit();
        std::unique_lock lock(mutex);
        decided.wait(lock, [this] { return next != Next::Undecided; });
        if (next == Next::FillList) {
            lock.unlock();
            addBundledFonts();  // fills the list
            resolveFallbackFamilies(interfaceFamilies);
        }
    }

    // The decision that holds: the first one made; families go with FillList.
    Next decide(Next what, const QStringList& families = {}) {
        Next held;
        {
            const std::lock_guard lock(mutex);
            if (next == Next::Undecided) {
                next = what;
                interfaceFamilies = families;
            }
            held = next;
        }
        decided.notify_one();
        return held;
    }
};

FontWarmUp::FontWarmUp() {
    // With one processor the thread's reading would still be under way when
    // the toolkit first needs the configuration, and the toolkit would read it
    // a second time; it is left to the toolkit's one reading.
    if (!moreThanOneProcessor()) return;
    try {
        worker_ = std::make_unique<Worker>();
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit reads the configuration itself, as without this.
    }
}

FontWarmUp::~FontWarmUp() { wait(); }

void FontWarmUp::applicationReady(const QStringList& interfaceFamilies) {
    // The thread adds them where it fills the list.
    if (worker_ && worker_->decide(Worker::Next::FillList, interfaceFamilies) == Worker::Next::FillList)
        return;
    addBundledFonts();
}

void FontWarmUp::wait() {
    if (!worker_ || !worker_->thread.joinable()) return;
    worker_->decide(Worker::Next::Stop);  // no effect once the list was asked for
    worker_->thread.join();
}

}  // namespace fenk::runner
