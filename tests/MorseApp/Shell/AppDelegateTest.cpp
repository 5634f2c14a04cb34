#include "MorseApp/Shell/AppDelegate.h"

#include "MorseApp/Home/HomeModule.h"
#include "MorseApp/Home/HomeView.h"
#include "MorseApp/Learn/CourseView.h"
#include "MorseWidgets/LinedTextView.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Instrument/Views/KeyInput.h"
#include "MorseApp/Instrument/KeyboardState.h"
#include "MorseApp/Learn/LearnController.h"
#include "MorseApp/Learn/LearnModule.h"
#include "MorseApp/Library/LibraryModel.h"
#include "MorseApp/Library/LibraryPanel.h"
#include "MorseApp/Shell/ControllerAnywhereInstrument.h"
#include "MorseApp/Shell/PlaceModules.h"
#include "MorseApp/Shell/ShareWiring.h"
#include "MorseApp/Share/ShareController.h"
#include "MorseApp/Share/ShareFiles.h"
#include "MorseApp/Write/ComposeTextView.h"
#include "MorseApp/Write/WriteController.h"
#include "MorseApp/Write/WriteModule.h"
#include "MorseCore/Leitner.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/MorseTable.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/LearnPanel.h"
#include "MorseApp/Learn/GradeStrip.h"
#include "MorseApp/Learn/LessonCards.h"
#include "MorseApp/Learn/LessonView.h"
#include "MorseApp/Learn/PracticeView.h"
#include "MorseApp/Learn/ReferenceChart.h"
#include "MorseApp/Learn/StepBar.h"
#include "MorseApp/Learn/StepProgress.h"
#include "MorseApp/Learn/SummaryContent.h"
#include "MorseApp/Onboarding/MakeItYoursSheet.h"
#include "MorseApp/Onboarding/OnboardingView.h"
#include "MorseApp/Transcribe/MorseInputView.h"
#include "MorseApp/Transcribe/MorseSheet.h"
#include "MorseApp/Transcribe/TranscribePanel.h"
#include "MorseApp/Transcribe/TranscriptText.h"
#include "MorseApp/Support/OnXcb.h"
#include "MorseApp/Settings/SettingsPlacement.h"
#include "MorseApp/Settings/SettingsView.h"
#include "MorseApp/Settings/SliderRow.h"
#include "MorseApp/Settings/UpdatesSection.h"
#include "MorseApp/Shell/MainToolbar.h"
#include "MorseApp/Shell/MainView.h"
#include "MorseApp/Shell/MainWindowController.h"
#include "MorseApp/Shell/TerminationSignal.h"
#include "MorseApp/Support/StoreTestSupport.h"
#include "MorseApp/Updates/LiveUpdates.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/PlaybackScript.h"
#include "MorseApp/Settings/AnywhereSettingsTab.h"
#include "MorseApp/Settings/AnywhereSettingsView.h"
#include "MorseApp/Settings/SwitchButton.h"
#include "MorseApp/TypeAnywhere/AnywhereController.h"
#include "MorseApp/TypeAnywhere/Views/AnywherePermissionWindow.h"
#include "MorseApp/TypeAnywhere/Views/PillPanel.h"
#include "MorseApp/TypeAnywhere/Views/StatusMenu.h"
#include "MorseAudio/FakeAudioBackend.h"
#include "MorseAudio/MorseEngine.h"
#include "MorseAudio/SoundCore.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QUuid>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kestrune {
namespace {

struct NoKeysDown final : KeyboardState {
    bool isDown(std::uint16_t) override { return false; }
};

// A learner past the welcome with every chapter up to `current` open and every one before it
// done.
LearnProgress atChapter(int current) {
    LearnProgress record;
    record.onboardingDone = true;
    for (int chapter = 1; chapter < current; ++chapter) {
        record.lessons[chapter].completed = Day::fromDate(2026, 3, 7);
    }
    for (int chapter = 2; chapter <= current; ++chapter) {
        record.opened.insert(chapter);
    }
    return record;
}

// Chapter 2's lesson done with N keyed well and I not yet: chapter 3 waits for I.
LearnProgress practisingI() {
    LearnProgress record = atChapter(2);
    const Day day = Day::fromDate(2026, 3, 7);
    record.lessons[2].completed = day;
    for (int k = 0; k < CharacterStats::unlockCorrect; ++k) {
        record.record(*MorseGlyph::fromKey(QStringLiteral("N")), AttemptKind::send, true,
                      std::nullopt, std::nullopt, day);
    }
    return record;
}

// The delegate on a temporary data folder, with a fake sound output, a still picture on the
// stage and a file writer that notes every file written and whether the engine had stopped.
struct Delegate : testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<test::FakeAudio> audio = std::make_shared<test::FakeAudio>();
    std::mutex mutex;
    std::vector<std::string> written; // "<file name> <engine stops so far>"
    std::unique_ptr<AppDelegate> delegate;

    static void SetUpTestSuite() {
        static QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    }

    AppDelegate::Setup setup() {
        AppDelegate::Setup setup;
        setup.options.testProcess = true;
        setup.options.settingsDirectory = folder.path();
        setup.supportDirectory = folder.filePath(QStringLiteral("unused"));
        setup.audioBackend = [audio = audio] {
            return std::make_unique<test::FakeAudioBackend>(audio);
        };
        setup.fileWriter = [this](const QByteArray& bytes, const QString& path) {
            {
                std::lock_guard lock(mutex);
                written.push_back(QFileInfo(path).fileName().toStdString() + " " +
                                  std::to_string(audio->count("stop")));
            }
            return AtomicFile::write(bytes, path);
        };
        QImage still(32, 24, QImage::Format_ARGB32_Premultiplied);
        still.fill(Qt::gray);
        setup.still = still;
        setup.keyboard = std::make_shared<NoKeysDown>();
        setup.activity = [](std::function<void(bool)>) { return Subscription(); };
        setup.isActive = [] { return true; };
        return setup;
    }

    AppDelegate& launch(AppDelegate::Setup with) {
        delegate = std::make_unique<AppDelegate>(std::move(with));
        delegate->buildMenu();
        delegate->startUp();
        return *delegate;
    }
    AppDelegate& launch() { return launch(setup()); }

    // A learner past the welcome with a Library item of a few words, in every place at the
    // default size and at the smallest the window allows, and there in each of the place's own
    // choices (Write's modes, the pickers of Transcribe and Reference; the Learn tabs are places
    // of their own): `check` is asked with the window's content and where it stands. With
    // `throughStates`, also in each state a place shows beyond its first (`statesOf`).
    void inEveryPlaceAndChoice(const std::function<void(QWidget&, const std::string&)>& checkHere,
                               bool throughStates = false) {
        const auto check = [&checkHere](QWidget& content, const std::string& where) {
            test::sayWhereInACopy(where);
            checkHere(content, where);
        };
        test::writeBytes(folder.filePath(QStringLiteral("progress.json")),
                         R"({"onboardingDone": true, "version": 1})");
        AppDelegate& app = launch();
        const QString text = QStringLiteral("CQ CQ DE KESTRUNE KESTRUNE PSE K");
        const MorseTimeline timeline = Encoder::timeline(text, MorseTiming(18));
        app.libraryStore()->save(LibraryItem(
            QUuid::createUuid(), LibraryKind::message, LibrarySource::typed,
            QStringLiteral("Calling the club"), text, QDateTime::currentDateTimeUtc(), std::nullopt,
            SessionTape(timeline, PlaybackScript::tapeLabels(timeline)), MorseTiming(18)));
        MainWindowController& window = *app.mainWindow();
        QWidget& content = *window.content();
        const std::vector<Place> places{Place::makeOnboarding(),
                                        Place::makeHome(),
                                        Place::makeLearn(LearnTab::course),
                                        Place::makeLearn(LearnTab::practice),
                                        Place::makeLearn(LearnTab::progress),
                                        Place::makeLearn(LearnTab::reference),
                                        Place::makeLesson(1),
                                        Place::makeWrite(),
                                        Place::makeTranscribe(),
                                        Place::makeLibrary()};
        for (const QSize size :
             {QSize(MainWindowController::contentWidth, MainWindowController::contentHeight),
              QSize(MainWindowController::minimumWidth, MainWindowController::minimumHeight)}) {
            window.resize(size + QSize(0, window.height() - content.height()));
            settle();
            ASSERT_EQ(content.size(), size);
            walkSize = size;
            for (const Place& place : places) {
                app.navigator()->go(place);
                settle();
                const std::string where = place.description() + " at " +
                                          std::to_string(size.width()) + "x" +
                                          std::to_string(size.height());
                check(content, where);
                std::vector<QAbstractButton*> choices;
                for (QPushButton* button : content.findChildren<QPushButton*>()) {
                    if (button->isVisible() &&
                        button->parentWidget()->accessibleName() == QStringLiteral("Compose by")) {
                        choices.push_back(button);
                    }
                }
                std::vector<SegmentedPicker*> learnTabs;
                for (const LearnPanel* panel : content.findChildren<LearnPanel*>()) {
                    learnTabs.push_back(panel->picker());
                }
                for (SegmentedPicker* picker : content.findChildren<SegmentedPicker*>()) {
                    if (picker->isVisible() && !window.toolbar()->isAncestorOf(picker) &&
                        std::ranges::find(learnTabs, picker) == learnTabs.end()) {
                        for (int index = 0; index < picker->count(); ++index) {
                            choices.push_back(picker->segment(index));
                        }
                    }
                }
                for (QAbstractButton* choice : choices) {
                    choice->click();
                    settle();
                    check(content, where + ", " + choice->text().toStdString());
                }
                if (!choices.empty()) {
                    choices.front()->click();
                    settle();
                }
                if (throughStates) {
                    for (const auto& [state, enter] : statesOf(content)) {
                        enter();
                        settle();
                        check(content, where + ", " + state);
                    }
                }
            }
        }
    }

    // With KESTRUNE_SCREENSHOTS set, keeps a picture of the window as the walk shows it now for
    // the docs, named `name`, the window's size and, at twice the scale, "@2x".
    static void keepPicture(QWidget& content, const QString& name) {
        const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
        if (shots.isEmpty()) {
            return;
        }
        settle();
        QWidget& window = *content.window();
        const bool doubled = qEnvironmentVariable("QT_SCALE_FACTOR") == QStringLiteral("2");
        window.grab().save(
            QDir(shots).filePath(QStringLiteral("%1-%2x%3%4.png")
                                     .arg(name)
                                     .arg(window.width())
                                     .arg(window.height())
                                     .arg(doubled ? QStringLiteral("@2x") : QString())));
    }

