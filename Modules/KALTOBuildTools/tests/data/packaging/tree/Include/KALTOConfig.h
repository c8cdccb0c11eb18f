/*
 * Supplies the version as a string literal, which needs parsing before any numeric comparison.
 */
#pragma once
#define KALTO_VERSION "0.0.7"
