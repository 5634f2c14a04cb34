#pragma once

#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Stores/DebouncedWriter.h"
#include "MorseApp/Stores/RecordFile.h"
#include "MorseApp/Stores/Drafts.h"
#include "MorseCore/Clock.h"
#include "MorseCore/Published.h"
#include "MorseCore/SerialQueue.h"
#include "MorseCore/Subscription.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrune {

// Keeps the Write and Transcribe drafts in "draft.json" in the data folder so that they survive
// a quit. It asks its providers for the drafts whenever it saves and writes them on its own
// thread ("kestrune.drafts"): typed changes wait 0.3 s after the last one, keyed changes save at
// most once a second, and flush() writes at once and waits. Scratch files that interrupted saves
// left beside it are removed when it reads. Main thread, but for the worker.
class DraftStore : public QObject {
    Q_OBJECT

public:
    using WriteProvider = std::function<std::optional<WriteDraftSource>()>;
    using TranscribeProvider = std::function<std::optional<TranscribeDraft>()>;

    // Delay of a save after a typed change (restarted by each) and after a keyed one (never
    // moved), in seconds.
    static constexpr double typedDelay = 0.3;
    static constexpr double keyedDelay = 1.0;

    // Reads "draft.json" at once unless inert; a live scheduler and AtomicFile::write.
    DraftStore(const QString& directory, bool inert, QObject* parent = nullptr);
    DraftStore(const QString& directory, Scheduler schedule, bool inert, FileWriter writer,
               QObject* parent = nullptr);
    // Waits for the saves already handed to the worker.
    ~DraftStore() override;

    // What was read at launch; empty when inert or nothing could be read.
    const Drafts& loaded() const { return m_loaded; }
    const QString& filePath() const { return m_file.path(); }

    // The tab that hands over its draft: asked on the main thread inside each save while the
    // subscription lives; none is asked before or after. A later provider takes the place of an
    // earlier one.
    [[nodiscard]] Subscription provideWrite(WriteProvider provider);
    [[nodiscard]] Subscription provideTranscribe(TranscribeProvider provider);

    // A draft changed: `keyed` for a letter keyed, false for any other edit.
    void changed(bool keyed);
    // Writes now and returns once the file is written.
    void flush();
    // The same as flush(), after a Save or a Clear.
    void settle();

    // True while the last save failed; follows the worker's saves on the main thread.
    bool savingFails() const { return m_savingFails.value(); }
    // The current flag at once, then each change.
    [[nodiscard]] Subscription followSavingFails(std::function<void(bool)> receiver) const;

private:
    Drafts load();
    void save(bool waiting);
    // A provider and the count of those given, so that an earlier one's end leaves a later one
    // in place.
    template <typename Provider>
    struct Slot {
        Provider provider;
        std::uint64_t given = 0;
    };
    // Sets `slot` to `provider` until the subscription ends, unless a later provider took it.
    template <typename Provider>
    Subscription provide(Slot<Provider> DraftStore::*slot, Provider provider);

    Slot<WriteProvider> m_write;
    Slot<TranscribeProvider> m_transcribe;
    // Refuses writes when "draft.json" is there but could be neither read nor set aside: it is
    // the only copy of what it holds. Each save hands a copy of it to the worker.
    RecordFile m_file;
    bool m_inert;
    Drafts m_loaded;
    DebouncedWriter m_debounce;
    Published<bool> m_savingFails{false};
    // Saves handed over before the store goes are still written.
    WorkerQueue m_queue{"kestrune.drafts", WorkerQueue::Pending::run};
};

} // namespace kestrune
