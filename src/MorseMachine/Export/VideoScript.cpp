/*
 * Turns a recorded tape into the timed page commands and captions of a video. The constructor
 * rebases and cuts the tape, then scriptTape() feeds its playback events and clock ticks to an
 * instrument model, while a Scripter turns the outputs into steps and captions. The finish and the
 * cut tape must be set before scriptTape() runs, because it reads both from the script it fills.
 * The query methods then work from the stored tape and captions.
 */
#include "MorseMachine/Export/VideoScript.h"

#include "MorseCore/InstrumentModel.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/TapeLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace kestrune {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Whole numbers without a fraction, as the page's commands write them.
nlohmann::json pageNumber(double value) {
    constexpr double integerLimit = 9223372036854775808.0; // 2^63
    // The size test guards the cast, since converting a double outside the 64-bit range is
    // undefined: 2.0 becomes 2, while 0.8 stays a double.
    if (std::trunc(value) == value && std::abs(value) < integerLimit) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

struct Cut {
    SessionTape tape;
    bool truncated = false;
};

// Keeps the marks up to the end of the last word (else letter, else mark) that begins within the
// longest video, and at least one mark.
Cut cutToLongest(const SessionTape& tape) {
    const auto count = static_cast<qsizetype>(tape.marks.size());
    if (tape.duration() <= VideoScript::maxSending || count <= 1) {
        return {tape, false};
    }
    // Index 0 is refused because a cut there would keep no marks; a start at exactly 30 s still
    // counts as within.
    const auto within = [&](qsizetype index) {
        return index >= 1 && index < count &&
               tape.marks[static_cast<std::size_t>(index)].start <= VideoScript::maxSending;
    };
    // The largest qualifying start index, which prefix() takes as the place to cut. With words
    // starting at marks 0, 5 and 9, at 0, 12 and 29 s, it ends as 9. Letters are tried only if no
    // word qualifies, single marks only if no letter does.
    std::optional<qsizetype> keep;
    for (const qsizetype word : tape.wordStarts) {
        if (within(word)) {
            keep = std::max(keep.value_or(word), word);
        }
    }
    if (!keep) {
        for (const SessionTape::Letter& letter : tape.letters) {
            if (within(letter.first)) {
                keep = std::max(keep.value_or(letter.first), letter.first);
            }
        }
    }
    if (!keep) {
        for (qsizetype index = count - 1; index >= 1 && !keep; --index) {
            if (within(index)) {
                keep = index;
            }
        }
    }
    return {tape.prefix(keep.value_or(1)), true};
}

// When the paper motor stops after each run of marks, replayed from `lead` on: a run goes on
// while the next mark starts before the paper of the last one has run out. Sorted.
std::vector<double> motorStops(const SessionTape& tape) {
    const auto stopOf = [](const SessionTape::Mark& mark) {
        return mark.start + mark.duration + VideoScript::lead + TapeLog::runOn;
    };
    std::vector<double> stops;
    const std::size_t count = tape.marks.size();
    for (std::size_t i = 0; i < count;) {
        std::size_t last = i;
        // Both sides include the lead, so only the gap between the marks counts; a mark starting
        // exactly when the paper would stop extends the run.
        while (last + 1 < count &&
               tape.marks[last + 1].start + VideoScript::lead <= stopOf(tape.marks[last])) {
            ++last;
        }
        stops.push_back(stopOf(tape.marks[last]));
        i = last + 1;
    }
    // scriptTape() walks this list with an index that only moves forward, so the times must
    // ascend.
    std::sort(stops.begin(), stops.end());
    return stops;
}

QString captionForm(const QString& text) {
    if (text == u"SK") {
        return QStringLiteral("<SK>");
    }
    if (text == u"HH") {
        return QStringLiteral("<HH>");
    }
    return text;
}

// Turns model outputs into steps and captions, remembering the lever and the motor.
class Scripter {
public:
    explicit Scripter(VideoScript& script)
        : m_script(script) {}

    // scriptTape() reads both flags after each moment: while either is true, it goes on producing
    // ticks.
    bool leverDown = false;
    bool motorRuns = false;

    // Commands for a time equal to the last step's join that step in order, which keeps step times
    // strictly increasing as long as callers never go back in time.
    void add(double at, std::vector<MachineCommand> commands) {
        if (commands.empty()) {
            return;
        }
        auto& steps = m_script.steps;
        if (!steps.empty() && steps.back().t == at) {
            steps.back().commands.insert(steps.back().commands.end(), commands.begin(),
                                         commands.end());
        } else {
            steps.push_back({at, std::move(commands)});
        }
    }

    void perform(double at, const std::vector<InstrumentOutput>& outputs) {
        std::vector<MachineCommand> commands;
        for (const InstrumentOutput& output : outputs) {
            switch (output.kind) {
            case InstrumentOutput::Kind::lever:
                leverDown = output.down;
                commands.push_back(output.down ? MachineCommand::makePress()
                                               : MachineCommand::makeRelease());
                break;
            case InstrumentOutput::Kind::markStart:
                commands.push_back(MachineCommand::makeMarkStart(output.cm));
                break;
            case InstrumentOutput::Kind::markEnd:
                commands.push_back(MachineCommand::makeMarkEnd(output.cm));
                break;
            case InstrumentOutput::Kind::glyph:
                commands.push_back(MachineCommand::makeGlyph(output.text, output.atCm));
                caption(at, output.text);
                break;
            case InstrumentOutput::Kind::feed:
                commands.push_back(MachineCommand::makeFeed(output.cm, output.rate));
                break;
            case InstrumentOutput::Kind::motor:
                motorRuns = output.on;
                break;
            case InstrumentOutput::Kind::wordGap:
                // A gap before any text is ignored, and the space is written only with the next
                // glyph, so no caption ends in a pending space.
                m_spacePending = !m_text.isEmpty();
                break;
            default:
                break;
            }
        }
        add(at, std::move(commands));
    }

private:
    void caption(double at, const QString& glyph) {
        if (m_spacePending) {
            m_text += u' ';
        }
        m_text += captionForm(glyph);
        // Each caption holds the whole text so far: A, a word gap and B give "A", then "A B".
        m_script.captions.push_back({at, m_text});
        m_spacePending = false;
    }

    VideoScript& m_script;
    QString m_text;
    bool m_spacePending = false;
};

void scriptTape(VideoScript& script) {
    using C = MachineCommand;
    Scripter scripter(script);
    scripter.add(0,
                 {C::makeFinish(script.finish), C::makeFraming(Framing::hero), C::makeClearTape(),
                  C::makeLight(C::LightMode::breathe), C::makeFeed(0, 0), C::makeRelease()});
    // Guarantees that captions.back() exists in the constructor, even for an empty tape.
    script.captions = {{0, QString()}};
    if (script.tape.isEmpty()) {
        return;
    }
    scripter.add(VideoScript::lead, {C::makeLight(C::LightMode::dim)});

    const std::vector<PlaybackEvent> events = script.tape.events(VideoScript::lead);
    const std::vector<double> stops = motorStops(script.tape);
    InstrumentModel model(InstrumentSettings(MorseTiming(20), KeyingMode::makeStraight()));

    // Three sources of moments merged: the playback's events, the video's frames while the
    // machine moves, and the motor's stops at their exact times. Events win a tie.
    std::size_t nextEvent = 0;
    std::size_t nextStop = 0;
    long long frame = 0;
    double last = -infinity;
    bool idle = true;
    const auto frameTime = [&] { return static_cast<double>(frame) / VideoScript::fps; };
    for (;;) {
        // Drops stops already passed, for example by an event. One equal to the last moment stays,
        // so a tick can still follow an event at that time.
        while (nextStop < stops.size() && stops[nextStop] < last) {
            ++nextStop;
        }
        const double eventTime = nextEvent < events.size() ? events[nextEvent].at : infinity;
        const double stopTime = nextStop < stops.size() ? stops[nextStop] : infinity;
        // Without ticks at rest, a pause jumps straight to the next event, and the loop ends once
        // the events have run out and the machine is still.
        const double tickTime = idle ? infinity : std::min(frameTime(), stopTime);
        if (eventTime == infinity && tickTime == infinity) {
            break;
        }
        double moment = 0;
        if (eventTime <= tickTime) {
            moment = eventTime;
            scripter.perform(moment, model.handle(events[nextEvent].input));
            if (++nextEvent == events.size()) {
                scripter.add(moment,
                             {C::makeLight(C::LightMode::breathe), C::makeFraming(Framing::tape)});
            }
        } else {
            moment = tickTime;
            const double frameAt = frameTime();
            scripter.perform(moment, model.handle(InstrumentInput::makeTick(moment)));
            // When a frame and a stop coincide both advance, so one tick serves both.
            if (frameAt <= stopTime) {
                ++frame;
            }
            if (stopTime <= frameAt) {
                ++nextStop;
            }
        }
        if (scripter.motorRuns || scripter.leverDown) {
            // On leaving rest, the frame count restarts after the moment: at 0.8 s, 0.8 × 30 is
            // 24, so frame 25 comes next. The 1e-6 covers a product rounded to just under a whole
            // number, which would pick the moment's own frame again.
            if (idle) {
                // The first frame after the moment.
                frame = static_cast<long long>(std::floor(moment * VideoScript::fps + 1e-6)) + 1;
            }
            while (frameTime() < moment) {
                ++frame;
            }
            idle = false;
        } else {
            idle = true;
        }
        last = moment;
    }
}

} // namespace

