/*
 * Holds a single empty class with no marker comment above it.
 */
#pragma once
class Reader {};
