// QPainter on a QPrinter as the report's print surface.
#include "print/QtPrintSurface.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QString>

#include <stdexcept>

namespace lecterna {
namespace {

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtPrintSurface::QtPrintSurface(QPrinter& printer, QPainter& painter) : FPrinter(printer), FPainter(painter) {}

std::int32_t QtPrintSurface::PageWidth() { return FPrinter.width(); }
std::int32_t QtPrintSurface::PageHeight() { return FPrinter.height(); }
// The resolution the painter's coordinates are in: the one set on the printer, or the
// printer's own where none was set.
std::int32_t QtPrintSurface::ResolutionX() { return FPrinter.logicalDpiX(); }
std::int32_t QtPrintSurface::ResolutionY() { return FPrinter.logicalDpiY(); }

void QtPrintSurface::SelectFont(const PrintFont& font) {
    QFont qfont(QString::fromStdString(font.Name));
    qfont.setPointSize(font.Points);
    qfont.setWeight(font.Weight == FontWeight::Bold ? QFont::Bold : QFont::Normal);
    FPainter.setFont(qfont);
    // The painter's metrics are those of the font as the printer's resolution scales it.
    FMetrics.emplace(FPainter.fontMetrics());
}

const QFontMetrics& QtPrintSurface::Metrics() {
    if (!FMetrics) throw std::logic_error("print surface used before a font was selected");
    return *FMetrics;
}

std::int32_t QtPrintSurface::TextWidth(std::u16string_view text) {
    return Metrics().horizontalAdvance(ToQString(text));
}

std::int32_t QtPrintSurface::CellHeight() { return Metrics().ascent() + Metrics().descent(); }

std::int32_t QtPrintSurface::ExternalLeading() { return Metrics().leading(); }

void QtPrintSurface::TextOut(std::int32_t x, std::int32_t y, std::u16string_view text) {
    // Qt places text by its baseline; the report places it by the top of its line.
    FPainter.drawText(QPoint(x, y + Metrics().ascent()), ToQString(text));
}

void QtPrintSurface::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              std::int32_t penWidth) {
    if (penWidth != FPenWidth) {
        // Flat caps: a rule ends exactly at its end points.
        FPainter.setPen(QPen(QBrush(Qt::black), penWidth, Qt::SolidLine, Qt::FlatCap));
        FPenWidth = penWidth;
    }
    FPainter.drawLine(x1, y1, x2, y2);
}

void QtPrintSurface::NewPage() {
    if (!FPrinter.newPage()) FFailed = true;
    ++FPages;
}

}  // namespace lecterna
