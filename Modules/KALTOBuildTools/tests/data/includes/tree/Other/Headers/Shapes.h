/*
 * Collects type declarations in varied shapes: a forward declaration, a class template, a scoped
 * enum, and exported classes with differing name and brace styles.
 */
#pragma once
class Forward;
template <class T> class KALTO_OTHER_API Box
{
};
enum class Mode : uint8_t {
    On
};
class KALTO_OTHER_API Foo_Bar
{
};
class KALTO_OTHER_API lowerCase
{
};
class KALTO_OTHER_API Button
{
};
struct KALTO_OTHER_API Quoted { char const* name = "x"; };
class KALTO_OTHER_API Circle{
};
class A/../../Evil
{
};
