#include "window/main_window.hpp"

#include <gtest/gtest.h>

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResource>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/text.hpp"
#include "core/version.hpp"
#include "held_lock.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refreshed_lines.hpp"
#include "same_bytes.hpp"
#include "savegame_fixture.hpp"
#include "system_words.hpp"
#include "window/app_state.hpp"
#include "window/controls.hpp"
#include "window/start_up.hpp"
#include "window/twips.hpp"
#include "words/messages.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

using RecordingDialogs = fixture::Recording<Dialogs>;

// The real file system, with a folder listing that can be made to fail as an unreadable
// folder's does (the tests may run as root, whom no permission stops).
class TestFileSystem : public FileSystem {
  public:
    Result<platform::Listing> list_files(const platform::Folder& folder,
                                         platform::NameFilter wanted,
                                         platform::Leftovers leftovers) override {
        if (listing_fails) {
            return *listing_fails;
        }
        return FileSystem::list_files(folder, wanted, leftovers);
    }
    std::optional<Failure> listing_fails;
};

std::vector<std::string> lines_of(const QListWidget* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) {
        lines.push_back(list->item(i)->text().toStdString());
    }
    return lines;
}

// A savegame folder with three savegames, GAME3 newest, and the window started on it.
class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        add("GAME1.SGM", 10, 1);
        add("Old.Dbs", 11, 2);
        add("GAME3.SGM", 12, 3);
    }

    void add(const std::string& name, int hour, std::uint32_t seed, std::size_t size = 6000) {
        saved[name] = fixture::make_savegame(size, fixture::kDefaultParty, seed);
        fixture::write_file(dir / name, saved[name]);
        fixture::set_local_mtime(dir / name, 2026, 12, 20, hour, 5, 0);
    }

    // The window and its controls: every one of the layout's table, found by its object name
    // as a screen reader would, and of its kind.
    void make_form() {
        form = std::make_unique<Form_main>(state, files, dialogs);
        for (const ControlLayout& layout : kControls) {
            QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(layout.name));
            ASSERT_NE(w, nullptr) << layout.name;
            const bool of_its_kind = layout.kind == ControlKind::label ? w->inherits("QLabel")
                                     : layout.kind == ControlKind::button
                                         ? w->inherits("QPushButton")
                                         : w->inherits("QListWidget");
            ASSERT_TRUE(of_its_kind) << layout.name;
            controls[static_cast<std::size_t>(layout.control)] = w;
        }
    }
    QWidget* control(Control c) const { return at(controls, c); }
    QLabel* label(Control c) const { return static_cast<QLabel*>(control(c)); }
    QPushButton* button(Control c) const { return static_cast<QPushButton*>(control(c)); }
    QListWidget* list(Control c) const { return static_cast<QListWidget*>(control(c)); }

    void start() { start_on(dir.path()); }

    // Started with a folder or a file given on the command line (or dropped onto the program).
    void start_on(const fs::path& given) {
        make_form();
        start_up(state, files, *form, dialogs, [given] { return Result<fs::path>(given); });
        QCoreApplication::processEvents();
    }

    void click_line(int row) {
        QListWidget* savegames = list(Control::SelectList);
        const QRect rect = savegames->visualItemRect(savegames->item(row));
        QTest::mouseClick(savegames->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // An activation with no press, as by the title bar or Alt+Tab: it reloads at once.
    void activate() { form->window_activated(); }

    // The player goes to another program: the window is no longer the active one.
    void go_away(QWidget& other) {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        // Within one program the toolkit reports no change of the program's state.
        form->window_deactivated();
    }

    // What X11 reports when a button goes down in the window: an XInput 2 press, laid out as
    // the protocol lays it out (its type at byte 8, its window at byte 24).
    void system_reports_press() {
        std::array<unsigned char, 64> press{};
        press[0] = 35;  // GenericEvent
        press[8] = 4;   // XI_ButtonPress
        const auto window = static_cast<std::uint32_t>(form->winId());
        std::memcpy(press.data() + 24, &window, sizeof window);
        form->nativeEventFilter("xcb_generic_event_t", press.data(), nullptr);
    }

    std::vector<std::string> status_lines() const { return lines_of(list(Control::status)); }
    std::vector<std::string> list_lines() const { return lines_of(list(Control::SelectList)); }

    ::testing::AssertionResult refreshed(const std::string& name) const {
        return fixture::same_bytes(fixture::read_file(dir / name),
                                   fixture::as_refreshed(saved.at(name)));
    }
    ::testing::AssertionResult untouched(const std::string& name) const {
        return fixture::same_bytes(fixture::read_file(dir / name), saved.at(name));
    }

    fixture::TempDir dir;
    std::map<std::string, Bytes> saved;
    AppState state;
    TestFileSystem files;
    RecordingDialogs dialogs;
    std::unique_ptr<Form_main> form;
    Controls controls{};
};

TEST_F(Window, StartsNarrowWithTheNewestSavegameSelected) {
    start();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8(kWindowTitle.data(), kWindowTitle.size()));
    EXPECT_EQ(status_lines(), std::vector<std::string>{"ready to go..."});
    EXPECT_EQ(list_lines(), (std::vector<std::string>{"GAME3.SGM", "Old.Dbs", "GAME1.SGM"}));
    EXPECT_EQ(list(Control::SelectList)->currentRow(), 0);
    EXPECT_TRUE(list(Control::SelectList)->item(0)->isSelected());
    EXPECT_EQ(state.selection.selected_name, "GAME3.SGM");
    EXPECT_EQ(state.selection.selected_path(), dir / "GAME3.SGM");
    EXPECT_EQ(button(Control::Comm_resize)->text(), "bigger");
    EXPECT_EQ(button(Control::Command3)->text(), "show time");
    EXPECT_FALSE(label(Control::Label4)->isVisible());
    EXPECT_EQ(label(Control::Label1)->x(), twips(140));
    EXPECT_EQ(form->size(), QSize(twips(3870), twips(4110)));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the window must not be resizable";
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(state.startup_done);
    EXPECT_FALSE(dialogs.exit_status);
}

// The icon is our own drawing, carried inside the program.
TEST_F(Window, CarriesItsOwnIcon) {
    start();
    const QImage image = form->windowIcon().pixmap(QSize(64, 64)).toImage();
    ASSERT_EQ(image.size(), QSize(64, 64)) << "the icon's resource is not in the program";
    EXPECT_NE(image.pixel(32, 32), image.pixel(0, 0)) << "a blank icon";
    // The window takes its icon from raw pixels kept beside the PNG that the desktop is given:
    // the two must be the same picture.
    const QImage png =
        QImage(QStringLiteral(":/quellmoor/icon.png")).convertToFormat(QImage::Format_RGBA8888);
    const QByteArray pixels = QResource(QStringLiteral(":/quellmoor/icon.rgba")).uncompressedData();
    EXPECT_TRUE(png.sizeInBytes() == pixels.size() &&
                std::memcmp(pixels.constData(), png.constBits(), pixels.size()) == 0)
        << "resources/icon.rgba is not icon.png: run qlm_icon_pixels on it";
}

