#pragma once
// Included in API: FALSE
// Included in API: True
class Hidden {};
