#pragma once

#include "MorseCore/Clock.h"
#include "MorseCore/ExportProblem.h"
#include "MorseMachine/Export/ExportPage.h"
#include "MorseMachine/Export/FramePicture.h"
#include "MorseMachine/Export/FrameSource.h"
#include "MorseMachine/Export/MachinePortraying.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace kestrune {

// Draws the machine without showing it: loads the machine page a second time in a page that is
// never shown, asks it for each picture and hands the pictures back as images. Video frames
// come as the rectangles that changed since the picture before, patched into that picture off
// the main thread; stills come as PNG. Every failure is ExportProblem::cannotRender. Main thread:
// all its state is touched only there; the pictures are decoded on a thread of its own, one at
// a time and in order, at low priority.
class MachineExporter final : public QObject, public FrameSource, public MachinePortraying {
    Q_OBJECT

public:
    // How the share wiring builds it.
    static constexpr double standardReadyTimeout = 15;
    static constexpr double standardFrameTimeout = 10;

    using Evaluate = std::function<void(ExportPage& page, const QString& body,
                                        const QVariantMap& arguments, ExportPage::Evaluated done)>;

    // The page calls. Frames are asked for their pixels, a lossless and much smaller answer than
    // the whole JPEG that window.exporter.frame(t) also offers.
    static constexpr const char* loadBody =
        "window.exporter.load(JSON.parse(steps), { finish, width, height }); return true;";
    static constexpr const char* pixelsBody = "return window.exporter.pixels(t, since);";
    static constexpr const char* moreBody = "return window.exporter.more();";
    static constexpr const char* stillBody =
        "return window.exporter.still({ commands: JSON.parse(list), finish, width, height, "
        "camera, paperCm });";
    // Below this share of opaque sampled pixels a still is taken for empty.
    static constexpr double minOpaqueShare = 0.01;

    // What the exporter works with; each defaults to the live one.
    struct Services {
        // The live off-screen page of the web directory.
        MakeExportPage makePage;
        // The main loop's timers.
        Scheduler scheduler;
        // Runs a script in the page: the page's own; a test's runs the rules without a web engine.
        Evaluate evaluate;
    };

    MachineExporter(QString webDirectory, double readyTimeout = standardReadyTimeout,
                    double frameTimeout = standardFrameTimeout, Services services = {});
    ~MachineExporter() override;

    void load(const VideoScript& script, VideoFormat format, Loaded done) override;
    void frame(double at, Framed done) override;
    void close() override;
    void still(std::vector<MachineCommand> commands, QString finish, int width, int height,
               std::optional<StillCamera> camera, std::optional<double> paperCm,
               Painted done) override;

    const QString& webDirectory() const { return m_webDirectory; }
    bool hasPage() const { return static_cast<bool>(m_page); }
    bool isReady() const { return m_ready; }
    bool isBroken() const { return m_broken; }
    std::int64_t callToken() const { return m_callToken; }

    // The page's messages and failures; the live page calls them.
    void pageMessage(const QVariant& body);
    void pageFailed();

    // The address the page is loaded from, starting in `finish` (empty: the page's own).
    static QUrl exportUrl(const QString& finish = {});

private:
    using Ready = std::function<void(std::expected<void, ExportProblem>)>;
    using Answer = std::function<void(std::expected<QVariant, ExportProblem>)>;
    using Decoded = std::function<void(std::expected<QImage, ExportProblem>)>;

    // A new page of `size` whose first picture is in `finish`.
    void setUp(QSize size, const QString& finish, Ready done);
    void resumeWaiter(std::expected<void, ExportProblem> result);
    void ask(const char* body, const QVariantMap& arguments, Answer done);
    void answer(std::expected<QVariant, ExportProblem> result, std::optional<std::int64_t> token);
    // Runs `work` on the decoding thread and hands its picture to `done` unless a close came
    // between.
    void decode(std::function<std::optional<QImage>()> work, Decoded done);
    // Gathers the rest of a frame's pixels from the page, then patches them in.
    void collect(FramePicture::PixelsAnswer answer, QStringList pieces, Framed done);
    void failDecodes();

    QString m_webDirectory;
    double m_readyTimeout;
    double m_frameTimeout;
    MakeExportPage m_makePage;
    Scheduler m_scheduler;
    Evaluate m_evaluate;

    std::unique_ptr<ExportPage> m_page;
    bool m_ready = false;
    bool m_broken = false;
    Ready m_waiter;
    Cancel m_timeout;
    Answer m_call;
    Cancel m_callTimeout;
    std::int64_t m_callToken = 0;

    // The number of the last picture asked of the page, which the decoding thread will hold
    // next; none when the next answer must be a whole picture.
    std::optional<int> m_since;
    // The size of the loaded video's pictures.
    QSize m_frameSize;
    // What the decoding thread holds; touched only there.
    struct Held {
        QImage picture;
    };
    std::shared_ptr<Held> m_held = std::make_shared<Held>();
    // Pictures being decoded, by number, with their callers.
    std::map<std::uint64_t, Decoded> m_decoding;
    std::uint64_t m_nextDecode = 0;
    // A pool of its own rather than offMainThread's one thread a job: one thread decodes the
    // pictures in the order asked, at low priority, and the destructor waits for it, since its
    // tasks use `m_held`.
    QThreadPool m_decoder;
    // Held by the tasks of the page and the scheduler, so that they do nothing once it is gone.
    std::shared_ptr<MachineExporter*> m_self;
};

} // namespace kestrune
