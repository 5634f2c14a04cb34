/*
 * Loads the drafts once at construction and later saves them as a whole file. changed() only sets
 * the wait in m_debounce; when it ends, or when flush() is called, save() collects the drafts from
 * the two providers on the calling thread and hands a self-contained job to m_queue. The job
 * encodes and writes there, and its outcome comes back to m_savingFails on the store's thread.
 */
#include "MorseApp/Stores/DraftStore.h"

#include "MorseCore/StoredFile.h"

#include <QDir>
#include <QPointer>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <utility>

namespace kestrune {

namespace {

Q_LOGGING_CATEGORY(draftsLog, "com.vantorel.kestrune.drafts")

// The one wording of a save that did not happen.
QString notSaved(const RecordFile& file, const RecordFailure& failure) {
    // The order of the tests matters: refusal() is dereferenced only once the error says that the
    // file refuses writes.
    if (failure.error == RecordError::refused &&
        file.refusal()->error == RecordError::notSetAside) {
        return file.name() + QStringLiteral(" could not be set aside");
    }
    return describe(failure);
}

} // namespace

DraftStore::DraftStore(const QString& directory, bool inert, QObject* parent)
    : DraftStore(directory, nullptr, inert, AtomicFile::write, parent) {}

DraftStore::DraftStore(const QString& directory, Scheduler schedule, bool inert, FileWriter writer,
                       QObject* parent)
    : QObject(parent)
    // The backup of a damaged file is made by the real writer, whatever writes the drafts.
    , m_file(QDir(directory).filePath(QStringLiteral("draft.json")), std::move(writer),
             AtomicFile::write, RecordFile::largestItem)
    , m_inert(inert)
    , m_debounce(schedule ? std::move(schedule) : liveScheduler(this), [this] { save(false); }) {
    // Runs last, when the file and the queue are in place; an inert store leaves m_loaded empty
    // and touches no file.
    if (!m_inert) {
        m_loaded = load();
    }
}

// A change still waiting in m_debounce is not saved here; flush() has to run first for that.
DraftStore::~DraftStore() = default;

template <typename Provider>
Subscription DraftStore::provide(Slot<Provider> DraftStore::*slot, Provider provider) {
    Slot<Provider>& held = this->*slot;
    held.provider = std::move(provider);
    // Each provider gets its own number. If a second one arrives as number 2, ending the first
    // subscription compares 1 with 2 and leaves the slot alone. The QPointer covers a subscription
    // that outlives the store.
    const std::uint64_t given = ++held.given;
    const QPointer<DraftStore> self(this);
    return Subscription([self, slot, given] {
        if (self && (self.data()->*slot).given == given) {
            (self.data()->*slot).provider = nullptr;
        }
    });
}

Subscription DraftStore::provideWrite(WriteProvider provider) {
    return provide(&DraftStore::m_write, std::move(provider));
}

Subscription DraftStore::provideTranscribe(TranscribeProvider provider) {
    return provide(&DraftStore::m_transcribe, std::move(provider));
}

// A failure of any kind gives empty drafts, so the launch goes on. What differs is the file:
// damaged and oversized ones are set aside, unreadable ones stay, and a missing one is not logged.
Drafts DraftStore::load() {
    m_file.removeStaleScratch(draftsLog());
    const auto bytes = m_file.read();
    if (!bytes) {
        if (bytes.error().error == RecordError::tooLarge) {
            qCCritical(draftsLog, "draft unreadable, set aside: %s",
                       qUtf8Printable(describe(bytes.error())));
            if (!m_file.setAsideUnread()) {
                qCCritical(draftsLog, "draft could not be set aside, left in place");
            }
        } else if (bytes.error().error != RecordError::missing) {
            // There, but not readable: not the same as no file, and never written over.
            qCCritical(draftsLog, "draft unreadable, left in place: %s",
                       qUtf8Printable(describe(bytes.error())));
        }
        return {};
    }
    const nlohmann::json json = parseStoredDocument(*bytes);
    // Broken JSON is turned into a DecodeError, so that it shares the log line and the setting
    // aside below with a wrong version.
    std::expected<Drafts, Drafts::ReadError> drafts =
        json.is_discarded()
            ? std::unexpected(Drafts::ReadError(DecodeError{{}, "The data is not valid JSON."}))
            : Drafts::fromJson(JsonReader(json));
    if (drafts) {
        return *std::move(drafts);
    }
    qCCritical(draftsLog, "draft unreadable, set aside: %s",
               qUtf8Printable(Drafts::describe(drafts.error())));
    if (!m_file.setAsideReplacing(*bytes)) {
        // No copy anywhere: the unreadable file stays, and is never written over.
        qCCritical(draftsLog, "draft could not be set aside, left in place");
    }
    return {};
}

void DraftStore::changed(bool keyed) {
    if (m_inert) {
        return;
    }
    // Letters keyed at 0, 0.4 and 0.8 s are saved at 1.0 s, since the first wait keeps its time.
    // Edits typed at 0 and 0.2 s are saved at 0.5 s. A typed edit also replaces a keyed wait that
    // is still running.
    if (keyed) {
        m_debounce.startIfIdle(keyedDelay);
    } else {
        m_debounce.restart(typedDelay);
    }
}

void DraftStore::flush() {
    if (m_inert) {
        return;
    }
    // Saves even when no wait was pending, which m_debounce.flush() would not do.
    m_debounce.cancel();
    save(true);
}

void DraftStore::settle() {
    flush();
}

void DraftStore::save(bool waiting) {
    std::optional<WriteDraftSource> writeSource =
        m_write.provider ? m_write.provider() : std::nullopt;
    std::optional<TranscribeDraft> transcribeDraft =
        m_transcribe.provider ? m_transcribe.provider() : std::nullopt;
    // The job owns copies of all it needs, so the worker reads no member of the store while it
    // writes. The tape is fetched inside the job, not here.
    auto job = [writeSource = std::move(writeSource), transcribeDraft = std::move(transcribeDraft),
                file = m_file] {
        const auto written = file.write([&]() -> std::expected<QByteArray, RecordFailure> {
            Drafts drafts;
            if (writeSource) {
                drafts.write = WriteDraft{writeSource->text, writeSource->mode, writeSource->keyed,
                                          writeSource->typed,
                                          writeSource->tape ? writeSource->tape() : std::nullopt};
            }
            drafts.transcribe = transcribeDraft;
            const std::string text =
                drafts.toJson().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
            return QByteArray::fromStdString(text + '\n');
        });
        if (!written) {
            qCCritical(draftsLog, "draft not saved: %s",
                       qUtf8Printable(notSaved(file, written.error())));
        }
        return written.has_value();
    };
    if (waiting) {
        bool saved = false;
        // Capturing saved by reference holds because sync() returns only after the job has run.
        m_queue.sync([&saved, job = std::move(job)] { saved = job(); });
        m_savingFails.update(!saved);
        return;
    }
    // The outcome hops back to the main thread. The worker's last jobs run while the store goes,
    // before its QObject part does, which drops the outcomes still on their way.
    // The outcome goes through the event queue as a std::function, as MainQueue's do.
    m_queue.async([this, job = std::move(job)] {
        const bool saved = job();
        std::function<void()> report = [this, saved] { m_savingFails.update(!saved); };
        QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
    });
}

Subscription DraftStore::followSavingFails(std::function<void(bool)> receiver) const {
    return m_savingFails.subscribe(std::move(receiver));
}

} // namespace kestrune
