#include "MorseApp/Instrument/MachinePage.h"

#include "MorseMachine/Finish.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

MachinePage::MachinePage(Instrument& instrument, std::shared_ptr<MachineDriving> machine,
                         Clock clock, Scheduler schedule, GlyphShown glyphShown, QObject* parent)
    : QObject(parent)
    , m_instrument(instrument)
    , m_machine(std::move(machine))
    , m_glyphShown(std::move(glyphShown))
    , m_finish(Finish::silver().id)
    , m_picture(std::move(clock), std::move(schedule),
                [this](const PictureQueue::Item& item) { apply(item); }) {}

MachinePage::~MachinePage() = default;

void MachinePage::setFinish(const QString& id) {
    const std::optional<Finish> named = Finish::named(id);
    const QString shown = named ? named->id : Finish::silver().id;
    if (shown == m_finish) {
        return;
    }
    m_finish = shown;
    emit finishChanged(m_finish);
    send({MachineCommand::makeFinish(m_finish)});
}

void MachinePage::showGhost(const MorseCode& code, const QString& label,
                            std::optional<double> unit) {
    const double u = MachineCommand::ghostUnit(unit.value_or(m_instrument.handUnit()));
    m_ghost = MachineCommand::ghost(code, u, label);
    send({*m_ghost});
}

void MachinePage::clearGhost() {
    if (!m_ghost) {
        return;
    }
    m_ghost.reset();
    send({MachineCommand::makeClearGhost()});
}

void MachinePage::setFraming(Framing framing) {
    m_framing = framing;
    send({MachineCommand::makeFraming(framing)});
}

void MachinePage::resetView() {
    send({MachineCommand::makeViewReset()});
}

std::vector<MachineCommand> MachinePage::stateCommands() const {
    const TapeLog& tape = m_instrument.paper();
    std::vector<MachineCommand> commands;
    commands.reserve(6 + 2 * tape.marks().size() + tape.glyphs().size());
    commands.push_back(MachineCommand::makeFinish(m_finish));
    commands.push_back(MachineCommand::makeLight(m_instrument.sendRunning()
                                                     ? MachineCommand::LightMode::dim
                                                     : MachineCommand::LightMode::breathe));
    commands.push_back(MachineCommand::makeClearTape());
    for (const TapeMark& mark : tape.marks()) {
        commands.push_back(MachineCommand::makeMarkStart(mark.start));
        if (mark.end) {
            commands.push_back(MachineCommand::makeMarkEnd(*mark.end));
        }
    }
    for (const TapeGlyph& glyph : tape.glyphs()) {
        commands.push_back(MachineCommand::makeGlyph(glyph.text, glyph.at));
    }
    commands.push_back(MachineCommand::makeFeed(tape.feed(), tape.motorRunning() ? feedRate : 0));
    commands.push_back(m_instrument.leverDown() ? MachineCommand::makePress()
                                                : MachineCommand::makeRelease());
    if (m_framing) {
        commands.push_back(MachineCommand::makeFraming(*m_framing));
    }
    if (m_ghost) {
        commands.push_back(*m_ghost);
    }
    return commands;
}

void MachinePage::send(const std::vector<MachineCommand>& commands) {
    m_machine->send(commands);
}

void MachinePage::enqueue(PictureQueue::Item item, double latency) {
    m_picture.enqueue(std::move(item), latency);
}

void MachinePage::flush() {
    m_picture.flush();
}

void MachinePage::reloaded() {
    m_instrument.releaseKnob();
    m_picture.dropBatches();
    m_instrument.catchUp();
    send(stateCommands());
}

void MachinePage::apply(const PictureQueue::Item& item) {
    if (const auto* batch = std::get_if<PictureQueue::Batch>(&item)) {
        send(*batch);
    } else if (m_glyphShown) {
        m_glyphShown(std::get<PictureQueue::GlyphMarker>(item).index);
    }
}

} // namespace kestrune
