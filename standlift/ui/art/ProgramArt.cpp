// Pictures from the resources that the build rendered from our SVG drawings.
#include "art/ProgramArt.h"

namespace lecterna {

QPixmap SplashPicture() { return QPixmap(QStringLiteral(":/art/splash.png")); }

QPixmap AboutPicture() { return QPixmap(QStringLiteral(":/art/about.png")); }

QIcon ProgramIcon() {
    QIcon icon;
    for (const char* size : {"32", "64", "256"})
        icon.addFile(QStringLiteral(":/art/icon-%1.png").arg(QLatin1String(size)));
    return icon;
}

}  // namespace lecterna
