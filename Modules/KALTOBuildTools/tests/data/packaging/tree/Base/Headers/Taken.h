#pragma once
// Included in API: True
class Taken {};