    // The size of the window's content the walk stands at now.
    QSize walkSize;
    bool atDefaultSize() const {
        return walkSize ==
               QSize(MainWindowController::contentWidth, MainWindowController::contentHeight);
    }

    // The shown one of the widgets of a type under `content` (a place's panel before the one on
    // screen may not be gone yet).
    template <typename Widget>
    static Widget* shown(QWidget& content) {
        for (Widget* widget : content.findChildren<Widget*>()) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // The states the place on screen shows beyond its first, each named with what puts the place
    // in it: every step and card of a lesson (once one runs), with grade strips whose labels and
    // lines are as long as they come; the welcome's last sheet with each kind of key; a words
    // drill's answer from the practice tab; Transcribe's sheets holding a long input in each
    // direction (left empty again at the end).
    std::vector<std::pair<std::string, std::function<void()>>> statesOf(QWidget& content) {
        std::vector<std::pair<std::string, std::function<void()>>> states;
        LearnController* learn = nullptr;
        if (delegate->navigator()->place().kind == Place::Kind::lesson) {
            auto* module = dynamic_cast<LearnModule*>(
                &delegate->places()->module(delegate->navigator()->place()));
            if (module && module->controller() && module->controller()->startLesson(1)) {
                learn = module->controller();
                settle();
            }
        }
        if (auto* lesson = shown<LessonView>(content); lesson && learn) {
            // The lesson's own first card, once its letter has played: what the controller
            // publishes at rest. Then nothing more comes from it, so the cards set by hand stay.
            states.emplace_back("its first card at rest", [learn] {
                learn->stop();
                EXPECT_TRUE(test::waitUntil([learn] {
                    const auto& model = learn->lesson().value();
                    const auto* meet =
                        model ? std::get_if<MeetCard>(&model->content.value) : nullptr;
                    return meet && !meet->playing;
                })) << "the lesson's letter still plays";
                settle();
            });
            auto published = std::make_shared<int>(0);
            auto heard = std::make_shared<Subscription>(
                learn->lesson().subscribe([published](const auto&) { ++*published; }));
            for (auto [name, model] : lessonStates()) {
                states.emplace_back(name, [lesson, model, published, heard] {
                    const int before = *published;
                    lesson->set(model);
                    settle();
                    EXPECT_EQ(*published, before)
                        << "the lesson published a model over the one set by hand";
                });
            }
        }
        if (auto* field = shown<ComposeTextView>(content)) {
            // Written over several lines, then Write entered again: its panel is built anew.
            states.emplace_back("a message of several lines, away and back", [this, field] {
                field->setFocus();
                field->selectAll();
                field->insertPlainText(QStringLiteral(
                    "CQ CQ DE KESTRUNE KESTRUNE PSE K\nTHE CLUB MEETS TODAY AT SEVEN PM ALL "
                    "WELCOME BRING A KEY AND A FRIEND\n73"));
                const Place write = delegate->navigator()->place();
                delegate->navigator()->go(Place::makeHome());
                settle();
                delegate->navigator()->go(write);
            });
            states.emplace_back("the message emptied again", [this, &content] {
                if (auto* again = shown<ComposeTextView>(content)) {
                    again->clear();
                }
            });
        }
        if (const Place here = delegate->navigator()->place();
            here == Place::makeHome() || here == Place::makeLearn(LearnTab::course)) {
            // Records that give Home's Learn sheet a letter to practise or a late chapter, and the
            // course map a late current chapter; the map is entered afresh, as it scrolls to the
            // current chapter when it appears. The walk's own record comes back at the end.
            const auto enter = [this, here](const LearnProgress& record) {
                delegate->progressStore()->setProgress(record);
                if (here != Place::makeHome()) {
                    delegate->navigator()->go(Place::makeHome());
                    settle();
                    delegate->navigator()->go(here);
                }
            };
            const auto learnLine = [&content](const QString& line) {
                settle();
                const auto* home = shown<HomeView>(content);
                ASSERT_NE(home, nullptr);
                EXPECT_EQ(home->sheet(Pillar::learn)->line(), line);
            };
            if (here == Place::makeHome()) {
                states.emplace_back("a letter to practise", [&content, enter, learnLine] {
                    enter(practisingI());
                    learnLine(QStringLiteral("Practise I to open chapter 3"));
                    keepPicture(content, QStringLiteral("home-practise"));
                });
                states.emplace_back("chapter 12 next", [&content, enter, learnLine] {
                    enter(atChapter(12));
                    learnLine(QStringLiteral("Chapter 12: Q J Z"));
                    keepPicture(content, QStringLiteral("home-chapter-12"));
                });
            } else {
                states.emplace_back("chapter 20 current", [&content, enter] {
                    enter(atChapter(20));
                    keepPicture(content, QStringLiteral("learn-course-chapter-20"));
                });
            }
            states.emplace_back(
                "the walk's record again",
                [enter, before = delegate->progressStore()->progress()] { enter(before); });
        }
        if (auto* welcome = shown<OnboardingView>(content)) {
            // The welcome's last step, with each kind of key chosen on its sheet: paddles bring
            // a note to the bar.
            for (const int key : {1, 0}) {
                states.emplace_back(key == 1 ? "the make-it-yours sheet, Paddles chosen"
                                             : "the make-it-yours sheet, Straight key chosen",
                                    [welcome, key] {
                                        welcome->setModel(OnboardingModel::makeMakeItYours());
                                        settle();
                                        welcome->sheet()->keyPicker()->segment(key)->click();
                                    });
            }
        }
        if (delegate->navigator()->place() == Place::makeLearn(LearnTab::practice)) {
            addWordsDrill(content, states);
        }
        if (auto* panel = shown<TranscribePanel>(content)) {
            const auto fill = [panel](int direction, const QString& text) {
                panel->directionPicker()->segment(direction)->click();
                settle();
                panel->inputSheet()->field()->setText(text);
            };
            const QString morse = QStringLiteral(
                "-.-. --.- / -.-. --.- / -.. . / -.- . ... - .-. ..- -. . / .--. ... . / -.- / "
                "..-. --- .-. / - .... . / -.-. .-.. ..- -... / -- . . - .. -. --. / - --- -.. "
                ".- -.-- / .- - / ... . ...- . -. / .--. -- / .- .-.. .-.. / .-- . .-.. -.-. "
                "--- -- .");
            const QString message = QStringLiteral(
                "CQ CQ DE KESTRUNE PSE K FOR THE CLUB MEETING TODAY AT SEVEN PM ALL WELCOME "
                "BRING A KEY AND A FRIEND <SK>");
            states.emplace_back("a long Morse input", [fill, morse] { fill(0, morse); });
            states.emplace_back("a long message", [fill, message] { fill(1, message); });
            states.emplace_back("a long Morse input, the other direction and back", [fill, morse] {
                fill(0, morse);
                fill(1, QString());
                fill(0, morse);
            });
            states.emplace_back("a long message, the other direction and back", [fill, message] {
                fill(1, message);
                fill(0, QString());
                fill(1, message);
            });
            states.emplace_back("both fields empty again", [fill] {
                fill(1, QString());
                fill(0, QString());
            });
        }
        return states;
    }

    // A listening drill on words, its word typed and checked, for a learner who has met E and T
    // (whose words are TEE alone); then the drill ended and the learner as before.
    void addWordsDrill(QWidget& content,
                       std::vector<std::pair<std::string, std::function<void()>>>& states) {
        auto* module = dynamic_cast<LearnModule*>(&delegate->places()->module(Place::makeDrill()));
        if (!module || !module->controller()) {
            return;
        }
        LearnController* learn = module->controller();
        auto before = std::make_shared<LearnProgress>(delegate->progressStore()->progress());
        states.emplace_back("a words listening drill answered right", [this, learn, &content] {
            LearnProgress met = delegate->progressStore()->progress();
            for (const char* key : {"E", "T"}) {
                met.introduce(*MorseGlyph::fromKey(QString::fromLatin1(key)),
                              Day::fromDate(2026, 3, 7));
            }
            delegate->progressStore()->setProgress(met);
            ASSERT_TRUE(learn->startDrill(DrillMode::listening, DrillContent::words));
            settle();
            auto* run = shown<PracticeRunView>(content);
            ASSERT_NE(run, nullptr);
            QLineEdit* field = run->content()->answer()->field();
            ASSERT_TRUE(test::waitUntil([field] { return field->isVisible(); }));
            QTest::keyClicks(field, QStringLiteral("tee"));
            run->stepBar()->mainButton()->click();
            EXPECT_TRUE(test::waitUntil([run] {
                return run->content()->answer()->rightAnswer()->isVisible();
            })) << "the word was not taken as right";
        });
        states.emplace_back("the drill ended", [this, learn, before] {
            learn->stop();
            delegate->progressStore()->setProgress(*before);
            delegate->navigator()->go(Place::makeLearn(LearnTab::practice));
        });
    }

    // A lesson's screens: each step with what keying or answering leaves on it, and the cards
    // of its end.
    static std::vector<std::pair<std::string, LessonModel>> lessonStates() {
        using Element = GradeStripModel::Element;
        const auto dit = MorseSymbol::dit;
        const auto dah = MorseSymbol::dah;
        // A first mark too long, then a wrong letter, a first mark too short, an element added
        // and one left out.
        const std::vector<GradeStripModel> grades{
            {{Element{dit, dit, 1.8, false}, Element{dah, dah, 3.1, true}}, true, 10.2},
            {{Element{dit, dah, 2.9, false}, Element{dah, dah, 3.0, true}}, false, 9.4},
            {{Element{dah, dah, 1.6, false}, Element{dit, dit, 1.0, true}}, false, 12.6},
            {{Element{std::nullopt, dit, 1.1, false}, Element{dit, dit, 1.0, true},
              Element{dit, dit, 0.9, true}},
             false,
             18.0},
            {{Element{dah, std::nullopt, 0, false}, Element{dah, dah, 3.4, false}}, false, 7.7}};
        const GlyphFace a{QStringLiteral("A"), {dit, dah}};
        std::vector<std::pair<std::string, LessonModel>> states;
        const auto add = [&states](const std::string& name, LessonStep step,
                                   LessonContent content) {
            states.emplace_back(
                name, LessonModel{.chapter = 2,
                                  .step = step,
                                  .stepsDone = {LessonStep::meet},
                                  .done = 3,
                                  .total = 8,
                                  .content = std::move(content),
                                  .item = 3,
                                  .hint = QStringLiteral("Hold the dahs a little longer."),
                                  .advance = std::nullopt});
        };
        add("meeting a letter keyed wrong", LessonStep::meet,
            {MeetCard{a, std::nullopt, false, QStringLiteral("That was M. Try A.")}});
        add("a letter heard, answered wrong", LessonStep::listen,
            {ListenCard{QStringLiteral("N"), Verdict::makeWrong(QStringLiteral("A")), {}, {a}}});
        for (std::size_t k = 0; k < grades.size(); ++k) {
            add("a letter keyed, grade " + std::to_string(k + 1), LessonStep::send,
                {SendCard{a, true, grades[k]}});
        }
        add("a word keyed", LessonStep::words,
            {WordsCard{false, QStringLiteral("TEAMS"), {}, std::nullopt, grades, {}, {}}});
        // A word as wide as the glyph side: it shrinks, never cut.
        add("a word to key", LessonStep::words,
            {WordsCard{false, QStringLiteral("TENT"), {}, std::nullopt, {}, {}, {}}});
        add("a word heard, answered wrong", LessonStep::words,
            {WordsCard{true,
                       QStringLiteral("TEAM"),
                       QStringLiteral("TEAN"),
                       Verdict::makeWrong(QStringLiteral("TEAM")),
                       {},
                       {},
                       {a}}});
        add("the summary, letters to practise", LessonStep::words,
            {LessonSummary{
                {4, 5}, {2, 3}, std::nullopt, {QStringLiteral("N"), QStringLiteral("I")}, true}});
        add("the summary, a chapter opened", LessonStep::words,
            {LessonSummary{{5, 5}, {3, 3}, 3, {}, false}});
        add("the lesson done", LessonStep::words,
            {DoneCard{QStringLiteral("That was the last lesson of the course for now.")}});
        return states;
    }

    // Lets what the last step set off run out: what the window system and the due timers have
    // for the window is handled, then every event posted, until no lesson step slides in; fails
    // the case when that takes longer than `test::patience`. (The loop itself is never idle
    // for long on xcb on a busy machine, so idleness is no fact to wait for.)
    static void settle() {
        QApplication::processEvents();
        const bool still = test::waitUntil([] {
            QApplication::sendPostedEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (QWidget* window : QApplication::topLevelWidgets()) {
                for (const LessonView* lesson : window->findChildren<LessonView*>()) {
                    if (lesson->isVisible() && lesson->sliding()) {
                        return false;
                    }
                }
            }
            return true;
        });
        EXPECT_TRUE(still) << "a lesson step still slides in";
    }

    std::vector<std::string> writes() {
        std::lock_guard lock(mutex);
        return written;
    }
};

TEST_F(Delegate, LaunchBuildsEverythingOnTheDataFolderAndShowsTheWindow) {
    AppDelegate& app = launch();
    EXPECT_EQ(app.dataFolder(), folder.path());
    ASSERT_NE(app.store(), nullptr);
    EXPECT_EQ(app.store()->directory(), folder.path());
    EXPECT_EQ(QFileInfo(app.progressStore()->filePath()).absolutePath(), folder.path());
    EXPECT_EQ(app.libraryStore()->folder(), folder.filePath(QStringLiteral("Library")));
    EXPECT_EQ(QFileInfo(app.draftStore()->filePath()).absolutePath(), folder.path());
    EXPECT_EQ(app.termination(), nullptr) << "a test runner keeps SIGTERM's default action";
    EXPECT_EQ(audio->count("start"), 1) << testing::PrintToString(audio->calls);
    EXPECT_TRUE(app.keyInput()->monitoring());

    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.mainWindow()->isVisible());
    EXPECT_EQ(app.mainWindow()->menuBar(), app.menu()->bar());
    EXPECT_EQ(app.controller()->page().finish(), "silver");
    // A new learner starts with onboarding.
    EXPECT_EQ(app.navigator()->place(), Place::makeOnboarding());
    EXPECT_FALSE(app.mainWindow()->showsNavigation());
    EXPECT_TRUE(writes().empty()) << "nothing is written at launch";
}

