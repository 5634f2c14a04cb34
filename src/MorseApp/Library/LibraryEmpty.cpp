/*
 * Lays out a still panel, all of it in the constructor: a tape on a plate at the left, a title
 * over a hint at the right. The tape's model is written out here with faces that LibraryLook makes
 * from the text "73". Nothing is kept in members, so the widgets live as children of the sheet
 * through its layouts and no later call changes them.
 */
#include "MorseApp/Library/LibraryEmpty.h"

#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Library/LibraryLook.h"
#include "MorseApp/Library/LibraryModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

LibraryEmpty::LibraryEmpty(QWidget* parent)
    : GlassSheet(14, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    // The tape on its plate, with 6 points around the plate, 236 points in all.
    auto* holder = new QWidget;
    // The fixed width includes the margins set below, so the plate gets 236 - 6 - 6 = 224 points.
    holder->setFixedWidth(tapeWidth);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(6, 6, 6, 6);
    auto* plate = new Plate(10);
    holderLayout->addWidget(plate);
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(0, 0, 0, 0);
    auto* tape =
        new BleedingTape(BleedingTapeModel{.faces = LibraryLook::faces(QStringLiteral("73")),
                                           .unit = 5,
                                           .minSlot = 44,
                                           .gapUnits = 3,
                                           .letterFont = TypeScale::illustration(),
                                           .letterHeight = 40,
                                           .printsLabels = false,
                                           .paperHeight = 24,
                                           .anchor = 0.5,
                                           .inset = 0});
    tape->setAccessibleName(QString());
    plateLayout->addWidget(tape);
    row->addWidget(holder, 0, Qt::AlignVCenter);

    auto* texts = new QWidget;
    // Only a maximum: both labels wrap within 240 points, and they can be narrower when the sheet
    // has less room.
    texts->setMaximumWidth(textWidth);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new QLabel(LibraryText::emptyTitle);
    title->setFont(TypeScale::title());
    title->setWordWrap(true);
    auto* hint = new QLabel(LibraryText::emptyHint);
    LibraryLook::setSecondary(hint, TypeScale::body());
    hint->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(hint);
    row->addWidget(texts, 0, Qt::AlignVCenter | Qt::AlignLeft);
    // The stretch takes the spare width, keeping the tape and the texts side by side at the left
    // instead of spread over the sheet.
    row->addStretch(1);
}

} // namespace kestrune
