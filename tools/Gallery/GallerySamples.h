#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace kestrune::gallery {

// Every sample of the gallery on one page, each named for its picture.
class Gallery {
public:
    Gallery();
    ~Gallery();

    QWidget* page() const { return m_page; }
    // "gallery.png" of the whole page and "gallery-<name>.png" of each sample; false when a
    // picture cannot be written.
    bool save(const QDir& folder) const;

private:
    struct Rig;
    std::unique_ptr<Rig> m_rig; // the instrument behind the free-play panel
    QWidget* m_page;
    std::vector<std::pair<QString, QWidget*>> m_samples;
};

} // namespace kestrune::gallery
