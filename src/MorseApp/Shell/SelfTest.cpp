/*
 * Synthesises Morse, decodes it again and compares the texts, alongside checks of the page's
 * files, the course, a session tape's JSON and pasted Morse. `check` gathers the findings in a
 * Report, which `run` prints and turns into an exit status. Sound reaches `hear` two ways: from
 * OfflineRender as one buffer, and from SoundCore in blocks through `machineSent`. The tape and
 * paste checks need no sound and look at what a SessionTape's paper prints. A report that has
 * failed stays failed, since nothing here sets `passed` back to true.
 */
#include "MorseApp/Shell/SelfTest.h"

#include "MorseApp/Shell/KestruneApp.h"
#include "MorseApp/Shell/LaunchOptions.h"
#include "MorseAudio/OfflineRender.h"
#include "MorseAudio/SoundAssets.h"
#include "MorseAudio/SoundCore.h"
#include "MorseAudio/ToneDecoder.h"
#include "MorseCore/Course.h"
#include "MorseCore/DecodedText.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/Numbers.h"
#include "MorseCore/PastedMorse.h"
#include "MorseCore/PlaybackScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

namespace kestrune::SelfTest {

namespace {

const QString quote = QStringLiteral("\"");

// Spaces and tabs only; a line break stays.
QString trimmed(const QString& text) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype from = 0;
    qsizetype to = text.size();
    // Both loops stop where the ends meet, so an all-blank text gives an empty string. For " \tSOS
    // " `from` ends at 2 and `to` at 5, and the three characters between are kept.
    while (from < to && blank(text[from])) {
        ++from;
    }
    while (to > from && blank(text[to - 1])) {
        --to;
    }
    return text.mid(from, to - from);
}

QString pitchText(const Heard& heard) {
    return heard.pitch ? Numbers::fixedText(*heard.pitch, 0) + QStringLiteral(" Hz")
                       : QStringLiteral("none");
}

QString speedText(const Heard& heard) {
    return heard.wpm ? Numbers::fixedText(*heard.wpm, 1) : QStringLiteral("?");
}

QString number(qsizetype value) {
    return QString::number(value);
}

// Glyph texts are joined as they come, with no separator added, so a comparison with "SOS" holds
// only if the glyphs spell exactly that.
QString printedText(const SessionTape::Paper& paper) {
    QString printed;
    for (const TapeGlyph& glyph : paper.glyphs) {
        printed += glyph.text;
    }
    return printed;
}

// The labels come from the same timeline as the tape, so the two cannot describe different
// messages.
SessionTape tapeOf(const MorseTimeline& timeline) {
    return SessionTape(timeline, PlaybackScript::tapeLabels(timeline));
}

// Adds a line; a failing one starts with "FAIL: " and fails the report.
void add(Report& report, const QString& line, bool ok = true) {
    if (ok) {
        report.lines.append(line);
        return;
    }
    report.lines.append(QString::fromLatin1(failPrefix) + line);
    report.passed = false;
}

// Sends SOS at 15 wpm, where a dot lasts 1.2 / 15 = 0.08 s, through the offline render and the
// decoder at one sample rate.
void offlineDecoding(Report& report, double sampleRate) {
    const MorseTimeline timeline =
        Encoder::timeline(QStringLiteral("SOS"), MorseTiming(15, std::nullopt));
    const std::vector<float> samples =
        OfflineRender::render(timeline, SoundSettings(600, 0.5, false), sampleRate);
    const auto [line, ok] = decodedLine(hear(samples, sampleRate), sampleRate);
    // `decodedLine` has already put the failure prefix on a failing line. Going through `add`
    // would print it twice, so the line is appended here and `passed` is updated by hand, keeping
    // any earlier failure.
    report.lines.append(line);
    report.passed = report.passed && ok;
}

} // namespace

Heard hear(std::span<const float> samples, double sampleRate) {
    ToneDecoder decoder(sampleRate);
    std::vector<DecoderEvent> events = decoder.process(samples);
    // `finish` can still yield events once the samples run out. They go after those of `process`,
    // so the text keeps its order, and pitch and speed are read only after both calls.
    const std::vector<DecoderEvent> last = decoder.finish();
    events.insert(events.end(), last.begin(), last.end());
    QString text;
    DecodedText::append(events, text);
    return {trimmed(text), decoder.pitch(), decoder.wpm()};
}