TEST_F(Window, ControlsStandWhereTheLayoutPutsThem) {
    start();
    // Written out from the layout's description, not read from the program's table: this is
    // what the table must hold.
    struct Place {
        Control control;
        QString caption;
        int left, top, width, height;
        const char* family;
        double points;
        bool bold;
    };
    const Place places[] = {
        {Control::Command2, "reload list", 1920, 53, 975, 255, "Comic Sans MS", 8.25, false},
        {Control::Comm_resize, "bigger", 3000, 53, 735, 255, "Comic Sans MS", 8.25, false},
        {Control::SelectList, "", 120, 360, 3615, 1740, "System", 9.75, true},
        {Control::Comm_DoIt, "Let them rest ...", 240, 2190, 2295, 405, "Comic Sans MS", 9.75,
         true},
        {Control::Command1, "close", 2760, 2190, 855, 405, "Comic Sans MS", 9.75, true},
        {Control::Command3, "show time", 2640, 2670, 975, 255, "Comic Sans MS", 8.25, false},
        {Control::Label2, "status", 240, 2700, 735, 255, "Comic Sans MS", 9, true},
        {Control::status, "", 120, 2980, 3615, 960, "Comic Sans MS", 8.25, false},
        {Control::Label4, " time", 140, 45, 495, 255, "Comic Sans MS", 9, true},
    };
    for (const Place& place : places) {
        QWidget* const w = control(place.control);
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->geometry(), twips_rect(place.left, place.top, place.width, place.height));
        EXPECT_EQ(w->font().family(), place.family);
        EXPECT_EQ(w->font().pointSizeF(), place.points);
        EXPECT_EQ(w->font().bold(), place.bold);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), place.caption);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), place.caption);
        }
    }
    EXPECT_EQ(label(Control::Label1)->text(), " savegames");
    EXPECT_EQ(label(Control::Label1)->y(), twips(45));
    EXPECT_EQ(list(Control::SelectList)->palette().color(QPalette::Base), QColor(192, 192, 192));
    EXPECT_EQ(label(Control::Label2)->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0, 0, 0));
    EXPECT_FALSE(form->windowIcon().isNull());

    // The tab chain among the controls, labels left out because they take no focus.
    const std::vector<QWidget*> expected = {button(Control::Comm_DoIt),   list(Control::SelectList),
                                            button(Control::Command1),    list(Control::status),
                                            button(Control::Comm_resize), button(Control::Command2),
                                            button(Control::Command3)};
    std::vector<QWidget*> chain;
    QWidget* w = button(Control::Comm_DoIt);
    do {
        if (std::find(expected.begin(), expected.end(), w) != expected.end()) {
            chain.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w != button(Control::Comm_DoIt) && chain.size() < 20);
    EXPECT_EQ(chain, expected);
    for (QLabel* heading :
         {label(Control::Label1), label(Control::Label2), label(Control::Label4)}) {
        EXPECT_EQ(heading->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(Window, ThirdLineHighlightedIsTheSavegameRefreshed) {
    start();
    click_line(2);
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);

    EXPECT_TRUE(refreshed("GAME1.SGM"));
    EXPECT_TRUE(untouched("GAME3.SGM"));
    EXPECT_TRUE(untouched("Old.Dbs"));
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), saved["GAME1.SGM"]));
    std::vector<std::string> expected = {"ready to go..."};
    for (const std::string& line : fixture::refreshed_lines("GAME1.SGM")) {
        expected.push_back(line);
    }
    EXPECT_EQ(status_lines(), expected);
    EXPECT_TRUE(list(Control::status)->selectedItems().isEmpty());
}

TEST_F(Window, KeyboardChoiceIsRefreshedEvenWithoutFocusLoss) {
    start();
    list(Control::SelectList)->setFocus();
    QTest::keyClick(list(Control::SelectList), Qt::Key_Down);
    ASSERT_EQ(list(Control::SelectList)->currentRow(), 1);
    // A button pressed without taking the focus from the list.
    button(Control::Comm_DoIt)->click();
    EXPECT_TRUE(refreshed("Old.Dbs"));
    EXPECT_TRUE(untouched("GAME3.SGM"));
}

TEST_F(Window, WidthToggleTwiceGivesBackTheNarrowWindow) {
    start();
    QTest::mouseClick(button(Control::Comm_resize), Qt::LeftButton);
    EXPECT_EQ(button(Control::Comm_resize)->text(), "smaller");
    EXPECT_EQ(form->width(), twips(6510));
    EXPECT_EQ(list(Control::SelectList)->width(), twips(6255));
    EXPECT_EQ(list(Control::status)->width(), twips(6255));
    EXPECT_EQ(form->height(), twips(4110));
    EXPECT_EQ(button(Control::Command1)->geometry(), twips_rect(2760, 2190, 855, 405));

    QTest::mouseClick(button(Control::Comm_resize), Qt::LeftButton);
    EXPECT_EQ(button(Control::Comm_resize)->text(), "bigger");
    EXPECT_EQ(form->width(), twips(3870));
    EXPECT_EQ(list(Control::SelectList)->width(), twips(3615));
    EXPECT_EQ(list(Control::status)->width(), twips(3615));
    EXPECT_EQ(status_lines().size(), 1u) << "the width toggle does not reload";
}

TEST_F(Window, TimeToggleShowsTimesAndReloadsEachTime) {
    start();
    click_line(1);
    QTest::mouseClick(button(Control::Command3), Qt::LeftButton);
    EXPECT_EQ(button(Control::Command3)->text(), "hide time");
    EXPECT_TRUE(state.show_time);
    EXPECT_TRUE(label(Control::Label4)->isVisible());
    EXPECT_EQ(label(Control::Label1)->x(), twips(860));
    EXPECT_EQ(list_lines(),
              (std::vector<std::string>{"12:05 GAME3.SGM", "11:05 Old.Dbs", "10:05 GAME1.SGM"}));
    EXPECT_EQ(state.selection.selected_name, "GAME3.SGM") << "a reload selects the newest again";

    QTest::mouseClick(button(Control::Command3), Qt::LeftButton);
    EXPECT_EQ(button(Control::Command3)->text(), "show time");
    EXPECT_FALSE(label(Control::Label4)->isVisible());
    EXPECT_EQ(label(Control::Label1)->x(), twips(140));
    EXPECT_EQ(list_lines(), (std::vector<std::string>{"GAME3.SGM", "Old.Dbs", "GAME1.SGM"}));
    EXPECT_EQ(status_lines(),
              (std::vector<std::string>{"ready to go...", "ready to go...", "ready to go..."}));
}

