// A 30 s tape to a vertical MP4 through the whole video export: the off-screen page, the
// compositing, the writer. Prints the wall time, the CPU time of this process and of the web
// engine's processes, the file's size and bit rate, where sound and picture start, and how late
// a 10 ms timer on the main thread ever came.
//
// Run under an X server (xvfb-run -a -s "-screen 0 1920x1200x24" on a machine without one); for
// the figure on two cores, under taskset -c 0,1:
//   build/default/bench/VideoExport/kestrune_video_bench [vertical|square] [output.mp4] [flat]
// With "flat", a source of flat pictures stands in for the page: the compositing and the writer
// alone.

#include "MorseApp/Share/VideoExport.h"
#include "MorseCore/Encoder.h"
#include "MorseMachine/Export/FrameSource.h"
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/Export/VideoScript.h"
#include "MorseMachine/Views/MachineWebEngine.h"
#include "../../tests/Support/EventLoopWait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

using namespace kestrune;

namespace {

using test::waitFor;

QString load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed()
                                          : QStringLiteral("unknown");
}

// A sending of about 35 s at 20 wpm, which the script cuts to its first 30 s.
SessionTape longTape() {
    QString text;
    while (text.size() < 160) {
        text += QStringLiteral("CQ CQ DE KESTRUNE PARIS ");
    }
    return SessionTape(Encoder::timeline(text, MorseTiming(20)), {});
}

double seconds(const timeval& t) {
    return t.tv_sec + t.tv_usec / 1e6;
}

// CPU seconds (user and system) of every process below this one: the web engine's.
double descendantsCpu() {
    std::map<int, int> parents;
    std::map<int, double> cpu;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        // The fields after the command's closing parenthesis: state, ppid, ... utime (14th),
        // stime (15th) of the whole line.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) {
            continue;
        }
        parents[pid] = fields[1].toInt();
        cpu[pid] = (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    std::set<int> below{static_cast<int>(getpid())};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& [pid, parent] : parents) {
            if (below.contains(parent) && !below.contains(pid)) {
                below.insert(pid);
                grew = true;
            }
        }
    }
    double total = 0;
    for (const int pid : below) {
        if (pid != getpid()) {
            total += cpu[pid];
        }
    }
    return total;
}

// CPU seconds of this process's threads by name, busiest first.
std::vector<std::pair<double, QString>> threadsCpu() {
    std::map<QString, double> byName;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const QString& entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(entry));
        if (entry.startsWith(QLatin1Char('.')) || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const QString name = QString::fromLatin1(
            line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1));
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) {
            continue;
        }
        // Threads of one kind share a name but for a number at the end.
        QString kind = name;
        while (!kind.isEmpty() && kind.back().isDigit()) {
            kind.chop(1);
        }
        byName[kind] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    std::vector<std::pair<double, QString>> sorted;
    for (const auto& [name, cpu] : byName) {
        sorted.emplace_back(cpu, name);
    }
    std::sort(sorted.rbegin(), sorted.rend());
    return sorted;
}

// Pictures of one colour at once, for the compositing and the writer alone.
class FlatSource final : public FrameSource {
public:
    void load(const VideoScript&, VideoFormat format, Loaded done) override {
        const PixelSize size = machineSize(format);
        m_picture = QImage(size.width, size.height, QImage::Format_RGBX8888);
        m_picture.fill(QColor(40, 120, 200));
        QTimer::singleShot(0, [done] { done({}); });
    }
    void frame(double, Framed done) override {
        QTimer::singleShot(0, [done, picture = m_picture] { done(picture); });
    }
    void close() override {}

private:
    QImage m_picture;
};

struct Starts {
    double video = 0;
    double audio = 0;
    double videoDuration = 0;
    double bitRate = 0;
};

