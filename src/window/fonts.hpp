#pragma once

namespace qlm {

// Makes the look-alikes of "Fixedsys" and "System" known where the system has them but its
// font configuration hides them; a missing font is no error, the toolkit falls back. Call it
// once the application object exists.
void register_substitute_fonts();

}  // namespace qlm
