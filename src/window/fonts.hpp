#pragma once

namespace qlm {

// Makes the look-alikes of "Comic Sans MS", "Fixedsys" and "System" known: those in fonts/
// beside the program (the self-contained Linux archive), and those the system has but its font
// configuration hides; a missing font is no error, the toolkit falls back. Call it once the
// application object exists.
void register_substitute_fonts();

// On a Wayland compositor that leaves the title bar to the program, Qt's own decoration writes
// the caption at a fixed size in the application's default font, cut short where the buttons
// begin: in the narrow window "Quellmoor v1.0.5" in the usual sans serif runs under them. There
// the default font becomes the narrower Comic Neue at that size (the decoration's only lever),
// and every widget keeps the font it had. Call it once the application object exists.
void fit_title_bar_font();

}  // namespace qlm