std::pair<QString, bool> decodedLine(const Heard& heard, double sampleRate) {
    const QString detail = QStringLiteral("at ") + Numbers::wholeText(sampleRate) +
                           QStringLiteral(" Hz (pitch ") + pitchText(heard) + QStringLiteral(", ") +
                           speedText(heard) + QStringLiteral(" WPM)");
    // Only the text decides. Pitch and speed are printed for the reader, and a missing one shows
    // as "none" or "?" without failing the line.
    if (heard.text == u"SOS") {
        return {QStringLiteral("decoded SOS ") + detail, true};
    }
    return {QString::fromLatin1(failPrefix) + QStringLiteral("decoded ") + quote + heard.text +
                quote + u' ' + detail + QStringLiteral(", expected ") + QStringLiteral("SOS"),
            false};
}

Bundle Bundle::main() {
    return {QCoreApplication::applicationDirPath()};
}

// The path is shortened as text, without asking the file system: "/opt/k/bin" becomes "/opt/k".
// Symbolic links therefore stay unresolved here, and `check` resolves them itself where the page's
// real place matters.
QString Bundle::prefix() const {
    return QDir::cleanPath(executableDirectory + QStringLiteral("/.."));
}

QString Bundle::resourcesDirectory() const {
    return QDir::cleanPath(prefix() + QStringLiteral("/share/kestrune"));
}

QString Bundle::webDirectory() const {
    // As MachineResources finds it from the running executable.
    return QDir::cleanPath(executableDirectory + QStringLiteral("/../share/kestrune/web"));
}

// Both conditions are needed, as a build tree also runs from a folder named "bin". The name is the
// part after the last slash, so `executableDirectory` must not end in one.
bool Bundle::isInstalled() const {
    return QFileInfo(executableDirectory).fileName() == u"bin" &&
           !QFileInfo::exists(prefix() + QStringLiteral("/CMakeCache.txt"));
}