TEST_F(Delegate, TheFirstPlaceIsHomeOnceOnboardingIsDone) {
    {
        AppDelegate& first = launch();
        LearnProgress done = first.progressStore()->progress();
        done.onboardingDone = true;
        first.progressStore()->setProgress(done);
        first.shutDown();
        delegate.reset();
    }
    AppDelegate& second = launch();
    EXPECT_EQ(second.navigator()->place(), Place::makeHome());
    EXPECT_TRUE(second.mainWindow()->showsNavigation());

    second.navigator()->go(Place::makeLibrary());
    second.openFirstPlace();
    EXPECT_EQ(second.navigator()->place(), Place::makeHome());

    AppDelegate::Setup harness = setup();
    harness.options.walkthrough = true;
    harness.options.placeName = QStringLiteral("course");
    delegate.reset();
    AppDelegate& walkthrough = launch(std::move(harness));
    EXPECT_EQ(walkthrough.navigator()->place(), Place::makeLearn(LearnTab::course));
    EXPECT_FALSE(walkthrough.mainWindow()->isVisible()) << "a walkthrough shows it itself";
    EXPECT_EQ(audio->count("start"), 3) << "the harness starts silently";
}

TEST_F(Delegate, ApplyingARecordSetsSoundInstrumentAndFinish) {
    // A returning learner: the welcome keys with the straight key whatever the record says.
    test::writeBytes(folder.filePath(QStringLiteral("progress.json")),
                     R"({"onboardingDone": true, "version": 1})");
    AppDelegate& app = launch();
    const auto pitch = [&app] {
        return std::bit_cast<double>(app.core()->refs().shared->pitchBits.load());
    };
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> change;
        QString finish;
        double pitch;
    };
    const std::vector<Case> cases{
        {"defaults", [](AppSettings&) {}, "silver", 600},
        {"pitch and finish",
         [](AppSettings& s) {
             s.sound = SoundSettings(700, 0.5, false);
             s.finish = "red";
         },
         "red", 700},
        {"unknown finish", [](AppSettings& s) { s.finish = "plaid"; }, "silver", 600},
        {"paddles at 25 wpm",
         [](AppSettings& s) {
             s.instrument =
                 InstrumentSettings(MorseTiming(25), KeyingMode::makePaddles(IambicMode::b));
         },
         "silver", 600},
    };
    for (const Case& c : cases) {
        AppSettings record;
        c.change(record);
        app.apply(record);
        EXPECT_EQ(app.controller()->page().finish(), c.finish) << c.name;
        EXPECT_DOUBLE_EQ(pitch(), c.pitch) << c.name;
        EXPECT_EQ(app.controller()->settings(), record.instrument) << c.name;
    }

    // Changes through the store reach the instrument too.
    app.store()->modify([](AppSettings& s) { s.finish = "sky"; });
    EXPECT_EQ(app.controller()->page().finish(), "sky");
}

// The welcome keys with the straight key whatever the record says; leaving it for any place
// ends it and gives the record's keying back.
TEST_F(Delegate, TheWelcomeHoldsTheStraightKeyUntilItEnds) {
    AppDelegate& app = launch();
    ASSERT_EQ(app.navigator()->place(), Place::makeOnboarding());
    app.store()->modify(
        [](AppSettings& s) { s.instrument.keying = KeyingMode::makePaddles(IambicMode::b); });
    EXPECT_FALSE(app.controller()->settings().keying.isPaddles());
    app.navigator()->go(Place::makeHome());
    EXPECT_EQ(app.controller()->settings().keying, KeyingMode::makePaddles(IambicMode::b));
    EXPECT_TRUE(app.progressStore()->progress().onboardingDone);
}

// At quit: the settings only when a write waits, then the progress, the Library and the
// drafts, and only then the engine stops.
TEST_F(Delegate, QuitWritesTheStoresInOrderBeforeTheEngineStops) {
    AppDelegate& app = launch();
    app.store()->modify([](AppSettings& s) { s.finish = "midnight"; });
    LearnProgress progress = app.progressStore()->progress();
    progress.onboardingDone = true;
    app.progressStore()->setProgress(progress);
    const QUuid id = QUuid::createUuid();
    app.libraryStore()->save(LibraryItem(
        id, LibraryKind::message, LibrarySource::typed, QStringLiteral("Hi"), QStringLiteral("HI"),
        QDateTime::currentDateTimeUtc(), std::nullopt, SessionTape(), std::nullopt));
    ASSERT_EQ(audio->count("stop"), 0);

    app.shutDown();
    const std::vector<std::string> seen = writes();
    ASSERT_EQ(seen.size(), 4u) << testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "settings.json 0");
    EXPECT_EQ(seen[1], "progress.json 0");
    EXPECT_TRUE(seen[2].ends_with(".json 0") && seen[2] != "draft.json 0") << seen[2];
    EXPECT_EQ(seen[3], "draft.json 0");
    EXPECT_EQ(audio->count("stop"), 1) << testing::PrintToString(audio->calls);
    EXPECT_FALSE(app.keyInput()->monitoring());

    // Nothing waits now: a second quit writes no settings and no progress.
    written.clear();
    app.shutDown();
    EXPECT_EQ(writes(), std::vector<std::string>{"draft.json 1"});
}

// A returning learner who has met E, T and A: a daily review has work.
void writeMetRecord(const QString& folder) {
    LearnProgress record;
    record.onboardingDone = true;
    for (const char* key : {"E", "T", "A"}) {
        record.introduce(*MorseGlyph::fromKey(QString::fromLatin1(key)), Day::fromDate(2026, 3, 7));
    }
    ASSERT_TRUE(test::writeBytes(QDir(folder).filePath(QStringLiteral("progress.json")),
                                 *ProgressStore::encode(record)));
}

// Keys one letter with the straight key, as a hand did over the moment just past (the edges
// carry their times, so a busy machine does not stretch them).
void keyLetter(AppDelegate& app, const MorseGlyph& glyph) {
    // Dits and dahs far apart, whatever hand unit the instrument has learnt from the last ones.
    constexpr double dit = 0.05;
    constexpr double dah = 0.4;
    const MorseCode code = *MorseTable::code(glyph);
    double length = 0;
    for (const MorseSymbol symbol : code) {
        length += (symbol == MorseSymbol::dit ? dit : dah) + dit;
    }
    // The whole letter lies after the item was shown.
    test::waitUntil([] { return false; }, static_cast<int>((length + 0.05) * 1000));
    double t = monotonicClock()() - length;
    for (const MorseSymbol symbol : code) {
        const double press = symbol == MorseSymbol::dit ? dit : dah;
        app.controller()->key(RoutedKey::makeStraight(true), t);
        app.controller()->key(RoutedKey::makeStraight(false), t + press);
        t += press + dit;
    }
}