TEST_F(Window, ReloadListFindsANewSavegameAndSelectsIt) {
    start();
    click_line(2);
    add("NEW.SGM", 13, 4);
    QTest::mouseClick(button(Control::Command2), Qt::LeftButton);
    EXPECT_EQ(list_lines().front(), "NEW.SGM");
    EXPECT_EQ(list(Control::SelectList)->currentRow(), 0);
    EXPECT_EQ(state.selection.selected_name, "NEW.SGM");
    EXPECT_EQ(status_lines().size(), 2u);
}

TEST_F(Window, ActivationsDuringStartUpDoNotReload) {
    make_form();
    state.gamepath = dir.path();
    activate();
    activate();
    EXPECT_EQ(list(Control::status)->count(), 0);
}

TEST_F(Window, EveryActivationAfterTheFirstReloadsOnce) {
    make_form();
    state.startup_done = true;
    state.gamepath = dir.path();
    state.folder = platform::open_folder(dir.path()).value();
    activate();
    EXPECT_EQ(list(Control::status)->count(), 0) << "the first activation never reloads";
    activate();
    EXPECT_EQ(list(Control::status)->count(), 1);
}

TEST_F(Window, ReturningToTheWindowRescansTheFolder) {
    start();
    // The first activation comes whenever the platform reports it; here it may not have yet.
    if (form->activation_count() == 0) {
        activate();
    }
    const int before = list(Control::status)->count();
    add("NEW.SGM", 13, 4);
    activate();
    EXPECT_EQ(list(Control::status)->count(), before + 1);
    EXPECT_EQ(list_lines().front(), "NEW.SGM");
    EXPECT_EQ(state.selection.selected_name, "NEW.SGM");
    activate();
    EXPECT_EQ(list(Control::status)->count(), before + 2) << "one reload per activation";
}

TEST_F(Window, NoReloadWhileAMessageIsOpen) {
    start();
    if (form->activation_count() == 0) {
        activate();
    }
    const int before = list(Control::status)->count();
    QDialog message(form.get());
    message.setModal(true);
    message.show();
    activate();
    EXPECT_EQ(list(Control::status)->count(), before);
    message.hide();
    activate();
    EXPECT_EQ(list(Control::status)->count(), before + 1);
}

// A player comes back to the window by clicking into it: the return rescans at once, and the
// press acts on what was on screen. A line clicked is the savegame that stood there; a press
// on "Let them rest ..." refreshes the highlighted savegame only where the folder holds the
// same savegames as before. Later presses act on the list as it now is.
struct ReturnByPress {
    const char* title;
    bool reported_first;  // the toolkit delivers the press before the activation
    const char* pressed;  // the object name of the widget pressed
    int line;             // with the savegame list: the line clicked
    bool game_saves;      // the game writes NEW.SGM while the player is away
    const char* refreshed;
};

std::ostream& operator<<(std::ostream& out, const ReturnByPress& c) {
    return out << c.title;
}

class ComingBack : public Window, public ::testing::WithParamInterface<ReturnByPress> {};

