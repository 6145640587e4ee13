// Parsing of standsim's options. Stand lists are comma-separated stand numbers (1..8);
// start heights are in height units and become counts through --scale.
#include "StandSimOptions.h"

#include <charconv>
#include <functional>
#include <map>

namespace lecterna::standsim {
namespace {

// The whole text must be a base-10 number within low..high; empty text, spaces or a leading '+'
// fail. E.g. "9" fails for 1..8.
bool ToInt(const std::string& text, long low, long high, long& value) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && stop == end && value >= low && value <= high;
}

// Splits at commas and checks every piece with ToInt, so empty text, "3,,5" or a trailing comma
// fail; "3,5" gives {3, 5}. The loop ends when start passes one beyond the last character.
bool ToList(const std::string& text, long low, long high, std::vector<long>& values) {
    values.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        long value = 0;
        if (!ToInt(text.substr(start, comma - start), low, high, value)) return false;
        values.push_back(value);
        start = comma + 1;
    }
    return !values.empty();
}

}  // namespace

std::string StandSimUsage() {
    return "Usage: standsim [options]\n"
           "Simulates the stand controller on a serial line. Opens a new pseudo-terminal\n"
           "(or the device given with --device), prints the path to open on standard output\n"
           "and answers command frames until SIGTERM or SIGINT.\n"
           "\n"
           "  --device PATH      serve this serial device instead of a new pseudo-terminal\n"
           "  --link PATH        place a symbolic link PATH to the port, replacing an existing\n"
           "                     link (e.g. <data folder>/ports/COM1); removed at exit\n"
           "  --stands N         stands 1..N are present (default 8); the others stay silent\n"
           "  --heights H1,H2..  start heights of stands 1, 2, ... in height units (default 0)\n"
           "  --scale N          controller counts per height unit (default 94)\n"
           "  --speed C          travel speed in counts per second (default 470; 0: at once)\n"
           "  --silent LIST      stands that never answer, e.g. 3,5\n"
           "  --answer-b LIST    stands that answer a height query with \"B\"\n"
           "  --noise N          send N random bytes (never ':') before each reply\n"
           "  --split N          write replies N bytes at a time\n"
           "  --split-gap MS     pause between the pieces of a split reply (default 0)\n"
           "  --delay MS         time from a frame's arrival to its effect and reply\n"
           "  --babble N         a stuck controller: send \":\" N \"B\" over and over, as fast as\n"
           "                     the line takes it (at the line rate with --pace), and ignore\n"
           "                     every frame received meanwhile\n"
           "  --babble-for MS    end the babble after MS milliseconds (default: never)\n"
           "  --babble-deaf      while babbling, read nothing either: what is sent waits in\n"
           "                     the line's buffers until the babble ends\n"
           "  --pace             send no faster than the line rate (8N1: 10 bits a byte)\n"
           "  --pace-input       take a frame as received only when its last byte would have\n"
           "                     arrived at the line rate\n"
           "  --baud N           line rate for --pace and --pace-input and for --device\n"
           "                     (default 9600: 1.04 ms a byte)\n"
           "  --log FILE         append every frame received, with a timestamp, to FILE, and\n"
           "                     when stands start moving and come to rest\n"
           "  --seed N           seed for the noise bytes (default 1)\n"
           "  --help             show this text\n"
           "\n"
           "Frames: \"*\" stand letter payload checksum CR LF. \"Q\" is answered with\n"
           "\":\" stand \"A\" four hex digits of the height in counts, two checksum digits,\n"
           "CR LF; \"A\" sets a target in hex counts, \"L\" sends the stand to 0, \"X\" stops it.\n"
           "Frames with a wrong checksum are logged and ignored.\n";
}

