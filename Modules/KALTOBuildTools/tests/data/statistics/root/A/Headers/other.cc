// Defines one global int, which static storage starts at zero.
int ignored;
