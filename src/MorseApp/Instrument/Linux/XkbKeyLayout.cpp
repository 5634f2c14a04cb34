#include "MorseApp/Instrument/Linux/XkbKeyLayout.h"

#include "MorseApp/Instrument/Linux/X11KeyCodes.h"

#include <QGuiApplication>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace kestrune {

namespace {

using Context = std::unique_ptr<xkb_context, decltype(&xkb_context_unref)>;
using Keymap = std::shared_ptr<xkb_keymap>;

// The layout's character for a key at the first shift level, as the key cap would show it.
KeyLayout translator(Keymap keymap, xkb_layout_index_t layout) {
    return [keymap = std::move(keymap), layout](std::uint16_t keyCode) -> std::optional<QString> {
        const std::optional<std::uint8_t> x11 = X11KeyCodes::x11KeyCode(keyCode);
        if (!x11) {
            return std::nullopt;
        }
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), *x11, layout, 0, &symbols);
        if (count < 1) {
            return std::nullopt;
        }
        char utf8[16] = {};
        if (xkb_keysym_to_utf8(symbols[0], utf8, sizeof utf8) <= 0) {
            return std::nullopt;
        }
        const QString text = QString::fromUtf8(utf8);
        // Room for four UTF-16 units, as a key cap has.
        if (text.isEmpty() || text.size() > 4) {
            return std::nullopt;
        }
        return text;
    };
}

} // namespace

KeyLayout XkbKeyLayout::current() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = app ? app->connection() : nullptr;
    if (!connection || !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                                    XKB_X11_MIN_MINOR_XKB_VERSION,
                                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr,
                                                    nullptr, nullptr, nullptr)) {
        return [](std::uint16_t) { return std::optional<QString>(); };
    }
    const Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (!context || device < 0) {
        return [](std::uint16_t) { return std::optional<QString>(); };
    }
    const Keymap keymap(xkb_x11_keymap_new_from_device(context.get(), connection, device,
                                                       XKB_KEYMAP_COMPILE_NO_FLAGS),
                        &xkb_keymap_unref);
    if (!keymap) {
        return [](std::uint16_t) { return std::optional<QString>(); };
    }
    xkb_state* state = xkb_x11_state_new_from_device(keymap.get(), connection, device);
    xkb_layout_index_t layout = 0;
    if (state) {
        layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_unref(state);
    }
    return translator(keymap, layout);
}

KeyLayout XkbKeyLayout::named(const char* layout) {
    const Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
    if (!context) {
        return {};
    }
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout;
    const Keymap keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap) {
        return {};
    }
    return translator(keymap, 0);
}

} // namespace kestrune
