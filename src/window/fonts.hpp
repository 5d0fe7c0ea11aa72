#pragma once

namespace qlm {

// Makes the look-alikes of "Comic Sans MS", "Fixedsys" and "System" known: those in fonts/
// beside the program (the self-contained Linux archive), and those the system has but its font
// configuration hides; a missing font is no error, the toolkit falls back. Call it once the
// application object exists.
void register_substitute_fonts();

}  // namespace qlm
