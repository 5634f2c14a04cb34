#pragma once

#include "MorseApp/Kit/MenuState.h"

#include <QObject>
#include <QString>

#include <vector>

class QWidget;

namespace kestrune {

// Where a share comes from, and what it makes.
using ShareSite = MenuState::Share::Site;
enum class ShareKind { image, audio, squareVideo, verticalVideo };

// The kinds a site offers, in menu order: everything at Write and the Library, the tape image
// alone at the stage and the onboarding finale.
std::vector<ShareKind> shareKinds(ShareSite site);
// "Tape Image", "Audio", "Square Video", "Vertical Video".
QString shareTitle(ShareKind kind);

// What a place's share button reaches: the share of its site, and whether a share is being made
// (the buttons are disabled) and its spinner is due. Main thread only.
class ShareAccess : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The share button's action: the kind menu under `anchor`, or the one kind at once.
    virtual void open(ShareSite site, QWidget* anchor) = 0;
    virtual bool busy() const = 0;
    virtual bool working() const = 0;

signals:
    // busy() or working() changed.
    void activityChanged();
};

} // namespace kestrune