// Answers the item on screen right, letter by letter, and moves on with Next (the page, absent
// here, would land the paper and move the run by itself). The letters keyed.
std::vector<QString> answerShownItem(AppDelegate& app, LearnController& learn) {
    const auto item = [&learn] {
        const auto& running = learn.practice().value().running;
        return running ? running->item : -1;
    };
    const auto offersNext = [&learn] {
        const auto& running = learn.practice().value().running;
        return running && running->advance.has_value();
    };
    const int before = item();
    std::vector<QString> keyed;
    while (item() == before && !offersNext() && keyed.size() < 8) {
        const std::optional<MorseGlyph> glyph = learn.keyedLetter();
        if (!glyph) {
            break;
        }
        keyLetter(app, *glyph);
        keyed.push_back(glyph->key());
        test::waitUntil(
            [&] { return item() != before || offersNext() || learn.keyedLetter() != glyph; });
    }
    if (item() == before && offersNext()) {
        learn.actions().onNext();
    }
    EXPECT_TRUE(test::waitUntil([&] { return item() != before; })) << "the run did not move on";
    return keyed;
}

// The daily review left half answered reaches "progress.json" whichever way the application
// goes: quit (the delegate's termination, also at SIGTERM), the main window closing, and the
// preparation an update's install runs before the package opens.
TEST_F(Delegate, ADailyReviewLeftOpenSettlesItsBoxesOnQuitCloseAndInstall) {
    const std::vector<std::pair<const char*, std::function<void(AppDelegate&)>>> ways{
        {"quit", [](AppDelegate& app) { app.shutDown(); }},
        {"close", [](AppDelegate& app) { app.mainWindow()->close(); }},
        {"install", [](AppDelegate& app) { app.flushStores(); }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        QTemporaryDir data;
        AppDelegate::Setup with = setup();
        with.options.settingsDirectory = data.path();
        writeMetRecord(data.path());
        AppDelegate& app = launch(std::move(with));
        auto* module = dynamic_cast<LearnModule*>(&app.places()->module(Place::makeDrill()));
        ASSERT_NE(module, nullptr);
        LearnController& learn = *module->controller();
        ASSERT_TRUE(learn.startDaily());
        // Answered until one letter has the answers that move it, then left open.
        std::map<QString, int> answers;
        for (int item = 0;
             item < 12 && std::ranges::none_of(answers,
                                               [](const auto& answer) {
                                                   return answer.second >= Leitner::minimumAttempts;
                                               });
             ++item) {
            const std::vector<QString> keyed = answerShownItem(app, learn);
            ASSERT_FALSE(keyed.empty());
            if (keyed.size() == 1) {
                ++answers[keyed.front()];
            }
        }
        ASSERT_TRUE(learn.practice().value().running) << "the review still runs";
        const LearnProgress before = app.progressStore()->progress();

        leave(app);
        EXPECT_FALSE(learn.practice().value().running);
        ProgressStore disk(data.path(), nullptr, AtomicFile::write, AtomicFile::write,
                           [] { return QDateTime::currentDateTimeUtc(); });
        EXPECT_EQ(disk.progress(), app.progressStore()->progress());
        for (const auto& [key, count] : answers) {
            if (count >= Leitner::minimumAttempts) {
                ASSERT_TRUE(disk.progress().characters.contains(key));
                EXPECT_EQ(before.characters.at(key).box, 1) << key.toStdString();
                EXPECT_EQ(disk.progress().characters.at(key).box, 2) << key.toStdString();
            }
        }
        delegate.reset();
    }
}

// Damaged files of several stores: one notice at launch names each and where it is kept.
TEST_F(Delegate, FilesThatCouldNotBeReadAreToldOnceAtLaunchWithWhereTheyAreKept) {
    const QString item = QStringLiteral("Library/") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         QStringLiteral(".json");
    ASSERT_TRUE(test::writeBytes(folder.filePath(QStringLiteral("settings.json")), "{\"ver"));
    ASSERT_TRUE(test::writeBytes(folder.filePath(QStringLiteral("progress.json")), "[1, 2"));
    ASSERT_TRUE(test::writeBytes(folder.filePath(item), "{}"));
    std::vector<StartupNotice> told;
    AppDelegate::Setup with = setup();
    with.tell = [&told](const StartupNotice& notice) { told.push_back(notice); };
    AppDelegate& app = launch(std::move(with));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].headline, QStringLiteral("Kestrune couldn\u2019t read 3 of its files."));
    const QString text = told[0].explanation;
    for (const QString& part :
         {QStringLiteral("settings.json could not be read"),
          folder.filePath(QStringLiteral("settings.json.bak")),
          QStringLiteral("progress.json could not be read"),
          folder.filePath(QStringLiteral("progress.json.")), item + QStringLiteral(" could not"),
          folder.filePath(item + QStringLiteral(".bak"))}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    EXPECT_EQ(app.navigator()->place(), Place::makeOnboarding());

    // A second launch on the files as they are now tells nothing.
    told.clear();
    delegate.reset();
    AppDelegate::Setup again = setup();
    again.tell = [&told](const StartupNotice& notice) { told.push_back(notice); };
    launch(std::move(again));
    EXPECT_TRUE(told.empty());
}

// Opened read-only: the record, the Library and the settings read; the window says from the
// start, quietly, that nothing is saved, and a Library change that did not happen as a failure;
// nothing in the folder changes, not at quit either.
TEST_F(Delegate, AReadOnlyRunReadsEverythingShowsEverySaveFailureAndWritesNothing) {
    writeMetRecord(folder.path());
    const QUuid id = QUuid::createUuid();
    {
        AppDelegate& writing = launch();
        writing.store()->modify([](AppSettings& s) { s.finish = QStringLiteral("red"); });
        writing.libraryStore()->save(LibraryItem(id, LibraryKind::message, LibrarySource::typed,
                                                 QStringLiteral("Hi"), QStringLiteral("HI"),
                                                 QDateTime::currentDateTimeUtc(), std::nullopt,
                                                 SessionTape(), std::nullopt));
        writing.shutDown();
        delegate.reset();
    }
    const auto snapshot = [this] {
        QStringList files;
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.append(path + u' ' + QString::fromLatin1(test::readBytes(path).toHex()));
        }
        files.sort();
        return files;
    };
    const QStringList before = snapshot();

    AppDelegate::Setup with = setup();
    with.readOnly = true;
    AppDelegate& app = launch(std::move(with));
    EXPECT_EQ(app.controller()->page().finish(), "red");
    EXPECT_TRUE(app.progressStore()->progress().onboardingDone);
    ASSERT_EQ(app.libraryStore()->items().size(), 1u);
    SaveNotice* notice = app.mainWindow()->view()->saveNotice();
    ASSERT_NE(notice, nullptr);
    const auto readOnlyLine = [notice] {
        return notice->isVisible() && notice->sentence() == SaveNotice::readOnlyText() &&
               notice->tone() == SaveNotice::Tone::quiet;
    };
    EXPECT_TRUE(readOnlyLine()) << "said from the start, before anything failed";
    EXPECT_EQ(SaveNotice::readOnlyText(),
              QStringLiteral("Opened read-only: nothing you change is saved."));

    // A save that fails is what the line already says.
    app.store()->modify([](AppSettings& s) { s.finish = QStringLiteral("sky"); });
    app.store()->flush();
    EXPECT_TRUE(app.store()->savingFails());
    EXPECT_TRUE(readOnlyLine());

    // A delete the trash refuses is said: by the window's notice away from the Library, in the
    // Library's own row there, under the read-only line.
    EXPECT_FALSE(app.libraryStore()->deleteItem(id));
    EXPECT_EQ(app.libraryStore()->problem(), LibraryStore::Problem::notDeleted);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->sentence(), LibraryText::notDeleted);
    EXPECT_EQ(notice->tone(), SaveNotice::Tone::warning);
    app.navigator()->go(Place::makeLibrary());
    EXPECT_TRUE(readOnlyLine());
    auto* panel = qobject_cast<LibraryPanel*>(app.mainWindow()->view()->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->savingNotice()->isHidden());
    EXPECT_EQ(panel->savingText()->text(), LibraryText::notDeleted);
    app.navigator()->go(Place::makeHome());

    app.draftStore()->flush();
    EXPECT_TRUE(app.draftStore()->savingFails());
    app.shutDown();
    EXPECT_EQ(snapshot(), before);
}

// Closing the main window while a video is made cancels it: the share controller goes idle,
// and the share's folder keeps no file, whole or partial.
TEST_F(Delegate, ClosingTheMainWindowCancelsAVideoShareAndLeavesNoFile) {
    QTemporaryDir cache;
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString root = ShareFiles::standardRoot();
    AppDelegate& app = launch();
    qputenv("XDG_CACHE_HOME", cacheBefore);
    ASSERT_TRUE(root.startsWith(cache.path())) << root.toStdString();
    const auto filesMade = [&root] {
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(it.next());
        }
        return files;
    };

    app.navigator()->go(Place::makeWrite());
    auto* write = dynamic_cast<WriteModule*>(&app.places()->module(Place::makeWrite()));
    ASSERT_NE(write, nullptr);
    const QString message = QStringLiteral("CQ CQ DE K");
    write->controller()->edited(message, TextRange{message.size(), message.size()});
    ShareController& share = app.share()->controller();
    ASSERT_TRUE(share.canShare(ShareSite::write));
    share.share(ShareKind::squareVideo, ShareSite::write, app.mainWindow());
    ASSERT_TRUE(share.busy());
    EXPECT_EQ(share.model().value().making, ShareKind::squareVideo);
    // Under way: its folder is made and the video is being drawn.
    ASSERT_TRUE(test::waitUntil([&] { return QDir(root).exists(); }));
    app.mainWindow()->close();
    // The progress goes at once; the video's worker ends on its own thread and then hands the
    // controller back idle.
    EXPECT_FALSE(share.model().value().progress.has_value());
    EXPECT_TRUE(test::waitUntil([&] { return !share.busy(); }));
    EXPECT_TRUE(test::waitUntil([&] { return filesMade().isEmpty(); }))
        << filesMade().join(u' ').toStdString();
    delegate.reset();
    EXPECT_TRUE(filesMade().isEmpty()) << filesMade().join(u' ').toStdString();
}