bool ParseStandSimOptions(const std::vector<std::string>& args, StandSimOptions& options, std::string& error) {
    StandSimConfig& config = options.Config;
    std::vector<long> heights;
    // The scale stays local until every option has been read, because --scale may come after
    // --heights.
    long scale = 94;
    using Setter = std::function<bool(const std::string&)>;
    // Makes a setter that stores a value only when it is a number within low..high.
    const auto number = [](long low, long high, auto store) {
        return Setter([=](const std::string& text) {
            long value = 0;
            if (!ToInt(text, low, high, value)) return false;
            store(value);
            return true;
        });
    };
    // Stand lists are added to the set, so repeated --silent or --answer-b options add up and
    // duplicate numbers count once.
    const auto standSet = [](std::set<int>& target) {
        return Setter([&target](const std::string& text) {
            std::vector<long> values;
            if (!ToList(text, 1, 8, values)) return false;
            target.insert(values.begin(), values.end());
            return true;
        });
    };
    // Options that take a value, given either as "--name=value" or as "--name value".
    const std::map<std::string, Setter> withValue = {
        {"--device",
         [&](const std::string& v) {
             config.Device = v;
             // The path is stored even when empty, but an empty value still fails the parse.
             return !v.empty();
         }},
        {"--link",
         [&](const std::string& v) {
             options.Link = v;
             return !v.empty();
         }},
        {"--log",
         [&](const std::string& v) {
             config.LogFile = v;
             return !v.empty();
         }},
        {"--stands", number(1, 8, [&](long v) { config.Stands.StandsPresent = static_cast<int>(v); })},
        {"--heights", [&](const std::string& v) { return ToList(v, 0, 0xFFFF, heights) && heights.size() <= 8; }},
        {"--scale", number(1, 0xFFFF, [&](long v) { scale = v; })},
        {"--speed", number(0, 1000000, [&](long v) { config.Stands.Speed = static_cast<double>(v); })},
        {"--silent", standSet(config.Stands.Silent)},
        {"--answer-b", standSet(config.Stands.AnswerB)},
        {"--noise", number(0, 4096, [&](long v) { config.NoiseBytes = static_cast<int>(v); })},
        {"--split", number(1, 64, [&](long v) { config.SplitBytes = static_cast<int>(v); })},
        {"--split-gap", number(0, 60000, [&](long v) { config.SplitGap = std::chrono::milliseconds(v); })},
        {"--delay", number(0, 60000, [&](long v) { config.ReplyDelay = std::chrono::milliseconds(v); })},
        {"--babble", number(1, 8, [&](long v) { config.BabbleStand = static_cast<int>(v); })},
        {"--babble-for", number(1, 86400000, [&](long v) { config.BabbleFor = std::chrono::milliseconds(v); })},
        {"--baud", number(50, 4000000, [&](long v) { config.Baud = static_cast<int>(v); })},
        {"--seed", number(0, 0xFFFFFFFFL, [&](long v) { config.Seed = static_cast<unsigned>(v); })},
    };
    // Flags take no value; a true field cannot be reset by a later argument.
    const std::map<std::string, bool*> flags = {
        {"--pace", &config.PaceOutput},
        {"--pace-input", &config.PaceInput},
        {"--babble-deaf", &config.BabbleDeaf},
        {"--help", &options.Help},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Only the first '=' splits, so the value may itself contain '='.
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasValue = true;
        }
        // A flag written with "=value" is not taken as a flag; it then misses the valued options
        // too and is reported as unknown.
        if (const auto flag = flags.find(name); flag != flags.end() && !hasValue) {
            *flag->second = true;
            continue;
        }
        const auto setter = withValue.find(name);
        if (setter == withValue.end()) {
            error = "unknown option " + args[i];
            return false;
        }
        // The next argument is taken as the value even when it starts with "--".
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        // Setters that stored their value before reporting failure leave it in the options, but
        // parsing stops here with an error.
        if (!setter->second(value)) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    // E.g. height 5 at scale 94 gives 470 counts, and 1000 gives 94000, clamped to 65535; stands
    // past the end of the list keep their start counts.
    for (std::size_t i = 0; i < heights.size(); ++i)
        config.Stands.StartCounts[i] = static_cast<unsigned>(std::min(heights[i] * scale, 0xFFFFL));
    return true;
}

}  // namespace lecterna::standsim
