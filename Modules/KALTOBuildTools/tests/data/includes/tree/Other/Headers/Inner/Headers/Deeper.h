/* Declares one empty exported class; KALTO_OTHER_API must already be defined where this is
   included. */
class KALTO_OTHER_API Deeper
{
};
