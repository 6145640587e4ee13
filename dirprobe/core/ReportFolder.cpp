// Replace-by-rename of the report file over the folder's few operations.
#include "ReportFolder.h"

namespace dirprobe {

std::string SiblingFileName(std::string_view fileName) { return std::string(fileName) + ".new"; }

std::string CannotCreateMessage(std::string_view path, std::string_view reason) {
    std::string message = "Cannot create file \"";
    message += path;
    message += "\". ";
    message += reason;
    return message;
}

std::optional<std::string> ReplaceFile(ReportFolder& folder, std::string_view fileName, std::string_view text) {
    const std::string sibling = SiblingFileName(fileName);
    FailureReason failure = folder.WriteNew(sibling, text);
    if (!failure) failure = folder.MoveOver(sibling, fileName);
    if (!failure) return std::nullopt;
    // A sibling left half written would only confuse the next look into the folder.
    folder.Remove(sibling);
    return CannotCreateMessage(folder.PathOf(fileName), *failure);
}

}  // namespace dirprobe
