// Byte <-> text conversions shared by the message file, the run order file and the
// profile files: byte-order-mark detection, UTF-8/UTF-16 conversion and line splitting.
// A file without a mark is UTF-8 when it is valid UTF-8; otherwise it comes from an older
// installation and is read in the legacy 8-bit code page of the code page converter
// (text/CodePage.h: Windows-1252 unless the variable LECTERNA_CODEPAGE names another).
#pragma once

#include "text/CodePage.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lecterna {

enum class TextEncoding {
    SystemCodePage,  // no byte-order mark, valid UTF-8 (the system's set here)
    LegacyCodePage,  // no byte-order mark, not valid UTF-8: the legacy 8-bit code page
    Utf8Bom,         // EF BB BF
    Utf16LE,         // FF FE
    Utf16BE,         // FE FF
};

struct DecodedText {
    std::u16string text;
    TextEncoding encoding = TextEncoding::SystemCodePage;
};

// Decodes a whole file's bytes; a leading byte-order mark selects the encoding and is
// not part of the text. Invalid sequences become U+FFFD; never throws on bad input.
DecodedText DecodeText(std::string_view bytes);

// The encoding a leading byte-order mark selects (without one: UTF-8 if the bytes are valid
// UTF-8, else the legacy code page), and the mark's length in bytes.
TextEncoding DetectEncoding(std::string_view bytes);
std::size_t ByteOrderMarkLength(TextEncoding encoding);

// DecodeText straight to UTF-8; `encoding` (when given) receives the encoding found.
std::string DecodeTextToUtf8(std::string_view bytes, TextEncoding* encoding = nullptr);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or truncations).
bool IsValidUtf8(std::string_view bytes);

// Encodes text in the given encoding, byte-order mark first where the encoding has one.
std::string EncodeText(std::u16string_view text, TextEncoding encoding);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Splits at CR LF, lone LF and lone CR. Empty lines are kept; a final line break does
// not produce an empty last line; an empty text gives no lines.
std::vector<std::u16string> SplitLines(std::u16string_view text);
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace lecterna
