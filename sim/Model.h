#pragma once

namespace mtisim {

// Analyser models: Dravo has one channel at 9600 baud, mirel two channels at 19200 baud.
enum class Model { Dravo, Mirel };

}  // namespace mtisim
