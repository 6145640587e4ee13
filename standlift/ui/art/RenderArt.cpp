// Build-time tool: renders one of the product's SVG drawings (or one named element of it,
// such as the icon's emblem) to a PNG of the given size. Runs on the offscreen platform.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: render_art <drawing.svg> <picture.png> <width> <height> [element id]\n");
        return 2;
    }
    // Text in the drawings needs the font database, which needs a GUI application.
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_art: %s is not a drawing Qt Svg can read\n", argv[1]);
        return 1;
    }
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "render_art: bad size %s x %s\n", argv[3], argv[4]);
        return 2;
    }
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (argc == 6) {
            const QString element = QString::fromLocal8Bit(argv[5]);
            if (!renderer.elementExists(element)) {
                std::fprintf(stderr, "render_art: %s has no element %s\n", argv[1], argv[5]);
                return 1;
            }
            renderer.render(&painter, element, QRectF(0, 0, width, height));
        } else {
            renderer.render(&painter, QRectF(0, 0, width, height));
        }
    }
    if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "render_art: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
