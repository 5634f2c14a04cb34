#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace kestrune {

// Why the data folder cannot be used as it should this run, and what the user is offered.
struct DataFolderProblem {
    QString folder;
    // The platform's words: "Read-only file system", "No space left on device", ...
    QString reason;
    // The stores can still read it: it may be opened read-only.
    bool readable = false;

    // Looks at a folder that could not be made or locked and says why.
    static DataFolderProblem diagnose(const QString& folder);

    // The dialog's sentences: what is wrong, why, and what each answer does.
    QString headline() const;
    QString why() const;
    QString advice() const;
    // The three as plain text, the folder on a line of its own between the reason and the advice.
    QString explanation() const;
    // The line on standard error, kept for a start from a terminal, once the outcome is known:
    // the folder opened read-only, or the start ended.
    QString stderrLine(bool openedReadOnly) const;
};

// The choice the user makes in the dialog: true opens the folder read-only.
using DataFolderPrompt = std::function<bool(const DataFolderProblem&)>;

namespace DataFolderDialog {

inline const QString openReadOnly = QStringLiteral("Open Read-Only");
inline const QString quit = QStringLiteral("Quit");
// The widest the folder's line may be, in pixels, before its middle is left out.
inline constexpr int pathWidth = 440;

// The dialog itself: the headline, the reason, the folder on a line of its own (whole in its
// tooltip), the advice, "Open Read-Only" (only for a readable folder, and then the default) and
// "Quit".
std::unique_ptr<QMessageBox> make(const DataFolderProblem& problem, QWidget* parent = nullptr);
// Shows it and waits for the answer; the standard prompt.
bool ask(const DataFolderProblem& problem);

} // namespace DataFolderDialog

} // namespace kestrune
