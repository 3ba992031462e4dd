#include "sim/command_line.h"

#include "sim/text_format.h"
#include "ui/version.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

constexpr long kMaxComNumber = 256;
constexpr long kMaxSpeed = 100'000'000;
// The two rates instruments of this family are usually set to.
constexpr int kLowSpeed = 9600;
constexpr int kHighSpeed = 38400;
constexpr long kMaxStreamLines = 1'000'000'000;
constexpr long kMaxReadRate = 100'000'000;

const char* NonEmptyEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Splits "--name=value" so both that and "--name value" work.
struct SArgument
{
    std::string name;
    std::optional<std::string> inlineValue;
};

SArgument SplitArgument(const std::string& argument)
{
    const auto equals = argument.find('=');
    if (argument.rfind("--", 0) != 0 || equals == std::string::npos)
        return {argument, std::nullopt};
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

} // namespace

bool ParseSpeedList(std::string_view text, SimOptions& options)
{
    options.answerAnySpeed = text == "any";
    options.speeds.clear();
    if (text == "any" || text == "none")
        return true;
    if (text == "either")
    {
        options.speeds = {kLowSpeed, kHighSpeed};
        return true;
    }
    for (std::size_t start = 0; start <= text.size();)
    {
        const auto comma = std::min(text.find(',', start), text.size());
        const auto speed = ParseInteger(text.substr(start, comma - start), 1, kMaxSpeed);
        if (!speed)
            return false;
        options.speeds.push_back(static_cast<int>(*speed));
        start = comma + 1;
    }
    return true;
}

// The terminal's rule for where per-user configuration lives, written again here so
// that the simulator builds from its own folder and the identity header alone; the test
// DefaultPortsFolderMatchesTheTerminals holds the two to the same answers.
std::optional<std::filesystem::path> DefaultPortsFolder()
{
    if (const char* ports = NonEmptyEnvironment(version::kPortsVariable))
        return std::filesystem::path(ports);
    std::filesystem::path base;
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome && *configHome == '/')
        base = configHome;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::filesystem::path(home) / ".config";
    else
        return std::nullopt;
    return base / version::kCompanyName / version::kPortsFolder;
}

std::optional<SCommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string* error)
{
    SCommandLine result;
    SimOptions& options = result.options;
    bool portsGiven = false;
    const auto fail = [&](const std::string& reason) -> std::optional<SCommandLine> {
        if (error)
            *error = reason;
        return std::nullopt;
    };

    const std::map<std::string_view, std::function<void()>> flags{
        {"--silent-at-wrong-speed", [&] { options.garbleAtWrongSpeed = false; }},
        {"--chatter", [&] { options.chatter = true; }},
    };
    const std::map<std::string_view, std::function<bool(const std::string&)>> valued{
        {"--ports",
         [&](const std::string& text) {
             options.portsFolder = text;
             portsGiven = true;
             return !text.empty();
         }},
        {"--com",
         [&](const std::string& text) {
             const auto number = ParseInteger(text, 1, kMaxComNumber);
             options.comNumber = static_cast<int>(number.value_or(0));
             return number.has_value();
         }},
        {"--brand",
         [&](const std::string& text) {
             options.brand = text;
             return !text.empty();
         }},
        {"--identity",
         [&](const std::string& text) {
             options.identity = text;
             return true;
         }},
        {"--speeds", [&](const std::string& text) { return ParseSpeedList(text, options); }},
        {"--stream-after-connect",
         [&](const std::string& text) {
             const auto lines = ParseInteger(text, 0, kMaxStreamLines);
             options.streamAfterConnect = lines.value_or(0);
             return lines.has_value();
         }},
        {"--read-rate",
         [&](const std::string& text) {
             const auto rate = ParseInteger(text, 1, kMaxReadRate);
             options.readBytesPerSecond = static_cast<int>(rate.value_or(0));
             return rate.has_value();
         }},
        {"--log",
         [&](const std::string& text) {
             options.logFile = text;
             return !text.empty();
         }},
    };

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const auto [name, inlineValue] = SplitArgument(arguments[i]);
        if (name == "--help" || name == "-h")
        {
            result.showHelp = true;
            return result;
        }
        if (const auto flag = flags.find(name); flag != flags.end())
        {
            if (inlineValue)
                return fail(name + " takes no value");
            flag->second();
            continue;
        }
        const auto option = valued.find(name);
        if (option == valued.end())
            return fail("unknown option " + arguments[i]);
        if (!inlineValue && i + 1 == arguments.size())
            return fail(name + " needs a value");
        const std::string text = inlineValue ? *inlineValue : arguments[++i];
        if (!option->second(text))
            return fail("bad value for " + name + ": '" + text + "'");
    }

    if (!portsGiven)
    {
        const auto folder = DefaultPortsFolder();
        if (!folder)
            return fail(std::string("no ports folder: set ") + version::kPortsVariable +
                        " or an absolute HOME, or pass --ports");
        options.portsFolder = *folder;
    }
    return result;
}

std::string HelpText()
{
    const std::string ports = version::kPortsVariable;
    return R"(Usage: halvex-sim [OPTIONS]

Plays a laser-diode driver / temperature controller on a pseudo-terminal and
publishes it as COM<n> in the ports folder: a link <folder>/COM<n> to the device.

To try it, start an instrument on COM1 in a folder of your own:
  )" + ports +
           R"(=/tmp/ports halvex-sim --com 1
then start the terminal with the same )" +
           ports + R"(=/tmp/ports, open COM1 at
38400 baud and type *IDN? and Enter. Without )" +
           ports + R"( both use the
terminal's default folder, $XDG_CONFIG_HOME/)" +
           version::kCompanyName + R"(/ports (with
~/.config when XDG_CONFIG_HOME is unset or relative).

Options:
  --ports DIR                 the ports folder (default as above)
  --com N                     publish as COM<N> (default 1)
  --brand NAME                maker named in the identity (default Halvex)
  --identity TEXT             the whole *IDN? answer
  --speeds LIST               line speeds it answers at: rates such as 9600,38400,
                              or either (9600 and 38400), any, none
                              (default 9600,38400,115200)
  --silent-at-wrong-speed     at another speed say nothing (default: garbage)
  --stream-after-connect N    after the first ERR? of each connection, send N
                              numbered 64-byte lines
  --chatter                   send status lines without pause from the start
  --read-rate B               read at most B bytes a second, 64 at a time, as a
                              slow line does (960 for 9600 baud; default: all)
  --log FILE                  append every received chunk, with time, speed,
                              hex and text, to FILE (follow it with tail -f)
  --help                      show this help

Commands on standard input, one per line:
  unplug                      pull the cable: the device hangs up, the link goes
  plug                        plug back in (the /dev/pts number may change)
  replug [MS]                 unplug, wait MS milliseconds (default 1000), plug
  stream N [RATE]             send N numbered lines at full speed, or paced at
                              RATE bytes per second
  chatter on|off              status lines without pause, or stop them
  send TEXT                   send raw bytes; \r \n \t \\ \xHH are understood
  status                      show the device, line speed and settings
  quit                        remove the link and exit

End of input does not quit, so it can run in the background from a script.
Signals: SIGUSR1 unplugs, SIGUSR2 plugs back in, SIGINT and SIGTERM quit
(removing the link).
)";
}
