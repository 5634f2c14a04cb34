/*
 * Connects the Write place to the rest of the app. build() makes the controller over the
 * instrument the module owns, makePanel() gives that controller a view, and the other methods
 * answer for it on routing, sharing, text and typed keys. build() must run before makePanel(),
 * which uses the parts and the controller unchecked; until then the other answers are null, false
 * or the base routing.
 */
#include "MorseApp/Write/WriteModule.h"

#include "MorseApp/Write/ComposeTextView.h"
#include "MorseApp/Instrument/Views/TypeKey.h"
#include "MorseApp/Write/WriteController.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Write/WritePanel.h"

#include <QPointer>

namespace kestrune {

namespace {

// Keeps a subscription to the Write model as long as the widget it hangs from.
class ModelFollower final : public QObject {
public:
    using QObject::QObject;
    Subscription subscription;
};

} // namespace

WriteModule::WriteModule(std::unique_ptr<WriteInstrument> instrument)
    : m_instrument(std::move(instrument)) {}

// Defined here because the header only declares WriteController, and its unique_ptr needs the
// whole type to delete it.
WriteModule::~WriteModule() = default;

void WriteModule::build(const PlaceParts& parts) {
    m_parts.emplace(parts);
    // The controller holds a reference to the instrument. m_instrument is declared before
    // m_controller, so it is destroyed after it.
    m_controller = std::make_unique<WriteController>(*m_instrument, parts.store, parts.library,
                                                     parts.navigator, WriteController::Now(),
                                                     Scheduler(), parts.drafts);
}

QWidget* WriteModule::makePanel(const Place&) {
    auto* panel = new WritePanel(*m_controller, m_parts->store);
    ShareAccess* share = m_parts->share;
    // Without sharing, the panel's Share button stays disabled, as the panel made it.
    if (!share) {
        return panel;
    }
    QuietButton* button = panel->shareButton();
    // Reads as null once the controller is gone, and follow then disables the button.
    const QPointer<WriteController> write(m_controller.get());
    // Enabled with a message to share, while nothing is sent or being shared.
    const auto follow = [button, share, write] {
        button->setEnabled(write && !share->busy() && !write->isSending() &&
                           !write->model().text.trimmed().isEmpty());
        button->setWorking(share->working());
    };
    follow();
    QObject::connect(share, &ShareAccess::activityChanged, button, follow);
    auto* follower = new ModelFollower(button);
    follower->subscription = m_controller->subscribe([follow](const WriteModel&) { follow(); });
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, share] { share->open(ShareSite::write, button); });
    return panel;
}

std::optional<ShareSite> WriteModule::shareSite(const Place& place) const {
    return shows(place) && m_controller ? std::optional(ShareSite::write) : std::nullopt;
}

std::optional<ShareSubject> WriteModule::shareSubject(ShareSite site) const {
    if (site != ShareSite::write || !m_controller) {
        return std::nullopt;
    }
    return m_controller->shareSubject();
}

bool WriteModule::shareHeld(ShareSite site) const {
    return site == ShareSite::write && m_controller && m_controller->isSending();
}

// Key mode keeps the base class's routing; Type mode replaces only the key context.
InstrumentRouting WriteModule::routing(const Place& place) const {
    InstrumentRouting routing = PlaceModule::routing(place);
    if (m_controller && m_controller->model().mode == WriteMode::type) {
        routing.keyContext = KeyContext::answer;
    }
    return routing;
}

PlaceText* WriteModule::placeText(const Place&) {
    return m_controller.get();
}

bool WriteModule::answerKey(const Place&, const KeyEvent& event, QWidget*) {
    return typeIntoField(event);
}

bool WriteModule::composeKey(const Place&, const KeyEvent& event) {
    return typeIntoField(event);
}

// Inserts nothing itself: true says that the controller has just left Key mode and the key can be
// typed.
bool WriteModule::composeTyping(const Place&, const KeyEvent&) {
    return m_controller && m_controller->typedInKeyMode();
}

bool WriteModule::typeIntoField(const KeyEvent& event) {
    ComposeTextView* field = m_controller ? m_controller->field() : nullptr;
    if (!field || field->isReadOnly() || !field->window()) {
        return false;
    }
    field->setFocus(Qt::OtherFocusReason);
    // In a window that is not active the field cannot have the focus yet, but the window remembers
    // it as its focus widget. That is enough to type into it.
    if (!field->hasFocus() && field->window()->focusWidget() != field) {
        return false;
    }
    typeKey(*field, event);
    return true;
}

} // namespace kestrune
