// The code page converter's system half on POSIX: iconv, and the locale's LC_CTYPE set.
#include "text/CodePageSystem.h"

#include "text/TextCodec.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>

namespace lecterna::codepage {

namespace {

// Length of the UTF-8 sequence its lead byte announces (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
    ~Iconv() {
        if (Valid()) iconv_close(FHandle);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return FHandle; }

    // Converts `in`; at an unconvertible or invalid input sequence `onBad` appends its
    // replacement and says how many input bytes to skip.
    template <typename OnBad>
    std::string Convert(std::string_view in, OnBad onBad) {
        std::string out;
        char buffer[256];
        char* input = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        while (inLeft > 0) {
            char* output = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(FHandle, &input, &inLeft, &output, &outLeft);
            out.append(buffer, static_cast<std::size_t>(output - buffer));
            if (result != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut off at the end.
            const std::size_t skip = std::min(inLeft, onBad(out, static_cast<unsigned char>(*input)));
            input += skip;
            inLeft -= skip;
            iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t FHandle;
};

}  // namespace

std::string LocaleCharset() { return nl_langinfo(CODESET); }

std::optional<std::string> FromUtf8(const std::string& charset, std::string_view utf8) {
    Iconv convert(charset.c_str(), "UTF-8");
    if (!convert.Valid()) return std::nullopt;
    return convert.Convert(utf8, [](std::string& out, unsigned char lead) {
        out += '?';
        return Utf8SequenceLength(lead);
    });
}

std::optional<std::u16string> ToUtf16(const std::string& charset, std::string_view bytes) {
    Iconv convert("UTF-8", charset.c_str());
    if (!convert.Valid()) return std::nullopt;
    return Utf8ToUtf16(convert.Convert(bytes, [](std::string& out, unsigned char) {
        out += "\xEF\xBF\xBD";
        return std::size_t{1};
    }));
}

bool UpperHalf(const std::string& charset, std::array<char16_t, 128>& upper) {
    const Iconv convert("UTF-16LE", charset.c_str());
    if (!convert.Valid()) return false;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ::iconv(convert.Handle(), nullptr, nullptr, nullptr, nullptr);
        const std::size_t done = ::iconv(convert.Handle(), &inPtr, &inLeft, &outPtr, &outLeft);
        // One byte, one UTF-16 unit; anything else (undefined, or a multi-byte set) keeps the
        // byte's own value.
        const bool single = done != static_cast<std::size_t>(-1) && inLeft == 0 && sizeof out - outLeft == 2;
        upper[static_cast<std::size_t>(b - 0x80)] =
            single ? static_cast<char16_t>(out[0] | (out[1] << 8)) : static_cast<char16_t>(b);
    }
    return true;
}

}  // namespace lecterna::codepage
