#include "core/command_line.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace qlm {
namespace {

CommandLine refused(CommandProblem::Kind kind, std::filesystem::path subject = {},
                    std::filesystem::path other = {}) {
    CommandLine command;
    command.action = CommandLine::Action::refuse;
    command.problem = {kind, std::move(subject), std::move(other)};
    return command;
}

}  // namespace

// A Windows option word: one slash, then a name with no further separator, as /help. A folder
// at the drive's root is given as C:\NAME or \NAME.
bool windows_option(const std::u8string& text) {
    // "/help" passes; "/" alone fails on its size, and "/home/saves" fails on its second slash, so
    // both are left to be read as folders.
    return text.size() > 1 && text[0] == u8'/' &&
           text.find_first_of(u8"/\\", 1) == std::u8string::npos;
}

namespace {

// What an option does; each row of kOptions names one word of it.
enum class Does { show_help, show_version, rest, restore, force, end_options };

struct Option {
    std::u8string_view word;
    Does does;
};

// The program's options, on every system: "/?" and "-?" too, as Windows programs answer them
// (no folder is named so).
constexpr Option kOptions[] = {
    {u8"--help", Does::show_help},       {u8"-h", Does::show_help},
    {u8"-?", Does::show_help},           {u8"/?", Does::show_help},
    {u8"--version", Does::show_version}, {u8"--rest", Does::rest},
    {u8"--restore", Does::restore},      {u8"--force", Does::force},
    {u8"--", Does::end_options},
};

// The option words of Windows programs, which Windows takes in any case.
constexpr Option kWindowsWords[] = {{u8"/h", Does::show_help}, {u8"/help", Does::show_help}};

std::optional<Does> look_up(std::u8string_view word, std::span<const Option> options) {
    for (const Option& option : options) {
        if (option.word == word) {
            return option.does;
        }
    }
    return std::nullopt;
}

std::u8string lower_case(std::u8string word) {
    for (char8_t& c : word) {
        c = c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c - u8'A' + u8'a') : c;
    }
    return word;
}

// What text is as an option: one of ours, unknown (an option's form, no option of ours), or
// nothing (a folder or savegame).
struct Read {
    bool is_option = false;
    std::optional<Does> does;
};

Read read_option(const std::u8string& text, bool windows_options) {
    if (const auto does = look_up(text, kOptions)) {
        return {true, does};
    }
    if (windows_options && windows_option(text)) {
        return {true, look_up(lower_case(text), kWindowsWords)};
    }
    return {text.starts_with(u8"-"), std::nullopt};
}

// The reading of the arguments, left to right.
class Reader {
  public:
    Reader(const std::vector<std::filesystem::path>& arguments, bool windows_options)
        : arguments_(arguments), windows_options_(windows_options) {}

    CommandLine read() {
        for (at_ = 0; at_ < arguments_.size(); ++at_) {
            const std::filesystem::path& argument = arguments_[at_];
            // Compared as UTF-8 so that the options read the same on every platform.
            const Read read = ended_ ? Read{} : read_option(argument.u8string(), windows_options_);
            if (!read.is_option) {
                if (auto refusal = take_folder(argument)) {
                    return std::move(*refusal);
                }
                continue;
            }
            if (!read.does) {
                return refused(CommandProblem::Kind::unknown_option, argument);
            }
            if (auto answer = take(*read.does, argument)) {
                return std::move(*answer);  // an answer, or a refusal, ends the reading
            }
        }
        return together();
    }

  private:
    // Takes one option of ours; what ends the reading at once, where it does.
    std::optional<CommandLine> take(Does does, const std::filesystem::path& argument) {
        switch (does) {
            case Does::show_help:
            case Does::show_version: {
                CommandLine answer;
                answer.action = does == Does::show_help ? CommandLine::Action::show_help
                                                        : CommandLine::Action::show_version;
                return answer;
            }
            case Does::rest:
            case Does::restore:
                return take_savegame(does, argument);
            case Does::force:
                command_.force = true;
                return std::nullopt;
            case Does::end_options:
                ended_ = true;
                return std::nullopt;
        }
        return std::nullopt;
    }

    // --rest and --restore take the next argument as their savegame, whatever it looks like.
    std::optional<CommandLine> take_savegame(Does does, const std::filesystem::path& argument) {
        if (command_.savegame) {
            return refused(CommandProblem::Kind::savegame_twice);
        }
        if (at_ + 1 == arguments_.size()) {
            return refused(CommandProblem::Kind::needs_savegame, argument);
        }
        command_.savegame = arguments_[++at_];
        if (command_.savegame->empty()) {
            return refused(CommandProblem::Kind::empty_savegame);
        }
        command_.action =
            does == Does::rest ? CommandLine::Action::rest : CommandLine::Action::restore;
        return std::nullopt;
    }

    // One folder (or savegame) at most; several given at once are kept for the refusal.
    std::optional<CommandLine> take_folder(const std::filesystem::path& argument) {
        if (argument.empty()) {
            return refused(CommandProblem::Kind::empty_folder);
        }
        if (command_.folder) {
            CommandLine refusal =
                refused(CommandProblem::Kind::several_folders, *command_.folder, argument);
            refusal.several.push_back(*command_.folder);
            refusal.several.insert(refusal.several.end(),
                                   arguments_.begin() + static_cast<std::ptrdiff_t>(at_),
                                   arguments_.end());
            return refusal;
        }
        command_.folder = argument;
        return std::nullopt;
    }

    // The rules between options, once all are read.
    CommandLine together() const {
        if (command_.force && command_.action != CommandLine::Action::restore) {
            return refused(CommandProblem::Kind::force_without_restore);
        }
        if (command_.savegame && command_.folder) {
            return refused(CommandProblem::Kind::folder_beside_savegame, *command_.folder);
        }
        return command_;
    }

    const std::vector<std::filesystem::path>& arguments_;
    const bool windows_options_;
    std::size_t at_ = 0;
    bool ended_ = false;
    CommandLine command_;
};

}  // namespace

CommandLine parse_command_line(const std::vector<std::filesystem::path>& arguments,
                               bool windows_options) {
    return Reader(arguments, windows_options).read();
}

}  // namespace qlm