TEST_P(ComingBack, APressThatBringsTheWindowBackActsOnWhatWasOnScreen) {
    const ReturnByPress& c = GetParam();
    start();
    if (form->activation_count() == 0) {
        activate();
    }
    click_line(2);  // GAME1.SGM, the oldest, is highlighted when the player goes away
    QWidget other;
    go_away(other);
    if (c.game_saves) {
        add("NEW.SGM", 13, 4);
    }
    const auto lines = status_lines();

    QWidget* pressed = std::string_view(c.pressed) == "Form_main"
                           ? form.get()
                           : form->findChild<QWidget*>(QString::fromLatin1(c.pressed));
    ASSERT_NE(pressed, nullptr);
    const auto press = [&] {
        if (pressed == list(Control::SelectList)) {
            click_line(c.line);
        } else if (auto* list = qobject_cast<QListWidget*>(pressed)) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton);
        } else {
            QTest::mouseClick(pressed, Qt::LeftButton);
        }
    };
    // The window is active again once the press is handled; within one program the toolkit
    // reports no return, so the activation is handed over by hand.
    const auto come_back = [&] {
        form->window_activated();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    };
    if (c.reported_first) {
        press();
        come_back();
    } else {
        system_reports_press();
        come_back();
        EXPECT_EQ(status_lines().size(), lines.size() + 1) << "not rescanned at once";
        press();
    }
    const auto now = status_lines();
    EXPECT_EQ(std::count(now.begin(), now.end(), "ready to go..."),
              std::count(lines.begin(), lines.end(), "ready to go...") + 1)
        << "one rescan for the return";
    const bool button_pressed = pressed == button(Control::Comm_DoIt);
    if (button_pressed && c.game_saves) {
        // Nothing the player did not see is refreshed: the list now shows the new savegame,
        // and the status line says why nothing happened.
        for (const auto& [name, bytes] : saved) {
            EXPECT_TRUE(untouched(name)) << name;
        }
        EXPECT_EQ(list_lines().front(), "NEW.SGM");
        ASSERT_GE(now.size(), 2u);
        EXPECT_EQ(now[now.size() - 2], "ready to go...");
        EXPECT_EQ(now.back(), Form_main::kFolderChangedLine);
    }
    if (!button_pressed || c.game_saves) {
        // The next press is the player's, on the list now shown.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    }
    for (const auto& [name, bytes] : saved) {
        EXPECT_TRUE(name == std::string_view(c.refreshed) ? refreshed(name) : untouched(name))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, ComingBack,
    ::testing::Values(
        ReturnByPress{"SecondLine", false, "SelectList", 1, true, "Old.Dbs"},
        ReturnByPress{"SecondLineReportedFirst", true, "SelectList", 1, true, "Old.Dbs"},
        ReturnByPress{"TheButton", false, "Comm_DoIt", 0, false, "GAME1.SGM"},
        ReturnByPress{"TheButtonReportedFirst", true, "Comm_DoIt", 0, false, "GAME1.SGM"},
        ReturnByPress{"TheButtonAfterTheGameSaved", false, "Comm_DoIt", 0, true, "NEW.SGM"},
        ReturnByPress{"TheButtonAfterTheGameSavedReportedFirst", true, "Comm_DoIt", 0, true,
                      "NEW.SGM"},
        ReturnByPress{"TheStatusList", false, "status", 0, true, "NEW.SGM"},
        ReturnByPress{"TheStatusListReportedFirst", true, "status", 0, true, "NEW.SGM"},
        ReturnByPress{"AHeading", false, "Label2", 0, true, "NEW.SGM"},
        ReturnByPress{"TheWindowItself", false, "Form_main", 0, true, "NEW.SGM"}),
    [](const auto& info) { return std::string(info.param.title); });

// Coming back without a press (the title bar, Alt+Tab) rescans at once: a savegame written
// meanwhile is at the top. A key sooner than the double-click time moves from the highlight
// that was shown, and Return then refreshes nothing, as the folder changed; later keys act on
// the list as it is now.
TEST_F(Window, ComingBackWithoutAPressListsANewSavegameAtTheTop) {
    start();
    if (form->activation_count() == 0) {
        activate();
    }
    const int see = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QListWidget* savegames = list(Control::SelectList);
    const auto come_back = [&](const std::string& saved_meanwhile, int hour) {
        QWidget other;
        go_away(other);
        add(saved_meanwhile, hour, static_cast<std::uint32_t>(hour));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        activate();
        const auto now = list_lines();
        EXPECT_NE(std::find(now.begin(), now.end(), saved_meanwhile), now.end());
        EXPECT_EQ(savegames->currentRow(), 0);
    };
    const auto to_the_button_and_return = [&] {
        QTest::keyClick(savegames, Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_TRUE(button(Control::Comm_DoIt)->hasFocus());
        QTest::keyClick(button(Control::Comm_DoIt), Qt::Key_Return);
    };
    // Back, and Down after the double-click time: from the new savegame at the top.
    click_line(1);  // Old.Dbs
    come_back("NEW.SGM", 13);
    ASSERT_EQ(list_lines().front(), "NEW.SGM");
    QTest::qWait(see + 50);
    savegames->setFocus();
    QTest::keyClick(savegames, Qt::Key_Down);
    EXPECT_EQ(savegames->currentRow(), 1);
    to_the_button_and_return();
    EXPECT_TRUE(refreshed("GAME3.SGM")) << "the line moved to";
    EXPECT_TRUE(untouched("NEW.SGM"));

    // Back again, Down at once: from Old.Dbs as shown, wherever the rescan put it, to the line
    // below it; Return refreshes nothing, as the folder changed.
    click_line(2);  // Old.Dbs (GAME3.SGM, refreshed, keeps its place until the next rescan)
    ASSERT_EQ(state.selection.selected_name, "Old.Dbs");
    come_back("NEWER.SGM", 14);
    const auto lines = list_lines();
    const int old_row =
        static_cast<int>(std::find(lines.begin(), lines.end(), "Old.Dbs") - lines.begin());
    ASSERT_LT(old_row + 1, static_cast<int>(lines.size()));
    savegames->setFocus();
    QTest::keyClick(savegames, Qt::Key_Down);
    EXPECT_EQ(savegames->currentRow(), old_row + 1);
    const std::string moved_to = lines[static_cast<std::size_t>(old_row + 1)];
    const Bytes backup = fixture::read_file(dir / "qlm_backup.bak");
    to_the_button_and_return();
    EXPECT_EQ(status_lines().back(), Form_main::kFolderChangedLine);
    EXPECT_EQ(fixture::read_file(dir / "qlm_backup.bak"), backup) << "something was refreshed";
    // Looked at, Return refreshes what the list shows highlighted.
    QTest::qWait(see + 50);
    QTest::keyClick(button(Control::Comm_DoIt), Qt::Key_Return);
    EXPECT_TRUE(refreshed(moved_to));
}

// Our own refresh is no change of the folder: coming back by a click on the button after it,
// with nothing written meanwhile, refreshes the savegame highlighted.
TEST_F(Window, OurOwnRefreshIsNoChangeOfTheFolder) {
    start();
    if (form->activation_count() == 0) {
        activate();
    }
    click_line(1);  // Old.Dbs
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    ASSERT_TRUE(refreshed("Old.Dbs"));  // written now: its time is no longer the one listed
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    const Bytes once = fixture::read_file(dir / "Old.Dbs");
    QWidget other;
    go_away(other);
    system_reports_press();
    form->window_activated();
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    EXPECT_NE(status_lines().back(), Form_main::kFolderChangedLine);
    EXPECT_EQ(status_lines().back(), fixture::kFinishedLine);
    EXPECT_EQ(fixture::read_file(dir / "qlm_backup.bak"), once) << "Old.Dbs refreshed again";
    EXPECT_TRUE(untouched("GAME3.SGM"));
}

// A turn of the wheel while away is no press: the return by the title bar rescans.
TEST_F(Window, AWheelTurnWhileAwayIsNoPress) {
    start();
    if (form->activation_count() == 0) {
        activate();
    }
    QWidget other;
    go_away(other);
    add("NEW.SGM", 13, 4);
#ifdef _WIN32
    MSG wheel{};
    wheel.hwnd = reinterpret_cast<HWND>(form->winId());
    wheel.message = WM_MOUSEWHEEL;
    form->nativeEventFilter("windows_generic_MSG", &wheel, nullptr);
#else
    std::array<unsigned char, 64> wheel{};
    wheel[0] = 35;  // GenericEvent
    wheel[8] = 4;   // XI_ButtonPress
    wheel[16] = 5;  // button 5: the wheel turned down
    const auto window = static_cast<std::uint32_t>(form->winId());
    std::memcpy(wheel.data() + 24, &window, sizeof window);
    form->nativeEventFilter("xcb_generic_event_t", wheel.data(), nullptr);
#endif
    activate();
    EXPECT_EQ(list_lines().front(), "NEW.SGM") << "not rescanned";
}

// At start the first control of the tab order that takes the focus has it: Return refreshes
// from the first key.
TEST_F(Window, TheFirstKeyPressesTheFirstControl) {
    start();
    EXPECT_EQ(form->focusWidget(), button(Control::Comm_DoIt));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_EQ(QApplication::focusWidget(), button(Control::Comm_DoIt));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(refreshed("GAME3.SGM"));
}

#ifdef _WIN32
// Wine hands the press that brought the window back over only after the activation, whose
// reload has run by then: the press's own time, before the reload's, makes it act on the list
// as it was shown.
TEST_F(Window, APressMadeBeforeTheReloadActsOnTheListAsShown) {
    start();
    if (form->activation_count() == 0) {
        activate();
    }
    const auto come_back_pressed = [&](const std::string& saved_meanwhile, int hour) {
        QWidget other;
        go_away(other);
        add(saved_meanwhile, hour, static_cast<std::uint32_t>(hour));
        const DWORD pressed_at = GetTickCount();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        activate();  // no press reported with it: reloaded at once
        ASSERT_EQ(list_lines().front(), saved_meanwhile);
        MSG press{};
        press.hwnd = reinterpret_cast<HWND>(form->winId());
        press.message = WM_LBUTTONDOWN;
        press.time = pressed_at;
        form->nativeEventFilter("windows_generic_MSG", &press, nullptr);
    };
    // The second line as shown was Old.Dbs; after the reload it stands third.
    come_back_pressed("NEW.SGM", 13);
    click_line(1);
    EXPECT_EQ(state.selection.selected_name, "Old.Dbs");
    EXPECT_EQ(list(Control::SelectList)->currentRow(), 2);
    // The button, pressed on a list that has changed since: nothing is refreshed.
    come_back_pressed("NEWER.SGM", 14);
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    for (const auto& [name, bytes] : saved) {
        EXPECT_TRUE(untouched(name)) << name;
    }
    EXPECT_EQ(status_lines().back(), Form_main::kFolderChangedLine);
    // A press made after the reload is the player's, on the list now shown.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    EXPECT_TRUE(refreshed("NEWER.SGM"));
}
#endif

// A double-click on a button is one press: the backup keeps the savegame as it was before the
// refresh. Two presses further apart than the double-click time are two.
TEST_F(Window, ADoubleClickOnAButtonIsOnePress) {
    start();
    const Bytes before = saved.at("GAME3.SGM");
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    QTest::mouseDClick(button(Control::Comm_DoIt), Qt::LeftButton);
    EXPECT_TRUE(refreshed("GAME3.SGM"));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), before));
    const auto lines = status_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "writing 'qlm_backup.bak' ... done"), 1);
    // "bigger" too: one press, one toggle.
    QTest::mouseClick(button(Control::Comm_resize), Qt::LeftButton);
    QTest::mouseDClick(button(Control::Comm_resize), Qt::LeftButton);
    EXPECT_EQ(button(Control::Comm_resize)->text(), "smaller");

    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"),
                                    fixture::as_refreshed(before)))
        << "a second press well after the first refreshes again";
}

