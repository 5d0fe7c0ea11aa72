#include "core/player_intent.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qlm {
namespace {

using Act = PlayerIntent::Act;
using Target = PlayerIntent::Target;

// The system's double-click time in these sequences.
constexpr int kSee = 400;

// One event of a sequence and the decision it must get. Times are milliseconds, the event's own
// time and when it was made at once (as on X11, where the arrival stands for the making).
struct Step {
    enum Event {
        away,
        back,           // a return (title bar, Alt+Tab, a click, the pointer entering)
        back_at_start,  // a return that may not rescan (start-up, the first activation)
        system_press,   // the system's own press event, ahead of the toolkit's
        wheel,
        press,
        key_down,
        key_up,
        click,   // "Let them rest ..." clicked
        rescan,  // the result of the rescan asked for
        refreshed,
        focus_moved,  // between two windows of ours (flag: to the main window, a box closed)
    } event;
    std::int64_t at = 0;
    Target target = Target::elsewhere;
    int row = -1;
    std::string name = {};  // press on a line: the savegame it shows now; rescan: "shown|highlight"
    bool flag = false;   // press: reported as a double-click; key: repeat; rescan: folder changed
    bool flag2 = false;  // key: presses buttons; rescan: the lines or highlight changed
    Act act = Act::pass;
    std::string decided = {};
    int key = 0;
    bool in_main_window = true;
};

constexpr int kReturn = 1;
constexpr int kSpace = 2;
constexpr int kDown = 3;
constexpr int kTab = 4;
constexpr int kBigger = 7;

Step away() {
    return {Step::away};
}
Step back(Act act = Act::rescan) {
    return {.event = Step::back, .act = act};
}
Step wheel() {
    return {Step::wheel};
}
Step system_press(std::int64_t at) {
    return {.event = Step::system_press, .at = at};
}
Step press_rest(std::int64_t at, Act act = Act::pass, bool double_click = false) {
    return {
        .event = Step::press, .at = at, .target = Target::rest, .flag = double_click, .act = act};
}
Step press_button(std::int64_t at, int which, Act act = Act::pass) {
    return {.event = Step::press, .at = at, .target = Target::button, .row = which, .act = act};
}
Step press_line(std::int64_t at, int row, std::string now, Act act = Act::pass,
                std::string decided = {}) {
    return {.event = Step::press,
            .at = at,
            .target = Target::line,
            .row = row,
            .name = std::move(now),
            .act = act,
            .decided = std::move(decided)};
}
Step press_elsewhere(std::int64_t at) {
    return {.event = Step::press, .at = at};
}
Step down(std::int64_t at, int key, Act act = Act::pass, std::string decided = {},
          bool repeat = false) {
    return {.event = Step::key_down,
            .at = at,
            .flag = repeat,
            .flag2 = key == kReturn || key == kSpace,
            .act = act,
            .decided = std::move(decided),
            .key = key};
}
Step up(std::int64_t at, int key, bool repeat = false) {
    return {.event = Step::key_up, .at = at, .flag = repeat, .key = key};
}
Step click(Act act, std::string decided = {}) {
    return {.event = Step::click, .act = act, .decided = std::move(decided)};
}
// shown: what the list showed before, "A,B,C|B" (B highlighted).
Step rescan(std::int64_t at, std::string shown, bool folder_changed, bool view_changed,
            Act act = Act::pass, std::string decided = {}) {
    return {.event = Step::rescan,
            .at = at,
            .name = std::move(shown),
            .flag = folder_changed,
            .flag2 = view_changed,
            .act = act,
            .decided = std::move(decided)};
}
Step refreshed() {
    return {Step::refreshed};
}
Step focus_moved(bool to_main_window) {
    return {.event = Step::focus_moved, .flag = to_main_window};
}

PlayerIntent::Shown shown_of(const std::string& text) {
    PlayerIntent::Shown shown;
    const auto bar = text.find('|');
    std::stringstream names(text.substr(0, bar));
    for (std::string name; std::getline(names, name, ',');) {
        shown.names.emplace_back(name);
    }
    if (bar != std::string::npos) {
        shown.highlighted = text.substr(bar + 1);
    }
    return shown;
}

PlayerIntent::Decision run(PlayerIntent& intent, const Step& s) {
    switch (s.event) {
        case Step::away:
            intent.went_away();
            return {};
        case Step::back:
            return intent.returned(true);
        case Step::back_at_start:
            return intent.returned(false);
        case Step::system_press:
            intent.system_press(s.at);
            return {};
        case Step::wheel:
            intent.wheel();
            return {};
        case Step::press:
            return intent.press({.target = s.target,
                                 .button = s.row,
                                 .row = s.row,
                                 .name = s.name,
                                 .time = static_cast<std::uint64_t>(s.at),
                                 .made = s.at,
                                 .double_click = s.flag});
        case Step::key_down:
        case Step::key_up:
            return intent.key({.down = s.event == Step::key_down,
                               .presses = s.flag2,
                               .in_main_window = s.in_main_window,
                               .repeat = s.flag,
                               .key = s.key,
                               .time = static_cast<std::uint64_t>(s.at),
                               .made = s.at});
        case Step::click:
            return intent.clicked_rest();
        case Step::rescan:
            return intent.rescanned({s.flag, s.flag2, shown_of(s.name), s.at});
        case Step::refreshed:
            intent.refreshed();
            return {};
        case Step::focus_moved:
            intent.focus_moved(s.flag);
            return {};
    }
    return {};
}

const char* act_name(Act act) {
    switch (act) {
        case Act::pass:
            return "pass";
        case Act::rescan:
            return "rescan";
        case Act::select:
            return "select";
        case Act::refresh:
            return "refresh";
        case Act::refuse:
            return "refuse";
        case Act::ignore:
            return "ignore";
    }
    return "?";
}

struct Sequence {
    const char* title;
    std::vector<Step> steps;
};

// A folder A..E, newest first; NEW is what the game wrote while the player was away. "Today"
// names what the window's flags did before this model, where it went wrong.
const Sequence kSequences[] = {
    // 1. A wheel turn while away is no press: the return by Alt+Tab still rescans, and Return
    //    well after it refreshes what the rescan shows (today: no rescan, A refreshed).
    {"WheelWhileAwayIsNoPress",
     {away(), wheel(), back(), rescan(1000, "A,B,C,D,E|A", true, true), down(1500, kReturn),
      click(Act::refresh)}},
    {"WheelThenTitleBar",
     {away(), wheel(), wheel(), back(), rescan(1000, "A,B,C,D,E|A", true, true), press_rest(1600),
      click(Act::refresh)}},
    // 2. A deliberate press of the button after a click on another line is a press of its own
    //    (today: taken for the second press of a double-click, B not refreshed, no word).
    {"PressAfterALineIsItsOwn",
     {press_rest(1000), click(Act::refresh), refreshed(), press_line(1060, 1, "B"),
      press_rest(1200), click(Act::refresh)}},
    {"PressAgainAfterARefusalIsItsOwn",
     {away(), back(), rescan(1000, "A,B,C,D,E|C", true, true), press_rest(1050), click(Act::refuse),
      press_rest(1250), click(Act::refuse), press_rest(1700), click(Act::refresh)}},
    {"AKeyBetweenMakesTheNextPressItsOwn",
     {press_rest(1000), click(Act::refresh), refreshed(), down(1050, kDown), press_rest(1150),
      click(Act::refresh)}},
    // 3. Our own refresh is no change of the folder: the window hands the rescan "unchanged";
    //    a return by a click on the button refreshes what was highlighted (today: refused).
    {"OurOwnRefreshIsNoChange",
     {press_line(900, 1, "B"), press_rest(1000), click(Act::refresh), refreshed(), away(),
      system_press(5000), press_rest(5000), back(), rescan(5010, "A,B,C,D,E|B", false, true),
      click(Act::refresh, "B")}},
    // 4. A release that never arrives leaves no key held: the next Return is a press (today:
    //    taken for a repeat, the next box could not be closed with Return).
    {"AReleaseNeverSeenLeavesNoKeyHeld",
     {down(100, kReturn),
      click(Act::refresh),
      focus_moved(false),
      {.event = Step::key_down, .at = 900, .flag2 = true, .key = kReturn, .in_main_window = false},
      focus_moved(true),
      down(2000, kReturn),
      click(Act::refresh)}},
    // Wine, which missed the release too, marks the next press a repeat: after a box closed it
    // is a press of its own; its own repeats are not.
    {"ABoxClosingEndsEveryHold",
     {down(100, kReturn),
      click(Act::refresh),
      focus_moved(false),
      {.event = Step::key_down, .at = 900, .flag2 = true, .key = kReturn, .in_main_window = false},
      focus_moved(true),
      down(2000, kReturn, Act::pass, {}, true),
      click(Act::refresh),
      down(2030, kReturn, Act::ignore, {}, true)}},
    // 5. Focus follows the mouse: the return by the pointer rescans; a click sooner than the
    //    double-click time acts on what was shown (today: A refreshed, or NEW with no word).
    {"FollowMouseUnchangedFolderRefreshesTheHighlightShown",
     {press_line(100, 2, "C"), away(), back(), rescan(2000, "A,B,C,D,E|C", false, true),
      press_rest(2300), click(Act::refresh, "C")}},
    {"FollowMouseChangedFolderRefuses",
     {away(), back(), rescan(2000, "A,B,C,D,E|C", true, true), press_rest(2050), click(Act::refuse),
      press_rest(2600), click(Act::refresh)}},
    {"FollowMouseALineClickedSoonIsTheLineShown",
     {away(), back(), rescan(2000, "A,B,C,D,E|C", true, true),
      press_line(2100, 1, "A", Act::select, "B")}},
    // 6. A return by a click anywhere but the button rescans (today: never).
    {"ReturnByAClickOnTheStatusListRescans",
     {away(), system_press(3000), press_elsewhere(3000), back(),
      rescan(3010, "A,B,C,D,E|C", true, true), press_rest(3600), click(Act::refresh)}},
    {"ReturnByAClickOnALineKeepsThatLine",
     {away(), press_line(3000, 1, "B"), back(),
      rescan(3010, "A,B,C,D,E|B", true, true, Act::select, "B")}},
    {"ReturnByAClickOnALineReportedAfterTheRescan",
     {away(), system_press(3000), back(), rescan(3010, "A,B,C,D,E|C", true, true),
      press_line(3020, 3, "C", Act::select, "D")}},
    {"ReturnByAClickOnAnEmptyPartOfTheList",
     {away(), system_press(3000), back(), rescan(3010, "A,B|A", true, true),
      press_line(3020, 4, "D", Act::ignore)}},

    // What held, as sequences.
    {"ADoubleClickIsOnePress",
     {press_rest(1000), click(Act::refresh), refreshed(), press_rest(1080, Act::ignore, true),
      press_rest(1700), click(Act::refresh)}},
    {"ADoubleClickWithinTheTimeButUnreported",
     {press_rest(1000), click(Act::refresh), refreshed(), press_rest(1380, Act::ignore)}},
    {"ADoubleClickOnAnotherButton",
     {press_button(1000, kBigger), press_button(1100, kBigger, Act::ignore),
      press_button(1600, kBigger)}},
    {"AHeldReturnPressesOnce",
     {down(100, kReturn), click(Act::refresh), up(130, kReturn), down(130, kReturn, Act::ignore),
      up(160, kReturn, true), down(160, kReturn, Act::ignore, {}, true),
      down(190, kReturn, Act::ignore, {}, true), up(220, kReturn), down(700, kReturn),
      click(Act::refresh)}},
    {"AHeldReturnDoesNotDismissTheBoxItOpened",
     {down(100, kReturn),
      click(Act::refresh),
      focus_moved(false),
      up(130, kReturn),
      {.event = Step::key_down,
       .at = 130,
       .flag2 = true,
       .act = Act::ignore,
       .key = kReturn,
       .in_main_window = false},
      down(160, kReturn, Act::ignore, {}, true)}},
    {"TwoQuickReturnsAreTwoPresses",
     {down(100, kReturn), click(Act::refresh), up(150, kReturn), down(200, kReturn),
      click(Act::refresh)}},
    {"AltTabThenDownAt100ThenShiftTabAndReturn",
     {away(), back(), rescan(3000, "A,B,C,D,E|C", true, true), down(3100, kDown, Act::select, "C"),
      down(3110, kTab), down(3120, kReturn), click(Act::refuse)}},
    {"AltTabThenDownAt100UnchangedFolder",
     {away(), back(), rescan(3000, "A,B,C,D,E|C", false, true), down(3100, kDown, Act::select, "C"),
      down(3110, kTab), down(3120, kReturn), click(Act::refresh)}},
    {"AltTabThenReturnLater",
     {away(), back(), rescan(3000, "A,B,C,D,E|C", true, true), down(3500, kReturn),
      click(Act::refresh)}},
    {"TitleBarThenALineAt300",
     {away(), back(), rescan(4000, "A,B,C,D,E|D", true, true),
      press_line(4300, 1, "A", Act::select, "B"), press_rest(4800), click(Act::refresh)}},
    {"TitleBarThenALineAfterTheDoubleClickTime",
     {away(), back(), rescan(4000, "A,B,C,D,E|D", true, true), press_line(4500, 1, "A"),
      press_rest(5000), click(Act::refresh)}},
    {"ButtonClickedToComeBackAfterTheGameSaved",
     {away(), system_press(6000), press_rest(6000), click(Act::rescan),
      rescan(6010, "A,B,C,D,E|C", true, true, Act::refuse), back(Act::pass), press_rest(6600),
      click(Act::refresh)}},
    {"ButtonClickedToComeBackReportedAfterTheActivation",
     {away(), system_press(6000), back(), rescan(6010, "A,B,C,D,E|C", false, true),
      press_rest(6020), click(Act::refresh, "C")}},
    {"ARescanThatChangedNothingLeavesLaterPressesAlone",
     {away(), back(), rescan(7000, "A,B,C,D,E|A", false, false), press_line(7050, 2, "C")}},
    {"AReturnDuringStartUpRescansNothing",
     {{Step::back_at_start}, press_rest(100), click(Act::refresh)}},
};

TEST(PlayerIntent, EventSequencesGetWhatThePlayerMeant) {
    for (const Sequence& sequence : kSequences) {
        PlayerIntent intent(kSee);
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& s = sequence.steps[i];
            const PlayerIntent::Decision got = run(intent, s);
            EXPECT_EQ(act_name(got.act), std::string(act_name(s.act)))
                << sequence.title << ", step " << i;
            EXPECT_EQ(got.name.string(), s.decided) << sequence.title << ", step " << i;
        }
    }
}

}  // namespace
}  // namespace qlm
