#include "party/fill_up.hpp"

#include <string>

#include "core/app_state.hpp"
#include "core/text.hpp"
#include "core/ui.hpp"
#include "party/party_block.hpp"
#include "platform/file_system.hpp"

namespace qlm {
namespace {

constexpr std::string_view kDone = "done";
constexpr std::string_view kFinished = "done.   ready_______________________";
constexpr std::string_view kFailed = "failed: ";

// Completes the current line with the reason and tells the player what failed and what state
// the files are in.
void report_failure(Ui& ui, const Error& error, const std::string& headline,
                    const std::string& outcome) {
    ui.status_append(std::string(kFailed) + error.reason);
    ui.message(headline + ":\r" + error.reason + "\r" + outcome, kProgramName);
}

}  // namespace

void fill_up(const AppState& state, FileSystem& fs, Ui& ui) {
    const std::string name = display_name(state.selection.selected_name);
    const std::filesystem::path& savegame = state.selection.selected_path;
    if (state.selection.empty()) {
        ui.status_add("no savegame selected - nothing was changed");
        return;
    }
    const std::string savegame_text = "The savegame '" + name + "'";
    const std::string backup_kept = "The previous backup is as it was.";
    const std::string backup_holds = "It was not changed; the backup holds its content.";

    ui.status_add("writing '" + std::string(kBackupName) + "' ... ");
    // The savegame is read once: the backup and the refresh both work on these bytes.
    auto content = fs.read_file(savegame);
    if (!content) {
        report_failure(ui, content.error(), savegame_text + " could not be read",
                       "Nothing was changed. " + backup_kept);
        return;
    }
    platform::Bytes& bytes = content.value().bytes;
    // The read followed any link, so these are the real savegame's permissions.
    const platform::Permissions& permissions = content.value().permissions;
    if (auto backup = fs.replace_file(state.gamepath / kBackupName, bytes, permissions, true);
        !backup) {
        report_failure(
            ui, backup.error(),
            "The backup '" + std::string(kBackupName) + "' could not be written",
            savegame_text + " was not changed. " +
                (backup.error().replaced ? "The new backup is in place but may not be on disk yet."
                                         : backup_kept));
        return;
    }
    ui.status_append(kDone);

    ui.status_add("opening '" + name + "' ... ");
    // A linked savegame is rewritten where it really lies, and the link stays a link.
    std::error_code ec;
    const bool linked = std::filesystem::is_symlink(savegame, ec);
    const std::filesystem::path real =
        linked && !ec ? std::filesystem::canonical(savegame, ec) : savegame;
    if (ec) {
        report_failure(ui, Error{"cannot open '" + name + "': " + ec.message()},
                       savegame_text + " cannot be refreshed", backup_holds);
        return;
    }
    if (auto writable = fs.check_writable(real); !writable) {
        report_failure(ui, writable.error(), savegame_text + " cannot be refreshed", backup_holds);
        return;
    }
    ui.status_append(kDone);

    if (bytes.size() < party::kMinimumLength) {
        ui.message(
            "the file '" + name + "' is too short for being a savegame - terminating program ...",
            kProgramName);
        ui.terminate(1);
        return;
    }

    for (std::size_t k = 0; k < party::kRecordCount; ++k) {
        const auto record =
            std::span(bytes).subspan(party::record_offset(bytes.size(), k), party::kRecordSize);
        ui.status_add("modifying '" + party::record_name(record) + "' ... ");
        party::refresh_record(record);
        ui.status_append(kDone);
    }

    // The refreshed bytes reach the disk here, all at once, so a failure leaves the old file.
    ui.status_add("closing file ... ");
    if (auto written = fs.replace_file(real, bytes, permissions, false); !written) {
        report_failure(ui, written.error(), savegame_text + " could not be written",
                       written.error().replaced
                           ? "It was refreshed, but the folder could not be synced to disk."
                           : backup_holds);
        return;
    }
    ui.status_append(kFinished);
}

}  // namespace qlm