// One quit during a video, with its sheet up, by each road: the menu's Quit (what Ctrl+Q
// triggers), the tray's, and the session's end, which reaches the application as Qt's own quit
// event. Each cancels the share and ends the event loop with 0 the first time, whatever the
// sheet would say to a close.
TEST_F(Delegate, OneQuitDuringAVideoCancelsItAndEndsTheLoop) {
    struct Road {
        const char* name;
        std::function<void(AppDelegate&)> quit;
    };
    const Road roads[] = {
        {"the session's end",
         [](AppDelegate&) {
             QEvent quit(QEvent::Quit);
             QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
         }},
        {"the menu's Quit",
         [](AppDelegate& app) { app.menu()->action(MenuCommand::quit)->trigger(); }},
        {"the tray's Quit",
         [](AppDelegate& app) {
             for (QAction* action : app.statusMenu()->menu().actions()) {
                 if (action->text() == QStringLiteral("Quit Kestrune")) {
                     action->trigger();
                     return;
                 }
             }
             ADD_FAILURE() << "the tray's menu has no Quit Kestrune";
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QTemporaryDir data;
        QTemporaryDir cache;
        const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        AppDelegate::Setup with = setup();
        with.options.settingsDirectory = data.path();
        AppDelegate& app = launch(std::move(with));
        qputenv("XDG_CACHE_HOME", cacheBefore);
        app.navigator()->go(Place::makeWrite());
        auto* write = dynamic_cast<WriteModule*>(&app.places()->module(Place::makeWrite()));
        ASSERT_NE(write, nullptr);
        const QString message = QStringLiteral("SOS TEST");
        write->controller()->edited(message, TextRange{message.size(), message.size()});
        ShareController& share = app.share()->controller();
        share.share(ShareKind::squareVideo, ShareSite::write, app.mainWindow());
        ASSERT_TRUE(share.busy());
        ASSERT_NE(app.share()->progressSheet(), nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return app.share()->progressSheet()->isVisible(); }));

        QTimer::singleShot(0, [&app, &road] { road.quit(app); });
        // Bounded: a quit swallowed would otherwise leave the loop running.
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stuck.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << "the quit was swallowed";
        EXPECT_FALSE(share.model().value().progress.has_value());
        EXPECT_TRUE(app.share()->progressSheet() == nullptr ||
                    !app.share()->progressSheet()->isVisible());
        delegate.reset();
    }
}

// The About window keeps nothing running: with Type Anywhere off, the main window closed ends
// the application whether About is open or minimised.
TEST_F(Delegate, ClosingTheMainWindowQuitsWhateverAboutsState) {
    for (const bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "About minimised" : "About open");
        QTemporaryDir data;
        AppDelegate::Setup with = setup();
        with.options.settingsDirectory = data.path();
        AppDelegate& app = launch(std::move(with));
        ASSERT_TRUE(app.shouldTerminateAfterLastWindowClosed());
        app.menu()->trigger(MenuCommand::about);
        QWidget* about = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == QStringLiteral("About Kestrune")) {
                about = window;
            }
        }
        ASSERT_NE(about, nullptr);
        if (minimised) {
            about->showMinimized();
        }

        QTimer::singleShot(0, [&app] { app.mainWindow()->close(); });
        // Bounded: a window left keeping the application would leave the loop running.
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stuck.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0)
            << "closing the main window left the application running";
        delegate.reset();
    }
}

TEST_F(Delegate, WithoutSoundTheApplicationStillStarts) {
    audio->buildFailuresLeft = 1000;
    test::LogCapture log;
    AppDelegate& app = launch();
    EXPECT_TRUE(log.lines().contains("sound engine did not start: no server"))
        << log.lines().join(u'\n').toStdString();
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.mainWindow()->isVisible());
    EXPECT_EQ(app.navigator()->place(), Place::makeOnboarding());
}

TEST_F(Delegate, KeyHooksTakeNoEventFromAnotherWindow) {
    AppDelegate& app = launch();
    LearnProgress done;
    done.onboardingDone = true;
    app.progressStore()->setProgress(done);
    app.navigator()->go(Place::makeHome());
    // An answer field in the main window, and one in another window.
    auto* answer = new QLineEdit(app.mainWindow()->view());
    answer->show();
    QWidget other;
    auto* elsewhere = new QLineEdit(&other);
    other.show();

    KeyEvent key;
    key.keyCode = 0; // A
    key.characters = QStringLiteral("a");
    key.charactersIgnoringModifiers = QStringLiteral("a");
    key.window = &other;
    EXPECT_FALSE(app.answerKey(key));
    EXPECT_FALSE(app.composeKey(key));
    EXPECT_FALSE(app.composeTyping(key));
    EXPECT_EQ(elsewhere->text(), "");
    key.window = nullptr;
    EXPECT_FALSE(app.answerKey(key)) << "an event of no window is no event of the main window";

    key.window = app.mainWindow();
    EXPECT_TRUE(app.answerKey(key));
    EXPECT_EQ(answer->text(), "a");
    app.navigator()->go(Place::makeTranscribe());
    EXPECT_TRUE(app.answerKey(key)) << "Transcribe types into its own field";
    EXPECT_EQ(answer->text(), "a") << "Transcribe's field is its controller's";
}

// Notes every widget shown as a window of its own, with what was under way.
struct ShownWindows : QObject {
    std::vector<std::string> shown;
    std::string during = "launch";

    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            shown.push_back(std::string(watched->metaObject()->className()) + " at " + during);
        }
        return false;
    }
};

TEST_F(Delegate, EveryPlaceAndTheSettingsOpenWithNoOtherWindowShownOnTheWay) {
    // A page put in a layout before the layout has a widget shows as a window of its own at
    // the screen's corner, for a moment, until it is moved into the panel.
    ShownWindows windows;
    AppDelegate& app = launch();
    ASSERT_EQ(app.navigator()->place(), Place::makeOnboarding());
    for (const Place place :
         {Place::makeHome(), Place::makeLearn(LearnTab::course),
          Place::makeLearn(LearnTab::practice), Place::makeLearn(LearnTab::progress),
          Place::makeLearn(LearnTab::reference), Place::makeLesson(1), Place::makeDrill(),
          Place::makeWrite(), Place::makeTranscribe(), Place::makeLibrary()}) {
        windows.during = place.description();
        app.navigator()->go(place);
        EXPECT_EQ(app.navigator()->place(), place);
    }
    windows.during = "settings";
    app.mainWindow()->toolbar()->button(MainToolbar::Button::settings)->click();
    EXPECT_EQ(windows.shown,
              (std::vector<std::string>{"kestrune::MainWindowController at launch",
                                        "kestrune::SettingsWindowController at settings"}));
}

TEST_F(Delegate, TheMenuFollowsThePlaceAndTheMissingControllers) {
    AppDelegate& app = launch();
    const auto enabled = [&app](MenuCommand command, int tag = -1) {
        return MainMenu::validate(command, app.menuState(), tag).enabled;
    };
    ASSERT_EQ(app.navigator()->place(), Place::makeOnboarding());
    EXPECT_FALSE(enabled(MenuCommand::showWelcome));
    for (const MenuCommand command :
         {MenuCommand::copyText, MenuCommand::copyMorse, MenuCommand::clearText}) {
        EXPECT_FALSE(enabled(command));
    }
    app.navigator()->go(Place::makeHome());
    EXPECT_TRUE(enabled(MenuCommand::showWelcome));
    // Home shows its own screen: it transcribes nothing and its stage offers the edit commands.
    ASSERT_FALSE(HomeModule::showsFreePlay);
    EXPECT_NE(app.placeText(), app.controller());
    EXPECT_FALSE(app.controller()->routing().transcribing);
    EXPECT_FALSE(enabled(MenuCommand::copyText)) << "nothing keyed yet";
    EXPECT_FALSE(enabled(MenuCommand::clearText));
    app.navigator()->go(Place::makeLearn(LearnTab::course));
    EXPECT_FALSE(app.controller()->routing().transcribing);
    app.navigator()->go(Place::makeWrite());
    // Write offers its own message, not the instrument's transcript.
    ASSERT_NE(app.placeText(), nullptr);
    EXPECT_NE(app.placeText(), app.controller());
    // Settings is always there; no Library, share controller or updates in this build.
    EXPECT_TRUE(enabled(MenuCommand::settings));
    EXPECT_TRUE(app.mainWindow()->toolbar()->button(MainToolbar::Button::settings)->isEnabled());
    EXPECT_FALSE(enabled(MenuCommand::undoDelete));
    EXPECT_FALSE(enabled(MenuCommand::checkForUpdates));
    for (int tag = 0; tag < MainMenu::shareKinds; ++tag) {
        EXPECT_FALSE(enabled(MenuCommand::share, tag));
    }

    app.mainWindow()->hide();
    app.perform(MenuCommand::showReference, -1);
    EXPECT_TRUE(app.mainWindow()->isVisible());
    EXPECT_EQ(app.navigator()->place(), Place::makeLearn(LearnTab::reference));
    app.perform(MenuCommand::showWelcome, -1);
    EXPECT_EQ(app.navigator()->place(), Place::makeOnboarding());

    QApplication::clipboard()->setText(QStringLiteral("kept"));
    app.navigator()->go(Place::makeWrite());
    app.menu()->trigger(MenuCommand::copyText);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept") << "nothing to copy";
}

TEST_F(Delegate, ASelfContainedCopyOffersCheckForUpdatesAndTheUpdatesRow) {
    const QString root = folder.filePath(QStringLiteral("install"));
    ASSERT_TRUE(QDir().mkpath(root + "/Kestrune-1.0/bin"));
    QFile executable(root + "/Kestrune-1.0/bin/kestrune");
    ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
    executable.close();
    ASSERT_TRUE(QFile::link(QStringLiteral("Kestrune-1.0"), root + "/current"));
    AppDelegate::Setup with = setup();
    with.executablePath = root + "/current/bin/kestrune";
    with.updateDefaultsPath = folder.filePath(QStringLiteral("updates.ini"));
    // Nothing listens there: the check fails at once.
    with.updateFeedURL = QStringLiteral("https://127.0.0.1:1/kestrune/appcast.xml");
    AppDelegate& app = launch(std::move(with));
    EXPECT_EQ(app.updates(), nullptr) << "a test runner starts no updates";
    const auto item = [&app] {
        return MainMenu::validate(MenuCommand::checkForUpdates, app.menuState(), -1);
    };
    EXPECT_FALSE(item().enabled);

    app.startUpdates();
    ASSERT_NE(app.updates(), nullptr);
    EXPECT_TRUE(item().enabled);
    EXPECT_EQ(item().title, "&Check for Updates…");

    app.perform(MenuCommand::checkForUpdates, -1);
    SettingsWindowController* window = app.settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->selectedTab(), SettingsWindowController::Tab::general);
    auto* row = window->findChild<UpdatesSection*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status()->text(), "Checking for updates");
    EXPECT_FALSE(item().enabled) << "disabled while checking";

    ASSERT_TRUE(test::waitUntil([&app] { return !app.updates()->controller().running(); }));
    EXPECT_EQ(row->status()->text(), "Kestrune could not check for updates. Try again later.");
    EXPECT_TRUE(item().enabled);
}

