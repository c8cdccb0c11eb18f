#include "Outside/Database/Tables/Table.h"
