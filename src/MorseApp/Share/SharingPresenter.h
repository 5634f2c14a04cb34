#pragma once

#include "MorseApp/Share/SaveCopy.h"
#include "MorseApp/Share/SharePresenting.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <map>

namespace kestrune {

// What the desktop does with a file; each but `copy` may be missing when the desktop lacks it.
struct ShareDesktop {
    std::function<void(const QString& file)> copy;
    std::function<void(const QString& file, QWidget* window)> openWith;
    std::function<void(const QString& file, QWidget* window)> email;
    std::function<bool()> offersEmail; // whether `email` works now; none: it does
    std::function<void(const QString& file)> showInFolder;
};

// Linux has no share sheet: a finished share is offered in a menu of our own at the anchor, in
// this order: "Save…" (a copy where the user picks, whole or not at all), "Copy", "Open With…",
// "Send by Email…" and "Show in Folder", each but Save only when the desktop offers it. The
// share itself lies in a private cache folder, so "Show in Folder" shows the copy the user saved
// and is offered only once there is one. Main thread only.
class SharingPresenter final : public QObject, public SharePresenting {
    Q_OBJECT

public:
    // Picks where "Save…" writes: the chosen path, or an empty text when the user cancelled. The
    // standard one is a save dialog as a sheet of `window` (none: free-standing).
    using ChooseTarget = std::function<void(const QString& proposed, QWidget* window,
                                            std::function<void(const QString& target)> chosen)>;

    struct Services {
        ChooseTarget chooseTarget; // none: the standard one
        SaveCopy::Steps saveSteps; // a step left empty is the system's
    };

    explicit SharingPresenter(ShareDesktop desktop, Services services = {},
                              QObject* parent = nullptr);
    ~SharingPresenter() override;

    void present(const QString& file, QWidget* anchor) override;
    void reveal(const QString& file) override;

    // Where the menu shows for an anchor: its top left corner when the caller named the view, the
    // top edge of the content 60 points in from the right for a window's content, the middle of
    // a view taken from the window. In the anchor's coordinates.
    static QPoint point(const QWidget& anchor, bool given);
    // Where the save dialog opens for a file of this name: the user's folder for its kind
    // (Pictures, Music, Videos, else Documents), the home folder when that one is missing.
    static QString startFolder(const QString& name);

    // The menu shown last, while it shows.
    QMenu* picker() const { return m_picker; }
    const QString& file() const { return m_file; }
    // "Save…": asks for the target, then copies.
    void save();

signals:
    // A sentence for the user: the copy could not be saved.
    void problem(const QString& sentence);

private:
    ShareDesktop m_desktop;
    ChooseTarget m_chooseTarget;
    SaveCopy m_saveCopy;
    QPointer<QMenu> m_picker;
    QString m_file;
    QPointer<QWidget> m_anchor;
    std::map<QString, QString> m_saved; // a shared file → the copy the user saved of it
};

} // namespace kestrune
