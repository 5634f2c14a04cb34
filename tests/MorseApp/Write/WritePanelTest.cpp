/*
 * Tests the Write panel as a shown window, with real clicks, key presses and pastes, against the
 * same controller rig. Input goes from a widget to the controller, whose model or settings change,
 * and the panel then shows the new state, so the tests often compare both ends. The text field is
 * shared: keyed letters arrive in it from the controller, and typing in it reaches the model.
 * Other tests cover the layout of the field and its notices, and when the speed and pitch boxes
 * take over a typed number. Focus, clipboard and layout need the event loop, so some steps wait or
 * process events before they check.
 */
#include "WriteRig.h"

#include "MorseApp/Kit/FinishRow.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/KeyHint.h"
#include "MorseWidgets/PlainTextView.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Write/ComposeTextView.h"
#include "MorseApp/Write/WritePanel.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

// The panel refers to the controller and settings of the base class. The base is built before the
// panel and destroyed after it, so those references hold for the panel's whole life.
struct PanelRig : WriteRig {
    PanelRig() {
        panel.resize(700, 360);
        panel.show();
        // isVisible() is true for a child only once its window is shown, so the visibility checks
        // in the tests depend on this.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    WritePanel panel{*write, *settings};
};

TEST(WritePanelTest, KeyModeShowsTheHintAndTypeModeTheSendSettings) {
    PanelRig rig;
    WritePanel& panel = rig.panel;
    // Building the panel is enough to give the controller its field; a test needs no call of its
    // own to join them.
    EXPECT_EQ(rig.write->field(), panel.field());
    EXPECT_TRUE(panel.hint()->isVisible());
    EXPECT_FALSE(panel.sendSettings()->isVisible());
    EXPECT_FALSE(panel.sendButton()->isVisible());
    EXPECT_TRUE(panel.finishes()->isVisible());
    EXPECT_TRUE(panel.field()->caretAlways());
    EXPECT_EQ(panel.field()->placeholder(),
              QStringLiteral("Key a message. It appears here as you go."));

    // The click changes only the model's mode directly. The checks after it show that the panel
    // follows the model: the hint gives way to the send settings and the Send button, while the
    // finish chips stay.
    panel.modeButton(WriteMode::type)->click();
    EXPECT_EQ(rig.write->model().mode, WriteMode::type);
    EXPECT_FALSE(panel.hint()->isVisible());
    EXPECT_TRUE(panel.sendSettings()->isVisible());
    EXPECT_TRUE(panel.sendButton()->isVisible());
    EXPECT_FALSE(panel.sendButton()->isEnabled()) << "nothing to send";
    EXPECT_FALSE(panel.field()->caretAlways());
    EXPECT_EQ(panel.field()->placeholder(), QStringLiteral("Type a message, then Send."));
    EXPECT_TRUE(panel.finishes()->isVisible());
    EXPECT_FALSE(panel.shareButton()->isEnabled());
}

TEST(WritePanelTest, KeyedLettersAndTypingReachTheFieldAndTheModel) {
    PanelRig rig;
    rig.enterWrite();
    rig.letter(101, {1});
    EXPECT_EQ(rig.panel.field()->text(), QStringLiteral("E"));
    EXPECT_EQ(rig.write->model().text, QStringLiteral("E"));
    rig.panel.field()->setFocus();
    QTest::keyClicks(rig.panel.field(), QStringLiteral("a"));
    // The model follows the field for typing and also for undo and redo, so the two texts must
    // agree after each step.
    EXPECT_EQ(rig.write->model().text, QStringLiteral("Ea"));
    rig.panel.field()->undo();
    EXPECT_EQ(rig.write->model().text, QStringLiteral("E"));
    rig.panel.field()->undo();
    EXPECT_EQ(rig.write->model().text, QString()) << "the keyed letter is one step";
    // One redo after two undos brings back the first step, the keyed E, and not the typed letter.
    // The message is then "E" alone, as it was before the typing.
    rig.panel.field()->redo();
    // Keyed through the field, redone by undo: still a keyed message.
    rig.write->save();
    ASSERT_EQ(rig.library->items().size(), 1u);
    EXPECT_EQ(rig.library->items().front().source, LibrarySource::keyed);
}

TEST(WritePanelTest, DuringASendTheButtonStopsAndTheFieldIsReadOnly) {
    PanelRig rig;
    rig.enterWrite();
    rig.panel.modeButton(WriteMode::type)->click();
    rig.panel.field()->setFocus();
    QTest::keyClicks(rig.panel.field(), QStringLiteral("HI"));
    // Return starts the send and adds no line break, which is why the text is still "HI"
    // afterwards.
    QTest::keyClick(rig.panel.field(), Qt::Key_Return);
    EXPECT_EQ(rig.write->model().text, QStringLiteral("HI")) << "Return sends in Type mode";
    ASSERT_TRUE(rig.write->isSending());
    EXPECT_TRUE(rig.panel.field()->isReadOnly());
    // H is seven units long, which takes more than 0.3 s at speeds below 28 WPM, so the highlight
    // and the spoken text are still those of H.
    rig.scheduler.advance(0.3);
    ASSERT_TRUE(rig.write->model().sending);
    EXPECT_EQ(rig.panel.sendButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(rig.panel.field()->highlighted(), rig.write->model().sending);
    EXPECT_EQ(rig.panel.field()->spokenSending(), QStringLiteral("Sending H"));
    // Qt keeps this interface in its own cache, so the test does not delete it. The same pointer
    // is asked again after the stop, to show that its value changes with the state of the field.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(rig.panel.field());
    ASSERT_NE(read, nullptr);
    // During a send the value is the spoken line, while the text interface still gives the whole
    // message. A screen reader can therefore follow the send and still read the text.
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("Sending H"));
    ASSERT_NE(read->textInterface(), nullptr) << "the field keeps its text for screen readers";
    EXPECT_EQ(read->textInterface()->text(0, -1), QStringLiteral("HI"));
    rig.panel.sendButton()->click();
    EXPECT_FALSE(rig.write->isSending());
    EXPECT_FALSE(rig.panel.field()->isReadOnly());
    EXPECT_EQ(rig.panel.sendButton()->text(), QStringLiteral("Send"));
    EXPECT_FALSE(rig.panel.field()->highlighted());
    EXPECT_FALSE(rig.panel.field()->spokenSending());
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("HI")) << "the text once more";
}

