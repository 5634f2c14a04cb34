/*
 * Checks who hears the values a LetterStream delivers, in what order, and when a subscription
 * ends. Each test subscribes listeners for a surface, makes one surface active and delivers lists
 * of hand keys, letters, texts and calibrated units, then compares a log or a count of what was
 * heard. A subscription lasts only as long as its token, so the tests keep tokens in variables and
 * end them by cancelling, destruction or replacement. The last tests also let tokens outlive their
 * stream and cancel them from another thread.
 */
#include "MorseApp/Instrument/LetterStream.h"

#include "MorseApp/Support/Waiting.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

TimedLetter letterOf(MorseCode code) {
    TimedLetter letter;
    letter.code = std::move(code);
    return letter;
}

// Subscribes listeners that write what they hear, named, into one log.
struct Heard {
    // One log is shared by all listeners made here, so its order shows the order of calls between
    // them. The callbacks hold a pointer to this object, which must therefore stay in place and
    // outlive their last call.
    std::vector<std::string> log;

    InstrumentListener listener(const std::string& name) {
        InstrumentListener listener;
        listener.handKey = [this, name](const HandKey& key) {
            log.push_back(name + (key.kind == HandKey::Kind::down ? " down" : " up"));
        };
        listener.letter = [this, name](const TimedLetter& letter) {
            // Logs the number of symbols rather than the symbols, so dit dah reads "letter 2".
            log.push_back(name + " letter " + std::to_string(letter.code.size()));
        };
        listener.text = [this, name](const TextEvent& event) {
            log.push_back(name + " text " + event.text.toStdString());
        };
        listener.calibrated = [this, name](double unit) {
            char text[32];
            const auto end =
                std::to_chars(text, text + sizeof text, unit, std::chars_format::fixed, 6);
            // to_chars writes no terminating zero, so the string is cut at the end pointer it
            // returns. A unit of 0.08 reads "0.080000".
            log.push_back(name + " calibrated " + std::string(text, end.ptr));
        };
        return listener;
    }
};

void deliverLetter(LetterStream& stream) {
    stream.deliver({}, {letterOf({MorseSymbol::dah})}, {}, {});
}

TEST(LetterStream, OnlyTheActiveSurfaceAndHarnessesHear) {
    struct Case {
        std::optional<Surface> active;
        std::vector<std::string> expected;
    };
    // A harness listener hears in every row, and only once when its own surface is active. An
    // anywhere listener hears only when that surface is the active one. Within a row the order is
    // that of subscription, so harness comes before anywhere.
    const Case cases[] = {
        {Surface::write, {"write letter 1", "harness letter 1"}},
        {Surface::learn, {"learn letter 1", "harness letter 1"}},
        {Surface::anywhere, {"harness letter 1", "anywhere letter 1"}},
        {Surface::harness, {"harness letter 1"}},
        {std::nullopt, {"harness letter 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active ? static_cast<int>(*c.active) : -1);
        LetterStream stream;
        Heard heard;
        // The tokens look unused but must be kept: dropping one would end its subscription before
        // the delivery.
        const auto learn = stream.subscribe(Surface::learn, heard.listener("learn"));
        const auto onboarding = stream.subscribe(Surface::onboarding, heard.listener("onboarding"));
        const auto write = stream.subscribe(Surface::write, heard.listener("write"));
        const auto harness = stream.subscribe(Surface::harness, heard.listener("harness"));
        const auto anywhere = stream.subscribe(Surface::anywhere, heard.listener("anywhere"));
        // A new stream has no active surface until setActive is called.
        EXPECT_EQ(stream.active(), std::nullopt);
        stream.setActive(c.active);
        deliverLetter(stream);
        EXPECT_EQ(heard.log, c.expected);
    }
}

TEST(LetterStream, DeliversByKindThenInSubscriptionOrder) {
    LetterStream stream;
    stream.setActive(Surface::write);
    Heard heard;
    const auto first = stream.subscribe(Surface::write, heard.listener("first"));
    InstrumentListener textOnly;
    // Only the text callback is set. The stream has to skip the kinds this listener leaves empty,
    // so it appears once in the log, between first and third.
    textOnly.text = heard.listener("textOnly").text;
    const auto second = stream.subscribe(Surface::write, textOnly);
    const auto third = stream.subscribe(Surface::write, heard.listener("third"));

    // Each value goes to all its listeners before the next value starts, and one kind is finished
    // before the next. Two keys and two letters for two listeners, one text for three and one unit
    // for two make 13 entries.
    stream.deliver({HandKey::makeDown(1.0), HandKey::makeUp({1.0, 0.1})},
                   {letterOf({MorseSymbol::dit}), letterOf({MorseSymbol::dit, MorseSymbol::dah})},
                   {TextEvent::makeLetter("E", std::nullopt, {MorseSymbol::dit})}, {0.08});

    const std::vector<std::string> expected = {
        "first down",
        "third down",
        "first up",
        "third up",
        "first letter 1",
        "third letter 1",
        "first letter 2",
        "third letter 2",
        "first text E",
        "textOnly text E",
        "third text E",
        "first calibrated 0.080000",
        "third calibrated 0.080000",
    };
    EXPECT_EQ(heard.log, expected);
}

TEST(LetterStream, CancellingEndsDeliveryEvenWithinTheSameDelivery) {
    LetterStream stream;
    stream.setActive(Surface::learn);
    std::vector<std::string> log;
    // Declared before the callback that captures them by reference and filled in by subscribe
    // below. The callback runs only during deliver, when both hold live subscriptions.
    ListenerToken own;
    ListenerToken later;
    InstrumentListener selfCancelling;
    selfCancelling.letter = [&](const TimedLetter&) {
        log.push_back("self");
        // Cancels the subscription whose callback is running at this moment.
        own.cancel();
        later.cancel(); // another listener, further down the list
    };
    selfCancelling.text = [&](const TextEvent&) { log.push_back("self text"); };
    own = stream.subscribe(Surface::learn, selfCancelling);
    InstrumentListener other;
    other.letter = [&](const TimedLetter&) { log.push_back("later"); };
    later = stream.subscribe(Surface::learn, other);
    // Two letters and a word gap are delivered, but "self" is logged once: the cancel takes effect
    // before the other listener's turn, the second letter and the text.
    stream.deliver({}, {letterOf({}), letterOf({})}, {TextEvent::makeWordGap()}, {});
    EXPECT_EQ(log, std::vector<std::string>{"self"});
}

TEST(LetterStream, ListenerSubscribedDuringADeliveryHearsFromTheNextValue) {
    LetterStream stream;
    stream.setActive(Surface::write);
    std::vector<std::string> log;
    std::vector<ListenerToken> tokens;
    InstrumentListener adder;
    adder.letter = [&](const TimedLetter&) {
        log.push_back("adder");
        // At the first letter only the adder's own token is stored, so the size is 1 and the late
        // listener is added. At the second letter the size is 2, which prevents another
        // subscription.
        if (tokens.size() == 1) {
            InstrumentListener late;
            late.letter = [&](const TimedLetter&) { log.push_back("late"); };
            tokens.push_back(stream.subscribe(Surface::write, late));
        }
    };
    tokens.push_back(stream.subscribe(Surface::write, adder));
    stream.deliver({}, {letterOf({}), letterOf({})}, {}, {});
    // The late listener misses the letter during which it was added and hears the second, after
    // the adder.
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "adder", "late"}));
}

