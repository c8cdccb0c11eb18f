/* Holds one global int with external linkage, zero at start-up. */
int ignored;
