// The folder that receives the report, and the replace-by-rename write into it. Each platform
// implements the folder's few file operations; the order of them and the messages live here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dirprobe {

// A failure's reason as the system words it, e.g. "Permission denied".
using FailureReason = std::optional<std::string>;

class ReportFolder {
public:
    virtual ~ReportFolder() = default;

    // The full path of `name` in this folder, as the operator should read it in a message.
    virtual std::string PathOf(std::string_view name) const = 0;
    // Creates or truncates `name` and writes `bytes` to it, flushed to the disk.
    virtual FailureReason WriteNew(std::string_view name, std::string_view bytes) = 0;
    // Renames `from` over `to` in one step, replacing any file called `to`.
    virtual FailureReason MoveOver(std::string_view from, std::string_view to) = 0;
    // Removes `name` if it is there; a failure is the implementation's to log.
    virtual void Remove(std::string_view name) = 0;
};

// The sibling file that takes the text before it replaces `fileName`.
std::string SiblingFileName(std::string_view fileName);

// The message for a file that cannot be created: it names the file and the reason.
std::string CannotCreateMessage(std::string_view path, std::string_view reason);

// Writes `text` to `fileName` in `folder` through a sibling file renamed over it, so a failed
// write leaves any earlier file untouched and no partial file behind. Returns the message to
// show when it fails.
std::optional<std::string> ReplaceFile(ReportFolder& folder, std::string_view fileName, std::string_view text);

}  // namespace dirprobe
