/*
 * Builds one page of widgets on hand-made sample models and saves pictures of it as PNG files. The
 * constructor does all the building: section() starts a titled grid, then sample() or wide() puts
 * a widget into it and records its name and pointer, which save() later walks. The free-play panel
 * runs on a Rig, an instrument on a fake clock that is keyed before the panel is made. Widgets
 * belong to the page, and the page to whatever takes it over, so save() needs the page still alive
 * and the Rig has to outlive the panel.
 */
#include "GallerySamples.h"

#include "LearnRunSamples.h"

#include "MorseApp/Kit/AccentCheck.h"
#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/CodeText.h"
#include "MorseApp/Kit/CurvedTape.h"
#include "MorseApp/Home/FreePlayPanel.h"
#include "MorseApp/Home/HomeView.h"
#include "MorseApp/Learn/CourseView.h"
#include "MorseApp/Learn/ProgressTabView.h"
#include "MorseApp/Learn/ReferenceChart.h"
#include "MorseCore/Course.h"
#include "MorseCore/LearnProgress.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/GlyphTape.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Kit/KeyHint.h"
#include "MorseApp/Kit/MorseOnPaper.h"
#include "MorseApp/Kit/PaperStrip.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Kit/ReadoutView.h"
#include "MorseApp/Kit/SettingsFooter.h"
#include "MorseApp/Shell/ControllerHomeInstrument.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Kit/SignalResolving.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/TypeAnywhere/Views/AnywhereScene.h"
#include "MorseApp/TypeAnywhere/Views/PillView.h"
#include "MorseCore/GlyphFace.h"
#include "MorseCore/MorseTable.h"
#include "Support/FakeTime.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace kestrune::gallery {

namespace {

// Characters the table has no code for are skipped, so the result can be shorter than the text and
// its indexes need not match the text's.
std::vector<GlyphFace> faces(const QString& text) {
    std::vector<GlyphFace> found;
    for (const QChar c : text) {
        if (const auto code = MorseTable::code(QString(c))) {
            found.push_back(GlyphFace{QString(c), *code});
        }
    }
    return found;
}

// Returns the widget it was given, so the size can be set inside the argument of a sample() call.
QWidget* fixed(QWidget* widget, int width, int height) {
    widget->setFixedSize(width, height);
    return widget;
}

// The studio background behind a sample, as every place has it.
class Studio final : public QWidget {
public:
    // The layout makes content a child and leaves 12 around it. The Studio itself is what gets
    // recorded, so saved pictures include that border.
    explicit Studio(QWidget* content) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::studio()); }
};

} // namespace

// A real instrument on virtual time, with a word already keyed on it.
struct Gallery::Rig {
    // Members are built from top to bottom and destroyed in reverse, and the later ones rely on
    // the earlier: the store takes the folder's path and the scheduler, the controller the clock
    // and the scheduler, and home the controller. Keep this order.
    test::FakeClock time;
    test::FakeScheduler scheduler{time};
    QTemporaryDir folder;
    SettingsStore store{folder.path(), scheduler.scheduler(), AtomicFile::write};
    InstrumentController controller{
        InstrumentModel(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight())),
        std::make_shared<InertSound>(), std::make_shared<InertMachine>(), time.clock(),
        scheduler.scheduler()};
    ControllerHomeInstrument home{controller};

    // Plays presses on a straight key: each inner list is one letter, each number how long the key
    // stays down. The scheduler moves to every press and release before the controller hears of
    // it, so virtual time and the time passed in agree. Time starts at 1 on each call, so a Rig is
    // meant to be keyed once.
    void key(const std::vector<std::vector<double>>& letters) {
        double t = 1;
        for (const auto& presses : letters) {
            for (const double length : presses) {
                scheduler.advanceTo(t);
                controller.key(RoutedKey::makeStraight(true), t);
                scheduler.advanceTo(t + length);
                controller.key(RoutedKey::makeStraight(false), t + length);
                t += length + 0.1;
            }
            // Adds to the 0.1 already left after the last press, so letters lie 0.7 apart while
            // presses within a letter lie 0.1 apart.
            t += 0.6;
        }
        scheduler.advanceTo(t + 1);
    }
};