VideoScript::VideoScript(const SessionTape& source, QString finishId)
    : finish(std::move(finishId)) {
    Cut cut = cutToLongest(source.rebased());
    tape = std::move(cut.tape);
    truncated = cut.truncated;
    scriptTape(*this);
    // Only the last caption gets the ellipsis; a cut tape that printed nothing keeps its empty
    // caption.
    if (truncated && !captions.back().text.isEmpty()) {
        captions.back().text += QChar(0x2026);
    }
}

double VideoScript::duration() const {
    return tape.duration() + lead + hold + endCard;
}

// A 10 s tape lasts 10 + 0.8 + 1.2 + 1.5 = 13.5 s and so takes 405 frames.
int VideoScript::frameCount() const {
    return static_cast<int>(std::ceil(duration() * fps - 1e-9));
}

CaptionState VideoScript::caption(double at) const {
    QString text;
    for (const Caption& caption : captions) {
        if (caption.t <= at) {
            text = caption.text;
        }
    }
    return {text, truncated};
}

double VideoScript::endCardOpacity(double at) const {
    // With a duration of 13.5 s the card starts at 12 s, is half visible at 12.15 s and full from
    // 12.3 s on.
    return std::clamp((at - (duration() - endCard)) / crossfade, 0.0, 1.0);
}

std::expected<std::string, MachineCommand::WriteError>
VideoScript::json(const std::vector<ExportStep>& steps) {
    nlohmann::json array = nlohmann::json::array();
    for (const ExportStep& step : steps) {
        // Checked first because nlohmann writes a number that is not finite as null. One bad time
        // or command fails the whole array.
        if (!std::isfinite(step.t)) {
            return std::unexpected(MachineCommand::WriteError::notFinite);
        }
        nlohmann::json commands = nlohmann::json::array();
        for (const MachineCommand& command : step.commands) {
            auto object = command.toJson();
            if (!object) {
                return std::unexpected(MachineCommand::WriteError::notFinite);
            }
            commands.push_back(std::move(*object));
        }
        array.push_back({{"commands", std::move(commands)}, {"t", pageNumber(step.t)}});
    }
    return writePageJson(array);
}

} // namespace kestrune
