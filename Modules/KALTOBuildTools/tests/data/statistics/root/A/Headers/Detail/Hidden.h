/* Puts a global int ahead of a class heading. */
int hidden;
class Hidden
