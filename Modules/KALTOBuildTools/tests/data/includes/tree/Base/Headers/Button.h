/*
 * Exports an empty QWidget subclass and a plain pair of integers through the same macro.
 */
#pragma once
#include "DLLInfo.h"

class KALTO_BASE_API Button : public QWidget
{
};

struct KALTO_BASE_API Point
{
    int x, y;
};
