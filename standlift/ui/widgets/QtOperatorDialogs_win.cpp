// File name patterns on Windows: taken as written ("*.*" is every file there).
#include "widgets/QtOperatorDialogs.h"

namespace lecterna {

QString NativeNamePattern(const QString& pattern) { return pattern; }

}  // namespace lecterna
