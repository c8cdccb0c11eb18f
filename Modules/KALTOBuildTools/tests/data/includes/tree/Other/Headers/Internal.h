class KALTO_OTHER_API Shown
{
};
// Included in API: False
class KALTO_OTHER_API Hidden
{
};
