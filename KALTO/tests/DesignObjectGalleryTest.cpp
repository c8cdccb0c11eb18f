// The object gallery: its selection modes, the library menu of its buttons and the pictures that arrive
// from a capture thread.
#include "KALTO/Library/DesignObjectGallery.h"

#include "KALTO/tests/GalleryTestSupport.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Chooses the entry of that text in the next pop-up menu; "" closes it without a choice.
void ChooseInNextMenu(QString const& text, QStringList* seen = nullptr)
{
    // Must be called before the menu is requested. The timer fires in the event loop that runs
    // while the menu is open, so the choice is made before RequestMenu() returns. The text is
    // captured by copy because the argument may be gone by then; "seen" is a bare pointer and must
    // outlive the menu.
    QTimer::singleShot(0,
                       [text, seen]()
                       {
                           PumpUntil([]() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 2000);
                           auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                           if (menu == nullptr)
                               return;
                           QAction* chosen = nullptr;
                           for (QAction* action : menu->actions())
                           {
                               if (seen != nullptr)
                                   seen->append(action->text());
                               if (action->text() == text)
                                   chosen = action;
                           }
                           if (chosen == nullptr)
                           {
                               // Without this the menu would stay open and RequestMenu() would
                               // keep waiting.
                               menu->close();
                               return;
                           }
                           // As a user picks: the menu then reports the entry as its choice.
                           menu->setActiveAction(chosen);
                           QTest::keyClick(menu, Qt::Key_Return);
                       });
}

/// Opens the button's context menu as a right click would.
void RequestMenu(Button* button)
{
    emit button->customContextMenuRequested(QPoint(4, 4));
}

// Three library objects whose names exercise sorting and wrapping. From the greatest down they are
// "Beta", "Alpha" and the long one, because the space after its A sorts before the l of "Alpha".
class DesignObjectGalleryTest : public LibraryFixture
{
  protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        a = addObject("Alpha", "Valves");
        b = addObject("Beta", "Valves");
        c = addObject("A very long object name for wrapping", "Pipes");
    }

    std::unique_ptr<DesignObjectGallery> libraryGallery()
    {
        // The caller owns the gallery. It gets no model manager, so its objects can only come from
        // the library.
        auto gallery = std::make_unique<DesignObjectGallery>();
        gallery->setLibraryManager(library);
        gallery->resize(500, 400);
        gallery->setObjects({a, b, c}, false);
        return gallery;
    }

    UUID a, b, c;
};
} // namespace

TEST_F(DesignObjectGalleryTest, SelectionModes)
{
    auto gallery = libraryGallery();
    gallery->show();
    QSignalSpy selected(gallery.get(), &DesignObjectGallery::onSelectedSignal);

    // No selection: a click reports the clicked object and checks nothing.
    QTest::mouseClick(gallery->button(a), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].value<Buffer<UUID>>(), Buffer<UUID>{a});
    EXPECT_FALSE(gallery->button(a)->isChecked());
    EXPECT_TRUE(gallery->selected().isEmpty());

    // Single: one at a time; clicking the selected one leaves nothing.
    gallery->setSelectionMode(DesignObjectGallery::e_single_selection);
    // The click on b replaces a in the selection, and b's second click below is reported as an
    // empty list, not left unreported.
    QTest::mouseClick(gallery->button(a), Qt::LeftButton);
    QTest::mouseClick(gallery->button(b), Qt::LeftButton);
    EXPECT_EQ(selected.last()[0].value<Buffer<UUID>>(), Buffer<UUID>{b});
    EXPECT_FALSE(gallery->button(a)->isChecked());
    EXPECT_TRUE(gallery->button(b)->isChecked());
    QTest::mouseClick(gallery->button(b), Qt::LeftButton);
    EXPECT_TRUE(selected.last()[0].value<Buffer<UUID>>().isEmpty());

    // Multiple: clicks add and remove; switching from single keeps the selection unchecked.
    QTest::mouseClick(gallery->button(c), Qt::LeftButton);
    gallery->setSelectionMode(DesignObjectGallery::e_multiple_selection);
    EXPECT_EQ(gallery->selected(), Buffer<UUID>{c});
    EXPECT_FALSE(gallery->button(c)->isChecked());
    QTest::mouseClick(gallery->button(a), Qt::LeftButton);
    // The selection keeps the order of picking: c came first, although a stands before c in the
    // gallery.
    EXPECT_EQ(selected.last()[0].value<Buffer<UUID>>(), (Buffer<UUID>{c, a}));
    QTest::mouseClick(gallery->button(a), Qt::LeftButton);
    EXPECT_EQ(selected.last()[0].value<Buffer<UUID>>(), Buffer<UUID>{c});

    // A refill keeping the selection checks the kept objects' new buttons.
    gallery->setObjects({a, b, c}, true);
    // The selection is held by id and survives the refill, while the buttons do not, so they are
    // looked up anew.
    EXPECT_TRUE(gallery->button(c)->isChecked());
    EXPECT_FALSE(gallery->button(a)->isChecked());
    EXPECT_EQ(gallery->getSelectedModels().size(), 1u) << "one model per selected id";

    // Library titles are wrapped at 18 characters; short ones stay.
    EXPECT_EQ(gallery->button(a)->title().translation(), String("Alpha"));
    // The name has 36 characters, twice the limit, whereas "Alpha" with 5 is left as it is.
    EXPECT_EQ(gallery->button(c)->title().translation(),
              String("A very long object name for wrapping").insertNewLines(18));
    EXPECT_EQ(gallery->objects(), (Buffer<UUID>{b, a, c})) << "greatest name first";
    EXPECT_TRUE(SaveScreenshot(*gallery, "object_gallery.png"));
}

