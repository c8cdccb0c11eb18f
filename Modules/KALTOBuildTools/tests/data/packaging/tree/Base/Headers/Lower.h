#pragma once
// Included in API: true
// Included in API: FALSE
class Lower {};
