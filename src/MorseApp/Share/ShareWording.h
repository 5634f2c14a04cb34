#pragma once

#include <QString>

namespace kestrune {

// The words the share pictures print: the product's name and web address and the line that
// names the platform. Any thread.
namespace ShareWording {

QString name();       // "Kestrune"
QString webAddress(); // the product's web host
QString platform();   // "for Linux"

} // namespace ShareWording

} // namespace kestrune