// A held key presses once, whatever the toolkit's auto-repeat flag says: after a press the
// same key does nothing until its release is seen. X11's auto-repeat sends a release and a
// press with one time, which the toolkit does not always mark as a repeat.
TEST_F(Window, AHeldKeyPressesOnce) {
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QPushButton* rest = button(Control::Comm_DoIt);
    rest->setFocus();
    const auto backups = [&] {
        const auto lines = status_lines();
        return std::count(lines.begin(), lines.end(), "writing 'qlm_backup.bak' ... done");
    };
    ulong time = 1000;
    const auto send = [&](QEvent::Type type, int key, bool repeat, ulong at) {
        QKeyEvent event(type, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier,
                        QString(), repeat);
        event.setTimestamp(at);
        QApplication::sendEvent(rest, &event);
    };
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        const auto before = backups();
        time += 1000;
        send(QEvent::KeyPress, key, false, time);
        for (int i = 0; i < 5; ++i) {
            time += 30;
            // Unmarked, as when the toolkit's guess misses, and marked.
            send(QEvent::KeyRelease, key, i % 2 == 1, time);
            send(QEvent::KeyPress, key, i % 2 == 1, time);
        }
        time += 30;
        send(QEvent::KeyPress, key, true, time);  // a repeat without a release (Windows)
        time += 30;
        send(QEvent::KeyRelease, key, false, time);
        EXPECT_EQ(backups(), before + 1) << key;
        // Released, the key presses again.
        time += 500;
        send(QEvent::KeyPress, key, false, time);
        send(QEvent::KeyRelease, key, false, time + 80);
        EXPECT_EQ(backups(), before + 2) << key;
    }
}

TEST_F(Window, TheSavegameListAlwaysKeepsOneLineHighlighted) {
    start();
    click_line(1);
    ASSERT_EQ(state.selection.selected_name, "Old.Dbs");
    const QRect last =
        list(Control::SelectList)->visualItemRect(list(Control::SelectList)->item(2));
    struct Click {
        const char* title;
        QPoint where;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Click& c : {
             Click{"below the last line", QPoint(last.center().x(), last.bottom() + 20), {}},
             Click{"Ctrl+click on the highlighted line",
                   list(Control::SelectList)
                       ->visualItemRect(list(Control::SelectList)->item(1))
                       .center(),
                   Qt::ControlModifier},
         }) {
        QTest::mouseClick(list(Control::SelectList)->viewport(), Qt::LeftButton, c.modifiers,
                          c.where);
        ASSERT_EQ(list(Control::SelectList)->selectedItems().size(), 1) << c.title;
        EXPECT_EQ(list(Control::SelectList)->selectedItems().front()->text(),
                  QStringLiteral("Old.Dbs"))
            << c.title;
        EXPECT_EQ(state.selection.selected_name, "Old.Dbs") << c.title;
    }
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    EXPECT_TRUE(refreshed("Old.Dbs"));
}

// The DOS version keeps its savegame among the game's own data files, which end in .DBS too.
TEST_F(Window, InADosGameFolderOnlyTheSavegameIsRefreshed) {
    using fixture::DataFileKind;
    for (const auto& [name, bytes] : saved) {
        fs::remove(dir / name);
    }
    saved.clear();
    struct DataFile {
        const char* name;
        std::size_t length;
        DataFileKind kind;
    };
    const DataFile data_files[] = {
        {"MSG.DBS", 262144, DataFileKind::random_bytes},
        {"SCENARIO.DBS", 368320, DataFileKind::random_bytes},
        {"NEWGAME.DBS", 10720, DataFileKind::control_names},
        {"PCFILE.DBS", 9368, DataFileKind::all_zero},
    };
    int hour = 8;
    for (const DataFile& d : data_files) {
        saved[d.name] = fixture::make_data_file(d.length, d.kind);
        fixture::write_file(dir / d.name, saved[d.name]);
        fixture::set_local_mtime(dir / d.name, 2026, 12, 20, hour++, 0, 0);
    }
    add("SAVEGAME.DBS", 7, 8, 15000);
    const Bytes previous_backup = fixture::make_savegame(14324, fixture::kDefaultParty, 9);
    fixture::write_file(dir / "qlm_backup.bak", previous_backup);
    start();
    ASSERT_EQ(list_lines().size(), 5u) << "the data files are listed";

    for (const DataFile& d : data_files) {
        const auto lines = list_lines();
        const auto row = std::find(lines.begin(), lines.end(), d.name) - lines.begin();
        click_line(static_cast<int>(row));
        dialogs.messages.clear();
        QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
        for (const auto& [name, bytes] : saved) {
            EXPECT_TRUE(untouched(name)) << name << " changed when " << d.name << " was chosen";
        }
        EXPECT_TRUE(
            fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), previous_backup))
            << d.name;
        EXPECT_EQ(status_lines().back(),
                  "writing 'qlm_backup.bak' ... skipped, nothing was changed: '" +
                      std::string(d.name) + "' holds no party of Wizardry 7 or Wizardry Gold");
        ASSERT_EQ(dialogs.messages.size(), 1u) << d.name;
        EXPECT_FALSE(dialogs.exit_status) << d.name;
    }
    click_line(4);
    ASSERT_EQ(state.selection.selected_name, "SAVEGAME.DBS");
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    EXPECT_TRUE(refreshed("SAVEGAME.DBS"));
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), saved["SAVEGAME.DBS"]));
    EXPECT_EQ(status_lines().back(), fixture::kFinishedLine);
}

