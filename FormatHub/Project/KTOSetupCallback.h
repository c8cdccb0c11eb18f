#pragma once
#include <functional>

namespace KALTO
{
class Model;

/// A module's hook into every project read: the callable runs once for each model of each scene read,
/// after the model's own fix-ups, under the lookup's write lock. Owned by whoever registers it and kept
/// alive for as long as projects may be read.
struct KTOSetupCallback
{
    KTOSetupCallback() = default;
    explicit KTOSetupCallback(std::function<void(Model&)> function) : callback(std::move(function)) {}

    std::function<void(Model&)> callback;
};
} // namespace KALTO
