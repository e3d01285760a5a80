#pragma once

namespace tavra::window {

// A test that ends while neither its guide nor its document window is in front (the technician
// walked away, or works in the other pump's window): the window is marked and the desktop says so.
// Installed once per process; later calls do nothing.
void TellWhenTestsEndUnwatched();

}  // namespace tavra::window
