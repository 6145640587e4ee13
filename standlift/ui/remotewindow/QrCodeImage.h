// A QR code of a text (the remote's address with its token), drawn with libqrencode.
#pragma once

#include <QImage>
#include <QString>

namespace lecterna {

// Black modules on white with the four-module quiet zone, `scale` pixels a module; a null
// image when the text does not fit a QR code.
QImage QrCodeImage(const QString& text, int scale);

}  // namespace lecterna
