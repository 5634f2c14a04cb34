/*
 * Tests the course map, the accuracy heat map, the reference chart and the hover player behind the
 * chart. Small helpers build glyph faces, chapter cards and heat tiles, and the tests put these
 * into models, hand them to views and read back geometry, texts, callbacks and, in a few places,
 * pixels. Sizing and wording rules are checked through static functions first, then through
 * widgets that use them. Time never passes by itself in the player tests: a fake clock is advanced
 * and timers are fired by hand or by a fake scheduler. Pointer tests often deliver the new item's
 * enter before the old item's leave, an order that hover handling must survive.
 */
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/LineView.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/CourseView.h"
#include "MorseApp/Learn/HoverPlayer.h"
#include "MorseApp/Learn/ProgressTabView.h"
#include "MorseApp/Learn/ReferenceChart.h"
#include "MorseApp/Kit/BleedingTape.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/MorseTable.h"
#include "Support/FakeTime.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {
namespace {

// A label of one character is looked up in the table, and an unknown one gets an empty code
// instead of failing. Among longer labels only SK is told apart; each other one takes the code of
// the error prosign, so callers here pass only SK and HH.
GlyphFace face(const QString& label) {
    if (label.size() > 1) {
        const MorseGlyph glyph =
            label == u"SK" ? MorseGlyph::prosign(Prosign::sk) : MorseGlyph::prosign(Prosign::error);
        return {label, *MorseTable::code(glyph)};
    }
    return {label, MorseTable::code(label).value_or(MorseCode{})};
}

// Makes one face per character, so a prosign label cannot be built this way; "SK" would give the
// faces S and K.
std::vector<GlyphFace> facesOf(const QString& letters) {
    std::vector<GlyphFace> result;
    for (const QChar letter : letters) {
        result.push_back(face(QString(letter)));
    }
    return result;
}

// Twenty chapters: those before `current` done, `current` current, one open after it, the rest
// locked with a hint naming them.
CourseModel course(int current, std::optional<QString> suggestion = std::nullopt) {
    // Chapter n teaches the nth letter of the string, so chapter 1 has E and chapter 6 has O. A
    // `current` of 21 lies past the last chapter and leaves all twenty done, with none current,
    // open or locked.
    CourseModel model;
    const QString letters = QStringLiteral("ETAINOSHRDLUCMWFYPGBVKJXQZ");
    for (int number = 1; number <= 20; ++number) {
        // Each card starts out locked with a hint naming the chapter before it; the branches below
        // replace that state for the chapters up to one past `current`.
        ChapterCard card{
            number, facesOf(letters.mid(number - 1, 1)),
            ChapterState::locked(QStringLiteral("Opens after chapter %1").arg(number - 1))};
        if (number < current) {
            card.state = ChapterState::done();
        } else if (number == current) {
            card.state = ChapterState::current();
        } else if (number == current + 1) {
            card.state = ChapterState::open();
        }
        model.chapters.push_back(card);
    }
    model.suggestion = std::move(suggestion);
    return model;
}

// ---- Course map ----

TEST(CourseMap, TheHeadersAndTheTrackSitByTheMapsHeight) {
    // The expected numbers fit a header top of (height - 150) / 2 but at least 8, with the track
    // 58 below it: 200 gives 25 and 83, while 150 and 120 both rest on the minimum, 8 and 66.
    struct Case {
        int height;
        double header;
        double track;
    };
    for (const Case c :
         {Case{200, 25, 83}, Case{150, 8, 66}, Case{120, 8, 66}, Case{300, 75, 133}}) {
        EXPECT_EQ(CourseGeometry::headerTop(c.height), c.header) << c.height;
        EXPECT_EQ(CourseGeometry::trackTop(c.height), c.track) << c.height;
    }
    // The widgets follow: on a 200-point map the tape's paper lies on the track.
    CourseView view(course(2));
    view.resize(900, 200);
    view.show();
    const ChapterStation* station = view.station(0);
    // The geometry works from the viewport's height, so the test first makes sure that nothing,
    // such as a scroll bar, takes part of the 200.
    const int height = view.scroller()->viewport()->height();
    ASSERT_EQ(height, 200);
    // The tape widget starts above its paper by the `letters` offset, so the two are added before
    // comparing with the track.
    EXPECT_EQ(station->tape()->y() + CourseGeometry::letters, CourseGeometry::trackTop(height));
}

TEST(CourseMap, ANarrowChapterStillGetsAStation112Wide) {
    EXPECT_EQ(CourseGeometry::stationWidth(facesOf(QStringLiteral("E"))), 112);
    // Ten digits side by side need more than the minimum, which shows that 112 is a lower bound
    // and not a fixed width.
    const std::vector<GlyphFace> wide = facesOf(QStringLiteral("0123456789"));
    EXPECT_GT(CourseGeometry::stationWidth(wide), 112);
    CourseView view(course(1));
    view.resize(600, 180);
    view.show();
    EXPECT_EQ(view.station(0)->width(), 112);
    // The second station begins where the first ends: the row's padding plus one station, with no
    // gap between them.
    EXPECT_EQ(view.station(1)->x(), CourseGeometry::rowPadding + 112);
}

// Three chapters before the current one where the map holds them with it; fewer where it does
// not (the stations here are 112 wide), the current chapter always whole in view.
TEST(CourseMap, ItScrollsSoThatTheCurrentChapterIsWholeWithUpToThreeBeforeIt) {
    // With stations 112 wide, the number that fit is the width divided by 112, rounded down. At
    // 500 four fit, so chapter 6 has 3 at the leading edge; at 400 three fit, giving 4; at 300
    // two, giving 5; at 200 only chapter 6 itself.
    struct Case {
        int current;
        int width;
        // The chapter at the leading edge; none: the map's start for an early chapter, its end
        // for the last.
        std::optional<int> leading;
    };
    for (const Case c : {Case{1, 500, std::nullopt}, Case{6, 500, 3}, Case{6, 400, 4},
                         Case{6, 300, 5}, Case{6, 200, 6}, Case{20, 300, std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << "chapter " << c.current << " at " << c.width);
        CourseView view(course(c.current));
        view.resize(c.width, 180);
        view.show();
        const QScrollBar* bar = view.scroller()->horizontalScrollBar();
        // Chapters count from 1 and stations from 0, hence the - 1. A scroll value equal to a
        // station's x puts that station exactly at the viewport's left edge.
        EXPECT_EQ(bar->value(), c.leading        ? view.station(*c.leading - 1)->x()
                                : c.current <= 3 ? 0
                                                 : bar->maximum());
        const ChapterStation* current = view.station(c.current - 1);
        const QWidget* shown = view.scroller()->viewport();
        // The station's position is mapped into the viewport first, because its own coordinates do
        // not change when the map scrolls.
        EXPECT_TRUE(
            shown->rect().contains(QRect(current->mapTo(shown, QPoint(0, 0)), current->size())));
    }
}

TEST(CourseMap, TheHintExplainsTheNextLockOrTheOneUnderThePointer) {
    CourseView view(course(2));
    view.resize(900, 200);
    view.show();
    // With chapter 2 current, chapter 3 is open, so the first lock is on chapter 4, whose hint
    // names chapter 3.
    EXPECT_EQ(view.shownHint(), "Opens after chapter 3") << "chapter 4 is the first locked";
    EXPECT_EQ(view.hintView()->kind(), CourseHint::Kind::lock);
    // `hover` takes a chapter number counted from 1, unlike `station`, which takes an index from
    // 0. A done chapter has no lock to explain, so the default hint stays.
    view.hover(1, true); // done
    EXPECT_EQ(view.shownHint(), "Opens after chapter 3");
    view.hover(9, true); // locked; its enter comes before the done one's leave
    // This late leave belongs to chapter 1 and must not clear the hover that chapter 9 has already
    // taken over.
    view.hover(1, false);
    EXPECT_EQ(view.shownHint(), "Opens after chapter 8");
    EXPECT_EQ(view.hintView()->text(), "Opens after chapter 8");
    view.hover(9, false);
    EXPECT_EQ(view.shownHint(), "Opens after chapter 3");

    // The model's hints speak of "this chapter": with none chosen, the hint names the chapter;
    // under the pointer it stays as the chapter's own.
    CourseModel worded = course(1);
    // Chapter 1 is current and 2 is open here, so chapter 3 is the first locked one and its hint
    // reads "Finish chapter 2 to open this chapter." until the view replaces "this chapter" with
    // "chapter 3".
    for (ChapterCard& card : worded.chapters) {
        if (card.state.kind == ChapterState::Kind::locked) {
            card.state = ChapterState::locked(
                QStringLiteral("Finish chapter %1 to open this chapter.").arg(card.number - 1));
        }
    }
    view.setModel(worded);
    EXPECT_EQ(view.shownHint(), "Finish chapter 2 to open chapter 3.");
    EXPECT_EQ(view.hintView()->text(), "Finish chapter 2 to open chapter 3.");
    view.hover(5, true);
    EXPECT_EQ(view.shownHint(), "Finish chapter 4 to open this chapter.");
    view.hover(5, false);
    EXPECT_EQ(view.shownHint(), "Finish chapter 2 to open chapter 3.");
}

TEST(CourseMap, TapsStartOrExplainButTheCurrentStationWaitsForItsButton) {
    CourseView view(course(3));
    view.resize(900, 200);
    view.show();
    std::vector<int> started, locked;
    // Both callbacks receive chapter numbers, so a tap on station index 0 reports 1 and one on
    // index 7 reports 8.
    view.onStart = [&started](int chapter) { started.push_back(chapter); };
    view.onLocked = [&locked](int chapter) { locked.push_back(chapter); };
    // `tap` returns whether the station took the tap. The current station refuses it and starts
    // only through its button, so chapter 3 comes last in `started`, after the button click.
    EXPECT_FALSE(view.station(2)->tap()) << "the current station is not a tap target";
    EXPECT_TRUE(view.station(0)->tap()); // done
    EXPECT_TRUE(view.station(3)->tap()); // open
    EXPECT_TRUE(view.station(7)->tap()); // locked
    view.station(2)->startButton()->click();
    EXPECT_EQ(started, (std::vector<int>{1, 4, 3}));
    EXPECT_EQ(locked, std::vector<int>{8});
    // `isVisibleTo` asks whether the button would show when the view does, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(view.station(0)->startButton()->isVisibleTo(&view));
    EXPECT_EQ(view.station(2)->startButton()->accessibleName(), "Start Chapter 3");
}

TEST(CourseMap, StationsReadTheirStateToAssistiveTechnology) {
    const CourseModel model = course(2);
    // The spoken text adds a state only where there is one to tell: "Done" for a finished chapter,
    // "Locked." and the hint for a locked one, nothing for the current one.
    EXPECT_EQ(ChapterStation::accessibility(model.chapters[0]), "Chapter 1: E, Done");
    EXPECT_EQ(ChapterStation::accessibility(model.chapters[1]), "Chapter 2: T");
    EXPECT_EQ(ChapterStation::accessibility(model.chapters[5]),
              "Chapter 6: O, Locked. Opens after chapter 5");
    // This view is never shown, so names and tooltips have to be in place as soon as it is built
    // from a model.
    CourseView view(model);
    EXPECT_EQ(view.station(5)->accessibleName(), "Chapter 6: O, Locked. Opens after chapter 5");
    EXPECT_EQ(view.station(5)->toolTip(), "Opens after chapter 5");
    EXPECT_EQ(view.station(0)->toolTip(), "");
    EXPECT_EQ(view.accessibleName(), "Course");
}

TEST(CourseMap, ADoneCourseOffersTheSuggestionAndANewModelUpdatesInPlace) {
    // Chapter 21 does not exist, so all twenty are done and no lock is left to explain; that
    // leaves the line free for the suggestion.
    CourseModel done = course(21, QStringLiteral("Try the daily review"));
    CourseView view(course(1));
    view.resize(900, 200);
    view.show();
    ChapterStation* first = view.station(0);
    int suggested = 0;
    view.onSuggestion = [&suggested] { ++suggested; };
    view.setModel(done);
    // The same pointer after `setModel` proves that the station was updated and not rebuilt, so
    // pointers held across a model change of the same length stay good.
    EXPECT_EQ(view.station(0), first) << "stations are kept";
    // The suggestion is a different kind of line, so `shownHint`, which reports lock hints, is
    // empty while `hintView` still shows something.
    EXPECT_EQ(view.shownHint(), std::nullopt);
    ASSERT_EQ(view.hintView()->kind(), CourseHint::Kind::suggestion);
    EXPECT_EQ(view.hintView()->accessibleName(), "Try the daily review");
    EXPECT_EQ(view.hintView()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(view.hintView()->tap());
    EXPECT_EQ(suggested, 1);
    // An empty model leaves an empty map and no line.
    view.setModel({});
    EXPECT_EQ(view.stationCount(), 0);
    EXPECT_EQ(view.hintView()->kind(), std::nullopt);
}

// ---- Heat map ----

HeatTile tile(const QString& label, bool introduced = true, std::optional<double> accuracy = 0.5,
              int attempts = 10) {
    // The last two optional measures start out empty; a test that needs them sets the fields
    // itself.
    return HeatTile{face(label), introduced, accuracy, attempts, std::nullopt, std::nullopt};
}

std::vector<int> rowSizes(const std::vector<HeatMapView::Row>& rows) {
    std::vector<int> sizes;
    for (const HeatMapView::Row& row : rows) {
        sizes.push_back(static_cast<int>(row.size()));
    }
    return sizes;
}

TEST(HeatMap, RowsHoldAtMost13AndGroupLettersDigitsMarksAndLongLabels) {
    // The first case walks through the grouping: 26 letters fill two rows of 13, ten digits take
    // their own row, and six marks, one empty slot and four long labels make a row of 11.
    struct Case {
        QString labels; // one label a character; "|" then long labels
        std::vector<int> sizes;
    };
    const auto tilesOf = [](const QString& labels) {
        std::vector<HeatTile> tiles;
        // Splitting an empty string still yields one empty part, so `parts[0]` exists even for the
        // case without labels.
        const QStringList parts = labels.split(u'|');
        for (const QChar c : parts[0]) {
            tiles.push_back(tile(QString(c)));
        }
        if (parts.size() > 1 && !parts[1].isEmpty()) {
            for (const QString& label : parts[1].split(u' ')) {
                tiles.push_back(tile(label));
            }
        }
        return tiles;
    };
    const Case cases[] = {
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.,?/'!|SK HH SK HH"),
         {13, 13, 10, 11}},
        {QStringLiteral("ABCDEFGHIJKLMN"), {13, 1}},
        {QStringLiteral("?.,"), {3}},
        {QStringLiteral("|SK HH"), {2}},
        {QStringLiteral(""), {}},
    };
    for (const Case& c : cases) {
        const std::vector<HeatMapView::Row> rows = HeatMapView::rows(tilesOf(c.labels));
        EXPECT_EQ(rowSizes(rows), c.sizes) << c.labels.toStdString();
        for (const HeatMapView::Row& row : rows) {
            EXPECT_LE(row.size(), 13u);
        }
    }
    // The last row is the two marks, an empty slot and SK, four slots in all. A slot is an
    // optional tile, so row sizes count the gap as well.
    const auto all = HeatMapView::rows(tilesOf(QStringLiteral("AB1.,|SK")));
    ASSERT_EQ(rowSizes(all), (std::vector<int>{2, 1, 4}));
    EXPECT_FALSE(all[2][2].has_value()) << "one empty slot between the marks and the long labels";
    EXPECT_EQ(all[2][3]->face.label, "SK");
    // A letter row is A..M in course order kept.
    EXPECT_EQ(all[0][0]->face.label, "A");
}

TEST(HeatMap, TilesAreFilledByAccuracyWithADotWhileAttemptsAreFew) {
    // The fills follow 0.12 + 0.78 × accuracy with accuracy held to 0..1: 0.9 gives 0.12 + 0.702 =
    // 0.822, 1.7 gives 0.90 and -0.5 gives 0.12. No accuracy counts as the palest fill. The label
    // turns white between 0.549 and 0.5568, and the dot shows at 5 attempts but not at 6.
    struct Case {
        std::optional<double> accuracy;
        int attempts;
        double fill;
        bool white;
        bool dot;
    };
    const Case cases[] = {
        {1.0, 10, 0.90, true, false},    {0.55, 10, 0.549, false, false},
        {0.56, 10, 0.5568, true, false}, {std::nullopt, 0, 0.12, false, true},
        {0.9, 5, 0.822, true, true},     {1.7, 6, 0.90, true, false},
        {-0.5, 6, 0.12, false, false},
    };
    for (const Case& c : cases) {
        const HeatTile t = tile(QStringLiteral("K"), true, c.accuracy, c.attempts);
        EXPECT_NEAR(HeatTileView::fill(t), c.fill, 1e-9);
        EXPECT_EQ(HeatTileView::whiteLabel(t), c.white);
        EXPECT_EQ(HeatTileView::showsDot(t), c.dot);
    }
    EXPECT_FALSE(HeatTileView::showsDot(tile(QStringLiteral("K"), false, std::nullopt, 0)))
        << "a tile not met carries no dot";

    // In pixels: a full tile's fill is the accent at 0.90 over white; its dot is white; a tile
    // with many attempts has no dot.
    const auto picture = [](const HeatTile& t) {
        // The tile is rendered without a window, at a fixed 40 by 40, so the sample points below
        // can be plain pixel positions.
        HeatTileView view(t);
        view.resize(40, 40);
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // `DrawChildren` alone leaves out the window background, so the white already in the image
        // shows through the translucent fill. `mix` relies on that white base.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QColor accent = Theme::accent();
    // Blends the accent over white by hand, channel by channel: `s` = 0 gives white, 1 the plain
    // accent, and 0.9 nine parts accent to one part white.
    const auto mix = [&accent](double s) {
        return QColor::fromRgbF(static_cast<float>(1 - s + s * accent.redF()),
                                static_cast<float>(1 - s + s * accent.greenF()),
                                static_cast<float>(1 - s + s * accent.blueF()));
    };
    // Allows 3 steps out of 255 per channel, since blending and conversion to 8 bits round
    // differently from `mix`.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    const QImage few = picture(tile(QStringLiteral("K"), true, 1.0, 2));
    EXPECT_TRUE(near(few.pixelColor(8, 30), mix(0.9)))
        << few.pixelColor(8, 30).name().toStdString();
    // This is x 34, y 6, inside the dot near the top right corner; the fill was sampled at the
    // lower left, well away from it.
    const QColor dot = few.pixelColor(40 - 4 - 2, 4 + 2);
    EXPECT_GT(dot.lightness(), 220) << dot.name().toStdString();
    const QImage many = picture(tile(QStringLiteral("K"), true, 1.0, 20));
    // The same pixel with 20 attempts shows the plain fill, which proves that the bright spot
    // above was the dot and not part of the label.
    EXPECT_TRUE(near(many.pixelColor(40 - 4 - 2, 4 + 2), mix(0.9)));
    const QImage low = picture(tile(QStringLiteral("K"), true, 0.0, 20));
    EXPECT_TRUE(near(low.pixelColor(8, 30), mix(0.12)))
        << low.pixelColor(8, 30).name().toStdString() << " " << mix(0.12).name().toStdString();
}

TEST(HeatMap, DetailsAndTheirLine) {
    // The line rounds each measure: an accuracy of 0.84 over at most the last-counted 10 becomes 8
    // of 10 although there were 25 attempts, 11.6 becomes 12 WPM and 1.43 becomes 1.4 s.
    HeatTile k = tile(QStringLiteral("K"), true, 0.84, 25);
    k.sendWPM = 11.6;
    k.listenSeconds = 1.43;
    EXPECT_EQ(HeatMapView::detail(k),
              "K: 8 of 10 keyed right, sent at 12 WPM, 1.4 s to copy by ear");
    EXPECT_EQ(HeatMapView::detail(tile(QStringLiteral("Q"), false)), "Q: not met yet");
    // A character that was introduced but has no accuracy reads "not keyed yet" in the line, while
    // its spoken name below says "not met yet"; the two texts are worded separately.
    EXPECT_EQ(HeatMapView::detail(tile(QStringLiteral("E"), true, std::nullopt, 0)),
              "E: not keyed yet");
    EXPECT_EQ(HeatTileView::accessibility(k), "K, 84 percent");
    EXPECT_EQ(HeatTileView::accessibility(tile(QStringLiteral("E"), true, std::nullopt, 0)),
              "E, not met yet");

    ProgressTabView tab;
    tab.resize(700, 260);
    tab.show();
    EXPECT_EQ(tab.line(), QString::fromUtf8("No speed yet \u00B7 0 days practised"));
    EXPECT_TRUE(tab.map()->tileViews().empty());
    tab.setModel({{k, tile(QStringLiteral("M"))}, 14.2, 3});
    EXPECT_EQ(tab.lineLabel()->text(),
              QString::fromUtf8("Current speed 14 WPM \u00B7 3 days practised"));
    // Moving straight from K to M: M's enter comes before K's leave.
    std::vector<HeatTileView*> views = tab.map()->tileViews();
    // An assertion and not an expectation, because the next lines index both views.
    ASSERT_EQ(views.size(), 2u);
    // Both tiles are briefly entered at once. K's leave must end only K's own hover, so M stays
    // the hovered label.
    views[0]->onHover(true);
    views[1]->onHover(true);
    views[0]->onHover(false);
    EXPECT_EQ(tab.hovered(), "M");
    EXPECT_TRUE(views[1]->isHovered());
    EXPECT_FALSE(views[0]->isHovered());
    // The hovered label survives a new model, which updates the tiles in place.
    HeatTile better = tile(QStringLiteral("M"), true, 1.0, 4);
    // The hover is remembered by label, so the line is worded again from M's new numbers. With
    // only 4 attempts the count is out of 4 and not out of 10.
    tab.setModel({{k, better}, 14.2, 3});
    // The pointers taken before the model change still match, so a tile under the pointer is not
    // replaced while it is hovered.
    EXPECT_EQ(tab.map()->tileViews()[1], views[1]);
    EXPECT_EQ(tab.lineLabel()->text(), "M: 4 of 4 keyed right");
    tab.setModel({{k}, 14.2, 3});
    EXPECT_EQ(tab.lineLabel()->text(),
              QString::fromUtf8("Current speed 14 WPM \u00B7 3 days practised"))
        << "a hovered label no tile has shows the summary";
    EXPECT_EQ(tab.map()->accessibleName(), "Accuracy by character");
}

TEST(HeatMap, TilesAreSquareWhenTheHeightAllowsAndNeverWiderThan125Percent) {
    // Thirteen columns have 12 gaps of 4, so 700 leaves (700 - 48) / 13, about 50.2, for each. At
    // height 100, four rows with 3 gaps leave (100 - 12) / 4 = 22, and the width is then held to
    // 1.25 × 22 = 27.5. No height gives an empty size, not a negative one.
    struct Case {
        QSizeF space;
        int rows;
        QSizeF tile;
    };
    const Case cases[] = {
        {{700, 400}, 4, {(700 - 48) / 13.0, (700 - 48) / 13.0}}, // the width limits
        {{700, 100}, 4, {1.25 * 22, 22}},                        // short: 1.25 × row height
        {{700, 0}, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        const QSizeF size = HeatMapView::tileSize(c.space, c.rows);
        EXPECT_NEAR(size.width(), c.tile.width(), 1e-9);
        EXPECT_NEAR(size.height(), c.tile.height(), 1e-9);
    }
}

// ---- Reference chart ----

QStringList labelsOf(const std::vector<GlyphFace>& faces) {
    QStringList labels;
    for (const GlyphFace& f : faces) {
        labels.append(f.label);
    }
    return labels;
}

TEST(ReferenceChart, EachTabListsItsCharactersInRowsOf9) {
    // Rows fill up to 9 before a new one starts: 26 letters give 9, 9 and 8, ten figures give 9
    // and 1, and 16 punctuation marks give 9 and 7.
    struct Case {
        ReferenceTab tab;
        std::vector<std::size_t> rows;
    };
    for (const Case& c :
         {Case{ReferenceTab::letters, {9, 9, 8}}, Case{ReferenceTab::figures, {9, 1}},
          Case{ReferenceTab::punctuation, {9, 7}}, Case{ReferenceTab::prosigns, {4}}}) {
        std::vector<std::size_t> sizes;
        for (const auto& row : ReferenceView::rows(referenceFaces(c.tab))) {
            sizes.push_back(row.size());
        }
        EXPECT_EQ(sizes, c.rows) << referenceTitle(c.tab).toStdString();
    }
    // Zero follows nine, as on a keyboard's number row, so it stands alone in the second row.
    EXPECT_EQ(ReferenceView::rows(referenceFaces(ReferenceTab::figures))[1][0].label, "0");
    const QStringList punctuation = labelsOf(referenceFaces(ReferenceTab::punctuation));
    // Joining without separators checks the order and the full set of marks in a single
    // comparison.
    EXPECT_EQ(punctuation.join(QString()), QStringLiteral(".,?'!/()&:;-_\"$@"));
    EXPECT_EQ(labelsOf(referenceFaces(ReferenceTab::prosigns)),
              (QStringList{"AR", "BT", "SK", "HH"}));
    for (const ReferenceTab tab : allReferenceTabs) {
        for (const GlyphFace& f : referenceFaces(tab)) {
            EXPECT_FALSE(f.code.empty()) << f.label.toStdString();
        }
    }
    EXPECT_EQ(ReferenceTile::accessibility(face(QStringLiteral("A"))), "A, dit dah");
}

// Every code shows whole under its label, as text on one line: middle dots and en dashes with
// no separators, in the monospaced face at 11 points with letters 1.5 apart, shrunk no further
// than 70 %, at the widths the window gives the chart, the smallest included; a tile too narrow
// even for that cuts its code with "…".
TEST(ReferenceChart, EveryCodeIsOneLineOfDotsAndDashesThatShrinksTo70PercentBeforeItIsCut) {
    const QFont full = ReferenceTile::codeFont();
    // `QFontInfo` gives the family that was really matched on this machine, so the check holds
    // even where the requested face is substituted.
    EXPECT_EQ(QFontInfo(full).family(), QFontInfo(TypeScale::code()).family());
    EXPECT_EQ(full.pixelSize(), 11);
    EXPECT_EQ(full.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(full.letterSpacing(), 1.5);
    // Counts the codes drawn below full size. Without it the scale bounds in the loop would also
    // hold if shrinking never happened.
    int shrunk = 0;
    for (const ReferenceTab tab : allReferenceTabs) {
        ReferenceView view(ReferenceModel{tab, referenceFaces(tab), std::nullopt});
        view.show();
        for (const int width : {578, 528}) {
            view.resize(width, 300);
            for (const ReferenceTile* tile : view.tiles()) {
                SCOPED_TRACE(tile->face().label.toStdString() + " at " + std::to_string(width));
                const std::vector<DrawnText> texts = tile->texts();
                // Each tile draws exactly two texts, the label first and the code second; the
                // assertion protects the indexing below.
                ASSERT_EQ(texts.size(), 2u);
                const DrawnText& code = texts[1];
                EXPECT_EQ(code.whole, MorseString::of(tile->face().code));
                // `whole` is the full string and `text` what is drawn, so equality means that
                // nothing was cut.
                EXPECT_EQ(code.text, code.whole) << "cut";
                EXPECT_FALSE(code.cut());
                EXPECT_FALSE(code.text.contains(u' ') || code.text.contains(u'\n'));
                EXPECT_EQ(code.font, full);
                EXPECT_GE(code.scale, 0.7);
                EXPECT_LE(code.scale, 1);
                EXPECT_GT(code.box.top(), texts[0].box.top()) << "under the label";
                shrunk += code.scale < 1 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(shrunk, 0) << "the longest codes shrink at the smallest window";
    // Tiles narrower than any window gives: the longest code, at 70 %, cut with "…".
    ReferenceView narrow(ReferenceModel{ReferenceTab::punctuation,
                                        referenceFaces(ReferenceTab::punctuation), std::nullopt});
    narrow.show();
    // At this width a ninth of the row is at most (300 - 48) / 9 = 28, too little for the longest
    // code even at 70 %.
    narrow.resize(300, 300);
    for (const ReferenceTile* tile : narrow.tiles()) {
        if (tile->face().label == u"$") {
            const DrawnText code = tile->texts()[1];
            EXPECT_TRUE(code.text.endsWith(u'\u2026')) << code.text.toStdString();
            // Dropping the final "…" must leave a true beginning of the code; a cut that altered
            // or skipped a sign would fail here.
            EXPECT_TRUE(code.whole.startsWith(code.text.chopped(1)));
            EXPECT_EQ(code.scale, 0.7);
            EXPECT_LE(code.box.width(), code.room.width() + 0.5);
        }
    }
}

// The hint beside the picker keeps one line: whole at the widths the window gives the chart,
// drawn down to 90 % of its size where it must; narrower still, cut after its last whole word
// with "…", its whole text still its name and its tooltip.
TEST(ReferenceChart, TheHintKeepsOneLineShrinkingTo90PercentBeforeItIsCut) {
    ReferenceView view(
        ReferenceModel{ReferenceTab::letters, referenceFaces(ReferenceTab::letters), std::nullopt});
    view.show();
    const LineView* hint = view.hint();
    const QString whole = ReferenceView::hintText();
    // The width the hint needs at full size; the view widths below are worked out from it, so the
    // test does not depend on the font in use.
    const double full = QFontMetricsF(TypeScale::caption()).horizontalAdvance(whole);
    // Reads the texts afresh at each call, since each resize lays them out again. Anything but a
    // single text gives an empty result, which fails the comparisons without indexing out of
    // range.
    const auto shown = [&] {
        const std::vector<DrawnText> texts = hint->texts();
        return texts.size() == 1 ? texts.front() : DrawnText{};
    };
    // The hint gets what remains after the picker and a gap of 8.
    const int left = view.picker()->sizeHint().width() + 8;
    // The third width leaves the hint about 92 % of its full length: it has to shrink, but stays
    // above the 90 % limit and so is not cut.
    for (const int width : {578, 528, left + int(full * 0.92)}) {
        view.resize(width, 300);
        EXPECT_TRUE(hint->isVisibleTo(&view)) << width;
        EXPECT_EQ(shown().text, whole) << width;
        EXPECT_EQ(shown().font, TypeScale::caption());
        EXPECT_FALSE(shown().cut()) << width;
        EXPECT_GE(shown().scale, ReferenceView::leastHintScale) << width;
        EXPECT_EQ(hint->toolTip(), QString());
        EXPECT_LE(hint->height(),
                  std::max(ReferenceView::headerHeight, view.picker()->sizeHint().height()));
    }
    // At 60 % of the full length even the smallest scale is too wide, so words must go.
    view.resize(left + int(full * 0.6), 300);
    EXPECT_TRUE(hint->isVisibleTo(&view));
    const DrawnText cut = shown();
    ASSERT_TRUE(cut.text.endsWith(u'\u2026')) << cut.text.toStdString();
    // The kept text plus a space must begin the whole hint, which is true only if the cut fell at
    // the end of a word.
    EXPECT_TRUE(whole.startsWith(cut.text.chopped(1) + u' ')) << "a whole word last";
    EXPECT_LE(cut.box.width(), hint->width());
    EXPECT_EQ(cut.scale, ReferenceView::leastHintScale);
    EXPECT_EQ(hint->accessibleName(), whole);
    EXPECT_EQ(hint->toolTip(), whole);
    EXPECT_EQ(view.tiles().front()->mapTo(&view, QPoint(0, 0)).y(),
              std::max(ReferenceView::headerHeight, view.picker()->sizeHint().height()) + 8)
        << "the header stays one row high";
}

TEST(ReferenceChart, TilesAreNeverTallerThan54) {
    // Three rows in a height of 1000 would come to over 300 each, so the cap decides. At 90 the
    // two gaps of 6 leave (90 - 12) / 3 = 26, and the width, nine columns with 8 gaps, does not
    // depend on the height.
    EXPECT_EQ(ReferenceView::tileSize({600, 1000}, 3).height(), 54);
    EXPECT_NEAR(ReferenceView::tileSize({600, 90}, 3).height(), (90 - 12) / 3.0, 1e-9);
    EXPECT_NEAR(ReferenceView::tileSize({600, 90}, 3).width(), (600 - 48) / 9.0, 1e-9);
}

// A scheduler whose timers fire when the test says, each at the time the test sets.
struct HandTimers {
    struct Timer {
        double delay;
        std::function<void()> action;
        bool cancelled = false;
    };
    // Shared, so the scheduler and the cancel functions handed out keep the list alive and see the
    // same entries. Entries are never removed, which keeps each index valid.
    std::shared_ptr<std::vector<Timer>> timers = std::make_shared<std::vector<Timer>>();

    Scheduler scheduler() {
        // The delay is only recorded. Firing does not look at it or move the clock, so a test can
        // fire too early on purpose.
        return [timers = timers](double delay, std::function<void()> action) -> Cancel {
            timers->push_back({delay, std::move(action)});
            // The cancel function keeps an index and not a pointer, because a later timer may make
            // the vector reallocate.
            const std::size_t index = timers->size() - 1;
            return [timers, index] { (*timers)[index].cancelled = true; };
        };
    }
    // Fires the newest timer not cancelled; false when there is none.
    bool fire() {
        for (auto it = timers->rbegin(); it != timers->rend(); ++it) {
            if (!it->cancelled && it->action) {
                // The action is moved out before it runs, since it may arm another timer and so
                // reallocate the vector; `it` is not touched after the call.
                auto action = std::move(it->action);
                // A moved-from function has no guaranteed state, so it is cleared explicitly; an
                // empty action is how `fire` and `live` recognise a timer that has fired.
                it->action = nullptr;
                action();
                return true;
            }
        }
        return false;
    }
    std::size_t live() const {
        return static_cast<std::size_t>(std::ranges::count_if(
            *timers, [](const Timer& t) { return !t.cancelled && t.action; }));
    }
};

// A player over a fake clock and hand-fired timers, recording what it sends and stops.
struct PlayerRig {
    test::FakeClock clock;
    HandTimers timers;
    std::vector<QString> sent;
    std::vector<std::function<void(bool)>> completions;
    int stops = 0;
    // What the send function returns: false plays the part of a send that could not start. The
    // label and the completion are recorded either way.
    bool starts = true;
    // Declared last because it is built from the clock and the timers above it, and so that it is
    // destroyed before the members its callbacks write to.
    HoverPlayer player{[this](const GlyphFace& f, std::function<void(bool)> done) {
                           sent.push_back(f.label);
                           completions.push_back(std::move(done));
                           return starts;
                       },
                       [this] { ++stops; }, clock.clock(), timers.scheduler()};

    std::optional<QString> playing() const {
        const auto& value = player.playing().value();
        return value ? std::optional(value->label) : std::nullopt;
    }
};

TEST(HoverPlayer, ARestOf300MillisecondsPlaysOnce) {
    PlayerRig rig;
    const GlyphFace a = face(QStringLiteral("A"));
    // Crossing the tile in less than the rest: nothing.
    rig.player.hover(a, true);
    rig.clock.advance(0.2);
    rig.player.hover(a, false);
    // The leave has cancelled the pending rest, so no timer is left that could play the tile
    // afterwards.
    EXPECT_EQ(rig.timers.live(), 0u);
    EXPECT_TRUE(rig.sent.empty());

    rig.player.hover(a, true);
    ASSERT_EQ(rig.timers.timers->back().delay, 0.3);
    rig.clock.advance(0.3);
    ASSERT_TRUE(rig.timers.fire());
    EXPECT_EQ(rig.sent, std::vector<QString>{"A"});
    EXPECT_EQ(rig.playing(), "A");
    // Leaving does not stop it; resting again while it plays does not restart it.
    rig.player.hover(a, false);
    rig.player.hover(a, true);
    rig.clock.advance(0.3);
    // The second rest does run out and its timer fires, but the player sees that A is still
    // sounding and sends nothing.
    ASSERT_TRUE(rig.timers.fire());
    EXPECT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.stops, 0);
    // Once it has finished, a new rest plays it again.
    rig.completions.back()(true);
    // The completion clears the playing glyph, and that is what lets the next rest send A a second
    // time.
    EXPECT_EQ(rig.playing(), std::nullopt);
    rig.player.hover(a, false);
    rig.player.hover(a, true);
    rig.clock.advance(0.3);
    ASSERT_TRUE(rig.timers.fire());
    EXPECT_EQ(rig.sent.size(), 2u);
}

TEST(HoverPlayer, AnEarlyTimerIsArmedAgainForTheRest) {
    PlayerRig rig;
    rig.player.hover(face(QStringLiteral("E")), true);
    rig.clock.advance(0.2);
    // The timer fires after 0.2 of the 0.3 seconds. The player goes by the clock, so it sends
    // nothing and arms a new timer for the rest of the time.
    ASSERT_TRUE(rig.timers.fire());
    EXPECT_TRUE(rig.sent.empty());
    ASSERT_EQ(rig.timers.live(), 1u);
    // Compared with a tolerance because 0.3 - 0.2 is not exactly 0.1 in floating point.
    EXPECT_NEAR(rig.timers.timers->back().delay, 0.1, 1e-12);
    // A hair short of the rest counts as on time.
    rig.clock.advance(0.1 - 5e-10);
    // The clock is half a nanosecond short. Without a small tolerance the player would arm yet
    // another tiny timer instead of playing.
    ASSERT_TRUE(rig.timers.fire());
    EXPECT_EQ(rig.sent, std::vector<QString>{"E"});
}

TEST(HoverPlayer, MovingToAnotherTileWhateverTheOrderOfItsEvents) {
    PlayerRig rig;
    const GlyphFace a = face(QStringLiteral("A"));
    const GlyphFace b = face(QStringLiteral("B"));
    rig.player.hover(a, true);
    rig.clock.advance(0.1);
    rig.player.hover(b, true); // B's enter before A's leave
    rig.player.hover(a, false);
    // A's late leave does not end the rest on B, because it names a different glyph from the one
    // being rested on.
    EXPECT_EQ(rig.player.resting(), b);
    // Only B's timer is alive: entering B cancelled A's, and B's rest counts from its own enter,
    // 0.1 seconds in.
    EXPECT_EQ(rig.timers.live(), 1u);
    rig.clock.advance(0.3);
    ASSERT_TRUE(rig.timers.fire());
    EXPECT_EQ(rig.sent, std::vector<QString>{"B"});
}

TEST(HoverPlayer, AClickStopsTheOtherAndAnOlderCompletionLeavesTheNewer) {
    PlayerRig rig;
    const GlyphFace a = face(QStringLiteral("A"));
    const GlyphFace sk = face(QStringLiteral("SK"));
    rig.player.playNow(a);
    rig.player.hover(a, true); // a pending rest that the click cancels
    rig.player.playNow(sk);
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.timers.live(), 0u);
    EXPECT_EQ(rig.playing(), "SK");
    // Each completion belongs to one send. A's arrives after SK has begun, and must not mark SK as
    // finished.
    rig.completions.front()(false); // A's, late
    EXPECT_EQ(rig.playing(), "SK");
    rig.player.playNow(sk); // clicking the sounding tile plays it again from the start
    EXPECT_EQ(rig.stops, 2);
    EXPECT_EQ(rig.sent, (std::vector<QString>{"A", "SK", "SK"}));
    // With the send refused, the player must not claim that A is playing, or its tile would stay
    // outlined with no completion to clear it.
    rig.starts = false; // the instrument or the settings are gone
    rig.player.playNow(a);
    EXPECT_EQ(rig.playing(), std::nullopt);
}

TEST(HoverPlayer, LongLabelsAreSentAsProsigns) {
    EXPECT_EQ(HoverPlayer::sendText(face(QStringLiteral("A"))), "A");
    EXPECT_EQ(HoverPlayer::sendText(face(QStringLiteral("SK"))), "<SK>");
    // The code is left empty here to show that the brackets depend only on the length of the
    // label.
    EXPECT_EQ(HoverPlayer::sendText({QStringLiteral("AR"), {}}), "<AR>");
}

TEST(ReferenceChart, APointerRestingOnATilePlaysItAndOutlinesIt) {
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    std::vector<QString> sent;
    std::function<void(bool)> finish;
    auto player = std::make_unique<HoverPlayer>(
        [&](const GlyphFace& f, std::function<void(bool)> done) {
            sent.push_back(HoverPlayer::sendText(f));
            // Holding on to the completion lets the test decide when the sound ends, so K can stay
            // outlined across two tab changes.
            finish = std::move(done);
            return true;
        },
        [] {}, clock.clock(), scheduler.scheduler());
    ReferencePanel panel(std::move(player));
    panel.resize(640, 300);
    panel.show();
    ReferenceView& view = *panel.view();
    ASSERT_EQ(view.tiles().size(), 26u);
    ReferenceTile* k = view.tiles()[10];
    ASSERT_EQ(k->face().label, "K");
    k->onHover(true);
    scheduler.advance(0.29);
    EXPECT_TRUE(sent.empty());
    // Goes to an absolute time, so the rest ends at exactly 0.3 with no rounding from adding
    // steps.
    scheduler.advanceTo(0.3);
    EXPECT_EQ(sent, std::vector<QString>{"K"});
    EXPECT_TRUE(k->isPlaying());
    EXPECT_TRUE(k->isSelected()) << "announced as selected while it sounds";
    // Another tab keeps the sound; back on letters K is still outlined, until it ends.
    view.onTab(ReferenceTab::prosigns);
    EXPECT_EQ(view.tiles().size(), 4u);
    view.onTab(ReferenceTab::letters);
    // The tile is fetched again and not read through `k`, since changing tabs changes the view's
    // tiles. The outline comes back because the playing glyph is kept outside them.
    EXPECT_TRUE(view.tiles()[10]->isPlaying());
    finish(true);
    EXPECT_FALSE(view.tiles()[10]->isPlaying());
    // A click on a prosign plays it at once.
    view.onTab(ReferenceTab::prosigns);
    // Index 2 is SK in the order AR, BT, SK, HH, and it arrives in brackets as a prosign.
    EXPECT_TRUE(view.tiles()[2]->tap());
    EXPECT_EQ(sent.back(), "<SK>");
    // Leaving the screen cancels a pending rest.
    view.tiles()[0]->onHover(true);
    // AR has been rested on but not yet played. Hiding the panel must drop that rest, so a whole
    // second later the count is still two, K and SK.
    panel.hide();
    scheduler.advance(1);
    EXPECT_EQ(sent.size(), 2u);
}

// Tab goes from the tab picker through the characters in reading order; Return or Space on a
// focused character plays it, and the focused one is ringed.
TEST(ReferenceChart, TabGoesThroughTheCharactersAndSpaceOrReturnPlaysTheFocusedOne) {
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    std::vector<QString> sent;
    auto player = std::make_unique<HoverPlayer>(
        [&](const GlyphFace& f, std::function<void(bool)>) {
            sent.push_back(HoverPlayer::sendText(f));
            return true;
        },
        [] {}, clock.clock(), scheduler.scheduler());
    ReferencePanel panel(std::move(player));
    panel.resize(640, 300);
    panel.show();
    // Keyboard focus needs a window that is exposed and active; without these two steps
    // `focusWidget` could not be relied on below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QApplication::setActiveWindow(&panel);
    ReferenceView& view = *panel.view();
    view.picker()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.picker(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view.tiles()[0]);
    QTest::keyClick(view.tiles()[0], Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view.tiles()[1]);
    const QImage unfocused = view.tiles()[0]->grab().toImage();
    const QImage focused = view.tiles()[1]->grab().toImage();
    // The sample is the middle of the top edge, one pixel down, where the ring runs and the label
    // does not reach. Two tiles of the same chart are compared, one with focus and one without.
    EXPECT_NE(focused.pixelColor(focused.width() / 2, 1),
              unfocused.pixelColor(focused.width() / 2, 1))
        << "the focused character shows no ring";
    QTest::keyClick(view.tiles()[1], Qt::Key_Space);
    QTest::keyClick(view.tiles()[1], Qt::Key_Return);
    // The completion is never called, so B is still sounding at the second key; it is sent again
    // all the same, because a key press plays at once like a click.
    EXPECT_EQ(sent, (std::vector<QString>{"B", "B"}));
}

} // namespace
} // namespace kestrune
