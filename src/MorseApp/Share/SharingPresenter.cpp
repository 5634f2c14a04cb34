/*
 * Offers a finished share file in a popup menu and carries out the choice. Presenting remembers
 * the file and its anchor, replaces any earlier menu and adds an entry for each desktop service
 * that is set. Saving asks the target chooser for a path, which may come much later, then copies
 * the file and records where it went. That record lets a later menu for the same file offer to
 * show the copy in its folder.
 */
#include "MorseApp/Share/SharingPresenter.h"

#include "MorseApp/Kit/Copy.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace kestrune {

namespace {

// The default target chooser. It returns at once and answers through chosen when the dialog
// finishes, with an empty string if the user cancels.
void standardChoose(const QString& proposed, QWidget* window,
                    std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(window, QStringLiteral("Save"));
    dialog->setObjectName(QStringLiteral("shareSave"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDirectory(SharingPresenter::startFolder(proposed));
    const QFileInfo name(proposed);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // An extension that matches no known type yields the default type, and then no filter is set.
    if (!type.isDefault()) {
        dialog->setMimeTypeFilters({type.name()});
    }
    dialog->selectFile(proposed);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
        const QStringList files = dialog->selectedFiles();
        chosen(result == QDialog::Accepted && !files.isEmpty() ? files.front() : QString());
    });
    if (window) {
        dialog->setWindowModality(Qt::WindowModal);
    }
    dialog->open();
}

} // namespace

SharingPresenter::SharingPresenter(ShareDesktop desktop, Services services, QObject* parent)
    : QObject(parent)
    , m_desktop(std::move(desktop))
    , m_chooseTarget(services.chooseTarget ? std::move(services.chooseTarget)
                                           : ChooseTarget(&standardChoose))
    , m_saveCopy(std::move(services.saveSteps)) {}

SharingPresenter::~SharingPresenter() {
    // The menu belongs to the anchor and deletes itself on closing, so it may already be gone; the
    // pointer is then null and the delete does nothing.
    delete m_picker.data();
}

// Where the menu opens, in the anchor's own coordinates. A fallback anchor gives its centre; a
// window or a main window's central widget gives a point 60 in from the top right, (840, 0) at
// width 900; other widgets give their lower left corner.
QPoint SharingPresenter::point(const QWidget& anchor, bool given) {
    if (!given) {
        return anchor.rect().center();
    }
    const auto* main = qobject_cast<const QMainWindow*>(anchor.window());
    if (anchor.isWindow() || (main && main->centralWidget() == &anchor)) {
        return {anchor.width() - 60, 0};
    }
    return {0, anchor.height()};
}

QString SharingPresenter::startFolder(const QString& name) {
    // Only the extension is matched, so the name need not belong to an existing file.
    const QString type =
        QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    const QStandardPaths::StandardLocation kind =
        type.startsWith(QLatin1String("image/"))   ? QStandardPaths::PicturesLocation
        : type.startsWith(QLatin1String("audio/")) ? QStandardPaths::MusicLocation
        : type.startsWith(QLatin1String("video/")) ? QStandardPaths::MoviesLocation
                                                   : QStandardPaths::DocumentsLocation;
    const QString folder = QStandardPaths::writableLocation(kind);
    // The platform may name a folder that does not exist; the home folder then takes its place.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        return folder;
    }
    return QDir::homePath();
}

void SharingPresenter::present(const QString& file, QWidget* view) {
    QWidget* anchor = view;
    if (!anchor && QApplication::activeWindow()) {
        anchor = QApplication::activeWindow();
    }
    if (!anchor) {
        return;
    }
    m_file = file;
    m_anchor = anchor;
    // Only one menu is kept at a time, and its entries belong to the earlier file.
    delete m_picker.data();

    auto* menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("sharePicker"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<SharingPresenter> self(this);
    const auto add = [&](const QString& title, std::function<void()> action) {
        QAction* item = menu->addAction(title);
        QObject::connect(item, &QAction::triggered, menu, [self, action] {
            if (self) {
                action();
            }
        });
    };
    add(QStringLiteral("Save\u2026"), [this] { save(); });
    if (m_desktop.copy) {
        add(QStringLiteral("Copy"), [this, file] { m_desktop.copy(file); });
    }
    if (m_desktop.openWith) {
        add(QStringLiteral("Open With\u2026"),
            [this, file] { m_desktop.openWith(file, m_anchor ? m_anchor->window() : nullptr); });
    }
    // Without an offersEmail check, a set email service is enough for the entry to appear.
    if (m_desktop.email && (!m_desktop.offersEmail || m_desktop.offersEmail())) {
        add(QStringLiteral("Send by Email\u2026"),
            [this, file] { m_desktop.email(file, m_anchor ? m_anchor->window() : nullptr); });
    }
    const auto saved = m_saved.find(file);
    // The copy may have been moved or deleted since it was saved, so its existence is tested each
    // time the menu is built.
    if (m_desktop.showInFolder && saved != m_saved.end() && QFileInfo::exists(saved->second)) {
        const QString copy = saved->second;
        add(QStringLiteral("Show in Folder"), [this, copy] { m_desktop.showInFolder(copy); });
    }
    m_picker = menu;
    // The original view is tested, not the anchor, because the active window may have stood in for
    // it.
    menu->popup(anchor->mapToGlobal(point(*anchor, view != nullptr)));
}

void SharingPresenter::reveal(const QString& file) {
    if (m_desktop.showInFolder) {
        m_desktop.showInFolder(file);
    }
}

void SharingPresenter::save() {
    if (m_file.isEmpty()) {
        return;
    }
    const QPointer<SharingPresenter> self(this);
    // A copy is taken because another present may change m_file before the chooser answers.
    const QString file = m_file;
    QWidget* window = m_anchor ? m_anchor->window() : nullptr;
    m_chooseTarget(QFileInfo(file).fileName(), window, [self, file](const QString& target) {
        // The presenter may be destroyed while the dialog is open, and an empty target means
        // cancelled; both end quietly.
        if (!self || target.isEmpty()) {
            return;
        }
        if (self->m_saveCopy.save(file, target)) {
            // Saving the same file again replaces its entry, so Show in Folder leads to the latest
            // copy. A failed save leaves the entry as it was.
            self->m_saved[file] = target;
        } else {
            emit self->problem(Copy::Share::cannotSaveThere());
        }
    });
}

} // namespace kestrune