Report check(const Bundle& bundle, const QProcessEnvironment& environment) {
    Report report;
    add(report, QStringLiteral("running on ") + QSysInfo::currentCpuArchitecture());

    // The options a standard launch reads from this environment: no harness switch has a source.
    const QStringList hooks = LaunchOptions::standard(environment).harnessHooks();
    // The processor, hooks and support folder lines only inform: whatever they say, the report
    // still passes.
    add(report, QStringLiteral("harness hooks read: ") +
                    (hooks.isEmpty() ? QStringLiteral("none") : hooks.join(QStringLiteral(", "))));
    add(report, QStringLiteral("support folder ") + KestruneApp::supportDirectory());

    const QString web = bundle.webDirectory();
    add(report, QStringLiteral("web ") + web);
    for (const char* name : {"index.html", "vendor/three.module.js"}) {
        // A folder of that name does not count as the file. A missing file fails the report but
        // the checks go on, so both names can be reported in one run.
        if (!QFileInfo(QDir(web).filePath(QString::fromLatin1(name))).isFile()) {
            add(report, QStringLiteral("the web bundle has no ") + QString::fromLatin1(name),
                false);
        }
    }

    if (bundle.isInstalled()) {
        // Followed through symbolic links: a page linked in from elsewhere is not the copy's own.
        const QString resources = QFileInfo(bundle.resourcesDirectory()).canonicalFilePath();
        const QString page = QFileInfo(web).canonicalFilePath();
        // An empty canonical path means the folder does not exist, which counts as misplaced. The
        // added slash makes the match end at a folder boundary: without it a page under
        // "share/kestrune-old" would pass as inside "share/kestrune".
        if (!resources.isEmpty() && !page.isEmpty() && page.startsWith(resources + u'/')) {
            add(report, QStringLiteral("web bundle is inside the app"));
        } else {
            add(report, QStringLiteral("the web bundle is not inside the app's share/kestrune"),
                false);
            // The decoding, course, tape and paste checks are skipped after this failure, so the
            // report ends with the misplaced page.
            return report;
        }
    }

    // Two rates, so that a timing or pitch error that depends on the sample rate can show in one
    // line and not the other.
    offlineDecoding(report, 48000);
    offlineDecoding(report, 44100);

    const auto [sent, sentDetail] = machineSent(QStringLiteral("HELLO"), 48000, 128);
    if (sent == u"HELLO") {
        add(report,
            QStringLiteral("machine-sent HELLO decoded") +
                QStringLiteral(" through SoundCore.play at 48000 Hz in 128-frame blocks (") +
                sentDetail + u')');
    } else {
        // A refused playback lands here too: the text is then empty and the detail carries the
        // reason.
        add(report,
            QStringLiteral("machine-sent HELLO decoded as ") + quote + sent + quote +
                QStringLiteral(" (") + sentDetail + u')',
            false);
    }

    const Course& course = Course::standard();
    const QStringList problems = course.problems();
    // The summary with its counts is written only for a course without problems. Otherwise the
    // loop below adds one failing line for each problem.
    if (problems.isEmpty()) {
        qsizetype words = 0;
        for (const Chapter& chapter : course.chapters) {
            words += chapter.words.size();
        }
        add(report, QStringLiteral("course passes its checks") + QStringLiteral(": ") +
                        number(static_cast<qsizetype>(course.chapters.size())) +
                        QStringLiteral(" chapters, ") + number(words) +
                        QStringLiteral(" words, every word sendable through its chapter, ") +
                        number(course.sentences.size()) + QStringLiteral(" sentences"));
    }
    for (const QString& problem : problems) {
        add(report, QStringLiteral("course: ") + problem, false);
    }

    const TapeTrip trip = tapeRoundTrip(QStringLiteral("SOS"), &jsonRoundTrip);
    add(report, QStringLiteral("session tape round trip: ") + trip.detail, trip.ok);

    const QString morse = QStringLiteral("... --- ...");
    const Pasted read = pasted(morse);
    // The two texts come by different routes, one from the parsed glyphs and one from a tape made
    // of the codes, so both must match. The three groups form a single word, hence no space in
    // "SOS".
    if (read.read == u"SOS" && read.printed == u"SOS") {
        add(report, QStringLiteral("pasted SOS reads SOS") + QStringLiteral(": ") + quote + morse +
                        quote +
                        QStringLiteral(" parsed to 3 letters, and the tape it plays prints SOS"));
    } else {
        add(report,
            QStringLiteral("pasted SOS read ") + quote + read.read + quote +
                QStringLiteral(", its tape printed ") + quote + read.printed + quote,
            false);
    }
    return report;
}

int run() {
    // Nothing is printed until `check` has returned, so a run that dies inside it leaves no
    // partial report.
    const Report report = check(Bundle::main(), QProcessEnvironment::systemEnvironment());
    const auto print = [](const QString& line) {
        std::fputs(qUtf8Printable(line + u'\n'), stdout);
    };
    print(QStringLiteral("Kestrune self-test"));
    for (const QString& line : report.lines) {
        print(line);
    }
    print(QStringLiteral("SELFTEST") +
          (report.passed ? QStringLiteral(" OK") : QStringLiteral(" FAILED")));
    std::fflush(stdout);
    return report.passed ? 0 : 1;
}

std::pair<QString, QString> machineSent(const QString& text, double sampleRate, int block) {
    const MorseTimeline timeline = Encoder::timeline(text, MorseTiming(18, std::nullopt));
    SoundCore core(SoundAssets::standard());
    // The core has to accept the timeline before any block is rendered. On refusal the empty text
    // cannot match what was sent, so the caller's comparison fails.
    if (!core.play(timeline, 0)) {
        return {QString(), QStringLiteral("the playback was refused")};
    }
    // Half a second is rendered beyond the timeline's end, leaving silence after the last mark. A
    // 2 s timeline at 48000 Hz gives 2.5 * 48000 = 120000 frames.
    const auto frames = static_cast<std::int64_t>((timeline.duration + 0.5) * sampleRate);
    std::vector<float> samples(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)), 0.0f);
    // A block of zero or less would never advance the loop, so the step is at least 1. The last
    // block takes what remains: 120000 frames in steps of 128 make 937 full blocks and one of 64.
    const std::int64_t step = std::max(block, 1);
    for (std::int64_t at = 0; at < frames; at += step) {
        const auto count = static_cast<int>(std::min(step, frames - at));
        core.render(samples.data() + at, count, sampleRate);
    }
    const Heard heard = hear(samples, sampleRate);
    // Whether the core still plays after the extra half second is only reported. `check` judges
    // the text alone.
    const QString detail = QStringLiteral("pitch ") + pitchText(heard) + QStringLiteral(", ") +
                           speedText(heard) + QStringLiteral(" WPM, still playing ") +
                           (core.isPlaying() ? QStringLiteral("true") : QStringLiteral("false"));
    return {heard.text, detail};
}

