// File name patterns off Windows: "*.*" would leave out names without a dot.
#include "widgets/QtOperatorDialogs.h"

namespace lecterna {

QString NativeNamePattern(const QString& pattern) {
    return pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
}

}  // namespace lecterna