TEST(WritePanelTest, SaveTurnsIntoSavedAndClearFollowsTheKeyedCode) {
    PanelRig rig;
    rig.enterWrite();
    EXPECT_FALSE(rig.panel.clearButton()->isEnabled());
    // A dot has been keyed but not yet closed into a letter: the message is empty, the code stands
    // in the status line, and Clear is already enabled because there is something to drop.
    rig.keyAt(true, 101);
    rig.keyAt(false, 101.1);
    EXPECT_EQ(rig.panel.statusLine()->text(), QStringLiteral("\u00B7"));
    EXPECT_TRUE(rig.panel.clearButton()->isEnabled()) << "a code is being keyed";
    // By 102 the silence has closed the dot into an E, so the message has something to save.
    rig.scheduler.advanceTo(102);
    ASSERT_EQ(rig.write->model().text, QStringLiteral("E"));
    EXPECT_TRUE(rig.panel.saveButton()->isEnabled());
    rig.panel.saveButton()->click();
    EXPECT_EQ(rig.panel.saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(rig.panel.saveButton()->isEnabled());
    // Longer than the 1.4 s or so for which the saved state lasts, so the button is back to its
    // usual text.
    rig.scheduler.advance(1.5);
    EXPECT_EQ(rig.panel.saveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(rig.library->items().size(), 1u);
    // Clears the message but not the library. Without text there is nothing to copy, so Copy is
    // disabled too.
    rig.panel.clearButton()->click();
    EXPECT_EQ(rig.panel.field()->text(), QString());
    EXPECT_FALSE(rig.panel.copyTextButton()->isEnabled());
}

TEST(WritePanelTest, TypingInKeyModeShowsSwitchedToType) {
    PanelRig rig;
    rig.enterWrite();
    // Called on the controller directly: the test is about what the panel shows after the switch,
    // not about which key press leads to it.
    ASSERT_TRUE(rig.write->typedInKeyMode());
    EXPECT_TRUE(rig.panel.statusLine()->isVisible());
    EXPECT_EQ(rig.panel.statusLine()->text(), QStringLiteral("Switched to Type"));
    // Just past the four seconds of the notice. The status line has nothing else to show then, so
    // it is hidden.
    rig.scheduler.advance(4.1);
    EXPECT_FALSE(rig.panel.statusLine()->isVisible());
}

// A message too long for the field: the paste takes what fits after the message, says in the
// status line what it left out (into a full message, that nothing was pasted), and the next
// change of the message ends the notice.
TEST(WritePanelTest, APasteTooLongForTheMessageSaysWhatWasLeftOut) {
    PanelRig rig;
    WritePanel& panel = rig.panel;
    panel.modeButton(WriteMode::type)->click();
    panel.field()->setFocus();
    QTest::keyClicks(panel.field(), QStringLiteral("CQ "));
    // 60,000 characters are offered. The three of "CQ " already take up room, so maxLength - 3 of
    // them fit, and the notice must name that number next to the number offered.
    const QString offered = QStringLiteral("PARIS ").repeated(10000);
    QGuiApplication::clipboard()->setText(offered);
    panel.field()->paste();
    // The notice is read only after waiting events have run, so that it need not be set within the
    // paste itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.write->model().text.size(), PlainTextView::maxLength);
    EXPECT_TRUE(rig.write->model().text.startsWith(QStringLiteral("CQ PARIS")));
    EXPECT_TRUE(panel.statusLine()->isVisible());
    EXPECT_EQ(panel.statusLine()->text(),
              PlainTextView::clippedNotice(PlainTextView::maxLength - 3, offered.size(),
                                           QStringLiteral("message")));
    const QString full = rig.write->model().text;
    // The message is at its limit, so the same paste adds nothing, leaves the text as it was and
    // brings the other notice.
    panel.field()->paste();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.write->model().text, full);
    EXPECT_EQ(panel.statusLine()->text(),
              QStringLiteral("The message is full: nothing was pasted."));

    QTest::keyClick(panel.field(), Qt::Key_Backspace);
    EXPECT_FALSE(panel.statusLine()->isVisible());
}

// The paste note never lies over the field's text: where the sheet is too short for both (the
// smallest windows' panels), the finish chips give it their row while the note shows, and come
// back with the next change.
TEST(WritePanelTest, ThePasteNoteNeverLiesOverTheText) {
    PanelRig rig;
    WritePanel& panel = rig.panel;
    // Laid out in a window as the place lays it out, at its share of the height whatever its
    // minimum (a window of its own would keep to the minimum).
    QWidget window;
    window.resize(760, 400);
    // Takes the panel out of its own window. Qt hides a widget when its parent changes, and
    // showing the window afterwards shows the panel with it.
    panel.setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    panel.modeButton(WriteMode::type)->click();
    for (const QSize size : {QSize(560, 227), QSize(610, 244), QSize(700, 360)}) {
        const std::string name =
            std::to_string(size.width()) + " x " + std::to_string(size.height());
        panel.setGeometry(QRect(QPoint(0, 0), size));
        // The round before leaves the message nearly full. Each size has to start with an empty
        // message, without a note and with the chips in view.
        rig.write->clear();
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel.finishes()->isVisible()) << name;
        panel.field()->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("PARIS ").repeated(10000));
        panel.field()->paste();
        // The positions are read next, so both the note and the new layout it calls for must have
        // settled first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel.statusLine()->isVisible()) << name;
        const QRect text = panel.field()->geometry();
        const QRect note = panel.statusLine()->geometry();
        EXPECT_LE(text.bottom(), note.top()) << name << ": the note lies over the text";
        // One line without the spacing below it is the least the field may keep. Without this
        // check a field squeezed to nothing would also pass as not covered by the note.
        EXPECT_GE(panel.field()->viewport()->height(),
                  ComposeTextView::lineHeight() - int(ComposeTextView::lineSpacing))
            << name << ": a whole line of text";
        // geometry() is relative to the parent widget, so the note is compared with the contents
        // of that same parent.
        EXPECT_LE(note.bottom(), panel.statusLine()->parentWidget()->contentsRect().bottom())
            << name << ": the note on the sheet";
        QTest::keyClick(panel.field(), Qt::Key_Backspace);
        QCoreApplication::processEvents();
        EXPECT_FALSE(panel.statusLine()->isVisible()) << name;
        EXPECT_TRUE(panel.finishes()->isVisible()) << name << ": the chips come back";
    }
    // The window would delete the panel as its child, but the panel is a member of the rig and is
    // destroyed with it. It has to leave the window before the window goes out of scope.
    panel.setParent(nullptr);
}

