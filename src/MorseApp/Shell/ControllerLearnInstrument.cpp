/*
 * Forwards Learn's requests to the main instrument controller, with playback going through its
 * sender. Letters and expectations are registered under Surface::learn. Only setKeyContext does
 * work of its own, because changing the routing has a side effect it must undo.
 */
#include "MorseApp/Shell/ControllerLearnInstrument.h"

#include <utility>

namespace kestrune {

double ControllerLearnInstrument::now() const {
    // The first call fetches the clock, the second reads it, so Learn's times come from the same
    // clock the controller uses.
    return m_controller.clock()();
}

ListenerToken ControllerLearnInstrument::listen(std::function<void(const TimedLetter&)> letter) {
    InstrumentListener listener;
    listener.letter = std::move(letter);
    return m_controller.subscribe(Surface::learn, std::move(listener));
}

bool ControllerLearnInstrument::play(const QString& text, const MorseTiming& timing,
                                     const std::vector<QString>& labels, GlyphDisplay display,
                                     std::function<void()> done) {
    // The sender reports whether the text was completed; that flag is dropped here, as Learn's
    // callback takes no argument. The callback may be empty, hence the check before calling it.
    return m_controller.sender().sendText(text, timing, labels, display,
                                          [done = std::move(done)](bool) {
                                              if (done) {
                                                  done();
                                              }
                                          });
}

void ControllerLearnInstrument::stopPlaying(bool printingCut) {
    m_controller.sender().stopSending(printingCut);
}

void ControllerLearnInstrument::revealHeldGlyphs() {
    m_controller.revealHeldGlyphs();
}

void ControllerLearnInstrument::forgetHeldGlyphs() {
    m_controller.forgetHeldGlyphs();
}

bool ControllerLearnInstrument::letterPending() const {
    return m_controller.letterPending();
}

void ControllerLearnInstrument::closeLetter() {
    m_controller.endLetter();
}

void ControllerLearnInstrument::expect(std::optional<Expectation> expectation) {
    m_controller.expect(std::move(expectation), Surface::learn);
}

void ControllerLearnInstrument::setKeyContext(KeyContext context) {
    InstrumentRouting routing = m_controller.routing();
    // Routing again with the same context would change nothing, so it is skipped.
    if (routing.keyContext == context) {
        return;
    }
    routing.keyContext = context;
    // Routing drops the expectation; moving the keys to the answer field keeps the letter
    // being judged.
    std::optional<Expectation> expected = m_controller.expected();
    // The expectation has to be copied before this call, which clears it, and set again after.
    // With none set beforehand, none is set afterwards.
    m_controller.route(routing);
    if (expected) {
        m_controller.expect(std::move(expected), Surface::learn);
    }
}

KeyingMode ControllerLearnInstrument::keying() const {
    return m_controller.settings().keying;
}

} // namespace kestrune
