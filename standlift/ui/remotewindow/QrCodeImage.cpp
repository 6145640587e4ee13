/*
 * Turns a text into a QR code image. libqrencode encodes the text's UTF-8 bytes at error
 * correction level M, in the smallest version that fits. Each dark module becomes a scale-by-scale
 * black square on a white one-bit image, inside a four-module quiet zone.
 */
#include "QrCodeImage.h"

#include <qrencode.h>

#include <memory>

namespace lecterna {

QImage QrCodeImage(const QString& text, int scale) {
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return {};
    constexpr int kQuiet = 4;
    // For example, a 25-module code at scale 4 makes an image (25 + 8) * 4 = 132 pixels a side.
    const int modules = code->width + 2 * kQuiet;
    QImage image(modules * scale, modules * scale, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each byte says whether the module is dark.
            if ((code->data[y * code->width + x] & 1) == 0) continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    image.setPixel((x + kQuiet) * scale + dx, (y + kQuiet) * scale + dy, 1);
        }
    }
    return image;
}

}  // namespace lecterna