TEST_F(DesignObjectGalleryTest, LibraryMenuRemovesRecomputesAndSaves)
{
    auto gallery = libraryGallery();
    gallery->show();
    QSignalSpy saves(gallery.get(), &DesignObjectGallery::saveRequestedSignal);
    QStringList seen;
    ChooseInNextMenu("Save", &seen);
    RequestMenu(gallery->button(b));
    EXPECT_EQ(seen, (QStringList{"Remove From Library", "Recompute Object", "Save"}));
    ASSERT_EQ(saves.count(), 1);
    EXPECT_EQ(saves[0][0].value<Buffer<UUID>>(), Buffer<UUID>{b});

    // In multiple selection the entries act on the whole selection.
    gallery->setSelectionMode(DesignObjectGallery::e_multiple_selection);
    // The menu is opened on b, which is not selected; the report names a and c, so the selection
    // wins over the button clicked.
    gallery->setSelected({a, c});
    ChooseInNextMenu("Save");
    RequestMenu(gallery->button(b));
    ASSERT_EQ(saves.count(), 2);
    EXPECT_EQ(saves[1][0].value<Buffer<UUID>>(), (Buffer<UUID>{a, c}));

    // The recomputed object comes back through modelAdded, possibly after the menu has closed,
    // hence the pump. More than one signal is accepted.
    QSignalSpy added(library, &LibraryManager::modelAdded);
    gallery->setSelectionMode(DesignObjectGallery::e_single_selection);
    ChooseInNextMenu("Recompute Object");
    RequestMenu(gallery->button(b));
    EXPECT_TRUE(PumpUntil([&]() { return added.count() >= 1; }, 3000));
    EXPECT_TRUE(library->hasID(b));

    ChooseInNextMenu("Remove From Library");
    // In single mode the entry takes only the clicked object: a goes, while c, selected together
    // with it above, stays. The removal is done when the menu returns, so nothing is pumped.
    RequestMenu(gallery->button(a));
    EXPECT_FALSE(library->hasID(a));
    EXPECT_TRUE(library->hasID(c));
    ChooseInNextMenu("");
    RequestMenu(gallery->button(c));
    EXPECT_TRUE(library->hasID(c)) << "closing the menu does nothing";
}

