// What only the Windows build meets: files held open by another program.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include "party/fill_up.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refresh.hpp"
#include "savegame_fixture.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;

TEST(WindowsSharing, SavegameHeldOpenByAnotherProgramIsReportedAsInUse) {
    fixture::TempDir dir;
    const auto old = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", old);
    // Another program holds the savegame open and shares it with nobody.
    HANDLE held = CreateFileW((dir / "GAME1.SGM").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const fixture::RecordingUi ui = fixture::refresh_in(dir.path());
    CloseHandle(held);

    ASSERT_FALSE(ui.lines.empty());
    EXPECT_EQ(ui.lines.back(),
              "writing 'qlm_backup.bak' ... failed: 'GAME1.SGM' is in use by another program");
    EXPECT_EQ(fixture::read_file(dir / "GAME1.SGM"), old);
    EXPECT_FALSE(ui.exit_status);
}

TEST(WindowsPaths, SelectionJoinsWithOneBackslash) {
    fixture::CoreState state;
    state.gamepath = L"C:\\WIZGOLD";
    state.catalogue.entries = {make_entry("GAME1.SGM", {})};
    select_entry(state.catalogue, state.gamepath, 1, state.selection);
    EXPECT_EQ(state.selection.selected_path.native(), L"C:\\WIZGOLD\\GAME1.SGM");
}

}  // namespace
}  // namespace qlm
#endif
