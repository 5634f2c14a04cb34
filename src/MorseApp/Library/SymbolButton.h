#pragma once

#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Library/LibrarySymbols.h"

#include <QString>

namespace kestrune {

// A quiet button that shows one of the Library's symbols instead of a text.
class SymbolButton final : public QuietButton {
    Q_OBJECT

public:
    static constexpr qreal symbolSize = 12; // points

    SymbolButton(LibrarySymbols::Symbol symbol, const QString& name, QWidget* parent = nullptr);

    LibrarySymbols::Symbol symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibrarySymbols::Symbol m_symbol;
};

} // namespace kestrune
