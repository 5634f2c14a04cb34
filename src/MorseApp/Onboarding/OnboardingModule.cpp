/*
 * Connects the onboarding controller to the rest of the app: `build` makes the controller once
 * from the shell's parts, and `makePanel` makes a new view on it for each call. Changes flow from
 * the controller's model, the settings, the key recorder and the share state into the view, and
 * presses flow back through the view's actions into the controller. `build` has to run before a
 * panel can show the steps; until there is a controller the share queries give nothing and `keyed`
 * returns what it was given. The controller holds references to objects this module owns, so it
 * has to go before them.
 */
#include "MorseApp/Onboarding/OnboardingModule.h"

#include "MorseApp/Instrument/Views/KeyRecorder.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Onboarding/OnboardingController.h"
#include "MorseApp/Onboarding/OnboardingView.h"
#include "MorseApp/Stores/SettingsStore.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The view with the subscriptions that keep it in step; they end with it.
class OnboardingPanel final : public QWidget {
public:
    OnboardingPanel(OnboardingView* view, std::vector<Subscription> subscriptions)
        : m_subscriptions(std::move(subscriptions)) {
        // The layout is installed on this panel, so adding the view makes the panel its parent and
        // owner.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }
    void keep(Subscription subscription) { m_subscriptions.push_back(std::move(subscription)); }

private:
    // Destroyed before the QWidget base deletes the view, so the subscriptions end while the view
    // still exists.
    std::vector<Subscription> m_subscriptions;
};

} // namespace

OnboardingModule::OnboardingModule(std::unique_ptr<OnboardingInstrument> instrument,
                                   ShareFinale shareFinale)
    : m_instrument(std::move(instrument))
    , m_shareFinale(std::move(shareFinale)) {}

OnboardingModule::~OnboardingModule() {
    // The controller refers to the instrument and perhaps to the module's own recorder; it ends
    // here while both are still alive.
    m_controller.reset();
}

bool OnboardingModule::shows(const Place& place) const {
    return place.kind == Place::Kind::onboarding;
}

// Asks the controller for a subject instead of checking the step itself, so a site is offered
// exactly when there is something to share.
std::optional<ShareSite> OnboardingModule::shareSite(const Place& place) const {
    return shows(place) && m_controller && m_controller->shareSubject()
               ? std::optional(ShareSite::finale)
               : std::nullopt;
}

std::optional<ShareSubject> OnboardingModule::shareSubject(ShareSite site) const {
    if (site != ShareSite::finale || !m_controller) {
        return std::nullopt;
    }
    const auto subject = m_controller->shareSubject();
    if (!subject) {
        return std::nullopt;
    }
    return ShareSubject{subject->name, subject->text, subject->tape};
}

void OnboardingModule::build(const PlaceParts& parts) {
    if (m_parts) {
        return;
    }
    // Set before the progress check, so the first call is final: a later call does nothing, even
    // when the first had no progress store.
    m_parts.emplace(parts);
    if (!parts.progress) {
        return;
    }
    // An action given to the constructor wins. The share pointer is captured by value because
    // `parts` is only a reference to the caller's object.
    if (parts.share && !m_shareFinale) {
        m_shareFinale = [share = parts.share](QWidget* anchor) {
            share->open(ShareSite::finale, anchor);
        };
    }
    KeyRecorder* recorder = parts.recorder;
    if (!recorder) {
        m_ownRecorder = std::make_unique<KeyRecorder>();
        recorder = m_ownRecorder.get();
    }
    m_controller = std::make_unique<OnboardingController>(OnboardingController::Parts{
        .instrument = *m_instrument,
        .progress = *parts.progress,
        .settings = parts.store,
        .navigator = parts.navigator,
        .recorder = *recorder,
        .library = parts.library,
        .clock = m_instrument->clock(),
        .schedule = liveScheduler(this),
        .now = [] { return QDateTime::currentDateTimeUtc(); },
    });
}

InstrumentSettings OnboardingModule::keyed(const InstrumentSettings& chosen) const {
    return m_controller ? m_controller->keyed(chosen) : chosen;
}

QWidget* OnboardingModule::makePanel(const Place&) {
    if (!m_controller) {
        auto* empty = new QWidget;
        empty->setAutoFillBackground(true);
        QPalette palette = empty->palette();
        palette.setColor(QPalette::Window, Theme::studio());
        empty->setPalette(palette);
        return empty;
    }
    // The actions hold a bare pointer: `build` sets the controller once and it lives until the
    // module goes.
    OnboardingController* controller = m_controller.get();
    SettingsStore& store = m_parts->store;
    KeyRecorder& recorder = controller->recorder();
    // Skip and Done go through `later` because closing leaves the place while the pressed button
    // is still handling its click. The others call the controller directly.
    OnboardingView::Actions actions{
        .onContinue = [controller] { controller->showMakeItYours(); },
        .onSkip = [this, controller] { later([controller] { controller->close(); }); },
        .onStartOver = [controller] { controller->startOver(); },
        .onCopyText = [controller] { controller->copyText(); },
        .onSave = {},
        .onDone = [this, controller] { later([controller] { controller->close(); }); },
        .onFinish = [controller](const QString& id) { controller->setFinish(id); },
        .onPaddles = [controller](bool on) { controller->setPaddles(on); },
        .onPitch = [controller](double hz) { controller->setPitch(hz); },
        .onRecordKey = [controller] { controller->recordKey(); },
        .onShareImage = {},
    };
    // Without a library the action stays empty, which is how the view knows to hide Save.
    if (controller->library()) {
        actions.onSave = [controller] { controller->save(); };
    }
    if (m_shareFinale) {
        actions.onShareImage = m_shareFinale;
    }
    // Only the straight key's role counts; recording another role does not show here.
    const bool recording = recorder.recording() == KeyRecorder::Role::straight;
    auto* view = new OnboardingView(controller->model().value(), store.settings(), recording,
                                    std::move(actions));
    // Guards the two subscriptions below, which, unlike Qt connections, are not cut by the view's
    // destruction.
    const QPointer<OnboardingView> shown(view);
    if (ShareAccess* share = m_parts->share) {
        // The button waits while any share is being made.
        view->setShareBusy(share->busy());
        // With the view as context, Qt cuts the connection when the view is destroyed.
        connect(share, &ShareAccess::activityChanged, view,
                [view, share] { view->setShareBusy(share->busy()); });
    }
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(controller->model().subscribe([shown](const OnboardingModel& model) {
        if (shown) {
            shown->setModel(model);
        }
    }));
    subscriptions.push_back(store.subscribe([shown](const AppSettings& settings) {
        if (shown) {
            shown->setSettings(settings);
        }
    }));
    connect(&recorder, &KeyRecorder::recordingChanged, view, [view, &recorder] {
        view->setRecording(recorder.recording() == KeyRecorder::Role::straight);
    });
    return new OnboardingPanel(view, std::move(subscriptions));
}

void OnboardingModule::later(std::function<void()> action) {
    // Queued on the module itself, so an action still waiting when the module is destroyed is
    // dropped and cannot reach the controller that went with it.
    QMetaObject::invokeMethod(
        this, [action = std::move(action)] { action(); }, Qt::QueuedConnection);
}

} // namespace kestrune
