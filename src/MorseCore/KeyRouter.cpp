#include "MorseCore/KeyRouter.h"

namespace kestrune {

RoutedKey KeyRouter::route(std::uint16_t keyCode, bool isDown, bool isRepeat,
                           std::optional<bool> modifierDown, bool textHasFocus,
                           bool composeTextHasFocus, const KeyingMode& mode,
                           const KeyBinding& binding, KeyContext context) const {
    const bool down = modifierDown.value_or(isDown);

    RoutedKey candidate;
    if (mode.isPaddles()) {
        // With both paddles on one key, that key is the dit paddle.
        if (keyCode == binding.ditKey) {
            candidate = RoutedKey::makeDit(true);
        } else if (keyCode == binding.dahKey) {
            candidate = RoutedKey::makeDah(true);
        } else {
            return RoutedKey::makePass();
        }
    } else if (keyCode == binding.straightKey) {
        candidate = RoutedKey::makeStraight(true);
    } else {
        return RoutedKey::makePass();
    }

    // A release always reaches the instrument, so a key pressed before the focus or the
    // context changed cannot stay down.
    if (!down) {
        candidate.down = false;
        return candidate;
    }
    if (context == KeyContext::answer) {
        return RoutedKey::makePass();
    }
    if (textHasFocus && !(context == KeyContext::compose && composeTextHasFocus)) {
        return RoutedKey::makePass();
    }
    if (isRepeat) {
        return RoutedKey::makeConsume();
    }
    return candidate;
}

std::optional<bool> KeyRouter::modifierDown(std::uint16_t keyCode, std::uint64_t flags) {
    for (const auto& [code, bit] : modifierFlags) {
        if (code == keyCode) {
            return (flags & bit) != 0;
        }
    }
    return std::nullopt;
}

bool KeyRouter::isModifier(std::uint16_t keyCode) {
    return modifierDown(keyCode, 0).has_value();
}

} // namespace kestrune