TEST_F(Window, FolderWithoutSavegamesIsRefused) {
    for (const auto& [name, bytes] : saved) {
        fs::remove(dir / name);
    }
    fixture::write_file(dir / "notes.txt", {});
    start();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "No savegames were found in " + dir.path().string() +
                  "\rBe sure you start this program from within the savegame-folder\r(which is "
                  "usually: C:\\WIZGOLD)");
    EXPECT_EQ(dialogs.messages[0].caption, "no savegames there ...");
    EXPECT_EQ(dialogs.exit_status, 1);
    EXPECT_TRUE(form->isVisible()) << "the window shows behind the message";
    EXPECT_EQ(list(Control::status)->count(), 0);
}

// A folder path far longer than the message is wide keeps its beginning and its end, as the
// "cannot work on" message does, so that the box stays on the screen.
TEST_F(Window, FolderWithoutSavegamesWithAVeryLongPath) {
    const fs::path deep = dir / std::string(200, 'w') / std::string(200, 'z');
    fs::create_directories(deep);
    fixture::write_file(deep / "notes.txt", {});
    start_on(deep);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string& text = dialogs.messages[0].text;
    const std::string path = deep.string();
    const std::string head = "No savegames were found in " + path.substr(0, 45) + "...";
    EXPECT_TRUE(text.starts_with(head)) << text;
    EXPECT_NE(text.find(path.substr(path.size() - 45) + "\rBe sure you start"), std::string::npos)
        << text;
    EXPECT_LT(text.size(), 250u) << text;
    EXPECT_EQ(dialogs.exit_status, 1);
}

TEST_F(Window, ASavegameGivenMeansItsFolderWithItChosen) {
    add("x.sGm", 18, 6);  // the newest, but a name the list does not show
    struct Case {
        const char* given;
        const char* chosen;
    };
    for (const Case& c : {Case{"Old.Dbs", "Old.Dbs"}, Case{"GAME1.SGM", "GAME1.SGM"}}) {
        dialogs.messages.clear();
        start_on(dir / c.given);
        EXPECT_TRUE(dialogs.messages.empty()) << c.given;
        EXPECT_FALSE(dialogs.exit_status) << c.given;
        EXPECT_EQ(state.gamepath, dir.path()) << c.given;
        EXPECT_EQ(list_lines(), (std::vector<std::string>{"GAME3.SGM", "Old.Dbs", "GAME1.SGM"}));
        ASSERT_GE(list(Control::SelectList)->currentRow(), 0) << c.given;
        EXPECT_EQ(list_lines()[static_cast<std::size_t>(list(Control::SelectList)->currentRow())],
                  c.chosen);
        EXPECT_EQ(state.selection.selected_name, c.chosen) << c.given;
        EXPECT_EQ(status_lines(), std::vector<std::string>{"ready to go..."}) << c.given;
    }
    // A savegame the list cannot show is not given: the program says why and ends.
    dialogs.messages.clear();
    start_on(dir / "x.sGm");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "Quellmoor cannot work on " + (dir / "x.sGm").string() +
                  ":\rits name does not end in a spelling the game writes (sgm, SGM, Sgm, dbs, "
                  "DBS or Dbs), so the list would not show it\rGive it the savegame folder, or a "
                  "savegame in it (a file ending in .SGM or .DBS).");
    EXPECT_EQ(dialogs.exit_status, 1);
    dialogs.exit_status.reset();
    dialogs.messages.clear();
    start_on(dir / "Old.Dbs");
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    EXPECT_TRUE(refreshed("Old.Dbs"));
    EXPECT_TRUE(untouched("GAME3.SGM"));
}

// What the player gave cannot be worked on: a message that says why, captioned with the
// program's name, and the end with list(Control::status) 1. Nothing in the folder is touched.
TEST_F(Window, AFolderThatCannotBeUsedSaysWhy) {
    fixture::write_file(dir / "notes.txt", {});
    fs::create_directory(dir / "EMPTY");
    const std::string too_long(300, 'x');
    struct Case {
        fs::path given;
        std::string why;
        bool unreadable = false;
        std::string shown = "";  // where the message does not show the path whole
    };
    const Case cases[] = {
        {dir / "WIZGLD", fixture::kNoSuchFile},
        {dir / "notes.txt", "it is neither a folder nor a savegame"},
        {dir / "EMPTY", fixture::kPermissionDenied, true},
#ifndef _WIN32
        {dir / "notes.txt" / "GAME1.SGM", "Not a directory"},
        {dir / too_long, "File name too long", false,
         (dir / too_long).string().substr(0, 45) + "..." + too_long.substr(0, 45)},
        {"/dev/null", "it is neither a folder nor a savegame"},
#endif
    };
    for (const Case& c : cases) {
        dialogs.messages.clear();
        dialogs.exit_status.reset();
        if (c.unreadable) {
            files.listing_fails =
                Failure{Operation::read_folder, Cause::permission_denied, 13, c.given};
        }
        start_on(c.given);
        files.listing_fails.reset();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.given;
        EXPECT_EQ(dialogs.messages[0].text,
                  "Quellmoor cannot work on " +
                      (c.shown.empty() ? display_name(c.given) : c.shown) + ":\r" + c.why +
                      "\rGive it the savegame folder, or a savegame in it (a file ending in .SGM "
                      "or .DBS).");
        EXPECT_EQ(dialogs.messages[0].caption, "Quellmoor") << c.given;
        EXPECT_EQ(dialogs.exit_status, 1) << c.given;
        EXPECT_EQ(list(Control::status)->count(), 0) << c.given;
    }
    for (const auto& [name, bytes] : saved) {
        EXPECT_TRUE(untouched(name)) << name;
    }
    // A folder that can be read and holds no savegame keeps its own message.
    dialogs.messages.clear();
    start_on(dir / "EMPTY");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.starts_with("No savegames were found in "));
    EXPECT_EQ(dialogs.messages[0].caption, "no savegames there ...");
}

TEST_F(Window, DbsOnlyFolderStartsNormally) {
    fs::remove(dir / "GAME1.SGM");
    fs::remove(dir / "GAME3.SGM");
    start();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(list_lines(), std::vector<std::string>{"Old.Dbs"});
}