std::optional<Starts> starts(const QString& path) {
    AVFormatContext* format = nullptr;
    const QByteArray url = "file:" + QFile::encodeName(path);
    if (avformat_open_input(&format, url.constData(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    std::optional<Starts> result;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        Starts s;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            const double start = stream->start_time == AV_NOPTS_VALUE
                                     ? 0
                                     : stream->start_time * av_q2d(stream->time_base);
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                s.video = start;
                s.videoDuration = stream->duration * av_q2d(stream->time_base);
                s.bitRate = static_cast<double>(stream->codecpar->bit_rate);
            } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                s.audio = start;
            }
        }
        result = s;
    }
    avformat_close_input(&format);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // As root Chromium's sandbox cannot start, which only a developer's bench run may waive.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    MachineWebEngine::prepare();
    QApplication app(argc, argv);

    const VideoFormat format = argc > 1
                                   ? videoFormatFromRaw(argv[1]).value_or(VideoFormat::vertical)
                                   : VideoFormat::vertical;
    QTemporaryDir folder;
    const QString target = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                    : folder.filePath(QStringLiteral("Tape (Vertical).mp4"));
    const SessionTape tape = longTape();
    const VideoScript script(tape, QStringLiteral("silver"));
    std::printf("%s video of a %.1f s tape: %d frames (%.2f s); load average %s\n",
                std::string(rawValue(format)).c_str(), tape.duration(), script.frameCount(),
                script.duration(), qPrintable(load()));
    std::fflush(stdout);

    const bool flat = argc > 3 && QByteArray(argv[3]) == "flat";
    MachineExporter page(QStringLiteral(KESTRUNE_WEB_DIR));
    FlatSource flatSource;
    VideoExport exporter(flat ? static_cast<FrameSource&>(flatSource) : page);

    // How late a 10 ms timer on the main thread comes while the export runs.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 worstLate = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick > 0) {
            worstLate = std::max(worstLate, now - lastTick - 10'000'000);
        }
        lastTick = now;
    });

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const double childrenBefore = descendantsCpu();
    QElapsedTimer wall;
    wall.start();
    tick.start(10);
    std::optional<std::expected<VideoExport::Result, ExportProblem>> result;
    double lastProgress = 0;
    qint64 loadedAfter = 0;
    qint64 worstBeforeFrames = 0;
    exporter.make(
        tape, format, QStringLiteral("silver"), SoundSettings(), target,
        [&](double value) {
            if (value == 0) {
                // The page is loaded: from here on the frames run.
                loadedAfter = wall.elapsed();
                worstBeforeFrames = worstLate;
                worstLate = 0;
            }
            lastProgress = value;
        },
        [&](auto made) { result = std::move(made); });
    waitFor([&] { return result.has_value(); }, 3600);
    tick.stop();
    const double elapsed = wall.nsecsElapsed() / 1e9;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double ownCpu = seconds(after.ru_utime) - seconds(before.ru_utime) +
                          seconds(after.ru_stime) - seconds(before.ru_stime);
    const double engineCpu = descendantsCpu() - childrenBefore;

    if (!result || !*result) {
        std::printf("the export failed (kind %d, \"%s\") at progress %.3f\n",
                    result ? static_cast<int>(result->error().kind) : -1,
                    result ? qPrintable(result->error().message) : "", lastProgress);
        return 1;
    }
    const qint64 size = QFileInfo(target).size();
    const auto s = starts(target);
    std::printf("wall %.1f s (%.1f frames/s); CPU %.1f s in this process + %.1f s in the web "
                "engine = %.1f cores busy\n",
                elapsed, script.frameCount() / elapsed, ownCpu, engineCpu,
                (ownCpu + engineCpu) / elapsed);
    std::printf("file %.2f MB", size / 1e6);
    if (s) {
        std::printf(", video %.3f s at %.2f Mbit/s; picture starts at %.4f s, sound at %.4f s: "
                    "offset %.1f ms (a frame is 33.3 ms)",
                    s->videoDuration, s->bitRate / 1e6, s->video, s->audio,
                    (s->audio - s->video) * 1000);
    }
    std::printf("\nbusiest threads of this process (CPU s):");
    int shown = 0;
    for (const auto& [cpu, name] : threadsCpu()) {
        if (shown++ < 8) {
            std::printf(" %s %.1f;", qPrintable(name), cpu);
        }
    }
    std::printf("\nthe page and the soundtrack were ready after %.1f s; the main thread's 10 ms "
                "timer came at worst %.1f ms late before the frames, %.1f ms late during them\n",
                loadedAfter / 1e3, worstBeforeFrames / 1e6, worstLate / 1e6);
    std::printf("load average afterwards %s\n", qPrintable(load()));
    return 0;
}