TEST_F(Delegate, TheSettingsWindowIsMadeOnceAndOpensBesideTheMainWindow) {
    AppDelegate& app = launch();
    EXPECT_EQ(app.settingsWindow(), nullptr) << "made on first use";
    MainWindowController& main = *app.mainWindow();
    main.move(400, 200);
    QAbstractButton* button = main.toolbar()->button(MainToolbar::Button::settings);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    SettingsWindowController* window = app.settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->selectedTab(), SettingsWindowController::Tab::general);
    // Wherever the system put it, it now hides none of the main window's upper part.
    const QRect band = SettingsPlacement::band(main.frameGeometry());
    EXPECT_LE(SettingsPlacement::cover(window->frameGeometry(), band),
              SettingsPlacement::coverLimit);

    window->close();
    app.menu()->trigger(MenuCommand::settings);
    EXPECT_EQ(app.settingsWindow(), window) << "the same window, shown again";
    EXPECT_TRUE(window->isVisible());
    app.showSettings(SettingsWindowController::Tab::typeAnywhere);
    EXPECT_EQ(window->selectedTab(), SettingsWindowController::Tab::typeAnywhere);
    app.showSettings(SettingsWindowController::Tab::general);

    // With the main window hidden the Settings window is not moved, even over where it was.
    window->close();
    main.hide();
    window->move(main.frameGeometry().topLeft());
    const QPoint kept = window->pos();
    app.showSettings();
    EXPECT_EQ(window->pos(), kept);

    // A test runner keeps no frame.
    window->close();
    EXPECT_FALSE(QSettings().contains(QStringLiteral("KestruneSettingsWindow")));
}

TEST_F(Delegate, AChangeInTheSettingsWindowReachesTheInstrumentTheSoundAndTheMachineAtOnce) {
    // A returning learner: the welcome keys with the straight key whatever the record says.
    test::writeBytes(folder.filePath(QStringLiteral("progress.json")),
                     R"({"onboardingDone": true, "version": 1})");
    AppDelegate& app = launch();
    app.showSettings();
    SettingsView& view = *app.settingsWindow()->general();
    view.speed()->slider()->setValue(25);
    EXPECT_EQ(app.controller()->settings().timing, MorseTiming(25, 8));
    view.keyType()->segment(1)->click();
    EXPECT_EQ(app.controller()->settings().keying, KeyingMode::makePaddles(IambicMode::a));
    view.chooseFinish(QStringLiteral("red"));
    EXPECT_EQ(app.controller()->page().finish(), "red");
    view.pitch()->slider()->setValue(80);
    EXPECT_EQ(app.store()->settings().sound.pitch(), 800);
    app.shutDown();
    const QByteArray file = test::readBytes(app.store()->filePath());
    EXPECT_TRUE(file.contains("\"pitch\": 800")) << file.toStdString();
    EXPECT_TRUE(file.contains("\"wpm\": 25")) << file.toStdString();
    EXPECT_TRUE(file.contains("\"finish\": \"red\"")) << file.toStdString();
}

TEST_F(Delegate, TypeAnywhereIsBuiltWithAnInstrumentOfItsOwnAndActsNowhereUnderATestRunner) {
    AppDelegate& app = launch();
    AnywhereController* anywhere = app.anywhere();
    ASSERT_NE(anywhere, nullptr);
    ASSERT_NE(app.statusMenu(), nullptr);
    ASSERT_NE(app.pillPanel(), nullptr);
    auto* instrument = dynamic_cast<ControllerAnywhereInstrument*>(&anywhere->instrument());
    ASSERT_NE(instrument, nullptr);
    EXPECT_NE(&instrument->controller(), app.controller()) << "a second instrument controller";
    EXPECT_EQ(anywhere->state(), AnywhereState::off);
    EXPECT_FALSE(app.pillPanel()->isVisible());

    // Switched on in the settings tab, without access in a test run: the permission window.
    app.showSettings(SettingsWindowController::Tab::typeAnywhere);
    auto* tab = qobject_cast<AnywhereSettingsTab*>(
        app.settingsWindow()->page(SettingsWindowController::Tab::typeAnywhere));
    ASSERT_NE(tab, nullptr);
    tab->view().enabledSwitch()->click();
    EXPECT_TRUE(app.store()->settings().anywhere.enabled);
    EXPECT_EQ(anywhere->state(), AnywhereState::needsAccess);
    AnywherePermissionWindow* window = app.permissionWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->statusLabel()->text(),
              QStringLiteral("Type Anywhere does not act in a test or measuring run."));
    // The straight key's name in straight-key mode.
    EXPECT_EQ(window->keyName, QStringLiteral("Right Alt"));

    // Shown again while open: the same window. Closed: let go, and made anew next time.
    anywhere->askForAccess();
    EXPECT_EQ(app.permissionWindow(), window);
    window->close();
    EXPECT_EQ(app.permissionWindow(), nullptr);
    app.store()->modify([](AppSettings& settings) {
        settings.instrument.keying.kind = KeyingMode::Kind::paddles;
        settings.anywhere.dahKey = 62;
    });
    anywhere->askForAccess();
    ASSERT_NE(app.permissionWindow(), nullptr);
    EXPECT_EQ(app.permissionWindow()->keyName, QStringLiteral("Right Control"));
    app.permissionWindow()->close();
}

TEST_F(Delegate, TheTrayItemFollowsItsSettingAndKeepsTheApplicationReachable) {
    AppDelegate& app = launch();
    StatusMenu& menu = *app.statusMenu();
    EXPECT_TRUE(menu.shown);
    EXPECT_TRUE(menu.itemShown());
    app.store()->modify([](AppSettings& settings) { settings.anywhere.showInMenuBar = false; });
    EXPECT_FALSE(menu.shown);
    EXPECT_FALSE(menu.itemShown());
    // Type Anywhere off: closing the last window quits.
    EXPECT_TRUE(app.shouldTerminateAfterLastWindowClosed());
    // Waiting for access, the process stays, with its item wanted or not and with no tray on
    // this desktop: starting Kestrune again brings the window back.
    app.anywhere()->setEnabled(true);
    ASSERT_EQ(app.anywhere()->state(), AnywhereState::needsAccess);
    ASSERT_NE(app.permissionWindow(), nullptr);
    app.permissionWindow()->close();
    for (const bool wanted : {false, true}) {
        app.store()->modify(
            [wanted](AppSettings& settings) { settings.anywhere.showInMenuBar = wanted; });
        EXPECT_TRUE(menu.itemShown());
        EXPECT_FALSE(app.shouldTerminateAfterLastWindowClosed()) << "item wanted: " << wanted;
    }
    app.anywhere()->setEnabled(false);
    EXPECT_TRUE(app.shouldTerminateAfterLastWindowClosed());

    // The menu's settings entry opens the Type Anywhere tab.
    for (QAction* action : menu.menu().actions()) {
        if (action->text() == QStringLiteral("Settings\u2026")) {
            action->trigger();
        }
    }
    ASSERT_NE(app.settingsWindow(), nullptr);
    EXPECT_TRUE(app.settingsWindow()->isVisible());
    EXPECT_EQ(app.settingsWindow()->selectedTab(), SettingsWindowController::Tab::typeAnywhere);
}

// What is cut short on screen in the widgets under `root`, one line each: a label whose text
// is elided or wider or taller than the label, wrapped text taller than its label, a button
// narrower than its title, and a child reaching outside its parent (the content of a scroll
// area excepted: scrolling is how it shows the rest; a sheet's shadow excepted). A label
// `onPurpose` names is left out.
QStringList cutShort(QWidget& root, const std::function<bool(const QLabel&)>& onPurpose = nullptr) {
    QStringList faults;
    const auto name = [](const QWidget& widget) {
        QString text = QString::fromLatin1(widget.metaObject()->className());
        if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
            text += QStringLiteral(" \"") + label->text() + u'"';
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
            text += QStringLiteral(" \"") + button->text() + u'"';
        } else if (!widget.accessibleName().isEmpty()) {
            text += QStringLiteral(" [") + widget.accessibleName() + u']';
        }
        for (const QWidget* up = widget.parentWidget(); up && up->parentWidget();
             up = up->parentWidget()) {
            text += QStringLiteral(" < ") + QString::fromLatin1(up->metaObject()->className());
            if (text.size() > 160) {
                break;
            }
        }
        return text;
    };
    const std::function<void(QWidget&)> walk = [&](QWidget& widget) {
        if (auto* label = qobject_cast<QLabel*>(&widget);
            label && !label->text().isEmpty() && !(onPurpose && onPurpose(*label)) &&
            (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))) {
            const QRect box = label->contentsRect();
            const QFontMetrics metrics(label->font());
            const QStringList lines = label->text().split(u'\n');
            // Its whole text is its name or, where it is cut on purpose, its tooltip.
            const QString whole =
                label->accessibleName().isEmpty() ? label->toolTip() : label->accessibleName();
            if (label->text().contains(u'\u2026') && !whole.isEmpty() &&
                !whole.contains(u'\u2026')) {
                faults << name(*label) + QStringLiteral(": elided");
            }
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height() + 1) {
                    faults << name(*label) + QStringLiteral(": wrapped text cut, needs %1 of %2")
                                                 .arg(label->heightForWidth(label->width()))
                                                 .arg(label->height());
                }
            } else {
                int widest = 0;
                for (const QString& line : lines) {
                    widest = std::max(widest, metrics.horizontalAdvance(line));
                }
                if (widest > box.width() + 1) {
                    faults << name(*label) +
                                  QStringLiteral(": %1 wide in %2").arg(widest).arg(box.width());
                }
                if (metrics.height() * lines.size() > box.height() + 2) {
                    faults << name(*label) + QStringLiteral(": %1 high in %2")
                                                 .arg(metrics.height() * lines.size())
                                                 .arg(box.height());
                }
            }
        }
        if (auto* button = qobject_cast<QPushButton*>(&widget);
            button && !button->text().isEmpty()) {
            const int needed = button->fontMetrics().horizontalAdvance(button->text());
            if (needed > button->width()) {
                faults
                    << name(*button) +
                           QStringLiteral(": title %1 wide in %2").arg(needed).arg(button->width());
            }
        }
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
        const bool scrolled = area && area->viewport() == &widget;
        for (QObject* object : widget.children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || !child->isVisible() || child->size().isEmpty()) {
                continue;
            }
            // A sheet's widget is larger than the sheet by its shadow, which may run out.
            QRect shown = child->geometry();
            if (qobject_cast<const GlassSheet*>(child) ||
                child->contentsMargins() == GlassSheet::shadowMargins) {
                shown = shown.marginsRemoved(GlassSheet::shadowMargins);
            }
            if (!scrolled && !widget.rect().contains(shown)) {
                faults << name(*child) + QStringLiteral(": cut by its parent, %1,%2 %3x%4 in %5x%6")
                                             .arg(child->x())
                                             .arg(child->y())
                                             .arg(child->width())
                                             .arg(child->height())
                                             .arg(widget.width())
                                             .arg(widget.height());
            }
            walk(*child);
        }
    };
    walk(root);
    return faults;
}