std::expected<std::pair<SessionTape, qsizetype>, std::string>
jsonRoundTrip(const SessionTape& tape) {
    // Objects keep their keys sorted; text that is not UTF-8 is replaced rather than thrown.
    const std::string text =
        tape.toJson().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // Parsing is told not to throw, so broken JSON comes back as a discarded value and has to be
    // tested for before `fromJson` reads it.
    const nlohmann::json read = nlohmann::json::parse(text, nullptr, false);
    if (read.is_discarded()) {
        return std::unexpected(std::string("the JSON does not parse"));
    }
    Decoded<SessionTape> decoded = SessionTape::fromJson(JsonReader(read));
    if (!decoded) {
        return std::unexpected(decoded.error().description());
    }
    // The size is that of the indented UTF-8 text, so it counts bytes, not characters.
    return std::pair(*std::move(decoded), static_cast<qsizetype>(text.size()));
}

// The trip is a parameter, so a caller can pass one that fails or alters the tape and see how this
// reports it. `check` passes `jsonRoundTrip`.
TapeTrip tapeRoundTrip(const QString& text, const JsonTrip& through) {
    const SessionTape source = tapeOf(Encoder::timeline(text, MorseTiming(18, std::nullopt)));
    const auto back = through(source);
    if (!back) {
        return {false, QString(), 0, 0, QStringLiteral("the record did not come back from JSON")};
    }
    const auto& [decoded, bytes] = *back;
    const SessionTape::Paper sourcePaper = source.paper();
    const SessionTape::Paper paper = decoded.paper();
    const QString printed = printedText(paper);
    // Equal tapes are not enough: their papers must agree as well, and the paper must hold a
    // glyph, or two empty tapes would pass.
    const bool ok = decoded == source && paper.marks == sourcePaper.marks &&
                    paper.glyphs == sourcePaper.glyphs && !paper.glyphs.empty();
    QString detail =
        number(static_cast<qsizetype>(decoded.marks.size())) + QStringLiteral(" marks, ") +
        number(static_cast<qsizetype>(decoded.letters.size())) + QStringLiteral(" letters and ") +
        number(static_cast<qsizetype>(decoded.wordStarts.size())) +
        QStringLiteral(" word starts through ") + number(bytes) +
        QStringLiteral(" bytes of JSON; paper() prints ") + printed + QStringLiteral(" over ") +
        number(static_cast<qsizetype>(paper.marks.size())) + QStringLiteral(" spans");
    if (!ok) {
        detail +=
            QStringLiteral(", not the ") + printedText(sourcePaper) + QStringLiteral(" over ") +
            number(static_cast<qsizetype>(sourcePaper.marks.size())) + QStringLiteral(" it was");
    }
    return {ok, printed, static_cast<qsizetype>(decoded.marks.size()), bytes, detail};
}

// Text that does not parse is treated as no words at all, so `read` comes back empty instead of an
// error.
Pasted pasted(const QString& text) {
    const std::vector<PastedMorse::Word> words =
        PastedMorse::parse(text).value_or(std::vector<PastedMorse::Word>());
    QStringList readWords;
    std::vector<std::vector<MorseCode>> codes;
    for (const PastedMorse::Word& word : words) {
        QString read;
        std::vector<MorseCode> wordCodes;
        for (const PastedLetter& letter : word) {
            // A code with no glyph reads as "?" but is still kept, so the tape plays what was
            // pasted and not what was recognised.
            read += letter.glyph ? Course::label(*letter.glyph) : QStringLiteral("?");
            wordCodes.push_back(letter.code);
        }
        readWords.append(read);
        codes.push_back(std::move(wordCodes));
    }
    const SessionTape tape = tapeOf(Encoder::timeline(codes, MorseTiming(18, std::nullopt)));
    return {readWords.join(u' '), printedText(tape.paper())};
}

} // namespace kestrune::SelfTest
