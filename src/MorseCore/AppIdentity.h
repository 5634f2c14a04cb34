#pragma once

#include <QString>

#include <string_view>

namespace kestrune {

// The program's fixed names.
namespace Identity {

// Wherever the program names itself to the user: window titles, menus, shared images.
inline constexpr std::string_view name = "Kestrune";
// The executable; also the update checker's User-Agent and its staged packages' prefix.
inline constexpr std::string_view executable = "Kestrune";
// This edition's identifier; also the prefix of the worker threads' labels.
inline constexpr std::string_view bundleID = "com.vantorel.kestrune";
// The other edition, which Type Anywhere watches for among running programs.
inline constexpr std::string_view otherEditionBundleID = "com.vantorel.kestrune.appstore";
// Every log category is "<logSubsystem>.<category>".
inline constexpr std::string_view logSubsystem = "com.vantorel.kestrune";
// The data folder's name under the user's data location.
inline constexpr std::string_view dataFolderName = "Kestrune";
// Printed in the footer of shared tape images.
inline constexpr std::string_view shareDomain = "kestrune.vantorel.com";
inline constexpr std::string_view appcastURL = "https://updates.vantorel.com/kestrune/appcast.xml";
// The only host update packages are downloaded from.
inline constexpr std::string_view updateHost = "updates.vantorel.com";

inline QString text(std::string_view constant) {
    return QString::fromUtf8(constant.data(), static_cast<qsizetype>(constant.size()));
}

} // namespace Identity

} // namespace kestrune