TEST(LetterStream, TokensCancelOnceAndOutliveTheirStream) {
    Heard heard;
    // Held by pointer so that the stream can be destroyed while tokens to it still exist.
    auto stream = std::make_unique<LetterStream>();
    stream->setActive(Surface::write);
    auto first = stream->subscribe(Surface::write, heard.listener("first"));
    const auto second = stream->subscribe(Surface::write, heard.listener("second"));
    first.cancel();
    first.cancel();
    deliverLetter(*stream);
    EXPECT_EQ(heard.log, std::vector<std::string>{"second letter 1"});

    {
        // Released without cancel: the destructor ends it.
        const auto released = stream->subscribe(Surface::write, heard.listener("released"));
    }
    // A token moved over another ends the one it replaces.
    auto replaced = stream->subscribe(Surface::write, heard.listener("replaced"));
    // The new subscription is made before the assignment ends the old one. Only "replacement" may
    // hear the next letter, after "second", which subscribed earlier.
    replaced = stream->subscribe(Surface::write, heard.listener("replacement"));
    heard.log.clear();
    deliverLetter(*stream);
    EXPECT_EQ(heard.log, (std::vector<std::string>{"second letter 1", "replacement letter 1"}));

    // A token released after its stream is gone does nothing.
    auto orphan = stream->subscribe(Surface::write, heard.listener("orphan"));
    // The tokens second and replaced are still live here as well, so their destructors also run
    // after the stream is gone.
    stream.reset();
    orphan.cancel();
}

TEST(LetterStream, ACancelFromAnotherThreadIsCarriedOutOnTheMainThread) {
    LetterStream stream;
    stream.setActive(Surface::onboarding);
    int heard = 0;
    InstrumentListener listener;
    listener.letter = [&](const TimedLetter&) { ++heard; };
    auto token = stream.subscribe(Surface::onboarding, listener);

    // The token is moved into the thread, so the cancel and the token's destruction both happen
    // there. The lambda is mutable because cancel changes the token it holds.
    std::thread other([token = std::move(token)]() mutable { token.cancel(); });
    other.join();
    // Posted, not yet run: the listener still hears until the main loop turns.
    deliverLetter(stream);
    EXPECT_EQ(heard, 1);
    // Each try delivers one more letter and succeeds once the count stays the same. The final
    // count is not compared with a number, since earlier tries may have raised it.
    ASSERT_TRUE(test::waitUntil([&] {
        const int before = heard;
        deliverLetter(stream);
        return heard == before;
    }));
    // And a token released off the main thread after its stream is gone is harmless.
    auto stray = std::make_unique<LetterStream>();
    auto late = stray->subscribe(Surface::write, listener);
    stray.reset();
    std::thread([late = std::move(late)]() mutable { late.cancel(); }).join();
    // Lets anything the late cancel may have posted run within this test.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace kestrune
