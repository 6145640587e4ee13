// The hand control's udev rule, read the way udev reads it: every item a known key with an
// operator that key takes and a quoted value, every GOTO to a LABEL that exists; then run
// against the devices a plugged-in adapter brings (its tty and its usb-serial port) and
// against devices it must leave alone. This machine's udev has no offline rule check.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One comma-separated item of a rule line, as ParseItem splits it. For `ATTRS{idVendor}=="0403"`,
// Key is ATTRS, Attribute is idVendor, Op is == and Value is 0403 without its quotes. Attribute
// stays empty when the item has no braces.
struct RuleItem {
    std::string Key;        // e.g. ATTRS
    std::string Attribute;  // the part in braces, e.g. idVendor
    std::string Op;         // == != = += -= :=
    std::string Value;
};

using Rule = std::vector<RuleItem>;

// Rules keeps file order, which ApplyRules depends on for GOTO and LABEL. Errors gathers every
// problem, and reading goes on past each one so a single run reports them all.
struct RuleFile {
    std::vector<Rule> Rules;
    std::vector<std::string> Errors;
};

// Keys allowed with == or !=. ReadRules picks this set or kAssignKeys by the item's operator, so
// ENV, ATTR and TAG are listed in both because they can either match or assign.
const std::set<std::string> kMatchKeys = {"ACTION",  "SUBSYSTEM", "SUBSYSTEMS", "KERNEL", "KERNELS", "DRIVER",
                                          "DRIVERS", "ATTR",      "ATTRS",      "ENV",    "TAG",     "DEVPATH"};
const std::set<std::string> kAssignKeys = {"GROUP", "MODE", "OWNER", "SYMLINK", "ENV",  "ATTR",
                                           "RUN",   "TAG",  "GOTO",  "LABEL",   "NAME", "OPTIONS"};
// Keys that are only well formed with a {attribute} part; ReadRules flags them when the braces are
// missing.
const std::set<std::string> kWithAttribute = {"ATTR", "ATTRS", "ENV"};

