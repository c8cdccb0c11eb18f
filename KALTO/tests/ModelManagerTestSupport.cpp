// The recorder's meta-object is built with this file.
#include "KALTO/tests/ModelManagerTestSupport.h"
