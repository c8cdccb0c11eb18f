/*
 * Supplies the export marker that goes between a class keyword and its name.
 */
#pragma once
#define  KALTO_OTHER_API   __declspec(dllexport)
