// Gathers type headings in varied forms: forward, template, scoped enum and indented.
struct Point;
class my_type
enum class Color
template <class T>
class Named { char const* text = "class Quoted"; }
// comment /* both */
assert(x)
		deep();
		class Deep
		class Tie
	enum Flags : int
