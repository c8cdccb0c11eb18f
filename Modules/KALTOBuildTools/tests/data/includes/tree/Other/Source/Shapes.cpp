// Declares an empty class, without an export macro, inside a source file.
class NotAHeader
{
};
