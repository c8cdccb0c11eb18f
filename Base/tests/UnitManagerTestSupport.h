#pragma once
#include "Base/Application/FileResource.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Units/UnitManager.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

namespace KALTO::Testing
{
/// Points the user data folder at a fresh folder for the test, so that managers (the default one
/// included, made on first use) take their settings file from there and never from the real home.
class UnitManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        String path(folder.path().c_str());
        FileResource::SetPathToUserDynamicResources(File(path));
    }
    void TearDown() override { FileResource::SetPathToUserDynamicResources(File()); }

    ScratchFolder folder;
};

/// Counts the notifications of one unit resource.
class NotificationCounter
{
  public:
    explicit NotificationCounter(Resource<ConstPointer<Unit>>& resource)
    {
        m_listener = new CountingListener(count);
        m_listener->setOwnedByHolder(true);
        resource.addListener(m_listener, true);
    }
    ~NotificationCounter() { delete m_listener; }
    NotificationCounter(NotificationCounter const&) = delete;
    NotificationCounter& operator=(NotificationCounter const&) = delete;

    int count = 0;

  private:
    class CountingListener : public ResourceListener
    {
      public:
        explicit CountingListener(int& count) : m_count(count) {}
        void onValueChanged() override { ++m_count; }

      private:
        int& m_count;
    };
    CountingListener* m_listener;
};

inline std::string NameOf(ConstPointer<Unit> const& unit)
{
    return unit ? std::string(unit->name.c_str()) : std::string("<empty>");
}
} // namespace KALTO::Testing
