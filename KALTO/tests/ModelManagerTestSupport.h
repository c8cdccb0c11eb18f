// Shared pieces of the model manager tests: a fixture without the lookup's own thread and a recorder of
// every signal of a sender, in the order they come.
#pragma once

#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace KALTO::Testing
{
/// Appends "name" (or "name:tag" for handles) for every signal of the senders it listens to.
class SignalRecorder : public QObject
{
    Q_OBJECT

  public:
    /// Listens to every signal the sender's class declares itself.
    void listen(QObject* sender, QString const& tag = QString())
    {
        QMetaObject const* meta = sender->metaObject();
        int const slot = metaObject()->indexOfSlot("hit()");
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                QMetaObject::connect(sender, i, this, slot, Qt::DirectConnection);
        }
        if (!tag.isEmpty())
            m_tags.insert(sender, tag);
    }

    QStringList events;

  public slots:
    void hit()
    {
        QString name = QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
        if (m_tags.contains(sender()))
            name += QLatin1Char(':') + m_tags.value(sender());
        events.append(name);
    }

  private:
    QHash<QObject*, QString> m_tags;
};

/// Every test gets a fresh manager whose lookup has no update thread; ticks are explicit.
class ModelManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_fps = ViewportOptions::default_render_engine_fps.value.get();
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        settle();
    }

    void TearDown() override
    {
        manager.reset();
        QCoreApplication::processEvents();
        ViewportOptions::default_render_engine_fps.value.set(m_fps);
    }

    /// One tick and the queued clean-up, so that nothing earlier is reported again.
    void settle()
    {
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        manager->requestQTUpdate();
    }

    /// A scene with one child model, known to the manager and announced.
    Scene addSettledScene(char const* title)
    {
        Scene scene{TranslatedString(title)};
        manager->addScene(scene, false);
        settle();
        return scene;
    }

    std::unique_ptr<QTModelManager> manager;

  private:
    double m_fps = 30.0;
};
} // namespace KALTO::Testing
