#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kestrune {

// One section of the grouped settings form: a header, a plate of rows with hairlines between
// the rows that are shown, and an optional footer note. A row holds its label at the leading
// edge and its control at the trailing edge. The section is as wide as it is made and as high as
// its shown rows and its wrapped footer. Main thread only.
class FormSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 38;  // points, at least
    static constexpr int rowPadding = 10; // points on each side of a row
    static constexpr int plateRadius = 8; // points
    static constexpr int headerGap = 6;   // points below the header
    static constexpr int footerGap = 6;   // points above the footer

    FormSection(const QString& header, int width, QWidget* parent = nullptr);

    // Adds a row and answers it, to hide or disable the row as a whole.
    QWidget* addRow(const QString& label, QWidget* control);
    // Sets the footer note (made on first use), wrapped to the section's width.
    void setFooter(const QString& text);

    QLabel* header() const { return m_header; }
    QLabel* footer() const { return m_footer; }
    QWidget* plate() const { return m_plate; }

private:
    int m_width;
    QLabel* m_header;
    QWidget* m_plate;
    QVBoxLayout* m_rows;
    QLabel* m_footer = nullptr;
};

} // namespace kestrune
