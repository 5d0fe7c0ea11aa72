#pragma once

#include <Qt>
#include <array>
#include <cstddef>

class QWidget;

namespace qlm {

// The ten controls of Form_main, in the order they are made (and drawn).
enum class Control {
    Label4,
    Label1,
    Command2,
    Comm_resize,
    SelectList,
    Comm_DoIt,
    Command1,
    Command3,
    Label2,
    status,
};
inline constexpr std::size_t kControlCount = 10;

enum class ControlKind { label, button, list_box };

// One control as the layout gives it. Places are in twips; a list box has no caption.
struct ControlLayout {
    Control control;
    const char* name;  // its object name, which tests and assistive tools find it by
    ControlKind kind;
    const char* caption;
    int left, top, width, height;
    const char* family;
    double points;
    bool bold;
    bool fits_caption;        // sizes itself to its caption
    const char* description;  // for assistive tools
};

// The one table of the controls, which the window, its tests and the benchmark's floor build
// from. Label1 stands at 840 until start-up moves it; Label4 shows only with the times.
inline constexpr std::array<ControlLayout, kControlCount> kControls = {{
    {Control::Label4, "Label4", ControlKind::label, " time", 140, 45, 495, 255, "Comic Sans MS", 9,
     true, false, "Heading of the time column"},
    {Control::Label1, "Label1", ControlKind::label, " savegames", 840, 45, 885, 240,
     "Comic Sans MS", 8.25, true, true, "Heading of the savegame list"},
    {Control::Command2, "Command2", ControlKind::button, "reload list", 1920, 53, 975, 255,
     "Comic Sans MS", 8.25, false, false, "Scan the folder again for savegames"},
    {Control::Comm_resize, "Comm_resize", ControlKind::button, "bigger", 3000, 53, 735, 255,
     "Comic Sans MS", 8.25, false, false, "Make the window wider or narrower"},
    {Control::SelectList, "SelectList", ControlKind::list_box, "", 120, 360, 3615, 1740, "System",
     9.75, true, false, "Savegames in this folder, newest first"},
    {Control::Comm_DoIt, "Comm_DoIt", ControlKind::button, "Let them rest ...", 240, 2190, 2295,
     405, "Comic Sans MS", 9.75, true, false, "Back up the chosen savegame and refresh its party"},
    {Control::Command1, "Command1", ControlKind::button, "close", 2760, 2190, 855, 405,
     "Comic Sans MS", 9.75, true, false, "Close the program"},
    {Control::Command3, "Command3", ControlKind::button, "show time", 2640, 2670, 975, 255,
     "Comic Sans MS", 8.25, false, false, "Show or hide each savegame's time"},
    {Control::Label2, "Label2", ControlKind::label, "status", 240, 2700, 735, 255, "Comic Sans MS",
     9, true, false, "Heading of the status list"},
    {Control::status, "status", ControlKind::list_box, "", 120, 2980, 3615, 960, "Comic Sans MS",
     8.25, false, false, "What the program has done, newest line last"},
}};

// The order Tab moves the input focus in.
inline constexpr std::array<Control, kControlCount> kTabOrder = {
    Control::Label1,   Control::Comm_DoIt, Control::Label2, Control::SelectList,
    Control::Label4,   Control::Command1,  Control::status, Control::Comm_resize,
    Control::Command2, Control::Command3,
};

// What the two toggles say in their other state; the table gives what they say at start.
inline constexpr const char* kWideCaption = "smaller";          // Comm_resize, window wide
inline constexpr const char* kTimesShownCaption = "hide time";  // Command3, times shown

// Where the savegames' heading stands with the time column shown and hidden.
inline constexpr int kLabel1LeftWithTimes = 860;
inline constexpr int kLabel1LeftWithoutTimes = 140;

constexpr const ControlLayout& layout_of(Control c) {
    return kControls[static_cast<std::size_t>(c)];
}

constexpr bool in_control_order() {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (static_cast<std::size_t>(kControls[i].control) != i) {
            return false;
        }
    }
    return true;
}
static_assert(in_control_order(), "kControls must list the controls in their enum's order");

// Makes the control on parent with its caption, place, font and colours: what every window of
// these controls has, without the program's behaviour.
QWidget* make_control(const ControlLayout& layout, QWidget& parent);

// All ten made on parent in the table's order, and found by their Control.
using Controls = std::array<QWidget*, kControlCount>;
Controls make_controls(QWidget& parent);
inline QWidget* at(const Controls& controls, Control c) {
    return controls[static_cast<std::size_t>(c)];
}

// The main window's frame: a title, a system menu, minimise and close, no maximise, fixed size.
Qt::WindowFlags form_window_flags();

// Gives a window the main window's font, black background and fixed size, narrow.
void dress_window(QWidget& window);

inline constexpr int kNarrowClientWidth = 3870;
inline constexpr int kWideClientWidth = 6510;
inline constexpr int kClientHeight = 4110;
inline constexpr int kNarrowListWidth = 3615;
inline constexpr int kWideListWidth = 6255;

}  // namespace qlm