// A message longer than the field, as Write is entered again and its panel built anew with it,
// at several heights: the field is whole lines high and shows whole lines only, the caret's
// (the last) among them; it showed line 1 and the top half of line 2, the caret out of view.
// So it stays as lines are typed and the panel shrinks.
TEST(WritePanelTest, ALongMessageShowsWholeLinesWithTheCaretsLine) {
    // A plain WriteRig, because the message must exist before the panel is built. The loop then
    // makes a new panel for each height on the same controller.
    WriteRig rig;
    QString message;
    for (int k = 0; k < 8; ++k) {
        // Eight times 18 characters make 144, enough to wrap over several lines at the widths used
        // here.
        message += QStringLiteral("CQ CQ DE KESTRUNE ");
    }
    rig.write->edited(message, TextRange{message.size(), message.size()});
    const auto check = [](ComposeTextView& field, const std::string& name) {
        const LinedTextView::ShownLines shown = field.shownLines();
        EXPECT_TRUE(shown.firstWhole && shown.lastWhole)
            << name << ": lines " << shown.first << " to " << shown.last;
        EXPECT_EQ(shown.last, shown.lastOfDocument) << name << ": the caret's line";
        EXPECT_GE(shown.last - shown.first, 1) << name << ": two lines at least";
        // A field of whole lines is a multiple of the line pitch less 3. With a pitch of 30, for
        // example, two lines would be 57 high and three would be 87; 60 would fail.
        EXPECT_EQ((field.viewport()->height() + 3) % field.linePitch(), 0)
            << name << ": " << field.viewport()->height() << " high";
    };
    for (const int height : {360, 330, 300}) {
        const std::string name = std::to_string(height) + " high";
        WritePanel panel(*rig.write, *rig.settings);
        panel.resize(610, height);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        ComposeTextView& field = *panel.field();
        // The new panel takes its text from the model, so the message is there without any edit.
        ASSERT_EQ(field.text(), message);
        check(field, name);
        field.setFocus();
        QTest::keyClicks(&field, QStringLiteral("PSE K PSE K PSE K"));
        check(field, name + ", typed");
        // The rig was not set to Type, where Return would send, so here it adds a line. The caret
        // moves to that line, and the field has to scroll to keep it whole in view.
        QTest::keyClick(&field, Qt::Key_Return);
        QTest::keyClicks(&field, QStringLiteral("73"));
        check(field, name + ", a new line");
        panel.resize(560, 300);
        QCoreApplication::processEvents();
        check(field, name + ", shrunk");
        // Puts back the message without the typed lines, because the next panel is built from the
        // same model and must start with the original text.
        rig.write->edited(message, TextRange{message.size(), message.size()});
    }
}