TEST_F(Window, TooShortSavegameIsRefusedThroughTheButton) {
    add("short.sgm", 14, 5, 3599);
    start();
    ASSERT_EQ(state.selection.selected_name, "short.sgm");
    QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "the file 'short.sgm' is too short for being a savegame - terminating program ...");
    EXPECT_EQ(dialogs.messages[0].caption, "Quellmoor");
    EXPECT_EQ(dialogs.exit_status, 1);
    EXPECT_TRUE(untouched("short.sgm"));
}

TEST_F(Window, ReloadThatFindsNothingDisablesTheRefresh) {
    start();
    for (const auto& [name, bytes] : saved) {
        fs::remove(dir / name);
    }
    QTest::mouseClick(button(Control::Command2), Qt::LeftButton);
    EXPECT_TRUE(list_lines().empty());
    EXPECT_TRUE(state.selection.empty());
    EXPECT_FALSE(button(Control::Comm_DoIt)->isEnabled());
    EXPECT_EQ(status_lines().back(), words::kNoSavegameLine);

    add("BACK.SGM", 9, 6);
    QTest::mouseClick(button(Control::Command2), Qt::LeftButton);
    EXPECT_TRUE(button(Control::Comm_DoIt)->isEnabled());
    EXPECT_EQ(state.selection.selected_name, "BACK.SGM");
}

TEST_F(Window, FolderThatVanishedIsReportedByTheReload) {
    start();
#ifdef _WIN32
    // Held without delete sharing, the folder can be neither removed nor renamed meanwhile.
    std::error_code ec;
    fs::rename(dir.path(), dir.path().string() + "-moved", ec);
    EXPECT_TRUE(ec) << "the held folder was renamed";
    GTEST_SKIP() << "a held folder cannot vanish on Windows";
#endif
    fs::remove_all(dir.path());
    QTest::mouseClick(button(Control::Command2), Qt::LeftButton);
    EXPECT_EQ(status_lines().back(),
              "reading the savegame folder ... failed: cannot read the folder: No such file or "
              "directory");
    EXPECT_TRUE(list_lines().empty());
    EXPECT_FALSE(button(Control::Comm_DoIt)->isEnabled());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "The savegame folder could not be read:\rcannot read the folder: No such file or "
              "directory\rNothing was changed. Press \"reload list\" to try again.");
    EXPECT_EQ(dialogs.messages[0].caption, "Quellmoor");
    EXPECT_FALSE(dialogs.exit_status) << "the program keeps running";
    fs::create_directory(dir.path());  // for the clean-up
}

TEST_F(Window, NameThatPassesThePresenceCheckButNotTheScan) {
    for (const auto& [name, bytes] : saved) {
        fs::remove(dir / name);
    }
    fixture::write_file(dir / "x.sGm", fixture::make_savegame(4000));
    start();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(list_lines().empty());
    EXPECT_FALSE(button(Control::Comm_DoIt)->isEnabled());
    EXPECT_EQ(status_lines(), std::vector<std::string>{std::string(words::kNoSavegameLine)});
    EXPECT_FALSE(dialogs.exit_status);
}

TEST_F(Window, StatusListKeepsTheNewestLineInViewAndNothingHighlighted) {
    start();
    for (int i = 0; i < 40; ++i) {
        form->ui().status_add("line " + std::to_string(i));
    }
    form->ui().status_append("!");
    QCoreApplication::processEvents();
    QListWidget* log = list(Control::status);
    EXPECT_EQ(log->item(log->count() - 1)->text(), "line 39!");
    EXPECT_TRUE(log->viewport()->rect().contains(log->visualItemRect(log->item(log->count() - 1))));
    EXPECT_TRUE(log->selectedItems().isEmpty());

    const QRect line = log->visualItemRect(log->item(log->count() - 2));
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, line.center());
    EXPECT_TRUE(log->selectedItems().isEmpty());
}

TEST_F(Window, CloseButtonAndWindowCloseEndTheProgram) {
    start();
    QTest::mouseClick(button(Control::Command1), Qt::LeftButton);
    EXPECT_EQ(dialogs.exit_status, 0);
    dialogs.exit_status.reset();
    form->close();
    EXPECT_EQ(dialogs.exit_status, 0);
    EXPECT_TRUE(dialogs.messages.empty()) << "no question is asked";
}

}  // namespace
}  // namespace qlm

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>

namespace qlm {
namespace {

TEST_F(Window, ButtonsAndListsCarryAccessibleNamesAndDescriptions) {
    start();
    for (const ControlLayout& layout : kControls) {
        if (layout.kind == ControlKind::label) {
            continue;  // the headings take no focus, so a screen reader reads them as text
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control(layout.control));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << layout.name;
        EXPECT_FALSE(a->text(QAccessible::Description).isEmpty()) << layout.name;
    }
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(button(Control::Comm_DoIt))->text(QAccessible::Name),
        "Let them rest ...");
}

TEST_F(Window, EveryCaptionFitsItsControl) {
    start();
    QTest::mouseClick(button(Control::Command3),
                      Qt::LeftButton);  // "hide time" and the " time" heading
    for (QWidget* w : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QString text;
        int frame = 0;  // a button's frame takes a few pixels from its caption
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            text = b->text();
            frame = 4;
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
        } else {
            continue;
        }
        const QFontMetrics metrics(w->font());
        EXPECT_LE(metrics.horizontalAdvance(text), w->width() - frame)
            << w->objectName().toStdString() << " clips \"" << text.toStdString() << "\"";
        EXPECT_LE(metrics.height(), w->height()) << w->objectName().toStdString();
    }
}

TEST_F(Window, TheWholeJobCanBeDoneFromTheKeyboard) {
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
    };
    // Tab to the savegame list, move to the second savegame, back to the button, Space.
    for (int i = 0; i < 12 && QApplication::focusWidget() != list(Control::SelectList); ++i) {
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), list(Control::SelectList));
    press(Qt::Key_Down);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), button(Control::Comm_DoIt));
    press(Qt::Key_Space);

    EXPECT_TRUE(refreshed("Old.Dbs"));
    EXPECT_TRUE(untouched("GAME3.SGM"));
    EXPECT_EQ(status_lines().back(), fixture::kFinishedLine);
}

