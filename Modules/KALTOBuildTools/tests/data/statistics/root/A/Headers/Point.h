/* Extends Base publicly with one int that has no default value. */
struct Point : public Base
{
	int x;
};