// Returns nullopt for a brace that never closes, for no known operator, or for a value that is not
// quoted to the end of the text. The key is the leading run of capitals and underscores, so it can
// be empty; an empty key then fails both key sets in ReadRules.
std::optional<RuleItem> ParseItem(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (std::isupper(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    RuleItem item;
    item.Key = text.substr(0, i);
    if (i < text.size() && text[i] == '{') {
        const std::size_t close = text.find('}', i);
        if (close == std::string::npos) return std::nullopt;
        item.Attribute = text.substr(i + 1, close - i - 1);
        i = close + 1;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    // The two-character operators are tried before "=", so that "==" is never read as "=" followed
    // by a value beginning with "=".
    for (const char* op : {"==", "!=", "+=", "-=", ":=", "="}) {
        if (text.compare(i, std::string(op).size(), op) == 0) {
            item.Op = op;
            break;
        }
    }
    if (item.Op.empty()) return std::nullopt;
    i += item.Op.size();
    while (i < text.size() && text[i] == ' ') ++i;
    // Checking i first keeps back() off an empty item. The size test rejects a lone quote, which
    // would otherwise count as both the opening and the closing one.
    if (i >= text.size() || text[i] != '"' || text.back() != '"' || text.size() - i < 2) return std::nullopt;
    // Only the outer quotes are removed.
    item.Value = text.substr(i + 1, text.size() - i - 2);
    return item;
}

// Splits a rule line at the commas between items (values here hold no commas or quotes).
RuleFile ReadRules(const std::string& path) {
    RuleFile file;
    std::ifstream in(path);
    // A missing file yields one error and no rules, so the well-formedness test fails on that
    // error and again on its empty-rules assertion.
    if (!in) {
        file.Errors.push_back("cannot read " + path);
        return file;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Every physical line is counted, including skipped ones, so error messages give the
        // file's own line numbers.
        ++number;
        const std::size_t first = line.find_first_not_of(" \t");
        // Lines that are blank or start with # after indentation make no rule.
        if (first == std::string::npos || line[first] == '#') continue;
        Rule rule;
        std::stringstream items(line.substr(first));
        std::string text;
        // A trailing comma gives an empty item, which ParseItem rejects and which is then reported
        // as an error.
        while (std::getline(items, text, ',')) {
            const std::size_t start = text.find_first_not_of(' ');
            const std::size_t end = text.find_last_not_of(' ');
            const std::string trimmed = start == std::string::npos ? "" : text.substr(start, end - start + 1);
            const std::optional<RuleItem> item = ParseItem(trimmed);
            const std::string where = "line " + std::to_string(number) + ": " + trimmed;
            // A bad item is reported and left out, but the other items on the line still form the
            // rule.
            if (!item) {
                file.Errors.push_back(where + ": not KEY OP \"value\"");
                continue;
            }
            // The operator alone decides whether the item is checked as a match key or as an
            // assignment key.
            const bool match = item->Op == "==" || item->Op == "!=";
            if (!(match ? kMatchKeys : kAssignKeys).count(item->Key))
                file.Errors.push_back(where + ": " + item->Key + " does not take " + item->Op);
            if (kWithAttribute.count(item->Key) != 0 && item->Attribute.empty())
                file.Errors.push_back(where + ": " + item->Key + " needs {attribute}");
            // GOTO and LABEL are in kAssignKeys, so GOTO=="x" fails both this check and the
            // key-set check.
            if ((item->Key == "GOTO" || item->Key == "LABEL") && item->Op != "=")
                file.Errors.push_back(where + ": " + item->Key + " takes =");
            rule.push_back(*item);
        }
        // Every non-comment line adds one rule, even when all of its items were rejected.
        file.Rules.push_back(rule);
    }
    return file;
}

// A device event as udev sees it: the device and its ancestors (nearest first).
struct DeviceLevel {
    // The tty level has an empty Driver, which a DRIVERS pattern such as "ftdi_sio" does not
    // match.
    std::string Subsystem;
    std::string Driver;
    std::map<std::string, std::string> Attributes;
};

struct DeviceEvent {
    std::string Action;
    std::vector<DeviceLevel> Levels;  // Levels[0] is the device itself
};

struct Outcome {
    // The key is the item key with "{attribute}" added when present, so a later rule that assigns
    // the same key replaces the earlier value. Symlinks accumulate instead.
    std::map<std::string, std::string> Assigned;  // GROUP, MODE, ENV{...}, ATTR{...}
    std::set<std::string> Symlinks;
};

// The match succeeds only when fnmatch returns 0; with flags 0, *, ? and [] act as shell
// wildcards.
bool Glob(const std::string& pattern, const std::string& value) {
    return ::fnmatch(pattern.c_str(), value.c_str(), 0) == 0;
}

// Used both for parent keys on any level and for ATTR on the device itself. Every key other than
// SUBSYSTEMS and DRIVERS is looked up as an attribute, so a missing attribute never matches.
bool MatchesOn(const RuleItem& item, const DeviceLevel& level) {
    if (item.Key == "SUBSYSTEMS") return Glob(item.Value, level.Subsystem);
    if (item.Key == "DRIVERS") return Glob(item.Value, level.Driver);
    const auto attribute = level.Attributes.find(item.Attribute);
    return attribute != level.Attributes.end() && Glob(item.Value, attribute->second);
}

// The parent keys (ATTRS, DRIVERS, SUBSYSTEMS) of one rule must all hold on one ancestor.
bool Matches(const Rule& rule, const DeviceEvent& event, const std::map<std::string, std::string>& env) {
    // Parent keys are collected and tried only after every key about the device itself has passed.
    std::vector<const RuleItem*> parentKeys;
    for (const RuleItem& item : rule) {
        // Assignment items take no part in matching.
        if (item.Op != "==" && item.Op != "!=") continue;
        bool holds = true;
        if (item.Key == "ACTION") {
            holds = Glob(item.Value, event.Action);
        } else if (item.Key == "SUBSYSTEM") {
            holds = Glob(item.Value, event.Levels[0].Subsystem);
        } else if (item.Key == "ATTR") {
            holds = MatchesOn(item, event.Levels[0]);
        } else if (item.Key == "DRIVER") {
            holds = Glob(item.Value, event.Levels[0].Driver);
        } else if (item.Key == "ENV") {
            const auto value = env.find(item.Attribute);
            holds = value != env.end() && Glob(item.Value, value->second);
        } else {
            parentKeys.push_back(&item);
            continue;
        }
        // An == item must hold and a != item must not. For example, ACTION!="remove" on a remove
        // event gives holds true against the expected false, so the rule fails.
        if (holds != (item.Op == "==")) return false;
    }
    if (parentKeys.empty()) return true;
    // Levels are tried nearest first, and one level must satisfy every parent key. In the events
    // below, ATTRS{idVendor} together with DRIVERS=="ftdi_sio" would fail, because the level with
    // the vendor has driver "usb".
    for (const DeviceLevel& level : event.Levels) {
        bool all = true;
        for (const RuleItem* item : parentKeys) all = all && MatchesOn(*item, level);
        if (all) return true;
    }
    return false;
}

// Rules are applied in file order to one Outcome. A GOTO in a matching rule skips the following
// rules until it reaches a rule that is nothing but the matching LABEL; if no such label follows,
// the rest of the file is skipped.
Outcome ApplyRules(const RuleFile& file, const DeviceEvent& event) {
    Outcome outcome;
    std::optional<std::string> skipTo;
    for (const Rule& rule : file.Rules) {
        if (skipTo) {
            // A LABEL only ends the skip when it stands alone on its line.
            if (rule.size() == 1 && rule[0].Key == "LABEL" && rule[0].Value == *skipTo) skipTo.reset();
            continue;
        }
        // ENV values are rebuilt before each rule from the ENV{...} assignments made so far, so a
        // rule can match on what an earlier rule set. For "ENV{ID_MM_DEVICE_IGNORE}" (24 chars),
        // substr(4, 19) leaves ID_MM_DEVICE_IGNORE.
        std::map<std::string, std::string> env;
        for (const auto& [key, value] : outcome.Assigned)
            if (key.rfind("ENV{", 0) == 0) env[key.substr(4, key.size() - 5)] = value;
        if (!Matches(rule, event, env)) continue;
        for (const RuleItem& item : rule) {
            if (item.Op == "==" || item.Op == "!=" || item.Key == "LABEL") continue;
            if (item.Key == "GOTO") {
                // Items after a GOTO in the same rule are not applied.
                skipTo = item.Value;
                break;
            }
            if (item.Key == "SYMLINK") {
                outcome.Symlinks.insert(item.Value);
                continue;
            }
            const std::string key = item.Attribute.empty() ? item.Key : item.Key + "{" + item.Attribute + "}";
            // Every assigning operator stores Value under the key and replaces any earlier value.
            outcome.Assigned[key] = item.Value;
        }
    }
    return outcome;
}

// The outermost level of each event; its serial is the same in every event.
DeviceLevel UsbDevice(const std::string& vendor, const std::string& product) {
    return {"usb", "usb", {{"idVendor", vendor}, {"idProduct", product}, {"serial", "00000001A"}}};
}

// Four levels, nearest first: the tty with no driver, the usb-serial port, the interface, then the
// USB device carrying vendor and product.
DeviceEvent Tty(const std::string& action, const std::string& vendor, const std::string& product) {
    return {action,
            {{"tty", "", {{"dev", "188:0"}}},
             {"usb-serial", "ftdi_sio", {{"latency_timer", "16"}}},
             {"usb", "ftdi_sio", {{"bInterfaceNumber", "00"}}},
             UsbDevice(vendor, product)}};
}

// The same chain without the tty, so Levels[0] is the usb-serial port.
DeviceEvent UsbSerialPort(const std::string& action, const std::string& vendor, const std::string& product) {
    return {action,
            {{"usb-serial", "ftdi_sio", {{"latency_timer", "16"}}},
             {"usb", "ftdi_sio", {{"bInterfaceNumber", "00"}}},
             UsbDevice(vendor, product)}};
}

// Each test reads the rule file again from the path given by LECTERNA_UDEV_RULE.
class HandControlRule : public ::testing::Test {
protected:
    RuleFile File = ReadRules(LECTERNA_UDEV_RULE);
};

TEST_F(HandControlRule, EveryItemIsWellFormedAndEveryGotoHasItsLabel) {
    // Each parse error is reported as its own failure before the label checks run.
    for (const std::string& error : File.Errors) ADD_FAILURE() << error;
    ASSERT_FALSE(File.Rules.empty());
    std::set<std::string> labels;
    std::set<std::string> gotos;
    for (const Rule& rule : File.Rules)
        for (const RuleItem& item : rule) {
            if (item.Key == "LABEL") labels.insert(item.Value);
            if (item.Key == "GOTO") gotos.insert(item.Value);
        }
    // A GOTO counts as resolved when its label is anywhere in the file, whether before or after
    // it.
    for (const std::string& target : gotos) EXPECT_TRUE(labels.count(target)) << "GOTO " << target << " has no LABEL";
}

TEST_F(HandControlRule, TheAdaptersTtyIsForDialoutIgnoredByModemManagerAndNamed) {
    Outcome tty = ApplyRules(File, Tty("add", "0403", "e7a9"));
    EXPECT_EQ(tty.Assigned["GROUP"], "dialout");
    EXPECT_EQ(tty.Assigned["MODE"], "0660");
    EXPECT_EQ(tty.Assigned["ENV{ID_MM_DEVICE_IGNORE}"], "1");
    EXPECT_TRUE(tty.Symlinks.count("lecterna-hand-control"));
    // The latency timer belongs to the port event, which the next test checks.
    EXPECT_EQ(tty.Assigned.count("ATTR{latency_timer}"), 0u) << "a tty has no latency timer of its own";

    // A later "change" event keeps what "add" set up.
    EXPECT_EQ(ApplyRules(File, Tty("change", "0403", "e7a9")).Assigned["GROUP"], "dialout");
}

TEST_F(HandControlRule, TheAdaptersPortGetsTheOneMillisecondLatencyTimer) {
    Outcome port = ApplyRules(File, UsbSerialPort("add", "0403", "e7a9"));
    EXPECT_EQ(port.Assigned["ATTR{latency_timer}"], "1");
    EXPECT_TRUE(port.Symlinks.empty());
}

// Name only labels the case; PrintTo and the name generator below use it.
struct OtherDevice {
    const char* Name;
    DeviceEvent Event;
};

// Test names show the device, not its bytes.
void PrintTo(const OtherDevice& device, std::ostream* out) { *out << device.Name; }

class HandControlRuleLeavesAlone : public HandControlRule, public ::testing::WithParamInterface<OtherDevice> {};

TEST_P(HandControlRuleLeavesAlone, AndAssignsNothing) {
    const Outcome outcome = ApplyRules(File, GetParam().Event);
    // gtest evaluates the streamed message only when the check fails, so begin() is only
    // dereferenced when Assigned is not empty.
    EXPECT_TRUE(outcome.Assigned.empty()) << outcome.Assigned.begin()->first;
    EXPECT_TRUE(outcome.Symlinks.empty());
}

// Cases: another product from the same vendor, the same product from another vendor, and remove
// events for the hand control's tty and port.
INSTANTIATE_TEST_SUITE_P(Devices, HandControlRuleLeavesAlone,
                         ::testing::Values(OtherDevice{"PlainFtdiAdapter", Tty("add", "0403", "6001")},
                                           OtherDevice{"PlainFtdiPort", UsbSerialPort("add", "0403", "6001")},
                                           OtherDevice{"OtherVendorSameProduct", Tty("add", "067b", "e7a9")},
                                           OtherDevice{"HandControlRemoved", Tty("remove", "0403", "e7a9")},
                                           OtherDevice{"HandControlPortRemoved",
                                                       UsbSerialPort("remove", "0403", "e7a9")}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
