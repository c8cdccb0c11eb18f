/* Defines a single namespace-scope int that starts at zero. */
int ignored;
