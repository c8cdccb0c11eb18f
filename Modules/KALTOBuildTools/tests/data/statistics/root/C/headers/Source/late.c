		/* Names one class on an indented line, with no body. */
		class Late
