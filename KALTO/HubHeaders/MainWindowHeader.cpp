// Compiles the header on its own: it must name everything it uses.
#include "KALTO/Windows/MainWindow.h"