TEST(WritePanelTest, TheSteppersStopAtTheirEnds) {
    PanelRig rig;
    rig.panel.modeButton(WriteMode::type)->click();
    QSpinBox* speed = rig.panel.sendSettings()->speedBox();
    QSpinBox* pitch = rig.panel.sendSettings()->pitchBox();
    EXPECT_EQ(speed->minimum(), 5);
    EXPECT_EQ(speed->maximum(), 40);
    EXPECT_EQ(pitch->minimum(), 400);
    EXPECT_EQ(pitch->maximum(), 1000);
    EXPECT_EQ(pitch->singleStep(), 10);
    speed->setValue(40);
    // Already at 40, so the step changes neither the box nor the settings. The pitch is tried in
    // the same way at its lower end, 400.
    speed->stepUp();
    EXPECT_EQ(rig.settings->settings().instrument.timing.wpm, 40);
    pitch->setValue(400);
    pitch->stepDown();
    EXPECT_EQ(rig.settings->settings().sound.pitch(), 400);
    // One step up from the end shows that the box still works there: 400 becomes 410, in steps of
    // 10.
    pitch->stepUp();
    EXPECT_EQ(rig.settings->settings().sound.pitch(), 410);
    EXPECT_EQ(pitch->text(), QStringLiteral("410 Hz"));
}

