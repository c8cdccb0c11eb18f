// Shared pieces of the scene tree tests: a model manager fixture with helpers that build named models,
// and a catcher that turns each complaint of Qt's item-model tester into a test failure.
#pragma once

#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Objects/Model.h"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace KALTO::Testing
{
/// Collects the messages of the "qt.modeltest" category while it lives; others go to the previous handler.
class ModelTesterComplaints
{
  public:
    ModelTesterComplaints()
    {
        Current() = this;
        m_previous = qInstallMessageHandler(&ModelTesterComplaints::Handle);
    }
    ~ModelTesterComplaints()
    {
        qInstallMessageHandler(m_previous);
        Current() = nullptr;
    }
    ModelTesterComplaints(ModelTesterComplaints const&) = delete;
    ModelTesterComplaints& operator=(ModelTesterComplaints const&) = delete;

    QStringList messages;

  private:
    static ModelTesterComplaints*& Current()
    {
        static ModelTesterComplaints* current = nullptr;
        return current;
    }
    static void Handle(QtMsgType type, QMessageLogContext const& context, QString const& message)
    {
        ModelTesterComplaints* const current = Current();
        if (current != nullptr && context.category != nullptr &&
            QString::fromLatin1(context.category) == "qt.modeltest")
        {
            current->messages.append(message);
            return;
        }
        if (current != nullptr && current->m_previous != nullptr)
            current->m_previous(type, context, message);
    }

    QtMessageHandler m_previous = nullptr;
};

/// The model manager fixture with helpers for named models.
class SceneTreeTest : public ModelManagerTest
{
  protected:
    static Model NamedChild(Model const& parent, char const* name)
    {
        Model child = parent.createChild();
        child.setProperty(DesignObject::DesignProperty::NAME, TranslatedString(name));
        return child;
    }

    /// Stamps the model so that the next tick reports it as updated.
    static void Touch(Model const& model) { model.updateModifiedTime(Time::SystemTime()); }
};
} // namespace KALTO::Testing
