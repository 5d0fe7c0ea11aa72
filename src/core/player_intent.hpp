#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qlm {

// What the player meant by a press or a key: judged here, once, against what the screen showed.
// The window reduces each system's input to these events (a return, a press with its target and
// times, a wheel turn, a key going down or up, a rescan's result, our own refresh finished) and
// carries out the decisions; it keeps no judgement of its own. No toolkit and no system here.
//
// Times: `made` is when the player made the input, in milliseconds on one steady clock (the
// window's "now", moved back by the age the system gives a press). `time` is the event's own
// time as the system stamps it, which only the double-click and the key-repeat rules compare
// with other events' own times (a busy window reads queued events late, their stamps stay).
//
//                  went_away                  press, system press
//      +------+ ------------> +------+ ------------------------> +--------------+
//      | here |               | away |                           | pressed_away |
//      +------+ <--+          +------+                           +--------------+
//        |         | seen,       | returned: rescan        returned: |       | "Let them rest"
//        |         | refreshed   v                         rescan    |       | clicked: rescan
//        |       +-------+ <-----+-------------------------------------+       v
//        +-----> | fresh |                                        +-----------------+
//  returned:     +-------+ <------- returned: nothing more -----+   | awaiting_rescan |
//  rescan                                                       |   +-----------------+
//                                                     +---------------+       |
//                                                     | back_by_press | <-----+ rescanned:
//                                                     +---------------+  refresh shown / refuse
//
// From every state went_away leads to away (drawn from here only).
//
// - here: the list shows what the folder held when it was last looked at; a press acts on it.
// - away: another program is active. A wheel turn is no press and changes nothing.
// - pressed_away: a press was made while away, on the list as it was; its return is to come.
// - fresh: a return's rescan is on screen since `rescanned_at`. A press made before then, or
//   (where the rescan changed the lines or the highlight) sooner after it than the system's
//   double-click time, acts on what was shown; "seen" is a later one, which acts on the list now.
// - awaiting_rescan: "Let them rest ..." was clicked on the list as it was before the return;
//   the rescan decides it: the same savegames refresh the one shown highlighted, others refuse.
// - back_by_press: as fresh, the rescan already made for a press that came before its return;
//   the return itself, when it is reported, rescans no more.
//
// Every return rescans. A double-click is one press only when nothing came between (a line, a
// key, a change of the highlight, a refusal). A key is held only while the system says so: its
// repeat flag, or X11's release and press of one time; a message box closing ends every hold.
class PlayerIntent {
  public:
    // What the savegame list showed: its savegames in order, the first line in view and the
    // highlighted savegame (empty for none).
    struct Shown {
        std::vector<std::filesystem::path> names;
        int top = 0;
        std::filesystem::path highlighted;
    };

    enum class Target {
        rest,       // "Let them rest ..."
        button,     // another button, told apart by `button`
        line,       // a line of the savegame list
        elsewhere,  // the status list, a heading, the window, an empty part of the list
    };

    struct Press {
        Target target = Target::elsewhere;
        int button = 0;                   // with Target::button: which
        int row = -1;                     // with Target::line: the line, counted from the top
        std::filesystem::path name = {};  // with Target::line: the savegame it shows now
        std::uint64_t time = 0;           // the event's own time
        std::int64_t made = 0;            // when it was made (see above)
        bool double_click = false;        // the system reports the second press of a pair
    };

    struct Key {
        bool down = true;
        bool presses = false;  // a key that presses buttons (Return, Enter, Space)
        bool in_main_window = true;
        bool repeat = false;  // the system's repeat flag
        int key = 0;
        std::uint64_t time = 0;  // the event's own time; 0 where none is known
        std::int64_t made = 0;
    };

    struct Rescan {
        bool savegames_changed = false;  // names or times differ from before
        bool view_changed = false;       // the lines or the highlight differ from before
        Shown before = {};               // what the list showed before the rescan
        std::int64_t at = 0;             // when its result was on screen
    };

    enum class Act {
        pass,     // the input goes on to its control as the toolkit handles it
        rescan,   // rescan the folder now and tell rescanned() the result
        select,   // highlight `name`; a press is then done, a key goes on from there
        refresh,  // refresh `name` (empty: the savegame highlighted now)
        refuse,   // refresh nothing: "the folder changed: look and press again"
        ignore,   // the same press again, or a repeat: nothing happens
    };

    struct Decision {
        Act act = Act::pass;
        std::filesystem::path name = {};
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    enum class State { here, away, pressed_away, fresh, awaiting_rescan, back_by_press };

    // see_ms: how soon after a change a person cannot have seen it (the double-click time).
    explicit PlayerIntent(int see_ms) : see_ms_(see_ms) {}

    State state() const { return state_; }

    void went_away();
    // The window came back, by whatever way. may_rescan is false during start-up, at the
    // first activation and while a message of ours is open: nothing is rescanned then.
    Decision returned(bool may_rescan);
    // The system reports a press in the window (its own events, ahead of the toolkit's).
    void system_press(std::int64_t made);
    void wheel() {}
    Decision press(const Press& p);
    Decision key(const Key& k);
    // The "Let them rest ..." button's click (by the mouse, Space or Return).
    Decision clicked_rest();
    Decision rescanned(const Rescan& r);
    // Our own refresh finished: the list shows what the folder now holds.
    void refreshed();
    // The focus moved between two windows of ours: to a message box as it opens, or back to
    // the main window as one closes. A box closing ends every hold: the release of the key that
    // closed it reaches no window of ours, and a system that missed it (wine) still marks the
    // next press a repeat.
    void focus_moved(bool to_main_window);

  private:
    bool on_shown(std::int64_t made) const;
    Decision judge_rest();

    int see_ms_;
    State state_ = State::here;
    Shown shown_;                         // what the list showed before the last return's rescan
    std::filesystem::path aimed_;         // shown highlighted, not yet highlighted again
    std::filesystem::path pending_line_;  // a line pressed while away, to keep after the rescan
    bool savegames_changed_ = false;
    bool view_changed_ = false;
    std::int64_t rescanned_at_ = 0;
    std::int64_t system_press_made_ = -1;  // a system's press not yet met by the toolkit's
    bool rest_on_shown_ = false;           // the last press or key for the button: on shown
    // The double-click rule: the last press's button (-1: none, or not a button) and time, and
    // whether nothing has come between since.
    int last_button_ = -1;
    std::uint64_t last_press_time_ = 0;
    bool pairable_ = false;
    // The last release of a key: X11's auto-repeat sends a release and a press of one time.
    int released_key_ = 0;
    std::uint64_t released_at_ = 0;
    bool hold_ended_ = false;  // a box closed: the next press of a key is a press of its own
};

}  // namespace qlm
