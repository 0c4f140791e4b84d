#include "platform/xdg/DesktopMotionPreference.h"

#include "platform/xdg/XdgDirectories.h"

#include <gio/gio.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

namespace orvane::platform {

namespace {

constexpr const char* gnomeInterfaceSchema = "org.gnome.desktop.interface";
constexpr const char* gnomeAnimationsKey = "enable-animations";

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// GNOME's setting, when the schema that holds it is installed.
std::optional<bool> gnomeReducesMotion()
{
    // Looking the schema up first: GSettings aborts the process for a schema that is missing.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, gnomeInterfaceSchema, TRUE);
    if (!schema) return std::nullopt;
    std::optional<bool> reduces;
    if (g_settings_schema_has_key(schema, gnomeAnimationsKey)) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        reduces = g_settings_get_boolean(settings, gnomeAnimationsKey) == FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return reduces;
}

} // namespace

std::optional<bool> kdeReducesMotion(std::istream& kdeglobals)
{
    bool inKdeGroup = false;
    std::optional<bool> reduces;
    for (std::string line; std::getline(kdeglobals, line);) {
        const auto text = trimmed(line);
        if (text.starts_with('[')) {
            inKdeGroup = text == "[KDE]";
            continue;
        }
        if (!inKdeGroup) continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || trimmed(text.substr(0, equals)) != "AnimationDurationFactor") continue;
        const auto value = trimmed(text.substr(equals + 1));
        double factor = 1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), factor);
        if (error == std::errc() && end == value.data() + value.size()) reduces = factor == 0;
    }
    return reduces;
}

namespace {

// KDE's setting in the user's kdeglobals.
std::optional<bool> kdeFileReducesMotion()
{
    try {
        std::ifstream kdeglobals(xdgConfigHome() / "kdeglobals");
        if (kdeglobals) return kdeReducesMotion(kdeglobals);
    } catch (const std::exception&) {
        // No home folder: no desktop settings either.
    }
    return std::nullopt;
}

} // namespace

bool desktopPrefersReducedMotion()
{
    // GNOME's schema is often installed under KDE as well, where it does not hold the user's
    // choice: a KDE session asks KDE first.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const bool isKdeSession = desktop && std::string_view(desktop).find("KDE") != std::string_view::npos;
    if (isKdeSession) {
        if (const auto kde = kdeFileReducesMotion()) return *kde;
    }
    if (const auto gnome = gnomeReducesMotion()) return *gnome;
    if (!isKdeSession) {
        if (const auto kde = kdeFileReducesMotion()) return *kde;
    }
    return false;
}

} // namespace orvane::platform
