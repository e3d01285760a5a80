#pragma once

#include <QString>

namespace tavra {

// The folder of one kind of the program's resources ("lang", "help", "examples"): installed beside
// the program (PREFIX/share/tavra/NAME for PREFIX/bin/tavra), or in the sources for a program run
// from its build folder. An installed program never reads the sources it was built from.
QString ResourceFolder(const QString& name);

}  // namespace tavra
