// The page a report is drawn on, as the report layout needs it: fonts by name, points and
// weight, text and line drawing at positions in the printer's own device units, page breaks,
// and the resolution of those units. The windows implement it over the real printer; tests
// implement it with fixed metrics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lecterna {

enum class FontWeight : std::uint8_t { Regular, Bold };

struct PrintFont {
    std::string Name;
    int Points = 10;
    FontWeight Weight = FontWeight::Regular;

    friend bool operator==(const PrintFont&, const PrintFont&) = default;
};

class PrintSurface {
public:
    virtual ~PrintSurface() = default;

    // Width and height of the printable area; the origin is its top-left corner.
    virtual std::int32_t PageWidth() = 0;
    virtual std::int32_t PageHeight() = 0;
    // Device units per inch, across and down the page.
    virtual std::int32_t ResolutionX() = 0;
    virtual std::int32_t ResolutionY() = 0;

    // The font every later measure and text uses.
    virtual void SelectFont(const PrintFont& font) = 0;
    virtual std::int32_t TextWidth(std::u16string_view text) = 0;
    // Ascent plus descent of the current font.
    virtual std::int32_t CellHeight() = 0;
    virtual std::int32_t ExternalLeading() = 0;

    // Text in the current font, in black, with the top-left corner of its line at (x, y).
    virtual void TextOut(std::int32_t x, std::int32_t y, std::u16string_view text) = 0;
    // A black straight line from (x1, y1) to (x2, y2), `penWidth` device units wide.
    virtual void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::int32_t penWidth) = 0;
    virtual void NewPage() = 0;
};

}  // namespace lecterna