TEST_F(DesignObjectGalleryTest, PicturesArriveFromTheCaptureThreadAndClearCancelsEveryPendingRequest)
{
    // The graphics object records requests and cancellations and answers when told to, which lets
    // the test fix the moment of each picture.
    manager->setGraphicsManager(&graphics);
    Model const first = project.createChild();
    first.setProperty(DesignProperty::NAME, String("First"));
    Model const second = project.createChild();
    second.setProperty(DesignProperty::NAME, String("Second"));
    manager->addModel(first);
    manager->addModel(second);
    settle();

    auto gallery = std::make_unique<DesignObjectGallery>();
    gallery->setModelManager(manager.get());
    DesignObjectGallery other;
    other.setModelManager(manager.get());
    other.setObjects({first.uuid()}, false);
    // The first model is given twice but asked for once: one request from the other gallery and
    // two from this one make three.
    gallery->setObjects({first.uuid(), second.uuid(), first.uuid()}, false);
    ASSERT_EQ(graphics.requests.size(), 3u) << "one per object and gallery";
    EXPECT_EQ(gallery->objects().size(), 2u);
    // The gallery asks greatest name first: "Second", then "First".
    DynamicPointer<CaptureInfo> const of_first = graphics.requests[2];
    DynamicPointer<CaptureInfo> const pending = graphics.requests[1];
    EXPECT_EQ(of_first->object, first.uuid());
    // Both requests are for the same object. If the ids were equal, an answer or a cancel for one
    // gallery could not be told from the other's.
    EXPECT_NE(graphics.requests[0]->id, of_first->id) << "the ids join the gallery's and the object's";
    EXPECT_EQ(of_first->id, gallery->galleryID().appendUUID(first.uuid()));
    EXPECT_EQ(of_first->size, (Vector<2, std::uint32_t>(256u, 256u)));
    EXPECT_TRUE(of_first->autoCrop);
    EXPECT_EQ(gallery->pendingCaptureCount(), 2u);

    graphics.answer(of_first);
    // join() waits for the answering thread, but the picture still has to reach the button through
    // the event loop, so the pump below is needed as well.
    graphics.join();
    Button* shown = gallery->button(first.uuid());
    EXPECT_TRUE(PumpUntil([shown]() { return shown->iconName().isEmpty(); }, 3000));
    EXPECT_FALSE(shown->icon().isNull());
    EXPECT_EQ(gallery->pendingCaptureCount(), 1u);

    // Of this gallery's two requests one is answered, so clear() has exactly one to cancel. The
    // answered one and the other gallery's request stay untouched.
    gallery->clear();
    ASSERT_EQ(graphics.cancelled.size(), 1u);
    EXPECT_EQ(graphics.cancelled[0].get(), pending.get());
    EXPECT_EQ(gallery->pendingCaptureCount(), 0u);
    // A late answer after the clear, and one after the gallery is gone, are dropped.
    graphics.answer(pending);
    graphics.join();
    // A fresh request is opened so that the destruction of the gallery finds something to cancel;
    // it is the second entry in the final count.
    gallery->setObjects({second.uuid()}, false);
    DynamicPointer<CaptureInfo> const late = graphics.requests.back();
    gallery.reset();
    graphics.answer(late);
    graphics.join();
    // A picture wrongly still on its way would reach for the deleted gallery during these 20 ms.
    PumpFor(20);
    EXPECT_EQ(graphics.cancelled.size(), 2u);
}

TEST_F(DesignObjectGalleryTest, SelectedModelsAreOneValidModelPerID)
{
    // A project model filed under its own id is known to both; an object whose file broke loads as nothing.
    Model const model = project.createChild();
    model.setProperty(DesignProperty::NAME, String("Both"));
    manager->addModel(model);
    settle();
    library->addToLibrary(model.uuid());
    ASSERT_TRUE(library->hasID(model.uuid()));
    // The file is cut to 10 bytes, not deleted, so b can still be selected by id while loading it
    // fails.
    std::filesystem::resize_file(std::string(library->getIcon(b).c_str()), 10);

    DesignObjectGallery gallery;
    gallery.setModelManager(manager.get());
    gallery.setLibraryManager(library);
    gallery.setObjects({model.uuid(), b, a}, false);
    gallery.setSelectionMode(DesignObjectGallery::e_multiple_selection);
    // Three ids go in and two models come out: the shared model once, nothing for b, and the one
    // loaded for a. The size is asserted first because both places are read afterwards.
    gallery.setSelected({model.uuid(), b, a});
    Buffer<Model> const models = gallery.getSelectedModels();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].uuid(), model.uuid()) << "the project's model, once";
    EXPECT_TRUE(models[1].isValid());
    EXPECT_NE(models[1].uuid(), model.uuid());
}

TEST_F(DesignObjectGalleryTest, ActiveMaterialsAreThoseOfferedInGalleries)
{
    Model const model = project.createChild();
    manager->addModel(model);
    Material const offered = model.createChildMaterial(PrimitiveProperty::SOLID, false);
    Material const kept_back = model.createChildMaterial(PrimitiveProperty::LINES, false);
    // Both materials are added to the manager; only the one with the flag left on is expected
    // back.
    kept_back.setListedInGalleries(false);
    manager->addMaterial(offered);
    manager->addMaterial(kept_back);
    settle();
    EXPECT_TRUE(offered.isListedInGalleries()) << "offered unless switched off";

    DesignObjectGallery gallery;
    gallery.setModelManager(manager.get());
    gallery.showActiveMaterials(false);
    EXPECT_EQ(gallery.objects(), Buffer<UUID>{offered.uuid()});
    // Without a model manager there is nothing to list, and the call has to cope with that.
    DesignObjectGallery without;
    without.showActiveMaterials(false);
    EXPECT_TRUE(without.objects().isEmpty());
}