TEST_F(Window, ReturnAndEnterPressTheFocusedButton) {
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const auto log = [this] {
        return std::to_string(list(Control::status)->count()) + " " + status_lines().back();
    };
    struct Case {
        QPushButton* button;
        std::function<std::string()> seen;  // what a press of it changes
        std::string ends_with;              // how that reads after the press
    };
    const Case cases[] = {
        {button(Control::Comm_DoIt), log, fixture::kFinishedLine},
        {button(Control::Command1),
         [this] { return dialogs.exit_status ? std::to_string(*dialogs.exit_status) : "running"; },
         "0"},
        {button(Control::Command2), log, "ready to go..."},
        {button(Control::Command3),
         [this] { return button(Control::Command3)->text().toStdString(); }, "time"},
        {button(Control::Comm_resize),
         [this] {
             return std::to_string(form->width()) + " " +
                    button(Control::Comm_resize)->text().toStdString();
         },
         "er"},
    };
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::KeyboardModifiers{}},
          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers{Qt::KeypadModifier}}}) {
        for (const Case& c : cases) {
            const std::string title = c.button->objectName().toStdString() +
                                      (key == Qt::Key_Return ? " with Return" : " with Enter");
            c.button->setFocus();
            ASSERT_TRUE(c.button->hasFocus()) << title;
            dialogs.exit_status.reset();
            const std::string before = c.seen();
            QTest::keyPress(c.button, key, modifiers);
            const std::string pressed = c.seen();
            EXPECT_NE(pressed, before) << title << " did nothing";
            EXPECT_TRUE(pressed.ends_with(c.ends_with)) << title << ": " << pressed;
            // A held key's repeats press nothing: one press, one refresh.
            QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
            QApplication::sendEvent(c.button, &repeat);
            QTest::keyRelease(c.button, key, modifiers);
            EXPECT_EQ(c.seen(), pressed) << title << ": pressed again by an auto-repeat";
        }
    }
    EXPECT_TRUE(refreshed("GAME3.SGM"));
    EXPECT_EQ(button(Control::Command3)->text(), "show time") << "pressed twice";
    EXPECT_EQ(button(Control::Comm_resize)->text(), "bigger") << "pressed twice";
}

TEST_F(Window, ReturnElsewhereDoesWhatItDid) {
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (QWidget* w : {static_cast<QWidget*>(list(Control::SelectList)),
                       static_cast<QWidget*>(list(Control::status))}) {
        w->setFocus();
        ASSERT_TRUE(w->hasFocus());
        const auto lines = status_lines();
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(status_lines(), lines) << w->objectName().toStdString();
        EXPECT_TRUE(untouched("GAME3.SGM"));
        EXPECT_FALSE(dialogs.exit_status);
    }
    // With another modifier, Return on a button is not a press of it.
    button(Control::Comm_DoIt)->setFocus();
    QTest::keyClick(button(Control::Comm_DoIt), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(untouched("GAME3.SGM"));
}

// Another run, stopped (a thread where there are no processes to stop), holds the folder when
// "Let them rest ..." is pressed: while the refresh
// waits, the window is drawn and answers (a timer of its own fires, the width toggle works), a
// status line says what it waits for, a return to the window rescans nothing, and what would
// start other work rests. Closing the window ends the wait, and nothing is refreshed; let go,
// the refresh goes ahead and the controls come back.
TEST_F(Window, AWaitForTheFolderLeavesTheWindowAnswering) {
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "the window closed" : "let go");
        dialogs = {};
        start();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        button(Control::Comm_DoIt)->setFocus();
        fixture::FolderHolder holder(dir.path());
        ASSERT_TRUE(holder.holds());
        const std::string waiting = "waiting for another restore or refresh of the folder '" +
                                    dir.path().filename().string() + "' to end ... ";
        bool seen = false;
        QTimer::singleShot(300, form.get(), [&] {
            seen = true;
            EXPECT_EQ(status_lines().back(), waiting);
            for (const Control c :
                 {Control::Comm_DoIt, Control::Command2, Control::Command3, Control::SelectList}) {
                EXPECT_FALSE(control(c)->isEnabled()) << layout_of(c).name;
            }
            EXPECT_TRUE(button(Control::Command1)->isEnabled());
            // The focus is parked on the status list, not passed on to "close": a second
            // Return meanwhile ends nothing.
            EXPECT_EQ(QApplication::focusWidget(), list(Control::status));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_FALSE(dialogs.exit_status);
            const std::size_t lines = status_lines().size();
            activate();
            EXPECT_EQ(status_lines().size(), lines) << "a reload while the refresh waits";
            QTest::mouseClick(button(Control::Comm_resize), Qt::LeftButton);
            EXPECT_EQ(form->width(), twips(kWideClientWidth));
            if (close) {
                form->close();
            } else {
                holder.end();
            }
        });
        const auto pressed = std::chrono::steady_clock::now();
        QTest::mouseClick(button(Control::Comm_DoIt), Qt::LeftButton);
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(5));
        EXPECT_TRUE(seen) << "the window's events did not run during the wait";
        EXPECT_TRUE(dialogs.messages.empty());
        if (close) {
            EXPECT_EQ(dialogs.exit_status, 0);
            EXPECT_EQ(status_lines().back(), waiting + "given up");
            EXPECT_TRUE(untouched("GAME3.SGM"));
            EXPECT_FALSE(fs::exists(dir / "qlm_backup.bak"));
        } else {
            EXPECT_FALSE(dialogs.exit_status);
            std::vector<std::string> lines = {"ready to go...", waiting + "done"};
            for (const std::string& line : fixture::refreshed_lines("GAME3.SGM")) {
                lines.push_back(line);
            }
            EXPECT_EQ(status_lines(), lines);
            EXPECT_TRUE(refreshed("GAME3.SGM"));
            for (const Control c :
                 {Control::Comm_DoIt, Control::Command2, Control::Command3, Control::SelectList}) {
                EXPECT_TRUE(control(c)->isEnabled()) << layout_of(c).name;
            }
            EXPECT_EQ(QApplication::focusWidget(), button(Control::Comm_DoIt));
        }
    }
}

// A line wider than the status list can be read whole: the list scrolls sideways to its end,
// and pointing at it shows its whole text.
TEST_F(Window, AStatusLineWiderThanTheListCanBeReadWhole) {
    start();
    const std::string wide =
        "writing 'qlm_backup.bak' ... skipped, nothing was changed: 'GAME3.SGM' is read-only";
    form->ui().status_add(wide);
    form->show();
    QCoreApplication::processEvents();
    QListWidget* log = list(Control::status);
    QScrollBar* sideways = log->horizontalScrollBar();
    EXPECT_TRUE(sideways->isVisible());
    sideways->setValue(sideways->maximum());
    const QListWidgetItem* last = log->item(log->count() - 1);
    EXPECT_LE(log->visualItemRect(last).right(), log->viewport()->width() + 1)
        << "the line's end cannot be scrolled into view";
    EXPECT_EQ(last->toolTip().toStdString(), wide);
    form->ui().status_append(" (more)");
    EXPECT_EQ(last->toolTip().toStdString(), wide + " (more)");
    EXPECT_EQ(log->geometry(), twips_rect(120, 2980, 3615, 960)) << "the layout moved";
}

}  // namespace
}  // namespace qlm
