#pragma once
// Included in API: False
class Internal {};
