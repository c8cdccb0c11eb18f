#pragma once
// Included in API: TRUE
class Nested {};
