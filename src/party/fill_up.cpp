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

void report_failure(Ui& ui, const Error& error, const std::string& what_happened) {
    ui.status_append(std::string(kFailed) + error.reason);
    ui.message(what_happened + "\r" + error.reason, kProgramName);
}

}  // namespace

void fill_up(const AppState& state, FileSystem& fs, Ui& ui) {
    const std::string name = display_name(state.selection.selected_name);
    const std::filesystem::path& savegame = state.selection.selected_path;
    if (state.selection.empty()) {
        ui.status_add("no savegame selected - nothing was changed");
        return;
    }
    const std::string untouched = "The savegame '" + name + "' was not changed.";

    ui.status_add("writing '" + std::string(kBackupName) + "' ... ");
    // The savegame is read once: the backup and the refresh both work on these bytes.
    auto content = fs.read_file(savegame);
    if (!content) {
        report_failure(ui, content.error(),
                       "The savegame could not be read, so nothing was done. " + untouched +
                           " The previous backup was kept as it was.");
        return;
    }
    platform::Bytes& bytes = content.value();
    if (auto backup = fs.replace_file(state.gamepath / kBackupName, bytes, savegame, true);
        !backup) {
        const std::string previous = backup.error().replaced
                                         ? "The new backup is in place but may not be on disk yet."
                                         : "The previous backup was kept as it was.";
        report_failure(
            ui, backup.error(),
            "The backup could not be written, so nothing was done. " + untouched + " " + previous);
        return;
    }
    ui.status_append(kDone);

    ui.status_add("opening '" + name + "' ... ");
    // A linked savegame is rewritten where it really lies, and the link stays a link.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(savegame, ec);
    if (ec) {
        report_failure(ui, Error{"cannot open '" + name + "': " + ec.message()}, untouched);
        return;
    }
    if (auto writable = fs.check_writable(real); !writable) {
        report_failure(ui, writable.error(), untouched);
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
    if (auto written = fs.replace_file(real, bytes, real, false); !written) {
        const std::string outcome =
            written.error().replaced
                ? "The savegame '" + name +
                      "' was refreshed, but the folder could not be synced to disk."
                : untouched + " The backup holds its content.";
        report_failure(ui, written.error(), "The savegame could not be written. " + outcome);
        return;
    }
    ui.status_append(kFinished);
}

}  // namespace qlm
