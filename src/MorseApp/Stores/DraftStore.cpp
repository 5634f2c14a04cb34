#include "MorseApp/Stores/DraftStore.h"

#include "MorseCore/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <utility>

namespace kestrune {

namespace {

Q_LOGGING_CATEGORY(draftsLog, "com.vantorel.kestrune.drafts")

} // namespace

DraftStore::DraftStore(const QString& directory, bool inert, QObject* parent)
    : DraftStore(directory, nullptr, inert, AtomicFile::write, parent) {}

DraftStore::DraftStore(const QString& directory, Scheduler schedule, bool inert, FileWriter writer,
                       QObject* parent)
    : QObject(parent)
    , write([] { return std::nullopt; })
    , transcribe([] { return std::nullopt; })
    , m_directory(directory)
    , m_filePath(QDir(directory).filePath(QStringLiteral("draft.json")))
    , m_schedule(std::move(schedule))
    , m_inert(inert)
    , m_writer(std::move(writer)) {
    if (!m_schedule) {
        m_schedule = liveScheduler(this);
    }
    if (!m_inert) {
        Loaded read = load(m_filePath);
        m_loaded = std::move(read.drafts);
        m_keepOff = std::move(read.keepOff);
    }
}

DraftStore::~DraftStore() {
    if (m_cancelPending) {
        std::exchange(m_cancelPending, nullptr)();
    }
}

DraftStore::Loaded DraftStore::load(const QString& path) {
    auto bytes = AtomicFile::read(path);
    if (!bytes) {
        if (bytes.error().missing) {
            return {};
        }
        // There, but not readable: not the same as no file.
        qCCritical(draftsLog, "draft unreadable, left in place: %s",
                   qUtf8Printable(bytes.error().description));
        return {Drafts(), bytes.error().description};
    }
    const nlohmann::json json = parseStoredDocument(*bytes);
    std::expected<Drafts, Drafts::ReadError> drafts =
        json.is_discarded()
            ? std::unexpected(Drafts::ReadError(DecodeError{{}, "The data is not valid JSON."}))
            : Drafts::fromJson(JsonReader(json));
    if (drafts) {
        return {*std::move(drafts), std::nullopt};
    }
    qCCritical(draftsLog, "draft unreadable, set aside: %s",
               qUtf8Printable(Drafts::describe(drafts.error())));

    // A rename replaces an older backup in one step, so that backup goes only when the new one
    // is in place.
    const QString backup = path + QStringLiteral(".bak");
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) ==
        0) {
        return {};
    }
    if (AtomicFile::write(*bytes, backup)) {
        QFile::remove(path);
        return {};
    }
    // No copy anywhere: the unreadable file stays, and is never written over.
    qCCritical(draftsLog, "draft could not be set aside, left in place");
    return {Drafts(), QStringLiteral("draft.json could not be set aside")};
}

void DraftStore::changed(bool keyed) {
    if (m_inert) {
        return;
    }
    if (keyed) {
        if (!m_cancelPending) {
            pend(keyedDelay);
        }
        return;
    }
    if (m_cancelPending) {
        std::exchange(m_cancelPending, nullptr)();
    }
    pend(typedDelay);
}

void DraftStore::pend(double delay) {
    QPointer<DraftStore> self(this);
    m_cancelPending = m_schedule(delay, [self] {
        if (!self) {
            return;
        }
        self->m_cancelPending = nullptr;
        self->save(false);
    });
}

void DraftStore::flush() {
    if (m_inert) {
        return;
    }
    if (m_cancelPending) {
        std::exchange(m_cancelPending, nullptr)();
    }
    save(true);
}

void DraftStore::settle() {
    flush();
}

void DraftStore::save(bool waiting) {
    std::optional<WriteDraftSource> writeSource = write ? write() : std::nullopt;
    std::optional<TranscribeDraft> transcribeDraft = transcribe ? transcribe() : std::nullopt;
    auto job = [writeSource = std::move(writeSource), transcribeDraft = std::move(transcribeDraft),
                writer = m_writer, directory = m_directory, path = m_filePath,
                keepOff = m_keepOff] {
        if (keepOff) {
            qCCritical(draftsLog, "draft not saved: %s", qUtf8Printable(*keepOff));
            return;
        }
        Drafts drafts;
        if (writeSource) {
            drafts.write = WriteDraft{writeSource->text, writeSource->mode, writeSource->keyed,
                                      writeSource->typed,
                                      writeSource->tape ? writeSource->tape() : std::nullopt};
        }
        drafts.transcribe = transcribeDraft;
        std::expected<void, QString> written = AtomicFile::makeFolder(directory);
        if (written) {
            const std::string text =
                drafts.toJson().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
            written = writer(QByteArray::fromStdString(text + '\n'), path);
        }
        if (!written) {
            qCCritical(draftsLog, "draft not saved: %s", qUtf8Printable(written.error()));
        }
    };
    if (waiting) {
        m_queue.sync(std::move(job));
    } else {
        m_queue.async(std::move(job));
    }
}

} // namespace kestrune