// Every place and every tab, at the default size and at the smallest the window allows: no
// label elided or cut, no child cut by its parent.
TEST_F(Delegate, EveryPlaceFitsTheDefaultAndTheSmallestWindow) {
    inEveryPlaceAndChoice([](QWidget& content, const std::string& where) {
        EXPECT_EQ(cutShort(content).join(u'\n').toStdString(), "") << where;
    });
}

// Whether text in `font` is drawn in one of the faces the application bundles.
bool inBundledFace(const QFont& font) {
    const QString family = QFontInfo(font).family();
    return family == QFontInfo(TypeScale::body()).family() ||
           family == QFontInfo(TypeScale::code()).family();
}

// The texts the views draw themselves where they can be asked, one line each: a drawn text
// elided or reaching outside its room or its widget (every widget that draws text says what it
// drew, `DrawsText`), a text in a face the application does not bundle; at the default size,
// a result sheet that
// shows less than two whole lines, and an empty field whose placeholder does not show whole.
QStringList drawnTextCut(QWidget& root, bool atDefaultSize) {
    QStringList faults;
    // The controls that show text take it in a bundled face too, not the desktop's.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const bool showsText =
            (label && !label->text().isEmpty()) || (button && !button->text().isEmpty()) ||
            qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QComboBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
            qobject_cast<QTextEdit*>(widget);
        if (showsText && widget->isVisible() && !inBundledFace(widget->font())) {
            faults << QStringLiteral("%1 [%2] in %3")
                          .arg(QString::fromLatin1(widget->metaObject()->className()),
                               widget->accessibleName(), QFontInfo(widget->font()).family());
        }
    }
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        const auto* drawing = dynamic_cast<const DrawsText*>(widget);
        if (!drawing || !widget->isVisible() || widget->size().isEmpty()) {
            continue;
        }
        const QRectF bounds = QRectF(widget->rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
        for (const DrawnText& text : drawing->texts()) {
            if (!inBundledFace(text.font)) {
                faults << QStringLiteral("%1 text \"%2\" in %3")
                              .arg(QString::fromLatin1(widget->metaObject()->className()),
                                   text.text, QFontInfo(text.font).family());
            }
            if (text.cut() || !bounds.contains(text.room)) {
                faults << QStringLiteral("%1 text \"%2\" (of \"%3\"): %4,%5 %6x%7 in room "
                                         "%8,%9 %10x%11 of %12x%13")
                              .arg(QString::fromLatin1(widget->metaObject()->className()))
                              .arg(text.text, text.whole)
                              .arg(text.box.x())
                              .arg(text.box.y())
                              .arg(text.box.width())
                              .arg(text.box.height())
                              .arg(text.room.x())
                              .arg(text.room.y())
                              .arg(text.room.width())
                              .arg(text.room.height())
                              .arg(widget->width())
                              .arg(widget->height());
            }
        }
    }
    if (!atDefaultSize) {
        return faults;
    }
    for (const TranscriptText* text : root.findChildren<TranscriptText*>()) {
        const int lines = 2 * text->fontMetrics().lineSpacing();
        if (text->isVisible() && text->viewport()->height() < lines) {
            faults << QStringLiteral("TranscriptText [%1]: %2 high for two lines of %3")
                          .arg(text->accessibleName())
                          .arg(text->viewport()->height())
                          .arg(lines / 2);
        }
    }
    for (const MorseInputView* field : root.findChildren<MorseInputView*>()) {
        const QString whole = MorseInputView::placeholder(field->direction());
        const QString shown =
            MorseInputView::placeholderLines(field->direction(), field->viewport()->size())
                .join(u' ');
        if (field->isVisible() && field->text().isEmpty() && shown != whole) {
            faults << QStringLiteral("MorseInputView placeholder: \"%1\"").arg(shown);
        }
    }
    return faults;
}

// The text views on screen, one line each: one that shows part of a line at its top or bottom, a
// field whose caret is out of view, and a result not at its end (the newest text shows).
QStringList linesCut(QWidget& root) {
    QStringList faults;
    for (const QTextEdit* view : root.findChildren<QTextEdit*>()) {
        if (!view->isVisible() || view->viewport()->height() <= 0) {
            continue;
        }
        const LinedTextView::ShownLines shown = LinedTextView::shownLines(*view);
        const QString name =
            QStringLiteral("%1 [%2]: lines %3 to %4 of %5")
                .arg(QString::fromLatin1(view->metaObject()->className()), view->accessibleName())
                .arg(shown.first)
                .arg(shown.last)
                .arg(shown.lastOfDocument + 1);
        if (!shown.firstWhole || !shown.lastWhole) {
            faults << name + QStringLiteral(", the %1 cut")
                                 .arg(shown.firstWhole ? QStringLiteral("last")
                                                       : QStringLiteral("first"));
        }
        const QRect caret = view->cursorRect();
        if (!view->isReadOnly() &&
            (caret.top() < 0 || caret.bottom() >= view->viewport()->height())) {
            faults << name + QStringLiteral(", the caret out of view at %1").arg(caret.top());
        }
        if (qobject_cast<const TranscriptText*>(view) && shown.last != shown.lastOfDocument) {
            faults << name + QStringLiteral(", not at its end");
        }
    }
    return faults;
}

// What a card leaves out of view, one line each: a Home sheet's picture larger than its room
// (the marks, and the letters over them, run out of it), and the course map's current chapter
// not whole in the map's view.
QStringList cardsCut(QWidget& root) {
    QStringList faults;
    for (const PillarSheet* sheet : root.findChildren<PillarSheet*>()) {
        const QWidget* art = sheet->art();
        if (sheet->isVisible() &&
            (art->sizeHint().width() > art->width() || art->sizeHint().height() > art->height())) {
            faults << QStringLiteral("%1 [%2]: picture %3x%4 in %5x%6")
                          .arg(QString::fromLatin1(art->metaObject()->className()),
                               sheet->accessibleName())
                          .arg(art->sizeHint().width())
                          .arg(art->sizeHint().height())
                          .arg(art->width())
                          .arg(art->height());
        }
    }
    for (const CourseView* map : root.findChildren<CourseView*>()) {
        const QWidget* view = map->scroller()->viewport();
        for (int k = 0; map->isVisible() && k < map->stationCount(); ++k) {
            const ChapterStation* station = map->station(k);
            const QRect frame(station->mapTo(view, QPoint(0, 0)), station->size());
            if (station->chapter().state.kind == ChapterState::Kind::current &&
                !view->rect().contains(frame)) {
                faults << QStringLiteral("current chapter %1 at %2..%3 in a view %4 wide")
                              .arg(station->chapter().number)
                              .arg(frame.left())
                              .arg(frame.right() + 1)
                              .arg(view->width());
            }
        }
    }
    return faults;
}

// Widgets one layout lays over each other, one line each: a layout given less room than its
// widgets need still keeps each at its least size, so that each runs into the next (a divider
// through a row's title). A sheet's shadow may lie under its neighbours; a stack that shows all
// its pages means them to lie over each other.
QStringList overlapping(QWidget& root) {
    QStringList faults;
    const auto shown = [](const QWidget& widget) {
        const bool sheet = qobject_cast<const GlassSheet*>(&widget) ||
                           widget.contentsMargins() == GlassSheet::shadowMargins;
        return sheet ? widget.geometry().marginsRemoved(GlassSheet::shadowMargins)
                     : widget.geometry();
    };
    const auto name = [](const QWidget& widget) {
        QString text = QString::fromLatin1(widget.metaObject()->className());
        if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
            text += QStringLiteral(" \"") + label->text() + u'"';
        } else if (!widget.accessibleName().isEmpty()) {
            text += QStringLiteral(" [") + widget.accessibleName() + u']';
        }
        const QRect frame = widget.geometry();
        return text + QStringLiteral(" %1,%2 %3x%4")
                          .arg(frame.x())
                          .arg(frame.y())
                          .arg(frame.width())
                          .arg(frame.height());
    };
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->layout()) {
            continue;
        }
        std::vector<QWidget*> laid;
        const std::function<void(QLayout&)> collect = [&](QLayout& layout) {
            if (const auto* stack = qobject_cast<QStackedLayout*>(&layout);
                stack && stack->stackingMode() == QStackedLayout::StackAll) {
                return;
            }
            for (int k = 0; k < layout.count(); ++k) {
                QLayoutItem* item = layout.itemAt(k);
                if (QWidget* child = item->widget()) {
                    if (child->isVisible() && !shown(*child).isEmpty()) {
                        laid.push_back(child);
                    }
                } else if (QLayout* inner = item->layout()) {
                    collect(*inner);
                }
            }
        };
        collect(*widget->layout());
        for (std::size_t a = 0; a < laid.size(); ++a) {
            for (std::size_t b = a + 1; b < laid.size(); ++b) {
                if (shown(*laid[a]).intersects(shown(*laid[b]))) {
                    faults << name(*laid[a]) + QStringLiteral(" over ") + name(*laid[b]) +
                                  QStringLiteral(" in ") +
                                  QString::fromLatin1(widget->metaObject()->className());
                }
            }
        }
    }
    return faults;
}

// Every place, choice, lesson step and card, Transcribe sheet, the welcome's last sheet and a
// words drill's answer, at the default size and at the smallest the window allows, here and in a
// copy on xcb at twice the scale: no label elided or cut, no child cut by its parent, no drawn
// text short of its room, no card's picture or the course map's current chapter cut, no widget of
// the welcome laid over another. The Transcribe caption is left out: it keeps one line and
// truncates in the middle by design.
TEST_F(Delegate, NoTextIsCutInAnyStepOrSheetAtEitherScale) {
    const std::optional<std::string> doubled = test::alsoAtScaleTwo();
    const auto onPurpose = [](const QLabel& label) {
        const auto* sheet = qobject_cast<const MorseSheet*>(label.parentWidget());
        return sheet && sheet->caption() == &label;
    };
    inEveryPlaceAndChoice(
        [&](QWidget& content, const std::string& where) {
            QStringList faults = cutShort(content, onPurpose);
            faults << drawnTextCut(content, atDefaultSize()) << cardsCut(content);
            // The welcome holds rows of fixed height and a bar in the least room of any place.
            for (OnboardingView* welcome : content.findChildren<OnboardingView*>()) {
                if (welcome->isVisible()) {
                    faults << overlapping(*welcome);
                }
            }
            EXPECT_EQ(faults.join(u'\n').toStdString(), "") << where;
            EXPECT_EQ(linesCut(content).join(u'\n').toStdString(), "") << where;
        },
        true);
    if (doubled) {
        std::cout << "At twice the scale: " << *doubled << '\n';
    }
}

