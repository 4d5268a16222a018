#pragma once

#include "Sturdel/Fatal.hpp"

#include <QString>
#include <QtGlobal>

namespace tavro {

// A broken setting layout stops Debug builds at once; Release builds log it and keep going.
inline void assertionFailure(const QString& message)
{
#ifndef NDEBUG
    sturdel::fatal(message.toStdString());
#else
    qCritical("%s", qPrintable(message));
#endif
}

}
