#pragma once

#include "text/Text.h"

#include <QString>

namespace velmora {

// Every text crosses between the window (QString) and the core (code page 936 with GB18030's forms)
// here, through the project's own converter, so that both sides read every character alike.

/// The core's form of a window text; every character is kept (U+FFFD and lone surrogates become "?").
Text toText(const QString& text);

/// A core text for the window; invalid byte sequences become U+FFFD.
QString toQString(const Text& text);

} // namespace velmora