// Where the counts, speeds and tallies that change in place do not draw their digits in
// columns, one line each: the step bar's count, a grade strip's speed, the lesson summary's
// tally and the practice steppers must give every digit the advance of the font's widest digit,
// as each says it drew it (`DrawsText`). `seen` gathers which of them there were to measure.
QStringList digitsOutOfColumns(QWidget& root, std::set<std::string>& seen) {
    QStringList faults;
    const auto measure = [&](const QWidget* widget, const std::string& kind) {
        if (widget == nullptr || !widget->isVisible()) {
            return;
        }
        seen.insert(kind);
        const auto* drawing = dynamic_cast<const DrawsText*>(widget);
        if (drawing == nullptr) {
            faults << QString::fromStdString(kind) + QStringLiteral(": its digits are the font's");
            return;
        }
        int digits = 0;
        for (const DrawnText& text : drawing->texts()) {
            const std::vector<double> advances = text.drawnAdvances();
            const QFontMetricsF metrics(text.font);
            double widest = 0;
            for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
                widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
            }
            for (qsizetype k = 0; k < text.text.size() && k < qsizetype(advances.size()); ++k) {
                const QChar c = text.text.at(k);
                if (c < u'0' || c > u'9') {
                    continue;
                }
                ++digits;
                if (std::abs(advances[std::size_t(k)] - widest) > 0.01) {
                    faults << QStringLiteral("%1 \"%2\": %3 advances %4, not %5")
                                  .arg(QString::fromStdString(kind), text.text, QString(c))
                                  .arg(advances[std::size_t(k)])
                                  .arg(widest);
                }
            }
        }
        if (digits == 0) {
            faults << QString::fromStdString(kind) + QStringLiteral(": no digits drawn");
        }
    };
    for (const StepProgress* progress : root.findChildren<StepProgress*>()) {
        measure(progress, "step progress");
    }
    for (const GradeStrip* strip : root.findChildren<GradeStrip*>()) {
        measure(strip, "grade strip");
    }
    for (const SummaryContent* summary : root.findChildren<SummaryContent*>()) {
        if (summary->isVisible() && !summary->tally()->accessibleName().isEmpty()) {
            measure(summary->tally(), "lesson summary");
        }
    }
    for (const DrillOptions* options : root.findChildren<DrillOptions*>()) {
        measure(options->speed()->findChild<QLineEdit*>(), "speed stepper");
        measure(options->spacing()->findChild<QLineEdit*>(), "spacing stepper");
    }
    return faults;
}

// Where a lesson card's art side is not on a plate inset 6 points from the card's edges and
// from the glyph side, one line each; `cards` counts the cards measured.
QStringList platesNotInset(QWidget& root, int& cards) {
    QStringList faults;
    for (const SpecimenCard* card : root.findChildren<SpecimenCard*>()) {
        if (!card->isVisible()) {
            continue;
        }
        ++cards;
        const QRect sheet = card->sheetRect();
        const QRect glyph = card->glyphSide()->geometry();
        const QRect plate = card->artSide()->geometry();
        const int insets[] = {plate.left() - glyph.right() - 1, plate.top() - sheet.top(),
                              sheet.right() - plate.right(), sheet.bottom() - plate.bottom()};
        if (std::ranges::any_of(insets, [](int inset) { return inset != 6; })) {
            faults << QStringLiteral("plate inset %1 from the glyph side, %2 top, %3 right, %4 "
                                     "bottom")
                          .arg(insets[0])
                          .arg(insets[1])
                          .arg(insets[2])
                          .arg(insets[3]);
        }
    }
    return faults;
}

// Where the reference chart does not write a tile's code as one line of text under its label
// (middle dots and en dashes in the monospaced face, shrunk no further than 70 %), or its hint
// on one line no smaller than 90 %, one line each; `tiles` counts the tiles measured.
QStringList chartNotInText(QWidget& root, int& tiles) {
    QStringList faults;
    const auto sizeOf = [](const DrawnText& text) {
        return QFontMetricsF(text.font).height() * text.scale;
    };
    const double codeHeight = QFontMetricsF(TypeScale::monospaced(11)).height();
    for (const ReferenceTile* tile : root.findChildren<ReferenceTile*>()) {
        if (!tile->isVisible()) {
            continue;
        }
        ++tiles;
        const QString code = MorseString::of(tile->face().code);
        const std::vector<DrawnText> texts = tile->texts();
        const auto drawn = std::ranges::find_if(
            texts, [&code](const DrawnText& text) { return text.whole == code; });
        const QString name = QStringLiteral("tile %1").arg(tile->face().label);
        if (drawn == texts.end()) {
            faults << name + QStringLiteral(": its code is no text");
            continue;
        }
        const double scale = sizeOf(*drawn) / codeHeight;
        if (drawn->text != code || drawn->text.contains(u'\n') ||
            QFontInfo(drawn->font).family() != QFontInfo(TypeScale::code()).family() ||
            scale < 0.7 - 1e-9 || drawn->box.top() <= texts.front().box.top()) {
            faults << name + QStringLiteral(": \"%1\" in %2 at %3 %, %4 wide in %5")
                                 .arg(drawn->text, QFontInfo(drawn->font).family())
                                 .arg(std::lround(scale * 100))
                                 .arg(drawn->box.width())
                                 .arg(drawn->room.width());
        }
    }
    for (const ReferenceView* view : root.findChildren<ReferenceView*>()) {
        const auto* hint = dynamic_cast<const DrawsText*>(view->hint());
        if (!view->isVisible()) {
            continue;
        }
        const std::vector<DrawnText> lines = hint ? hint->texts() : std::vector<DrawnText>{};
        const double line = QFontMetricsF(TypeScale::caption()).height();
        if (lines.size() != 1 || lines.front().text.contains(u'\n') ||
            sizeOf(lines.front()) < 0.9 * line - 1e-9 ||
            view->hint()->height() > ReferenceView::headerHeight + 4) {
            faults << QStringLiteral("hint in %1 lines, %2 high")
                          .arg(lines.size())
                          .arg(view->hint()->height());
        }
    }
    return faults;
}

// Every place, choice, lesson step and card at the default size and the smallest, here and in a
// copy at twice the scale: the counts, speeds and tallies stand their digits in columns, the
// lesson cards put their art on a plate inset 6 points on every side, and the reference chart
// writes its codes and its hint as one line of text each.
TEST_F(Delegate, DigitsStandInColumnsArtIsInsetOnItsPlateAndChartCodesAreText) {
    const std::optional<std::string> doubled = test::alsoAtScaleTwo();
    std::set<std::string> seen;
    int cards = 0;
    int tiles = 0;
    inEveryPlaceAndChoice(
        [&](QWidget& content, const std::string& where) {
            QStringList faults = digitsOutOfColumns(content, seen);
            faults << platesNotInset(content, cards) << chartNotInText(content, tiles);
            EXPECT_EQ(faults.join(u'\n').toStdString(), "") << where;
        },
        true);
    EXPECT_EQ(seen, (std::set<std::string>{"grade strip", "lesson summary", "spacing stepper",
                                           "speed stepper", "step progress"}));
    EXPECT_GT(cards, 0);
    EXPECT_GT(tiles, 0);
    if (doubled) {
        std::cout << "At twice the scale: " << *doubled << '\n';
    }
}

// The widget's class and its words, for a fault's line.
QString named(const QWidget& widget) {
    QString text = QString::fromLatin1(widget.metaObject()->className());
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text += QStringLiteral(" \"") + button->text() + u'"';
    }
    if (!widget.accessibleName().isEmpty()) {
        text += QStringLiteral(" [") + widget.accessibleName() + u']';
    }
    return text;
}

// Where Tab goes against the reading order under `root`, one line each. Tab's stops (shown,
// enabled, taking Tab, a compound widget at its focus proxy) are read round from the one
// nearest the top left; each next stop must neither stand wholly above the last nor, on its
// row, wholly to its left.
QStringList outOfReadingOrder(QWidget& root) {
    std::vector<QWidget*> stops;
    for (QWidget* widget = root.nextInFocusChain(); widget != nullptr && widget != &root;
         widget = widget->nextInFocusChain()) {
        if (root.isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->focusProxy() == nullptr) {
            stops.push_back(widget);
        }
    }
    const auto frame = [&root](const QWidget* widget) {
        return QRect(widget->mapTo(&root, QPoint(0, 0)), widget->size());
    };
    const auto first = std::ranges::min_element(stops, [&](QWidget* a, QWidget* b) {
        return std::pair(frame(a).top(), frame(a).left()) <
               std::pair(frame(b).top(), frame(b).left());
    });
    std::ranges::rotate(stops, first);
    QStringList faults;
    for (std::size_t k = 1; k < stops.size(); ++k) {
        const QRect last = frame(stops[k - 1]);
        const QRect next = frame(stops[k]);
        const bool above = next.bottom() < last.top();
        const bool sameRow = next.top() <= last.bottom() && last.top() <= next.bottom();
        if (above || (sameRow && next.right() < last.left())) {
            faults << named(*stops[k - 1]) + QStringLiteral(" -> ") + named(*stops[k]);
        }
    }
    return faults;
}

// In every place, every tab and mode, the Settings window's tabs, at the default size and at the
// smallest the window allows, Tab goes top to bottom and left to right as the screen reads.
TEST_F(Delegate, TabFollowsTheReadingOrderEverywhere) {
    inEveryPlaceAndChoice([](QWidget& content, const std::string& where) {
        EXPECT_EQ(outOfReadingOrder(content).join(u'\n').toStdString(), "") << where;
    });
    AppDelegate& app = *delegate;
    MainWindowController& window = *app.mainWindow();
    window.toolbar()->button(MainToolbar::Button::settings)->click();
    SettingsWindowController* settings = app.settingsWindow();
    ASSERT_NE(settings, nullptr);
    for (const auto tab :
         {SettingsWindowController::Tab::general, SettingsWindowController::Tab::typeAnywhere}) {
        app.showSettings(tab);
        settle();
        EXPECT_EQ(outOfReadingOrder(*settings).join(u'\n').toStdString(), "")
            << "settings tab " << static_cast<int>(tab);
    }
}

} // namespace
} // namespace kestrune