Gallery::Gallery()
    : m_rig(std::make_unique<Rig>())
    , m_page(new QWidget) {
    // Inside a scroll area the page is a child widget, and a child paints its palette's Window
    // colour only with auto-fill on.
    m_page->setAutoFillBackground(true);
    QPalette palette = m_page->palette();
    palette.setColor(QPalette::Window, Theme::studio());
    m_page->setPalette(palette);
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);

    const auto section = [&](const QString& title) {
        auto* label = new QLabel(title);
        label->setFont(TypeScale::title());
        column->addSpacing(8);
        column->addWidget(label);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(20);
        grid->setVerticalSpacing(8);
        grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Ties the grid to the page's layout, so widgets added to the grid later become children
        // of the page.
        column->addLayout(grid);
        return grid;
    };
    const auto sample = [&](QGridLayout* grid, const QString& name, QWidget* widget) {
        // Each sample adds two items, caption and widget, so half the count is the number already
        // placed. The fifth sample finds 8 items, gets index 4 and lands in column 1, its caption
        // in row 2 and its widget in row 3. Adding a single item to such a grid by other means
        // would upset this.
        const int index = grid->count() / 2;
        const int row = (index / 3) * 2;
        const int col = index % 3;
        auto* caption = new QLabel(name);
        caption->setFont(TypeScale::caption());
        grid->addWidget(caption, row, col);
        grid->addWidget(widget, row + 1, col, Qt::AlignLeft | Qt::AlignTop);
        // The name becomes part of a file name, so it must be unique across all sections; a repeat
        // would overwrite the earlier picture.
        m_samples.emplace_back(name, widget);
    };

    QGridLayout* surfaces = section(QStringLiteral("Surfaces"));
    {
        auto* plate = new Plate(10);
        plate->setFixedSize(280, 120);
        auto* tape = new BleedingTape(BleedingTape::Model{.faces = faces(QStringLiteral("SOS")),
                                                          .unit = 5,
                                                          .minSlot = 0,
                                                          .gapUnits = 3,
                                                          .letterFont = std::nullopt,
                                                          .letterHeight = 0,
                                                          .printsLabels = true,
                                                          .paperHeight = 40,
                                                          .faint = {},
                                                          .letterColors = {},
                                                          .anchor = 0.5,
                                                          .inset = 0},
                                      plate);
        // The plate has no layout, so the tape is placed by hand: full width and 40 high from y =
        // 40, which centres it in the plate's 120.
        tape->setGeometry(0, 40, 280, 40);
        sample(surfaces, QStringLiteral("plate"), plate);
    }
    {
        auto* sheet = new GlassSheet(14);
        auto* layout = new QVBoxLayout(sheet);
        auto* title = new QLabel(QStringLiteral("Glass sheet"));
        title->setFont(TypeScale::title());
        auto* body = new QLabel(QStringLiteral("Cards and plates float on it."));
        body->setFont(TypeScale::body());
        layout->setContentsMargins(16, 14, 16, 14);
        layout->addWidget(title);
        layout->addWidget(body);
        layout->addWidget(new InkButton(QStringLiteral("Start")), 0, Qt::AlignLeft);
        sample(surfaces, QStringLiteral("glass-sheet"), new Studio(sheet));
    }
    sample(surfaces, QStringLiteral("ink-button"), new InkButton(QStringLiteral("Start")));
    {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QuietButton(QStringLiteral("Clear")));
        layout->addWidget(new QuietButton(QStringLiteral("Copy Text")));
        auto* disabled = new QuietButton(QStringLiteral("Copy Morse"));
        disabled->setEnabled(false);
        layout->addWidget(disabled);
        sample(surfaces, QStringLiteral("quiet-buttons"), row);
    }
    sample(surfaces, QStringLiteral("code-text"),
           new CodeText(
               MorseCode{MorseSymbol::dah, MorseSymbol::dit, MorseSymbol::dah, MorseSymbol::dit},
               TypeScale::code(), 6.4));
    {
        auto* footer = settingsFooter(new QLabel(
            QStringLiteral("The speed of each character; the effective speed stretches the "
                           "gaps between them so there is time to think.")));
        footer->setFixedWidth(300);
        sample(surfaces, QStringLiteral("settings-footer"), footer);
    }

    QGridLayout* tapes = section(QStringLiteral("Tape views"));
    {
        const std::vector<GlyphFace> sos = faces(QStringLiteral("SOS"));
        // The strip takes a finished layout and labels written out by hand, so the labels have to
        // match the faces in number and order. The 6 is given twice, to the layout and as unit;
        // change both together.
        auto* strip = new PaperStrip(PaperStrip::Model{
            .layout = TapeLayout(GlyphFace::codes(sos), 6, 0, 3),
            .unit = 6,
            .labels = QStringList{QStringLiteral("S"), QStringLiteral("O"), QStringLiteral("S")},
            .faint = {2},
            .leadingPaper = 20,
            .markHeightRatio = 0.42});
        sample(tapes, QStringLiteral("paper-strip"), fixed(strip, 280, 44));
    }
    // Letters are addressed by position from 0: key 0 colours the P of PARIS, and 4 is its final
    // S.
    sample(tapes, QStringLiteral("glyph-tape"),
           new GlyphTape(GlyphTape::Model{.faces = faces(QStringLiteral("PARIS")),
                                          .unit = 4,
                                          .minSlot = 20,
                                          .gapUnits = 3,
                                          .letterFont = TypeScale::illustration(),
                                          .letterHeight = 40,
                                          .printsLabels = false,
                                          .paperHeight = 34,
                                          .leadingPaper = 16,
                                          .trailingPaper = 16,
                                          .faint = {4},
                                          .letterColors = {{0, Theme::accent()}}}));
    sample(tapes, QStringLiteral("bleeding-tape"),
           fixed(new BleedingTape(BleedingTape::Model{.faces = faces(QStringLiteral("CQ CQ")),
                                                      .unit = 4,
                                                      .minSlot = 0,
                                                      .gapUnits = 3,
                                                      .letterFont = std::nullopt,
                                                      .letterHeight = 0,
                                                      .printsLabels = true,
                                                      .paperHeight = 36,
                                                      .faint = {},
                                                      .letterColors = {},
                                                      .anchor = 0,
                                                      .inset = 24}),
                 280, 36));
    sample(tapes, QStringLiteral("morse-on-paper"),
           fixed(new MorseOnPaper(MorseOnPaper::Model{.faces = faces(QStringLiteral("HELLO")),
                                                      .unit = 4,
                                                      .minSlot = 18,
                                                      .gapUnits = 3,
                                                      .paperHeight = 34,
                                                      .letterFont = TypeScale::illustration(),
                                                      .letterHeight = 34,
                                                      .gap = 8,
                                                      .letterColor = Theme::ink()}),
                 280, 76));
    sample(tapes, QStringLiteral("curved-tape"),
           fixed(new CurvedTape(CurvedTape::Model{.faces = faces(QStringLiteral("MORSE")),
                                                  .unit = 4,
                                                  .paperHeight = 34,
                                                  .start = 0.12}),
                 280, 120));
    sample(tapes, QStringLiteral("signal-resolving"),
           fixed(new SignalResolving(SignalResolving::Model{.faces = faces(QStringLiteral("KE")),
                                                            .barWidth = 4,
                                                            .barGap = 3,
                                                            .barsHeight = 44,
                                                            .letterSize = 22,
                                                            .gap = 8,
                                                            .showsLetters = true,
                                                            .letterColor = Theme::ink(),
                                                            .barColor = Theme::accent()}),
                 280, 90));
    sample(tapes, QStringLiteral("accent-check"), new AccentCheck(AccentCheck::Model{.size = 28}));

    QGridLayout* readouts = section(QStringLiteral("Readout and key hints"));
    // The calls below cover three states: nothing at all, a letter in progress with no text before
    // it, and text followed by a letter in progress.
    const auto readout = [&](const QString& name, const QString& text, const QString& current) {
        auto* view = new ReadoutView;
        view->setModel(text, current);
        view->setFixedWidth(300);
        sample(readouts, name, view);
    };
    readout(QStringLiteral("readout-empty"), QString(), QString());
    readout(QStringLiteral("readout-keying"), QString(), QStringLiteral("·–"));
    readout(QStringLiteral("readout-text"), QStringLiteral("CQ DE KESTRUNE"), QStringLiteral("·"));
    // The store sits on a fresh temporary folder, so the hints do not depend on settings saved by
    // whoever runs the gallery.
    const KeyBinding binding = m_rig->store.settings().binding;
    sample(readouts, QStringLiteral("key-hint-straight"),
           new KeyHint(KeyingMode::makeStraight(), binding));
    sample(readouts, QStringLiteral("key-hint-paddles"),
           new KeyHint(KeyingMode::makePaddles(IambicMode::b), binding));

    QGridLayout* panels = section(QStringLiteral("Free-play panel"));
    const auto dit = 0.07;
    // Keyed before the panel is made, so the panel opens on an instrument that has already taken
    // the word: four short presses for H, two for I.
    m_rig->key({{dit, dit, dit, dit}, {dit, dit}}); // HI
    auto* panel = new FreePlayPanel(m_rig->home, m_rig->store);
    panel->setFixedSize(610, 245);
    panels->addWidget(panel, 0, 0);
    // The panel went into its grid without sample() and so has no caption; it must be recorded
    // here for save() to write its picture.
    m_samples.emplace_back(QStringLiteral("free-play-panel"), panel);

    // The Learn tab's screens and the Home screen, each on sample models.
    QGridLayout* learn = section(QStringLiteral("Learn and Home"));
    // Kept across calls to wide(), which uses two rows each time: 0 and 1 for the first sample, 2
    // and 3 for the second.
    int wideRow = 0;
    const auto wide = [&](const QString& name, QWidget* widget, int width, int height) {
        auto* caption = new QLabel(name);
        caption->setFont(TypeScale::caption());
        auto* studio = new Studio(widget);
        // This is the size of the view alone. The Studio adds 12 on every side, so 820 by 200
        // gives a sample of 844 by 224.
        widget->setFixedSize(width, height);
        learn->addWidget(caption, wideRow++, 0);
        learn->addWidget(studio, wideRow++, 0, Qt::AlignLeft | Qt::AlignTop);
        m_samples.emplace_back(name, studio);
    };
    {
        const QString order = QStringLiteral("ETAINOSHRDLUCMWFYPGBVKJXQZ");
        // Chapters below current are done, the one after it is open and the rest stay locked.
        // courseAt(3) has 1 and 2 done, 4 open and 5 to 20 locked. courseAt(21) is past the end:
        // all 20 are done, none is current, and the suggestion is filled in.
        const auto courseAt = [&](int current) {
            CourseModel model;
            for (int number = 1; number <= 20; ++number) {
                // A window of two letters moves on by one letter per chapter: 1 gets ET, 2 gets TA
                // and 19 gets GB. Chapter 20 takes the digits instead.
                const QString letters =
                    number == 20 ? QStringLiteral("0123456789") : order.mid(number - 1, 2);
                ChapterCard card{number, faces(letters),
                                 ChapterState::locked(
                                     QStringLiteral("Practise the letters of chapter %1 to open it")
                                         .arg(number - 1))};
                if (number < current) {
                    card.state = ChapterState::done();
                } else if (number == current) {
                    card.state = ChapterState::current();
                } else if (number == current + 1) {
                    card.state = ChapterState::open();
                }
                model.chapters.push_back(card);
            }
            if (current > 20) {
                model.suggestion = QStringLiteral("Copy a few words by ear in Practice");
            }
            return model;
        };
        wide(QStringLiteral("course-map"), new CourseView(courseAt(3)), 820, 200);
        wide(QStringLiteral("course-map-done"), new CourseView(courseAt(21)), 820, 150);

        ProgressModel progress;
        const QString met = QStringLiteral("ETAINOSHRDLUC");
        // Runs parallel to met, 13 figures for 13 letters. The loop indexes it with a position in
        // met, so the two must keep the same length.
        const double accuracies[] = {1.0, 0.95, 0.9, 0.8, 0.72, 0.6, 0.55,
                                     0.5, 0.4,  0.3, 0.2, 0.1,  0};
        for (const GlyphFace& face :
             faces(QStringLiteral("ETAINOSHRDLUCMWFYPGBVKJXQZ1234567890.,?/"))) {
            // A face outside met gives -1, and its tile keeps no figures. For I, at is 3: accuracy
            // 0.8, 9 attempts, sendWPM 13.5 and listenSeconds 1.5. C, at 12, gets accuracy 0,
            // which is a value and differs from having none.
            const int at = static_cast<int>(met.indexOf(face.label));
            HeatTile tile{face, at >= 0, std::nullopt, 0, std::nullopt, std::nullopt};
            if (at >= 0) {
                tile.accuracy = accuracies[at];
                tile.attempts = 3 + 2 * at;
                tile.sendWPM = 12 + at * 0.5;
                tile.listenSeconds = 1.2 + at * 0.1;
            }
            progress.tiles.push_back(tile);
        }
        progress.currentWPM = 14.4;
        progress.daysPractised = 6;
        wide(QStringLiteral("heat-map"), new ProgressTabView(progress), 700, 240);
        wide(QStringLiteral("heat-map-empty"), new ProgressTabView(ProgressModel{}), 700, 120);

        // Index 10 is the eleventh letter face and is not checked, so the letters tab needs at
        // least 11 faces.
        ReferenceModel reference{ReferenceTab::letters, referenceFaces(ReferenceTab::letters),
                                 referenceFaces(ReferenceTab::letters)[10]};
        wide(QStringLiteral("reference-chart"), new ReferenceView(reference), 640, 230);

        const HomeModel first = HomeModel::suggesting(LearnProgress{}, Course::standard());
        wide(QStringLiteral("home"), new HomeView(first), 820, 220);
        // This and done below both start as copies of first, so what is changed for one sample
        // does not reach the other.
        HomeModel focus = first;
        focus.suggested = ChapterCard{3, faces(QStringLiteral("SH")), ChapterState::current()};
        focus.focus = FocusCard{4, faces(QStringLiteral("KMRSUWGO"))};
        wide(QStringLiteral("home-focus"), new HomeView(focus), 820, 220);
        HomeModel done = first;
        done.courseDone = true;
        wide(QStringLiteral("home-course-done"), new HomeView(done), 620, 200);
    }

    // The Type Anywhere pill while keying, beside typed text, paused and copied.
    QGridLayout* pills = section(QStringLiteral("Type Anywhere"));
    {
        PillModel keying = printedPill(QStringLiteral("CQ DE K"));
        keying.current = QStringLiteral("-.-");
        sample(pills, QStringLiteral("pill"), new PillView(keying));
        PillModel typed = printedPill(QStringLiteral("HI"));
        typed.typed = QStringLiteral("Hi");
        sample(pills, QStringLiteral("pill-typed"), new PillView(typed));
        PillModel paused;
        paused.paused = true;
        sample(pills, QStringLiteral("pill-paused"), new PillView(paused));
        PillModel copied;
        copied.copied = true;
        sample(pills, QStringLiteral("pill-copied"), new PillView(copied));
        auto* scene = new AnywhereScene(printedPill(QStringLiteral("SEE YOU")));
        scene->setFixedWidth(460);
        sample(pills, QStringLiteral("anywhere-scene"), scene);
    }

    QGridLayout* learnRun = section(QStringLiteral("Lesson and practice"));
    // The callback runs before addLearnRunSamples() returns, so it can hold the local sample and
    // learnRun by reference.
    addLearnRunSamples(
        [&](const QString& name, QWidget* widget) { sample(learnRun, name, widget); });
    column->addStretch(1);
}

// Defined here because destroying the unique_ptr needs the full Rig, which the header only
// declares.
Gallery::~Gallery() = default;

// The folder has to exist already, since saving a picture does not create it. The layouts should
// have run as well, which is why main() calls this from a timer after showing the window.
bool Gallery::save(const QDir& folder) const {
    bool saved = m_page->grab().save(folder.filePath(QStringLiteral("gallery.png")));
    for (const auto& [name, widget] : m_samples) {
        // The write stands before && so that it happens even after an earlier failure; with saved
        // first, one failure would skip every later picture. The result still stays false once any
        // write has failed.
        saved = widget->grab().save(folder.filePath(QStringLiteral("gallery-%1.png").arg(name))) &&
                saved;
    }
    return saved;
}

} // namespace kestrune::gallery
