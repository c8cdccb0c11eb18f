#pragma once
// The version of the platform this tree builds, for modules built against it. The build checks at configure
// time that it matches the project's version.
#define KALTO_VERSION_MAJOR 0
#define KALTO_VERSION_MINOR 0
#define KALTO_VERSION_PATCH 7
#define KALTO_VERSION "0.0.7"
