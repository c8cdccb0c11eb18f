/*
 * Defines the marker that exports a class or function from a Windows DLL.
 */
#pragma once
#define KALTO_BASE_API __declspec(dllexport)
