// The report layout's print surface on a QPrinter: positions in the printer's own pixels at
// its resolution, fonts in points resolved by fontconfig (Arial and Times New Roman become
// their metric twins Liberation Sans and Liberation Serif), metrics measured on the printer.
#pragma once

#include <QFontMetrics>

#include <optional>

#include "report/PrintSurface.h"

class QPainter;
class QPrinter;

namespace lecterna {

class QtPrintSurface final : public PrintSurface {
public:
    // `painter` is active on `printer` for as long as the surface is used.
    QtPrintSurface(QPrinter& printer, QPainter& painter);

    std::int32_t PageWidth() override;
    std::int32_t PageHeight() override;
    std::int32_t ResolutionX() override;
    std::int32_t ResolutionY() override;
    void SelectFont(const PrintFont& font) override;
    std::int32_t TextWidth(std::u16string_view text) override;
    std::int32_t CellHeight() override;
    std::int32_t ExternalLeading() override;
    void TextOut(std::int32_t x, std::int32_t y, std::u16string_view text) override;
    void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t penWidth) override;
    void NewPage() override;

    // True once the printer refused a new page; the job is then reported as failed.
    bool Failed() const { return FFailed; }
    int Pages() const { return FPages; }

private:
    const QFontMetrics& Metrics();

    QPrinter& FPrinter;
    QPainter& FPainter;
    std::optional<QFontMetrics> FMetrics;
    std::int32_t FPenWidth = -1;
    bool FFailed = false;
    int FPages = 1;
};

}  // namespace lecterna
