#include "MorseApp/Kit/HeldSubscription.h"

#include <QObject>

#include <utility>

namespace kestrune {

namespace {

// A child of the owner, so that the owner's end ends the subscription.
class Holder final : public QObject {
public:
    Holder(QObject& owner, Subscription subscription)
        : QObject(&owner)
        , m_subscription(std::move(subscription)) {}

private:
    Subscription m_subscription;
};

} // namespace

void holdSubscription(QObject& owner, Subscription subscription) {
    new Holder(owner, std::move(subscription));
}

} // namespace kestrune
