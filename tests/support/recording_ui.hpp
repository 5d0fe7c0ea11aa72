#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ui.hpp"

namespace qlm::fixture {

// Keeps the messages and the wish to end the program, for a test to read: a double of any
// interface with these two calls (the core's Ui, the window's Dialogs).
template <class Interface>
class Recording : public Interface {
  public:
    struct Message {
        std::string text;
        std::string caption;
    };

    void message(std::string_view text, std::string_view caption) override {
        messages.push_back({std::string(text), std::string(caption)});
    }
    void terminate(int exit_code) override { exit_status = exit_code; }

    std::vector<Message> messages;
    std::optional<int> exit_status;
};

// The same, and the status lines.
class RecordingUi : public Recording<Ui> {
  public:
    void status_add(std::string_view text) override { lines.emplace_back(text); }
    void status_append(std::string_view text) override {
        if (lines.empty()) {
            lines.emplace_back();
        }
        lines.back() += text;
    }

    std::vector<std::string> lines;
};

}  // namespace qlm::fixture