// The speed and pitch boxes take typing: a click gives the box the focus with its number
// selected, the typed keys edit it, and the value changes on Return or on
// leaving the box, brought within the range; an empty box and Escape put the value back.
TEST(WritePanelTest, TheSteppersTakeTypedNumbersCheckedWhenCommitted) {
    enum class End { returnKey, leave, escape };
    struct Case {
        const char* what;
        bool pitch;
        const char* typed;
        End end;
        // 0 can serve as a mark because it lies outside both ranges, 5 to 40 and 400 to 1000, and
        // so is never a real result.
        int value; // 0: the value before
    };
    const Case cases[] = {
        {"a speed within the range", false, "25", End::returnKey, 25},
        {"a speed under the range", false, "3", End::returnKey, 5},
        {"a speed over the range, left", false, "99", End::leave, 40},
        {"an empty speed", false, "", End::returnKey, 0},
        {"a speed put back with Escape", false, "30", End::escape, 0},
        {"a pitch within the range, left", true, "725", End::leave, 725},
        {"a pitch over the range", true, "1200", End::returnKey, 1000},
        {"a pitch under the range, left", true, "350", End::leave, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so that the box starts from the same settings and a number
        // stored by one case does not become the "before" of the next.
        PanelRig rig;
        // Focus goes only to widgets in the active window, and both the click and the leaving of
        // the box depend on it.
        QApplication::setActiveWindow(&rig.panel);
        rig.panel.modeButton(WriteMode::type)->click();
        // The cast gives both branches of the conditional the same pointer type.
        QSpinBox* box = c.pitch ? static_cast<QSpinBox*>(rig.panel.sendSettings()->pitchBox())
                                : rig.panel.sendSettings()->speedBox();
        auto* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        const int before = box->value();
        // Reads the setting behind the box under test, so that the widget and the stored value can
        // be compared. Both are cut to whole numbers, as the box holds.
        const auto stored = [&] {
            return c.pitch ? static_cast<int>(rig.settings->settings().sound.pitch())
                           : static_cast<int>(rig.settings->settings().instrument.timing.wpm);
        };
        ASSERT_EQ(stored(), before);

        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        ASSERT_TRUE(box->hasFocus()) << "a click does not give the box the focus";
        // Waits for the selection because it may come only after the click has been handled.
        // Without it, Backspace would take away one digit and the typed keys would join the old
        // number.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return edit->selectedText() == QString::number(before);
        })) << "the click left the number unselected: "
            << edit->selectedText().toStdString();
        // Removes the selected number and leaves the unit. In the case of the empty box nothing is
        // typed after it, so the box is committed without a number.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->value(), before) << "the value changed before it was committed";
        // Only for the speed, since setPitch() would change the very value that a pitch case
        // checks. The change makes the panel follow the model, and the half-typed "25 WPM" must
        // survive that.
        if (!c.pitch) {
            // The model moving on elsewhere leaves what is being typed alone.
            rig.write->setPitch(700);
            EXPECT_EQ(edit->text(), QString::fromLatin1(c.typed) + QStringLiteral(" WPM"));
        }
        switch (c.end) {
        case End::returnKey:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case End::leave:
            // Moving the focus to the message field is what commits the number here, without
            // Return: 99 becomes 40 and 350 becomes 400.
            rig.panel.field()->setFocus(Qt::TabFocusReason);
            break;
        case End::escape:
            QTest::keyClick(box, Qt::Key_Escape);
            // Leaving the box commits what is in it. After Escape that must be the old number, so
            // the typed 30 may not be stored at this point either.
            rig.panel.field()->setFocus(Qt::TabFocusReason);
            break;
        }
        const int value = c.value == 0 ? before : c.value;
        // The box, the settings and the shown text must agree after the commit. For a typed 1200
        // that is 1000 in the first two and "1000 Hz" in the text.
        EXPECT_EQ(box->value(), value);
        EXPECT_EQ(stored(), value);
        EXPECT_EQ(box->text(), QString::number(value) +
                                   (c.pitch ? QStringLiteral(" Hz") : QStringLiteral(" WPM")));
    }
}

} // namespace
} // namespace kestrune::test
