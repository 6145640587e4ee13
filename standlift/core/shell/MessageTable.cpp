// Message file parsing: byte-order mark or system code page, CR LF / LF / CR line ends,
// malformed lines skipped without notice.
#include "shell/MessageTable.h"

#include "shell/FileRead.h"
#include "shell/TextUtil.h"
#include "text/TextCodec.h"

#include <vector>

namespace lecterna {

const std::string& MessageTable::operator[](int number) const {
    static const std::string kEmpty;
    return number >= 0 && number < kSize ? FEntries[static_cast<std::size_t>(number)] : kEmpty;
}

void MessageTable::Set(int number, std::string text) {
    if (number >= 0 && number < kSize) FEntries[static_cast<std::size_t>(number)] = std::move(text);
}

int MessageNumber(std::string_view text) {
    // Blanks (U+0020 only) may lead the number.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return -1;
    return ParseDecimalIndex(text.substr(first), MessageTable::kSize).Value.value_or(-1);
}

MessageTable ParseMessageFile(std::string_view bytes) {
    MessageTable table;
    const std::vector<std::u16string> lines = SplitLines(DecodeText(bytes).text);
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::u16string& line = lines[n];
        const std::size_t eq = line.find(u'=');
        if (eq == std::u16string::npos) continue;
        const int number = MessageNumber(Utf16ToUtf8(std::u16string_view(line).substr(0, eq)));
        if (number < 0) continue;
        table.Set(number, Utf16ToUtf8(std::u16string_view(line).substr(eq + 1)));
    }
    return table;
}

MessageTable LoadMessageTable(const std::string& path) {
    // The start-up check has already refused a missing file; one that vanished or cannot
    // be read since leaves every text empty, as the program has always run then.
    const FileReadResult read = ReadWholeFile(path);
    if (read.Status != FileReadStatus::Read) return MessageTable();
    return ParseMessageFile(read.Bytes);
}

}  // namespace lecterna
