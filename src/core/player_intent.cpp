#include "core/player_intent.hpp"

#include <algorithm>
#include <utility>

namespace qlm {
namespace {

constexpr int kNoButton = -1;
constexpr int kRestButton = -2;

}  // namespace

void PlayerIntent::went_away() {
    state_ = State::away;
    system_press_made_ = -1;
    pending_line_.clear();
    rest_on_shown_ = false;
    // A key held when the player went away is released elsewhere, unseen.
    released_key_ = 0;
    hold_ended_ = true;
}

PlayerIntent::Decision PlayerIntent::returned(bool may_rescan) {
    switch (state_) {
        case State::back_by_press:
            state_ = State::fresh;  // its rescan was made for the press that brought it back
            return {};
        case State::awaiting_rescan:
            return {};  // the rescan is under way
        default:
            break;
    }
    if (!may_rescan) {
        state_ = State::here;
        pending_line_.clear();
        return {};
    }
    return {Act::rescan, {}};
}

void PlayerIntent::system_press(std::int64_t made) {
    if (state_ == State::away) {
        state_ = State::pressed_away;
    }
    system_press_made_ = made;
}

bool PlayerIntent::on_shown(std::int64_t made) const {
    if (state_ != State::fresh && state_ != State::back_by_press) {
        return false;
    }
    return made < rescanned_at_ || (view_changed_ && made < rescanned_at_ + see_ms_);
}

PlayerIntent::Decision PlayerIntent::press(const Press& p) {
    std::int64_t made = p.made;
    if (system_press_made_ >= 0) {
        // The system saw this press first: it was made then.
        made = std::min(made, system_press_made_);
        system_press_made_ = -1;
    }
    const int id = p.target == Target::rest     ? kRestButton
                   : p.target == Target::button ? p.button
                                                : kNoButton;
    const bool same_press =
        id != kNoButton && id == last_button_ && pairable_ &&
        (p.double_click || (p.time >= last_press_time_ &&
                            p.time - last_press_time_ < static_cast<unsigned>(see_ms_)));
    last_button_ = id;
    last_press_time_ = p.time;
    pairable_ = true;
    if (same_press) {
        return {Act::ignore, {}};
    }
    if (state_ == State::away || state_ == State::pressed_away) {
        // Made on the list as it was, which is still on screen: the toolkit handles it, and a
        // line pressed stays chosen once the return's rescan is in.
        state_ = State::pressed_away;
        if (p.target == Target::line) {
            pending_line_ = p.name;
        }
        rest_on_shown_ = p.target == Target::rest;
        return {};
    }
    const bool shown = on_shown(made);
    if (p.target == Target::rest) {
        rest_on_shown_ = shown;
    }
    if (!shown) {
        if (state_ == State::fresh) {
            state_ = State::here;  // seen: every later press acts on the list as it is
        }
        return {};
    }
    if (p.target != Target::line) {
        return {};
    }
    // The savegame that stood under the pointer, by its name, wherever the rescan put it.
    pairable_ = false;
    const int index = shown_.top + p.row;
    if (p.row < 0 || index < 0 || index >= static_cast<int>(shown_.names.size())) {
        return {Act::ignore, {}};  // no line stood there
    }
    aimed_.clear();
    return {Act::select, shown_.names[static_cast<std::size_t>(index)]};
}

PlayerIntent::Decision PlayerIntent::key(const Key& k) {
    if (!k.down) {
        // Auto-repeat may send releases of its own; one the system marks so is none.
        if (!k.repeat) {
            released_key_ = k.key;
            released_at_ = k.time;
        }
        return {};
    }
    if (k.presses && !std::exchange(hold_ended_, false)) {
        // X11's auto-repeat sends a release and a press with one time: that press is a repeat
        // whatever the toolkit guessed. (A made-up event carries no time.)
        if (k.repeat || (k.time != 0 && k.key == released_key_ && k.time == released_at_)) {
            return {Act::ignore, {}};
        }
    }
    hold_ended_ = false;
    if (!k.in_main_window || k.repeat) {
        return {};
    }
    pairable_ = false;
    const bool shown = on_shown(k.made);
    if (k.presses) {
        rest_on_shown_ = shown;
    }
    if (!shown) {
        if (state_ == State::fresh) {
            state_ = State::here;
        }
        return {};
    }
    // Aimed at the highlight that was shown: a key moves from there. (A key that presses a
    // button is judged at the click, by what the folder holds.)
    if (!k.presses && !aimed_.empty()) {
        return {Act::select, std::exchange(aimed_, {})};
    }
    return {};
}

PlayerIntent::Decision PlayerIntent::judge_rest() {
    if (!std::exchange(rest_on_shown_, false)) {
        return {Act::refresh, {}};
    }
    if (savegames_changed_) {
        pairable_ = false;  // "press again" is a press of its own
        return {Act::refuse, {}};
    }
    return {Act::refresh, aimed_};
}

PlayerIntent::Decision PlayerIntent::clicked_rest() {
    if (state_ == State::pressed_away) {
        state_ = State::awaiting_rescan;
        return {Act::rescan, {}};
    }
    return judge_rest();
}

PlayerIntent::Decision PlayerIntent::rescanned(const Rescan& r) {
    shown_ = r.before;
    aimed_ = r.before.highlighted;
    savegames_changed_ = r.savegames_changed;
    view_changed_ = r.view_changed;
    rescanned_at_ = r.at;
    if (r.view_changed) {
        pairable_ = false;
    }
    if (state_ == State::awaiting_rescan) {
        state_ = State::back_by_press;
        rest_on_shown_ = true;
        return judge_rest();
    }
    const bool by_press = state_ == State::pressed_away;
    state_ = State::fresh;
    if (by_press && !pending_line_.empty()) {
        aimed_.clear();
        pairable_ = false;
        return {Act::select, std::exchange(pending_line_, {})};
    }
    pending_line_.clear();
    return {};
}

void PlayerIntent::refreshed() {
    if (state_ == State::fresh) {
        state_ = State::here;
    }
    rest_on_shown_ = false;
    aimed_.clear();
}

void PlayerIntent::focus_moved(bool to_main_window) {
    released_key_ = 0;
    system_press_made_ = -1;  // a press the toolkit held back while a box was open
    // A box opening keeps the hold, so that the key that opened it does not dismiss it.
    hold_ended_ = to_main_window;
}

}  // namespace qlm
